# SPDX-License-Identifier: Apache-2.0
# The library: include/veltrane/veltrane.h over the conversion code, a
# shared library (libveltrane.so.2) that exports the veltrane:: calls and
# nothing else, installed with its header, a CMake package
# (find_package(veltrane) gives veltrane::veltrane) and veltrane.pc.
# POSIX systems only.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The conversion code goes into the shared library too.
set_property(TARGET veltrane_core PROPERTY POSITION_INDEPENDENT_CODE ON)

add_library(veltrane_library SHARED
    src/api/veltrane.cpp
    src/api/core_calls.cpp
)
add_library(veltrane::veltrane ALIAS veltrane_library)
target_include_directories(veltrane_library PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(veltrane_library PRIVATE veltrane_core)
target_compile_definitions(veltrane_library PRIVATE VELTRANE_VERSION_TEXT="${PROJECT_VERSION}")
target_compile_features(veltrane_library PUBLIC cxx_std_17)
set_target_properties(veltrane_library PROPERTIES
    OUTPUT_NAME veltrane
    EXPORT_NAME veltrane
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# The conversion code's own symbols stay inside.
target_link_options(veltrane_library PRIVATE "LINKER:--exclude-libs,ALL")

install(TARGETS veltrane_library EXPORT veltraneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/veltrane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(veltrane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/veltrane)
install(EXPORT veltraneTargets NAMESPACE veltrane:: DESTINATION ${veltrane_cmake_dir})
configure_package_config_file(cmake/veltraneConfig.cmake.in ${PROJECT_BINARY_DIR}/veltraneConfig.cmake
    INSTALL_DESTINATION ${veltrane_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/veltraneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/veltraneConfig.cmake ${PROJECT_BINARY_DIR}/veltraneConfigVersion.cmake
    DESTINATION ${veltrane_cmake_dir})

# veltrane.pc names its prefix from where it stands, so that it holds in
# any installation prefix.
set(veltrane_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH veltrane_pc_prefix /root/${veltrane_pc_dir} /root)
string(REGEX REPLACE "/$" "" veltrane_pc_prefix "${veltrane_pc_prefix}")
configure_file(packaging/veltrane.pc.in ${PROJECT_BINARY_DIR}/veltrane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veltrane.pc DESTINATION ${veltrane_pc_dir})

# The Debian package carries the library's shlibs file and the ldconfig
# trigger that a package with a shared library needs.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
