# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: MIT
# Checks the built example document against its manifest:
#
#   cmake -DQBX=path/to/qbx -DDOC=path/to/example.qmf -DSOURCE_DIR=data/example
#         -P check_example_doc.cmake
#
# The document must read back without damage, hold exactly the outline that
# the manifest describes (folders in order, titles and comments as hints, the
# notes under their fixed name) and give back every note and attachment byte
# for byte, so a stale build shows as well as a wrong one.
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS QBX DOC SOURCE_DIR)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "check_example_doc.cmake: -D${var}=... is required")
    endif()
endforeach()
include("${SOURCE_DIR}/example_outline.cmake")
example_read_outline("${SOURCE_DIR}/outline.txt")
if(NOT EXISTS "${DOC}")
    message(FATAL_ERROR "${DOC} has not been built (target example_doc)")
endif()

function(fail text)
    message(SEND_ERROR "${text}")
endfunction()

# Runs qbx; its exit code and standard output land in rc and out.
function(qbx)
    execute_process(COMMAND "${QBX}" ${ARGN}
                    RESULT_VARIABLE code OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    if(NOT code STREQUAL "0")
        list(JOIN ARGN " " shown)
        fail("qbx ${shown} exited with ${code}:\n${stdout}${stderr}")
    endif()
    set(rc "${code}" PARENT_SCOPE)
    set(out "${stdout}" PARENT_SCOPE)
endfunction()

qbx(check "${DOC}")
if(NOT out MATCHES "[1-9][0-9]* files? checked, 0 damaged")
    fail("qbx check found problems:\n${out}")
endif()

# The whole tree as 'qbx tree -a' prints it, so nothing may sit in the recycle
# bin: folders first in document order, then the files (the note first, the
# attachments as they were added).
math(EXPR last "${EXAMPLE_COUNT} - 1")
function(expect_item i depth)
    string(REPEAT " " ${depth} indent)
    string(REGEX REPLACE "^.*/" "" name "${EXAMPLE_PATH_${i}}")
    set_property(GLOBAL APPEND_STRING PROPERTY expected
                 "${indent}${indent}${name}/  \"${EXAMPLE_TITLE_${i}}\"\n")
    math(EXPR inner "${depth} + 1")
    foreach(j RANGE ${last})
        if(EXAMPLE_PARENT_${j} STREQUAL EXAMPLE_PATH_${i})
            expect_item(${j} ${inner})
        endif()
    endforeach()
    string(REPEAT " " ${inner} indent)
    if(NOT EXAMPLE_NOTE_${i} STREQUAL "")
        set_property(GLOBAL APPEND_STRING PROPERTY expected
                     "${indent}${indent}${EXAMPLE_NOTE_NAME}\n")
    endif()
    set(k 0)
    foreach(file IN LISTS EXAMPLE_FILES_${i})
        set(comment "${EXAMPLE_COMMENT_${i}_${k}}")
        if(NOT comment STREQUAL "")
            set(comment "  \"${comment}\"")
        endif()
        set_property(GLOBAL APPEND_STRING PROPERTY expected "${indent}${indent}${file}${comment}\n")
        math(EXPR k "${k} + 1")
    endforeach()
endfunction()
set_property(GLOBAL PROPERTY expected "/\n  Organizer/\n    data/\n")
foreach(i RANGE ${last})
    if(EXAMPLE_PARENT_${i} STREQUAL "")
        expect_item(${i} 3)
    endif()
endforeach()
get_property(expected GLOBAL PROPERTY expected)
qbx(tree -a "${DOC}")
if(NOT out STREQUAL expected)
    fail("qbx tree shows\n${out}\nbut the manifest gives\n${expected}")
endif()

# Titles through the hint command, contents through cat.
function(expect_content path source)
    file(READ "${SOURCE_DIR}/${source}" want)
    qbx(cat "${DOC}" "${path}")
    if(NOT out STREQUAL want)
        fail("${path} differs from ${source}: rebuild target example_doc")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()
foreach(i RANGE ${last})
    set(item "Organizer/data/${EXAMPLE_PATH_${i}}")
    qbx(hint "${DOC}" "${item}")
    if(NOT out STREQUAL "${EXAMPLE_TITLE_${i}}\n")
        fail("the title of ${item} is \"${out}\", not \"${EXAMPLE_TITLE_${i}}\"")
    endif()
    if(NOT EXAMPLE_NOTE_${i} STREQUAL "")
        expect_content("${item}/${EXAMPLE_NOTE_NAME}" "${EXAMPLE_NOTE_${i}}")
        string(SUBSTRING "${out}" 0 6 head)
        if(NOT head STREQUAL "{\\rtf1")
            fail("the note of ${item} does not start with {\\rtf1")
        endif()
    endif()
    foreach(file IN LISTS EXAMPLE_FILES_${i})
        expect_content("${item}/${file}" "${file}")
    endforeach()
endforeach()
