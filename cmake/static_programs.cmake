# karvelon-scan and karvelon-bridge are started once per piece of work (a
# folder to scan, a pipeline stage), so their start-up counts: linked
# dynamically, each spends several milliseconds of CPU before its first byte
# of work (the loader mapping and relocating libicuuc, libstdc++, libcrypto
# and PCRE2, and about 120-230 more page faults, each dear on this kind of
# virtual machine); linked statically, about a third of that. See
# docs/DESIGN.md, "Start-up: the programs linked statically".
#
# KARVELON_STATIC_PROGRAMS links both with -static against the static
# archives of ICU (with its data), PCRE2, OpenSSL's libcrypto and the C and
# C++ libraries. On by default where those archives are installed (Debian's
# libicu-dev, libpcre2-dev and libssl-dev carry them), off in the sanitizer,
# ThreadSanitizer and fuzzing builds, whose runtimes need the dynamic form.
# The ingress (a long-running server) and the Python module stay dynamic.
# Linked so, a program carries its own copy of OpenSSL and ICU: an update of
# the system's libraries reaches it when it is rebuilt.
set(karvelon_static_default ON)
if(KARVELON_SANITIZE OR KARVELON_TSAN OR KARVELON_FUZZ)
  set(karvelon_static_default OFF)
endif()
option(KARVELON_STATIC_PROGRAMS "Link karvelon-scan and karvelon-bridge statically (C and C++ libraries, ICU, PCRE2, libcrypto)"
       ${karvelon_static_default})
set(KARVELON_LINK_STATIC OFF)
if(KARVELON_STATIC_PROGRAMS)
  if(KARVELON_SANITIZE OR KARVELON_TSAN OR KARVELON_FUZZ)
    message(FATAL_ERROR "KARVELON_STATIC_PROGRAMS cannot be combined with a sanitizer or fuzzing build")
  endif()
  find_library(KARVELON_ICU_UC_ARCHIVE libicuuc.a)
  find_library(KARVELON_ICU_DATA_ARCHIVE libicudata.a)
  find_library(KARVELON_PCRE2_ARCHIVE libpcre2-8.a)
  find_library(KARVELON_CRYPTO_ARCHIVE libcrypto.a)
  if(KARVELON_ICU_UC_ARCHIVE AND KARVELON_ICU_DATA_ARCHIVE AND KARVELON_PCRE2_ARCHIVE AND KARVELON_CRYPTO_ARCHIVE)
    set(KARVELON_LINK_STATIC ON)
  else()
    message(STATUS "Static archives of ICU, PCRE2 or libcrypto not found: karvelon-scan and karvelon-bridge linked dynamically")
  endif()
endif()

# karvelon_program(name SOURCE main.cpp LIBRARY lib ARCHIVES libs... SYSTEM archives...)
#
# The program `name` from SOURCE, linked with the project library LIBRARY.
# Linked statically, the link names every project library the program needs
# (LIBRARY and ARCHIVES, any order) and the system archives SYSTEM, so that
# no shared library a target names reaches it; otherwise it links LIBRARY as
# usual.
function(karvelon_program name)
  cmake_parse_arguments(P "" "SOURCE;LIBRARY" "ARCHIVES;SYSTEM" ${ARGN})
  if(NOT KARVELON_LINK_STATIC)
    add_executable(${name} ${P_SOURCE})
    target_link_libraries(${name} PRIVATE ${P_LIBRARY})
    return()
  endif()
  # The source is compiled against the library as usual; the program is then
  # linked from the archives alone.
  add_library(${name}_main OBJECT ${P_SOURCE})
  target_link_libraries(${name}_main PRIVATE ${P_LIBRARY})
  add_executable(${name} $<TARGET_OBJECTS:${name}_main>)
  set(archives)
  foreach(library ${P_LIBRARY} ${P_ARCHIVES})
    list(APPEND archives $<TARGET_FILE:${library}>)
    add_dependencies(${name} ${library})
  endforeach()
  target_link_options(${name} PRIVATE -static -pthread)
  target_link_libraries(${name} PRIVATE -Wl,--start-group ${archives} ${P_SYSTEM} -Wl,--end-group -ldl -lm)
endfunction()
