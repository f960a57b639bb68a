# What `cmake --install` puts where, each file in the component of the Debian package that
# ships it (cmake/KovaPackage.cmake): libkova1 the shared library; libkova-dev the headers,
# the static library, the .so link, kova.pc and the CMake package (find_package(kova CONFIG)
# gives kova::kova, the shared library, and kova::kova_static); kova the command, its manual
# page and its bash completion; kovademo the tutorial.
include(CMakePackageConfigHelpers)

install(TARGETS kova_shared kova_static EXPORT kovaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
                COMPONENT libkova1 NAMELINK_COMPONENT libkova-dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libkova-dev
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${KOVA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kova
        COMPONENT libkova-dev)
# pkg-config: pkg-config --cflags --libs kova.
install(FILES ${PROJECT_BINARY_DIR}/kova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT libkova-dev)
install(EXPORT kovaTargets NAMESPACE kova:: FILE kovaTargets.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova COMPONENT libkova-dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kovaConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/kovaConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kovaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kovaConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kovaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova COMPONENT libkova-dev)

# The command itself and its manual page are installed by cli/ (into the component kova, see
# the top CMakeLists.txt); bash-completion finds the completion by the command's name.
if(TARGET kova_cli)
    install(FILES ${PROJECT_SOURCE_DIR}/cli/kova.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME kova COMPONENT kova)
endif()
if(TARGET kovademo)
    install(TARGETS kovademo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT kovademo)
endif()
