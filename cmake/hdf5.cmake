# SPDX-License-Identifier: Apache-2.0
# The HDF5 export (-t h5) is written with the HDF5 library and its
# high-level library, whose dimension scales (H5DS*) make time and channel
# the coordinates of the datasets. CMake's own search finds both (hdf5.pc
# does not name the high-level library). Without them the program still
# builds, and the kind h5 is left out everywhere: the table of kinds, the
# help, the library's and the module's kind names. A build can leave it out
# with -DCMAKE_DISABLE_FIND_PACKAGE_HDF5=ON; the cross builds (Windows,
# i686, s390x) leave it out.
# A cross build does without it: the search would find the host's
# compiler wrapper (h5cc) and its libraries. Its search compiles a C
# program with the C compiler.
if(NOT CMAKE_CROSSCOMPILING)
    enable_language(C)
    find_package(HDF5 COMPONENTS C HL)
    # The codes' chunks are deflated with zlib, which HDF5's own deflate
    # filter reads back.
    find_package(ZLIB)
endif()
set(VELTRANE_HAVE_HDF5 OFF)
if(HDF5_FOUND AND TARGET hdf5::hdf5 AND TARGET hdf5::hdf5_hl AND ZLIB_FOUND)
    set(VELTRANE_HAVE_HDF5 ON)
    target_sources(veltrane_core PRIVATE src/writers/h5_writer.cpp src/writers/h5_file.cpp)
    target_compile_definitions(veltrane_core PUBLIC VELTRANE_HAVE_HDF5)
    target_link_libraries(veltrane_core PUBLIC hdf5::hdf5_hl hdf5::hdf5 ZLIB::ZLIB)
    # What veltrane.pc names for a static link: zlib and the pkg-config
    # file of HDF5 where there is one (Debian's hdf5-serial, else hdf5),
    # and the high-level library, which none of them names.
    find_package(PkgConfig QUIET)
    set(VELTRANE_HDF5_PC "")
    if(PKG_CONFIG_FOUND)
        foreach(module hdf5-serial hdf5)
            pkg_check_modules(veltrane_hdf5_pc_${module} QUIET ${module})
            if(veltrane_hdf5_pc_${module}_FOUND)
                set(VELTRANE_HDF5_PC ${module})
                break()
            endif()
        endforeach()
    endif()
    message(STATUS "HDF5 files: HDF5 ${HDF5_VERSION} (pkg-config: ${VELTRANE_HDF5_PC})")
else()
    message(STATUS "HDF5 files: no HDF5 library with its high-level library (or no zlib), the kind h5 is left out")
endif()
