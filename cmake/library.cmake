# SPDX-License-Identifier: Apache-2.0
# The library: include/veltrane/veltrane.h over the conversion code, a
# static library (libveltrane.a, position independent, so that it can go
# into another program's shared object as well as into a program) that
# holds the veltrane:: calls and the conversion code behind them, installed
# with its header, a CMake package (find_package(veltrane) gives
# veltrane::veltrane, with the threads library and, where the build writes
# sigrok session files, libarchive) and veltrane.pc, which names the same
# two for a static link, with docs/library.md and the example in
# examples/library: the installation component `development`, which is the
# Debian package libveltrane-dev. POSIX systems only.

# On Debian the library and its development files go in the multiarch
# folder (lib/x86_64-linux-gnu and so on), as the Debian package lays them
# out, whatever the installation prefix; a CMAKE_INSTALL_LIBDIR given to
# cmake wins.
if(NOT DEFINED CMAKE_INSTALL_LIBDIR AND CMAKE_LIBRARY_ARCHITECTURE AND EXISTS /etc/debian_version)
    set(CMAKE_INSTALL_LIBDIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}" CACHE PATH "Object code libraries (lib)")
endif()
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The conversion code goes into the library's archive, which may end in a
# shared object.
set_property(TARGET veltrane_core PROPERTY POSITION_INDEPENDENT_CODE ON)

add_library(veltrane_library STATIC
    src/api/veltrane.cpp
    src/api/core_calls.cpp
    $<TARGET_OBJECTS:veltrane_core>
)
add_library(veltrane::veltrane ALIAS veltrane_library)
target_include_directories(veltrane_library
    PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE
        $<TARGET_PROPERTY:veltrane_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(veltrane_library PRIVATE
    VELTRANE_VERSION_TEXT="${PROJECT_VERSION}"
    $<TARGET_PROPERTY:veltrane_core,INTERFACE_COMPILE_DEFINITIONS>)
target_compile_features(veltrane_library PUBLIC cxx_std_17)
# What the conversion code links: a program that links the archive links
# these too.
target_link_libraries(veltrane_library PRIVATE Threads::Threads)
if(VELTRANE_HAVE_ZIP)
    target_link_libraries(veltrane_library PRIVATE LibArchive::LibArchive)
    set(veltrane_pc_requires_private "Requires.private: libarchive")
else()
    set(veltrane_pc_requires_private "")
endif()
# With HDF5 (the kind h5): zlib, HDF5's library and its high-level library,
# which HDF5's pkg-config file does not name.
set(veltrane_pc_libs_private "-pthread")
if(VELTRANE_HAVE_HDF5)
    # By the libraries' files: a consumer's find_package(veltrane) then
    # needs no search for HDF5 (whose search compiles C, which a C++
    # project has not enabled).
    get_target_property(veltrane_hdf5_hl hdf5::hdf5_hl IMPORTED_LOCATION)
    get_target_property(veltrane_hdf5 hdf5::hdf5 IMPORTED_LOCATION)
    target_link_libraries(veltrane_library PRIVATE ${veltrane_hdf5_hl} ${veltrane_hdf5} ZLIB::ZLIB)
    target_include_directories(veltrane_library PRIVATE ${HDF5_INCLUDE_DIRS})
    set(veltrane_hdf5_pc zlib)
    if(VELTRANE_HDF5_PC)
        string(APPEND veltrane_hdf5_pc ", ${VELTRANE_HDF5_PC}")
    endif()
    if(veltrane_pc_requires_private)
        string(APPEND veltrane_pc_requires_private ", ${veltrane_hdf5_pc}")
    else()
        set(veltrane_pc_requires_private "Requires.private: ${veltrane_hdf5_pc}")
    endif()
    foreach(library IN LISTS HDF5_HL_LIBRARIES)
        get_filename_component(folder "${library}" DIRECTORY)
        get_filename_component(stem "${library}" NAME_WE)
        string(REGEX REPLACE "^lib" "" stem "${stem}")
        string(APPEND veltrane_pc_libs_private " -L${folder} -l${stem}")
    endforeach()
endif()
set_target_properties(veltrane_library PROPERTIES
    OUTPUT_NAME veltrane
    EXPORT_NAME veltrane
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

# The conversion code's own names are made local to the archive (see
# cmake/hide_internal_symbols.cmake).
add_custom_command(TARGET veltrane_library POST_BUILD
    COMMAND ${CMAKE_COMMAND}
        -DARCHIVE=$<TARGET_FILE:veltrane_library>
        -DWORK_DIR=${PROJECT_BINARY_DIR}/veltrane_library_objects
        -DLINKER=${CMAKE_LINKER} -DNM=${CMAKE_NM} -DOBJCOPY=${CMAKE_OBJCOPY}
        -DAR=${CMAKE_AR} -DRANLIB=${CMAKE_RANLIB}
        -P ${PROJECT_SOURCE_DIR}/cmake/hide_internal_symbols.cmake
    COMMENT "Making the conversion code's names local to libveltrane.a"
    VERBATIM)

install(TARGETS veltrane_library EXPORT veltraneTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/veltrane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

set(veltrane_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/veltrane)
install(EXPORT veltraneTargets NAMESPACE veltrane:: DESTINATION ${veltrane_cmake_dir} COMPONENT development)
configure_package_config_file(cmake/veltraneConfig.cmake.in ${PROJECT_BINARY_DIR}/veltraneConfig.cmake
    INSTALL_DESTINATION ${veltrane_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/veltraneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/veltraneConfig.cmake ${PROJECT_BINARY_DIR}/veltraneConfigVersion.cmake
    DESTINATION ${veltrane_cmake_dir} COMPONENT development)

# veltrane.pc names its prefix from where it stands, so that it holds in
# any installation prefix.
set(veltrane_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH veltrane_pc_prefix /root/${veltrane_pc_dir} /root)
string(REGEX REPLACE "/$" "" veltrane_pc_prefix "${veltrane_pc_prefix}")
configure_file(packaging/veltrane.pc.in ${PROJECT_BINARY_DIR}/veltrane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veltrane.pc DESTINATION ${veltrane_pc_dir} COMPONENT development)

# The library's notes and its example, in the documentation folder of its
# Debian package.
set(VELTRANE_LIBRARY_PACKAGE libveltrane-dev)
set(VELTRANE_LIBRARY_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${VELTRANE_LIBRARY_PACKAGE})
install(FILES docs/library.md DESTINATION ${VELTRANE_LIBRARY_DOCDIR} COMPONENT development)
install(FILES examples/library/CMakeLists.txt examples/library/main.cpp
    DESTINATION ${VELTRANE_LIBRARY_DOCDIR}/examples/library COMPONENT development)
