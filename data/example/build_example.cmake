# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the example document from outline.txt and the files beside it with
# the qbx tool:
#
#   cmake -DQBX=path/to/qbx -DOUTPUT=path/to/example.qmf -P build_example.cmake
#
# SOURCE_DIR (default: this folder) names the folder with outline.txt.
# SOURCE_DATE_EPOCH (default: the variable of the environment, else now) is the
# time every entry gets, so that two builds of one source are byte-identical. The
# document is built as OUTPUT.tmp and renamed at the end, so a failed run
# leaves no half-built document and keeps an older OUTPUT as it was.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS QBX OUTPUT)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "build_example.cmake: -D${var}=... is required")
    endif()
endforeach()
if(NOT DEFINED SOURCE_DIR)
    set(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}")
endif()

if(NOT DEFINED SOURCE_DATE_EPOCH OR SOURCE_DATE_EPOCH STREQUAL "")
    string(TIMESTAMP SOURCE_DATE_EPOCH "%s" UTC)
endif()
# The library takes and gives local times; one zone keeps the round trip exact.
set(ENV{TZ} UTC)

include("${CMAKE_CURRENT_LIST_DIR}/example_outline.cmake")
example_read_outline("${SOURCE_DIR}/outline.txt")

set(doc "${OUTPUT}.tmp")
file(REMOVE "${doc}")
# A new document is an empty file.
file(WRITE "${doc}" "")

function(run_qbx)
    execute_process(COMMAND "${QBX}" ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc STREQUAL "0")
        file(REMOVE "${doc}")
        list(JOIN ARGN " " shown)
        message(FATAL_ERROR "qbx ${shown}\nfailed (${rc}):\n${out}${err}")
    endif()
endfunction()

# Every item is a folder below the outline root, its hint the title.
set(root "Organizer/data")
set(files 0)
math(EXPR last "${EXAMPLE_COUNT} - 1")
foreach(i RANGE ${last})
    set(item "${root}/${EXAMPLE_PATH_${i}}")
    run_qbx(mkdir "${doc}" "${item}")
    run_qbx(hint "${doc}" "${item}" "${EXAMPLE_TITLE_${i}}")
    if(NOT EXAMPLE_NOTE_${i} STREQUAL "")
        run_qbx(put "${doc}" "${SOURCE_DIR}/${EXAMPLE_NOTE_${i}}" "${item}/${EXAMPLE_NOTE_NAME}")
        math(EXPR files "${files} + 1")
    endif()
    set(k 0)
    foreach(file IN LISTS EXAMPLE_FILES_${i})
        run_qbx(put "${doc}" "${SOURCE_DIR}/${file}" "${item}/")
        # A new file has no hint; an empty argument would not reach qbx anyway.
        if(NOT EXAMPLE_COMMENT_${i}_${k} STREQUAL "")
            run_qbx(hint "${doc}" "${item}/${file}" "${EXAMPLE_COMMENT_${i}_${k}}")
        endif()
        math(EXPR k "${k} + 1")
        math(EXPR files "${files} + 1")
    endforeach()
endforeach()

# The times of the build and of the source files are not the document's.
run_qbx(touch "${doc}" / --recursive --time "${SOURCE_DATE_EPOCH}")
# Every step saved the document: hand back the space the saves left idle,
# then read everything back once before the document takes its place.
run_qbx(optimize "${doc}")
run_qbx(check "${doc}")
file(RENAME "${doc}" "${OUTPUT}")
message(STATUS "${OUTPUT}: ${EXAMPLE_COUNT} items, ${files} files")
