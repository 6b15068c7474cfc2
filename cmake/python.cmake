# SPDX-License-Identifier: Apache-2.0
# The Python package `veltrane` (python/veltrane/, with the extension
# python/veltrane_module.cpp, pybind11) for
# Debian's own Python, /usr/bin/python3, whose NumPy the module's arrays and
# tests use; a python3 earlier on PATH is not taken.
#
#   VELTRANE_PYTHON  unset: built when pybind11 is found; ON: required;
#                    OFF: not built (the sanitizer presets, whose instrumented
#                    module Debian's Python cannot import)
#
# Installed as the package veltrane (the extension veltrane._veltrane, its
# Python files and type stub, and its dist-info folder) into
# lib/python3/dist-packages, Debian's folder of packaged modules
# (VELTRANE_PYTHON_INSTALL_DIR), with
# docs/python.md and the example in examples/python: the installation
# component `python`, which is the Debian package python3-veltrane.

if(DEFINED VELTRANE_PYTHON AND NOT VELTRANE_PYTHON)
    message(STATUS "Python module: off")
    return()
endif()

if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python_EXECUTABLE /usr/bin/python3)
endif()
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
    set(Python3_EXECUTABLE /usr/bin/python3)
endif()
set(PYBIND11_FINDPYTHON ON)
if(VELTRANE_PYTHON)
    find_package(Python COMPONENTS Interpreter Development.Module REQUIRED)
    find_package(pybind11 CONFIG REQUIRED)
else()
    find_package(Python COMPONENTS Interpreter Development.Module)
    if(Python_FOUND)
        find_package(pybind11 CONFIG QUIET)
    endif()
    if(NOT Python_FOUND OR NOT pybind11_FOUND)
        message(STATUS "Python module: no pybind11 or no Python headers, not built")
        return()
    endif()
endif()
message(STATUS "Python module: ${Python_EXECUTABLE} ${Python_VERSION}, pybind11 ${pybind11_VERSION}")

set_property(TARGET veltrane_core PROPERTY POSITION_INDEPENDENT_CODE ON)

# The package veltrane: its Python files, its type stub and the marker that
# says it has one (PEP 561), with the extension veltrane._veltrane beside
# them; and the folder veltrane-VERSION.dist-info that names the package
# and its entry point, through which xarray finds the backend
# veltrane.xarray_backend. The build tree holds the same files in
# VELTRANE_PYTHON_BUILD_DIR (the tests' PYTHONPATH), the installation in
# VELTRANE_PYTHON_INSTALL_DIR.
set(VELTRANE_PYTHON_BUILD_DIR ${PROJECT_BINARY_DIR}/python)
set(veltrane_python_files __init__.py __init__.pyi xarray_backend.py py.typed)
set(veltrane_dist_info veltrane-${PROJECT_VERSION}.dist-info)
file(CONFIGURE OUTPUT ${VELTRANE_PYTHON_BUILD_DIR}/${veltrane_dist_info}/METADATA CONTENT
"Metadata-Version: 2.1
Name: veltrane
Version: ${PROJECT_VERSION}
Summary: Oscilloscope waveform files (.wfm, .wf1, .isf) as NumPy arrays and xarray Datasets
License: Apache-2.0
")
file(CONFIGURE OUTPUT ${VELTRANE_PYTHON_BUILD_DIR}/${veltrane_dist_info}/entry_points.txt CONTENT
"[xarray.backends]
veltrane = veltrane.xarray_backend:VeltraneBackendEntrypoint
")
file(CONFIGURE OUTPUT ${VELTRANE_PYTHON_BUILD_DIR}/${veltrane_dist_info}/top_level.txt CONTENT "veltrane\n")

# Without pybind11's extras: its link-time optimisation adds nothing to a
# module whose work is in the conversion code, and the package strips the
# module as it strips the program.
pybind11_add_module(veltrane_python MODULE NO_EXTRAS python/veltrane_module.cpp)
set_target_properties(veltrane_python PROPERTIES
    OUTPUT_NAME _veltrane
    LIBRARY_OUTPUT_DIRECTORY ${VELTRANE_PYTHON_BUILD_DIR}/veltrane)
target_link_libraries(veltrane_python PRIVATE veltrane_core)
target_compile_definitions(veltrane_python PRIVATE VELTRANE_MODULE_VERSION="${PROJECT_VERSION}")
set(veltrane_python_sources ${veltrane_python_files})
list(TRANSFORM veltrane_python_sources PREPEND ${PROJECT_SOURCE_DIR}/python/veltrane/)
# The Python files beside the extension in the build tree, copied again
# whenever one changes.
add_custom_target(veltrane_python_files ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELTRANE_PYTHON_BUILD_DIR}/veltrane
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${veltrane_python_sources} ${VELTRANE_PYTHON_BUILD_DIR}/veltrane
    DEPENDS ${veltrane_python_sources}
    VERBATIM)
# A module veltrane of a build before the package, which would be left
# beside it.
file(GLOB veltrane_python_stale ${VELTRANE_PYTHON_BUILD_DIR}/veltrane.pyi ${VELTRANE_PYTHON_BUILD_DIR}/veltrane.*.so)
if(veltrane_python_stale)
    file(REMOVE ${veltrane_python_stale})
endif()

set(VELTRANE_PYTHON_INSTALL_DIR lib/python3/dist-packages CACHE PATH
    "Where the Python module is installed, below the installation prefix")
install(TARGETS veltrane_python LIBRARY DESTINATION ${VELTRANE_PYTHON_INSTALL_DIR}/veltrane COMPONENT python)
install(FILES ${veltrane_python_sources} DESTINATION ${VELTRANE_PYTHON_INSTALL_DIR}/veltrane COMPONENT python)
install(DIRECTORY ${VELTRANE_PYTHON_BUILD_DIR}/${veltrane_dist_info}
    DESTINATION ${VELTRANE_PYTHON_INSTALL_DIR} COMPONENT python)

# The module's notes and its example, in the documentation folder of its
# Debian package.
include(GNUInstallDirs)
set(VELTRANE_PYTHON_PACKAGE python3-veltrane)
set(VELTRANE_PYTHON_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${VELTRANE_PYTHON_PACKAGE})
install(FILES docs/python.md docs/scale.md DESTINATION ${VELTRANE_PYTHON_DOCDIR} COMPONENT python)
install(FILES examples/python/plot_captures.py examples/python/dask_convert.py DESTINATION ${VELTRANE_PYTHON_DOCDIR}/examples COMPONENT python)

# The Debian package byte-compiles the Python files when installed and
# removes what that made when removed, as Debian's Python packages do.
set(VELTRANE_PYTHON_DEB_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/python/postinst ${PROJECT_SOURCE_DIR}/packaging/python/prerm)

# The Debian package's Python: the version the module was built for, and
# NumPy, whose arrays it makes.
math(EXPR veltrane_python_minor_next "${Python_VERSION_MINOR} + 1")
set(VELTRANE_PYTHON_DEB_DEPENDS
    "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}), python3 (<< ${Python_VERSION_MAJOR}.${veltrane_python_minor_next}), python3-numpy")

# The tests' deadlines, the child processes' and the whole run's, grow with
# the build's factor as the other tests' do.
if(VELTRANE_TESTS)
    add_test(NAME python_module
        COMMAND ${Python_EXECUTABLE} -m pytest -q -p no:cacheprovider ${PROJECT_SOURCE_DIR}/tests/python)
    math(EXPR python_timeout "300 * ${VELTRANE_TEST_TIME_SCALE}")
    set_tests_properties(python_module PROPERTIES
        LABELS python
        TIMEOUT ${python_timeout}
        ENVIRONMENT "PYTHONPATH=${VELTRANE_PYTHON_BUILD_DIR};VELTRANE_BIN=$<TARGET_FILE:veltrane>;WFMGEN_BIN=$<TARGET_FILE:wfmgen>;CAPTUREGEN_BIN=$<TARGET_FILE:capturegen>;PYTHONDONTWRITEBYTECODE=1;VELTRANE_TEST_TIME_SCALE=${VELTRANE_TEST_TIME_SCALE};VELTRANE_H5_BUILT=$<BOOL:${VELTRANE_HAVE_HDF5}>")
endif()
