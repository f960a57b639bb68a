# `make package`: CPack makes one Debian package for each install component
# (cmake/KovaInstall.cmake). Configure with -DCMAKE_INSTALL_PREFIX=/usr, so that the library
# goes where Debian keeps libraries (/usr/lib/<multiarch>/).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Korvane developers")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_COMPONENTS_ALL libkova1 libkova-dev)
if(TARGET kova_cli)
    list(APPEND CPACK_COMPONENTS_ALL kova)
endif()
if(TARGET kovademo)
    list(APPEND CPACK_COMPONENTS_ALL kovademo)
endif()

# The run-time dependencies of the programs and the library come from dpkg-shlibdeps
# (package dpkg-dev) when it is there; without it, the ones they have on Debian 12.
find_program(KOVA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KOVA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(kova_runtime_depends "")
else()
    set(kova_runtime_depends "libc6, libgcc-s1, libstdc++6")
endif()

set(CPACK_DEBIAN_LIBKOVA1_PACKAGE_NAME libkova1)
set(CPACK_DEBIAN_LIBKOVA1_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBKOVA1_PACKAGE_DEPENDS "${kova_runtime_depends}")
# The shlibs file of the shared library (dpkg-shlibdeps of programs that link it reads it).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_COMPONENT_LIBKOVA1_DESCRIPTION
    "Korvane profile (.INI) library\n The shared library libkova.so.1: reads and writes Windows-style profile files in\n place, block by block, with crash-safe writes through a rollback journal.")

set(CPACK_DEBIAN_LIBKOVA-DEV_PACKAGE_NAME libkova-dev)
set(CPACK_DEBIAN_LIBKOVA-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBKOVA-DEV_PACKAGE_DEPENDS "libkova1 (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_LIBKOVA-DEV_DESCRIPTION
    "Korvane profile (.INI) library: development files\n The headers (the classic calls, kova::Profile, the C interface and the Windows profile\n functions), the static library libkova.a, the libkova.so link, kova.pc for pkg-config\n and the CMake package (find_package(kova)).")

set(CPACK_DEBIAN_KOVA_PACKAGE_NAME kova)
set(CPACK_DEBIAN_KOVA_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_KOVA_PACKAGE_DEPENDS "${kova_runtime_depends}")
set(CPACK_DEBIAN_KOVA_PACKAGE_SUGGESTS bash-completion)
set(CPACK_COMPONENT_KOVA_DESCRIPTION
    "reads and edits profile (.INI) files from the command line\n kova gets, sets, erases and merges entries of profile files in place, every other\n byte of the file kept, with its manual page and bash completion.")

set(CPACK_DEBIAN_KOVADEMO_PACKAGE_NAME kovademo)
set(CPACK_DEBIAN_KOVADEMO_PACKAGE_SECTION misc)
if(kova_runtime_depends)
    set(CPACK_DEBIAN_KOVADEMO_PACKAGE_DEPENDS "${kova_runtime_depends}, libncursesw6, libtinfo6")
endif()
set(CPACK_COMPONENT_KOVADEMO_DESCRIPTION
    "text-mode tutorial of the Korvane profile library\n An 80x25 colour tutorial of 35 pages that explains each function of the library and\n runs the very call it explains against a scratch file.")

include(CPack)
