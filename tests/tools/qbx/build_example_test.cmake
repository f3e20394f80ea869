# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: MIT
# Runs the example document's build script on broken inputs and checks that
# it stops with a message naming the cause, keeps an older document as it was
# and leaves no half-built one behind; and that a sound run replaces it.
#
#   cmake -DQBX=path/to/qbx -DSOURCE_DIR=data/example -P build_example_test.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var IN ITEMS QBX SOURCE_DIR)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "build_example_test.cmake: -D${var}=... is required")
    endif()
endforeach()

set(base "/tmp")
if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(base "$ENV{TMPDIR}")
endif()
string(RANDOM LENGTH 10 suffix)
set(work "${base}/qm-example-test-${suffix}")
if(EXISTS "${work}")
    message(FATAL_ERROR "${work} exists already")
endif()
file(MAKE_DIRECTORY "${work}/out")
set(doc "${work}/out/example.qmf")
set(old "an older document")

# A fresh copy of the sources with extra lines after the manifest's own.
function(prepare_sources extra)
    file(REMOVE_RECURSE "${work}/src")
    file(COPY "${SOURCE_DIR}/" DESTINATION "${work}/src")
    file(APPEND "${work}/src/outline.txt" "${extra}\n")
    file(WRITE "${doc}" "${old}")
endfunction()

# Runs the build script; its exit code and messages land in rc and log.
function(build qbx)
    execute_process(COMMAND "${CMAKE_COMMAND}" "-DQBX=${qbx}" "-DOUTPUT=${doc}"
                            "-DSOURCE_DIR=${work}/src" -DSOURCE_DATE_EPOCH=1767225600
                            -P "${SOURCE_DIR}/build_example.cmake"
                    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(rc "${code}" PARENT_SCOPE)
    set(log "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_failure what qbx expected)
    build("${qbx}")
    if(rc STREQUAL "0")
        message(SEND_ERROR "${what}: the build succeeded:\n${log}")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${log}")
    string(FIND "${flat}" "${expected}" at)
    if(at LESS 0)
        message(SEND_ERROR "${what}: \"${expected}\" not in\n${log}")
    endif()
    if(EXISTS "${doc}")
        file(READ "${doc}" now)
    else()
        set(now "(removed)")
    endif()
    if(NOT now STREQUAL old)
        message(SEND_ERROR "${what}: the older document was changed")
    endif()
    if(EXISTS "${doc}.tmp")
        message(SEND_ERROR "${what}: a half-built document was left behind")
    endif()
endfunction()

# The manifest's own lines come first, so an added line's number is theirs + 1.
file(READ "${SOURCE_DIR}/outline.txt" text)
string(REGEX REPLACE "[^\n]" "" newlines "${text}")
string(LENGTH "${newlines}" added)
math(EXPR added "${added} + 1")
set(at "outline.txt:${added}:")

# Each case: an item line (fields separated by "|") and the expected message.
set(cases
    "0A3F | Upper case"                              "${at} folder name \"0A3F\" is not four lower-case hex digits"
    "7f00/12 | Short name"                           "folder name \"12\" is not four lower-case hex digits"
    "7f00//7f01 | Empty name"                        "${at} bad item path"
    "1c07 | Twice"                                   "${at} item path 1c07 is used twice"
    "7f00/7f01 | Orphan"                             "${at} the parent 7f00 must come on an earlier line"
    "7f00 |   "                                      "${at} the title is empty"
    "7f00"                                           "${at} expected PATH | TITLE"
    "7f00 | No note | nosuch.rtf"                    "${at} no note file nosuch.rtf"
    "7f00 | Text note | packing-list.txt"            "${at} the note packing-list.txt is not RTF"
    "7f00 | Odd | welcome.rtf | packing-list.txt"    "${at} every attachment needs a comment field"
    "7f00 | No file | | nosuch.txt | c"              "${at} no attachment file \"nosuch.txt\""
    "7f00 | Clash | | _~_~_Notes.rtf | c"            "${at} attachment _~_~_Notes.rtf clashes"
    "7f00 | Twice | | packing-list.txt | a | PACKING-LIST.TXT | b" "${at} attachment PACKING-LIST.TXT clashes")
list(LENGTH cases n)
math(EXPR n "${n} / 2 - 1")
foreach(c RANGE ${n})
    math(EXPR i "${c} * 2")
    math(EXPR j "${c} * 2 + 1")
    list(GET cases ${i} line)
    list(GET cases ${j} expected)
    prepare_sources("${line}")
    file(WRITE "${work}/src/_~_~_Notes.rtf" "{\\rtf1 clash}")
    file(COPY "${SOURCE_DIR}/packing-list.txt" DESTINATION "${work}/src/upper")
    file(RENAME "${work}/src/upper/packing-list.txt" "${work}/src/PACKING-LIST.TXT")
    expect_failure("${line}" "${QBX}" "${expected}")
endforeach()

# What a CMake list cannot carry goes in one case at a time: a non-ASCII
# title, ";" and brackets (which would split or join manifest lines).
string(ASCII 195 169 e_acute)
string(ASCII 59 semicolon)
foreach(title IN ITEMS "Caf${e_acute}" "A draft]" "A [draft")
    prepare_sources("7f00 | ${title} | welcome.rtf")
    expect_failure("title ${title}" "${QBX}" "${at} only printable ASCII")
endforeach()
prepare_sources("7f00 | a${semicolon}b | welcome.rtf")
expect_failure("title with a semicolon" "${QBX}" "${at} only printable ASCII")

# qbx failing halfway: the last item's attachment is no regular file.
prepare_sources("7f00 | Pipe | welcome.rtf | pipe.txt | c")
execute_process(COMMAND mkfifo "${work}/src/pipe.txt" RESULT_VARIABLE fifo)
if(fifo STREQUAL "0")
    expect_failure("attachment is a pipe" "${QBX}" "pipe.txt is not a regular file")
else()
    message(SEND_ERROR "cannot make a named pipe (${fifo})")
endif()

prepare_sources("")
expect_failure("qbx missing" "${work}/no-such-qbx" "failed")

# A sound run replaces the older document.
prepare_sources("")
build("${QBX}")
if(NOT rc STREQUAL "0")
    message(SEND_ERROR "the build of the example sources failed:\n${log}")
elseif(EXISTS "${doc}.tmp")
    message(SEND_ERROR "the build left ${doc}.tmp behind")
else()
    execute_process(COMMAND "${QBX}" check "${doc}" RESULT_VARIABLE checked OUTPUT_QUIET ERROR_QUIET)
    if(NOT checked STREQUAL "0")
        message(SEND_ERROR "the built document does not pass qbx check (${checked})")
    endif()
endif()

# Built again a while later from a fresh copy of the sources (other file
# times), the document is the same to the byte.
if(EXISTS "${doc}")
    file(RENAME "${doc}" "${work}/first.qmf")
    execute_process(COMMAND sleep 1.1)
    prepare_sources("")
    file(GLOB copied "${work}/src/*")
    file(TOUCH ${copied})
    build("${QBX}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${work}/first.qmf" "${doc}"
                    RESULT_VARIABLE same)
    if(NOT rc STREQUAL "0" OR NOT same STREQUAL "0")
        message(SEND_ERROR "two builds of one source differ (build: ${rc}, compare: ${same})")
    endif()
endif()

file(REMOVE_RECURSE "${work}")
