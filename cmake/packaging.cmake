# Installation, the Debian package and the programs' `--version`, included at
# the end of the top CMakeLists.txt.
#
#   cmake --install build --prefix /usr/local     (make install PREFIX=…)
#   cpack --config build/CPackConfig.cmake -G DEB (make deb)
#
# The programs read no data files: every table they use is compiled in, so the
# three executables (and the Python module, when built) are the whole
# installation.
include(GNUInstallDirs)
set(karvelon_programs karvelon-bridge karvelon-ingress karvelon-scan)
install(TARGETS ${karvelon_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Each program answers `--version` with its name and the project's version.
foreach(program IN LISTS karvelon_programs)
  string(REPLACE "." "\\." version_pattern "${PROJECT_VERSION}")
  add_test(NAME ${program}.version COMMAND ${program} --version)
  set_tests_properties(${program}.version PROPERTIES
    PASS_REGULAR_EXPRESSION "^${program} ${version_pattern}\n$")
endforeach()

set(CPACK_PACKAGE_NAME karvelon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Karvelon maintainers <karvelon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Local shield for Italian personal data in text (bridge, HTTP ingress, file scanner)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The shared libraries the programs link (PCRE2, ICU, OpenSSL, libstdc++)
# become the package's dependencies through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the package holds: the programs and the README (the default
# component) and, when it was built, the Python module laid out for /usr
# (Debian's /usr/lib/python3/dist-packages, see bindings/python). The module
# is built for one Python version; the interpreter is recommended, not
# required, since the programs run without it (apt installs recommended
# packages unless told not to).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
if(TARGET karvelon_python)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb_python;/")
  set(python_version ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "python3 (>= ${python_version}~), python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor})")
endif()
include(CPack)
