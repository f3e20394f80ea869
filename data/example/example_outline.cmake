# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads and checks the manifest of the example document (outline.txt; its
# header describes the format). Used by build_example.cmake, which builds the
# document, and by the test that checks the built document against it.
#
# example_read_outline(MANIFEST) sets in the caller's scope:
#   EXAMPLE_COUNT             number of items
#   EXAMPLE_PATH_<i>          folder names from the top level down, "/"-joined
#   EXAMPLE_PARENT_<i>        the parent's path, empty for a top-level item
#   EXAMPLE_TITLE_<i>         the title
#   EXAMPLE_NOTE_<i>          the note file in the manifest's folder, or empty
#   EXAMPLE_FILES_<i>         the attachment files (a list)
#   EXAMPLE_COMMENT_<i>_<k>   the comment of attachment k (may be empty)
# with i counting items from 0 in manifest order. Anything wrong stops with a
# message that names the manifest line.

set(EXAMPLE_NOTE_NAME "_~_~_notes.rtf")

function(_example_fail manifest lineno text)
    message(FATAL_ERROR "${manifest}:${lineno}: ${text}")
endfunction()

function(example_read_outline manifest)
    get_filename_component(dir "${manifest}" DIRECTORY)
    if(NOT EXISTS "${manifest}")
        message(FATAL_ERROR "example outline ${manifest} not found")
    endif()
    file(READ "${manifest}" text)
    string(REPLACE "\r" "" text "${text}")

    # The lines become a CMake list: ";" would split a line and an unmatched
    # bracket would join lines, so they are masked first. Comments may hold
    # them, item lines may not.
    string(ASCII 1 semicolon_mark)
    string(ASCII 2 open_mark)
    string(ASCII 3 close_mark)
    string(REPLACE ";" "${semicolon_mark}" text "${text}")
    string(REPLACE "[" "${open_mark}" text "${text}")
    string(REPLACE "]" "${close_mark}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(paths "")
    set(count 0)
    set(lineno 0)
    foreach(line IN LISTS lines)
        math(EXPR lineno "${lineno} + 1")
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        # Titles and comments stay plain ASCII: the same bytes everywhere.
        if(NOT line MATCHES "^[\t -~]*$")
            _example_fail("${manifest}" ${lineno}
                          "only printable ASCII without \";\", \"[\" and \"]\" can be used")
        endif()
        string(REPLACE "|" ";" fields "${line}")
        list(LENGTH fields nfields)
        if(nfields LESS 2)
            _example_fail("${manifest}" ${lineno} "expected PATH | TITLE [| NOTE ...]")
        endif()
        if(nfields GREATER 3)
            math(EXPR odd "(${nfields} - 3) % 2")
            if(odd)
                _example_fail("${manifest}" ${lineno}
                              "every attachment needs a comment field (it may be empty)")
            endif()
        endif()

        list(GET fields 0 path)
        string(STRIP "${path}" path)
        string(REPLACE "/" ";" names "${path}")
        if(path STREQUAL "" OR path MATCHES "^/|/$|//")
            _example_fail("${manifest}" ${lineno} "bad item path \"${path}\"")
        endif()
        foreach(name IN LISTS names)
            if(NOT name MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
                _example_fail("${manifest}" ${lineno}
                              "folder name \"${name}\" is not four lower-case hex digits")
            endif()
        endforeach()
        if(path IN_LIST paths)
            _example_fail("${manifest}" ${lineno} "item path ${path} is used twice")
        endif()
        set(parent "")
        if(path MATCHES "^(.*)/[^/]*$")
            set(parent "${CMAKE_MATCH_1}")
            if(NOT parent IN_LIST paths)
                _example_fail("${manifest}" ${lineno}
                              "the parent ${parent} must come on an earlier line")
            endif()
        endif()

        list(GET fields 1 title)
        string(STRIP "${title}" title)
        if(title STREQUAL "")
            _example_fail("${manifest}" ${lineno} "the title is empty")
        endif()

        set(note "")
        if(nfields GREATER 2)
            list(GET fields 2 note)
            string(STRIP "${note}" note)
        endif()
        if(NOT note STREQUAL "")
            if(note MATCHES "/" OR note MATCHES "\\\\" OR NOT EXISTS "${dir}/${note}" OR IS_DIRECTORY "${dir}/${note}")
                _example_fail("${manifest}" ${lineno} "no note file ${note} beside the manifest")
            endif()
            # "{\rtf1" (file READ with LIMIT adds a newline to text, not to HEX)
            file(READ "${dir}/${note}" head LIMIT 6 HEX)
            if(NOT head STREQUAL "7b5c72746631")
                _example_fail("${manifest}" ${lineno} "the note ${note} is not RTF")
            endif()
        endif()

        set(files "")
        set(lower_files "")
        set(k 0)
        set(at 3)
        while(at LESS nfields)
            list(GET fields ${at} file)
            math(EXPR at "${at} + 1")
            list(GET fields ${at} comment)
            math(EXPR at "${at} + 1")
            string(STRIP "${file}" file)
            string(STRIP "${comment}" comment)
            string(TOLOWER "${file}" lower)
            if(file STREQUAL "" OR file MATCHES "/" OR file MATCHES "\\\\" OR NOT EXISTS "${dir}/${file}"
               OR IS_DIRECTORY "${dir}/${file}")
                _example_fail("${manifest}" ${lineno}
                              "no attachment file \"${file}\" beside the manifest")
            endif()
            # Names inside a document compare without regard to case.
            if(lower STREQUAL EXAMPLE_NOTE_NAME OR lower IN_LIST lower_files)
                _example_fail("${manifest}" ${lineno}
                              "attachment ${file} clashes with another file of the item")
            endif()
            list(APPEND files "${file}")
            list(APPEND lower_files "${lower}")
            set(EXAMPLE_COMMENT_${count}_${k} "${comment}" PARENT_SCOPE)
            math(EXPR k "${k} + 1")
        endwhile()

        set(EXAMPLE_PATH_${count} "${path}" PARENT_SCOPE)
        set(EXAMPLE_PARENT_${count} "${parent}" PARENT_SCOPE)
        set(EXAMPLE_TITLE_${count} "${title}" PARENT_SCOPE)
        set(EXAMPLE_NOTE_${count} "${note}" PARENT_SCOPE)
        set(EXAMPLE_FILES_${count} "${files}" PARENT_SCOPE)
        list(APPEND paths "${path}")
        math(EXPR count "${count} + 1")
    endforeach()
    if(count EQUAL 0)
        message(FATAL_ERROR "${manifest}: no items")
    endif()
    set(EXAMPLE_COUNT ${count} PARENT_SCOPE)
endfunction()
