# Compiler flags of a fuzzing build, included by the top CMakeLists before any
# library: every library is built with coverage instrumentation and
# AddressSanitizer + UndefinedBehaviorSanitizer, so the targets in fuzz/ link
# the project's own libraries as they are.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KARVELON_FUZZ needs clang (libFuzzer)")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "KARVELON_FUZZ needs clang 16 or later (std::expected)")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer -g)
add_link_options(-fsanitize=address,undefined)
# std::expected from libstdc++ 12 needs conditionally trivial destructors,
# which clang has from version 16 on; before 19 clang does not announce them
# in __cpp_concepts, so the header must be told.
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-macro-redefined)
endif()
