# Install the library as a CMake package (find_package(kova CONFIG) gives kova::kova) and
# for pkg-config.
include(CMakePackageConfigHelpers)

install(TARGETS kova EXPORT kovaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${KOVA_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kova)
# pkg-config: pkg-config --cflags --libs kova.
install(FILES ${PROJECT_BINARY_DIR}/kova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(EXPORT kovaTargets NAMESPACE kova:: FILE kovaTargets.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/kovaConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/kovaConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/kovaConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kovaConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/kovaConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/kova)

if(TARGET kovademo)
    install(TARGETS kovademo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
