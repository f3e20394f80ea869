#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: GPL-3.0-or-later
# One version for the program and one for the library, both from CMake
# (project(VERSION) and QBX_VERSION): every place that shows one must show it.
#   version_test.sh BUILD SOURCE VERSION QBX_VERSION QBX_VERSION_HEX
set -uo pipefail
BUILD="$1" SRC="$2" VERSION="$3" LIBVERSION="$4" LIBHEX="$5"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_line() { # FILE-OR-TEXT-NAME TEXT PATTERN
    grep -qE -- "$3" <<<"$2" || fail "$1 does not match '$3': $(head -c 300 <<<"$2")"
}
V="${VERSION//./\\.}" LV="${LIBVERSION//./\\.}"

# The program's version.
out="$(env -u DISPLAY -u QT_QPA_PLATFORM "$BUILD/bin/quillmark" --version 2>&1)"
expect_line "quillmark --version" "$(head -n 1 <<<"$out")" "^Quillmark $V\$"
expect_line "quillmark --version" "$out" "libqbx\.so\.${LIBVERSION%%.*}, version $LIBHEX or later"
out="$("$BUILD/bin/qbx" --version 2>&1)"
expect_line "qbx --version" "$out" "^qbx \(Quillmark $V\) - library version $LIBHEX\$"
for page in quillmark qbx; do
    expect_line "man page $page" "$(grep "^\.TH " "$BUILD/packaging/$page.1")" "\"Quillmark $V\" \"User Commands\"\$"
done
expect_line "packaging/changelog" "$(head -n 1 "$SRC/packaging/changelog")" "^quillmark \($V\) "
expect_line "the metainfo's newest release" \
    "$(grep -m1 '<release ' "$SRC/data/org.quillmark.quillmark.metainfo.xml")" "version=\"$V\""
expect_line "the package" "$(grep '^set(CPACK_PACKAGE_VERSION ' "$BUILD/CPackConfig.cmake")" "\"$V\""
expect_line "README.md" "$(grep 'scripts/package  ' "$SRC/README.md")" "quillmark_${V}_amd64\.deb"
expect_line "README.Debian" "$(cat "$BUILD/packaging/README.Debian")" "version is $V;"

# The library's own version: file name, soname, what it reports, the header,
# the pkg-config file and the manual page.
[ -f "$BUILD/bin/libqbx.so.$LIBVERSION" ] || fail "no $BUILD/bin/libqbx.so.$LIBVERSION"
soname="$(readelf -d "$BUILD/bin/libqbx.so.$LIBVERSION" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
[ "$soname" = "libqbx.so.${LIBVERSION%%.*}" ] || fail "soname $soname, expected libqbx.so.${LIBVERSION%%.*}"
expect_line "qbx.h" "$(grep '^#define QBX_VERSION ' "$SRC/api/qbx.h")" " $LIBHEX\$"
expect_line "qbx.h's comment" "$(cat "$SRC/api/qbx.h")" "Library version: $LIBHEX\."
expect_line "qbx.pc" "$(cat "$BUILD/api/qbx.pc.in")" "^Version: $LV\$"
expect_line "man page quillmark" "$(cat "$BUILD/packaging/quillmark.1")" "its own version, $LV with the soname"
# The library the program requires is the one built.
expect_line "the program's required library" \
    "$(grep 'kRequiredQbxVersion =' "$SRC/app/core/qbx_wrapper.h")" "= $LIBHEX;"
# Nothing else names the program with the library's version.
if grep -rnE "Quillmark $LV|quillmark[ _]\(?$LV" "$SRC/README.md" "$SRC/packaging" "$SRC/doc" "$SRC/data" \
    2>/dev/null; then
    fail "the library's version $LIBVERSION is given as the program's above"
fi

[ "$failures" -eq 0 ] && echo "versions: program $VERSION and library $LIBVERSION ($LIBHEX) everywhere"
[ "$failures" -eq 0 ]
