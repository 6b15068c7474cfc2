# SPDX-License-Identifier: Apache-2.0
# Run after the library's archive is made (cmake -P, with ARCHIVE, WORK_DIR,
# LINKER, NM, OBJCOPY, AR and RANLIB set): its objects are linked into one
# relocatable object, in which every strong definition outside namespace
# veltrane becomes local (and the compilers' .comment notes go), and the
# archive is made anew of that object alone.
# So a program that links the archive sees the veltrane:: calls and nothing
# of the conversion code's own names (openFile, optionPass, ...), which
# could otherwise meet its own. Weak definitions (inline functions and
# template instances) stay as they are, so that the final link can still
# merge their copies.
foreach(variable ARCHIVE WORK_DIR LINKER NM OBJCOPY AR RANLIB)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "hide_internal_symbols.cmake: ${variable} is not set")
    endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}")
set(object "${WORK_DIR}/veltrane.o")
set(list_file "${WORK_DIR}/internal_symbols.txt")

execute_process(COMMAND "${LINKER}" -r -o "${object}" --whole-archive "${ARCHIVE}"
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${NM}" -g --defined-only "${object}"
    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)

string(REPLACE "\n" ";" symbols "${symbols}")
set(internal "")
foreach(line IN LISTS symbols)
    # "ADDRESS TYPE NAME"; the strong kinds are the upper-case letters other
    # than the weak ones (W, V) and the unique global ones (u).
    if(NOT line MATCHES "^[0-9a-fA-F]* ([A-Z]) (.+)$")
        continue()
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(kind STREQUAL "W" OR kind STREQUAL "V" OR kind STREQUAL "U")
        continue()
    endif()
    # Names in namespace veltrane: functions and members (const or not),
    # vtables, type information and its names, thunks, guard variables and
    # static locals.
    if(name MATCHES "^_Z(T[VIS]|Th[n0-9_]+|Tv[n0-9_]+|Tc[hv0-9n_]+|GV|Z)?NK?8veltrane")
        continue()
    endif()
    string(APPEND internal "${name}\n")
endforeach()
file(WRITE "${list_file}" "${internal}")

execute_process(COMMAND "${OBJCOPY}" "--localize-symbols=${list_file}" --remove-section=.comment "${object}"
    COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${ARCHIVE}")
execute_process(COMMAND "${AR}" qc "${ARCHIVE}" "${object}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${RANLIB}" "${ARCHIVE}" COMMAND_ERROR_IS_FATAL ANY)
