#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix (cmake --install --prefix) and
# checks the installed tree: every file where it belongs and nothing else, run
# paths that stay inside the prefix, the program starting from there and
# finding its library and data files by itself, the qbx tool, the pkg-config
# file, and the desktop files through their validators.
#   installed_tree_test.sh BUILD BINDIR QM_LIBDIR LIBDIR INCLUDEDIR DATADIR MANDIR LIBVERSION
# (LIBVERSION: the library's own version, not the program's)
set -uo pipefail
BUILD="$1" BINDIR="$2" QLIBDIR="$3" LIBDIR="$4" INCDIR="$5" DATADIR="$6" MANDIR="$7" VERSION="$8"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
P="$WORK/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! cmake --install "$BUILD" --prefix "$P" >"$WORK/install.log" 2>&1; then
    cat "$WORK/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# The tree, exactly.
cat >"$WORK/expected" <<LIST
$BINDIR/qbx
$BINDIR/quillmark
$QLIBDIR/libqbx.so
$QLIBDIR/libqbx.so.2
$QLIBDIR/libqbx.so.$VERSION
$QLIBDIR/libquillmark_web.so
$LIBDIR/pkgconfig/qbx.pc
$INCDIR/quillmark/qbx.h
$INCDIR/quillmark/qbx_types.h
$DATADIR/quillmark/acknowledgment.txt
$DATADIR/quillmark/defpage.html
$DATADIR/quillmark/albumframe.html
$DATADIR/quillmark/guide.css
$DATADIR/quillmark/Quillmark.html
$DATADIR/quillmark/guide_outline.html
$DATADIR/quillmark/guide_files.html
$DATADIR/quillmark/guide_safety.html
$DATADIR/quillmark/guide_recovery.html
$DATADIR/quillmark/guide_keys.html
$DATADIR/quillmark/example.qmf
$DATADIR/quillmark/exportnoteframe.html
$DATADIR/quillmark/exportpageframe.html
$DATADIR/applications/org.quillmark.quillmark.desktop
$DATADIR/icons/hicolor/scalable/apps/quillmark.svg
$DATADIR/icons/hicolor/scalable/mimetypes/application-x-quillmark.svg
$DATADIR/icons/hicolor/16x16/apps/quillmark.png
$DATADIR/icons/hicolor/16x16/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/22x22/apps/quillmark.png
$DATADIR/icons/hicolor/22x22/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/24x24/apps/quillmark.png
$DATADIR/icons/hicolor/24x24/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/32x32/apps/quillmark.png
$DATADIR/icons/hicolor/32x32/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/48x48/apps/quillmark.png
$DATADIR/icons/hicolor/48x48/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/64x64/apps/quillmark.png
$DATADIR/icons/hicolor/64x64/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/128x128/apps/quillmark.png
$DATADIR/icons/hicolor/128x128/mimetypes/application-x-quillmark.png
$DATADIR/icons/hicolor/256x256/apps/quillmark.png
$DATADIR/icons/hicolor/256x256/mimetypes/application-x-quillmark.png
$DATADIR/mime/packages/quillmark.xml
$DATADIR/metainfo/org.quillmark.quillmark.metainfo.xml
$MANDIR/man1/qbx.1.gz
$MANDIR/man1/quillmark.1.gz
$DATADIR/doc/quillmark/copyright
$DATADIR/doc/quillmark/changelog.gz
$DATADIR/doc/quillmark/README.Debian
$DATADIR/doc/quillmark-web/copyright
$DATADIR/doc/quillmark-web/changelog.gz
$DATADIR/doc/libqbx-dev/copyright
$DATADIR/doc/libqbx-dev/changelog.gz
LIST
(cd "$P" && find . ! -type d | sed 's|^\./||' | sort) >"$WORK/installed"
if ! diff <(sort "$WORK/expected") "$WORK/installed" >"$WORK/tree.diff"; then
    fail "installed tree differs from the expected one (< missing, > unexpected):"
    cat "$WORK/tree.diff"
fi

# Run paths: relative to the binary, into the package's library folder only.
want_runpath="\$ORIGIN/$(realpath -m --relative-to="/$BINDIR" "/$QLIBDIR")"
for bin in quillmark qbx; do
    rp="$(readelf -d "$P/$BINDIR/$bin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
    [ "$rp" = "$want_runpath" ] || fail "$bin: RUNPATH is '$rp', expected '$want_runpath'"
done

# The program from the prefix, with nothing pointing into the build: it must
# bind the installed library, open the installed example document on a first
# start and find every file that ships with it. The user's configuration stays
# untouched.
run_check() {
    env -u LD_LIBRARY_PATH -u LD_PRELOAD QT_QPA_PLATFORM=offscreen HOME="$WORK/home" \
        XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
        timeout 60 "$P/$BINDIR/quillmark" --check-install >"$WORK/check.out" 2>"$WORK/check.err"
}
mkdir -p "$WORK/home" "$WORK/run"
chmod 700 "$WORK/run"
P_REAL="$(realpath "$P")"
if run_check; then
    for line in "library: $P_REAL/$QLIBDIR/libqbx.so.$VERSION (version 0x20002)" \
        "document: $P_REAL/$DATADIR/quillmark/example.qmf" \
        "data: $P_REAL/$DATADIR/quillmark/acknowledgment.txt" \
        "data: $P_REAL/$DATADIR/quillmark/exportpageframe.html" \
        "data: $P_REAL/$DATADIR/quillmark/exportnoteframe.html" \
        "data: $P_REAL/$DATADIR/quillmark/example.qmf" \
        "data: $P_REAL/$DATADIR/quillmark/Quillmark.html" \
        "data: $P_REAL/$DATADIR/quillmark/albumframe.html" \
        "module: $P_REAL/$QLIBDIR/libquillmark_web.so"; do
        grep -qxF "$line" "$WORK/check.out" || fail "quillmark --check-install did not print '$line'"
    done
else
    fail "quillmark --check-install failed"
fi
[ -e "$WORK/home/.config/quillmark" ] && fail "the check wrote into the user's configuration"
if [ "$failures" -gt 0 ]; then
    sed 's/^/  stdout: /' "$WORK/check.out"
    sed 's/^/  stderr: /' "$WORK/check.err"
fi

# Run from the build folder, the program keeps finding everything beside it.
B_REAL="$(realpath "$BUILD/bin")"
if env -u LD_LIBRARY_PATH -u LD_PRELOAD QT_QPA_PLATFORM=offscreen HOME="$WORK/home" \
    XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run" \
    timeout 60 "$BUILD/bin/quillmark" --check-install >"$WORK/build.out" 2>&1; then
    for line in "library: $B_REAL/libqbx.so.$VERSION (version 0x20002)" \
        "document: $B_REAL/example.qmf" "data: $B_REAL/acknowledgment.txt"; do
        grep -qxF "$line" "$WORK/build.out" || fail "the build's program did not print '$line'"
    done
else
    fail "quillmark --check-install in the build folder:"
    cat "$WORK/build.out"
fi

# The check must notice a broken install: each damage below makes it fail.
damage_cases=(
    "$QLIBDIR/libqbx.so.$VERSION|the library"
    "$DATADIR/quillmark/example.qmf|the example document"
    "$DATADIR/quillmark/acknowledgment.txt|the acknowledgments"
    "$DATADIR/quillmark/exportpageframe.html|the HTML export page template"
    "$DATADIR/quillmark/Quillmark.html|the user's guide"
)
for c in "${damage_cases[@]}"; do
    file="${c%%|*}"
    mv "$P/$file" "$WORK/moved"
    if run_check; then fail "--check-install passed without $file (${c#*|})"; fi
    mv "$WORK/moved" "$P/$file"
done
# The web module is a package of its own: without it the check passes and says so.
mv "$P/$QLIBDIR/libquillmark_web.so" "$WORK/moved"
if run_check; then
    grep -q "^module: none (.*package quillmark-web" "$WORK/check.out" ||
        fail "--check-install without the web module did not say so: $(cat "$WORK/check.out")"
else
    fail "--check-install failed without the web module: $(cat "$WORK/check.err")"
fi
mv "$WORK/moved" "$P/$QLIBDIR/libquillmark_web.so"

# The tool from the prefix.
if out="$(env -u LD_LIBRARY_PATH "$P/$BINDIR/qbx" --version 2>&1)"; then
    grep -q "library version 0x20002" <<<"$out" || fail "qbx --version printed: $out"
else
    fail "qbx --version failed: $out"
fi
env -u LD_LIBRARY_PATH "$P/$BINDIR/qbx" check "$P/$DATADIR/quillmark/example.qmf" >/dev/null ||
    fail "qbx check of the installed example document"

# A C program built with the pkg-config file runs against the installed library.
cat >"$WORK/use_qbx.c" <<'C'
#include <qbx.h>
#include <stdio.h>
int main(void) {
    printf("0x%x\n", (unsigned)_get_version());
    return 0;
}
C
if flags="$(PKG_CONFIG_PATH="$P/$LIBDIR/pkgconfig" pkg-config --cflags --libs qbx 2>&1)"; then
    # shellcheck disable=SC2086
    if cc -o "$WORK/use_qbx" "$WORK/use_qbx.c" $flags 2>"$WORK/cc.err"; then
        [ "$(env -u LD_LIBRARY_PATH "$WORK/use_qbx")" = "0x20002" ] ||
            fail "a program linked through qbx.pc did not run against the installed library"
    else
        fail "cannot build a program with pkg-config --cflags --libs qbx: $flags"
        cat "$WORK/cc.err"
    fi
else
    fail "pkg-config qbx: $flags"
fi

# Desktop files through their validators; the MIME package through the tool
# that builds the MIME database, whose output must know the glob and the magic.
desktop-file-validate "$P/$DATADIR/applications/org.quillmark.quillmark.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net --pedantic \
    "$P/$DATADIR/metainfo/org.quillmark.quillmark.metainfo.xml" >"$WORK/as.out" 2>&1 ||
    { fail "appstreamcli validate"; cat "$WORK/as.out"; }
xmllint --noout "$P/$DATADIR/mime/packages/quillmark.xml" || fail "xmllint on the MIME package"
if update-mime-database "$P/$DATADIR/mime" 2>"$WORK/mime.err"; then
    grep -qx "50:application/x-quillmark:\*\.qmf" "$P/$DATADIR/mime/globs2" ||
        fail "the MIME database lacks the .qmf glob"
    # The magic section: offset 0, 4 bytes 75 54 31 01, then version 1 at offset 4.
    od -An -tx1 -v "$P/$DATADIR/mime/magic" | tr -d ' \n' |
        grep -q "3e303d000475543101" || fail "the MIME database lacks the header magic"
    # The document type's icon, which the package installs in every size.
    grep -qx "application/x-quillmark:application-x-quillmark" "$P/$DATADIR/mime/icons" ||
        fail "the MIME database does not name the document icon"
else
    fail "update-mime-database: $(cat "$WORK/mime.err")"
fi
for page in qbx quillmark; do
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
        "$P/$MANDIR/man1/$page.1.gz" 2>"$WORK/man.err" >/dev/null
    [ -s "$WORK/man.err" ] && { fail "man page $page:"; cat "$WORK/man.err"; }
done

[ "$failures" -eq 0 ] && echo "installed tree: all checks passed"
[ "$failures" -eq 0 ]
