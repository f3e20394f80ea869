#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Quillmark developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The program's command line without a display: --help and --version print and
# exit 0, an unknown option prints one line of error and the usage and exits 2,
# and none of them makes the application object (which would abort here).
#   command_line_test.sh QUILLMARK VERSION
set -uo pipefail
BIN="$1" VERSION="$2"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# No display of any kind, no platform chosen: Qt's default (xcb) cannot start.
run() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_PRELOAD \
        HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" timeout 20 "$BIN" "$@" \
        >"$WORK/out" 2>"$WORK/err"
}

# Each case: arguments|exit status|what stdout starts with (empty: nothing)|stderr
cases=(
    "--version|0|Quillmark $VERSION|"
    "--help|0|Usage: quillmark [/ro] [DOCUMENT]|"
    "-h|0|Usage: quillmark [/ro] [DOCUMENT]|"
    "--bogus|2||quillmark: unknown option '--bogus'"
    "-x --version|2||quillmark: unknown option '-x'"
    "--versio|2||quillmark: unknown option '--versio'"
)
for c in "${cases[@]}"; do
    IFS='|' read -r args want_rc want_out want_err <<<"$c"
    # shellcheck disable=SC2086
    run $args
    rc=$?
    [ "$rc" = "$want_rc" ] || fail "quillmark $args: exit status $rc, expected $want_rc ($(head -c 300 "$WORK/err"))"
    if [ -n "$want_out" ]; then
        [ "$(head -n 1 "$WORK/out")" = "$want_out" ] ||
            fail "quillmark $args: stdout starts with '$(head -n 1 "$WORK/out")'"
        [ -s "$WORK/err" ] && fail "quillmark $args wrote to stderr: $(cat "$WORK/err")"
    else
        [ -s "$WORK/out" ] && fail "quillmark $args wrote to stdout: $(cat "$WORK/out")"
        # One line of error, then the usage.
        [ "$(sed -n 1p "$WORK/err")" = "$want_err" ] ||
            fail "quillmark $args: stderr line 1 is '$(sed -n 1p "$WORK/err")'"
        [ "$(sed -n 2p "$WORK/err")" = "Usage: quillmark [/ro] [DOCUMENT]" ] ||
            fail "quillmark $args: no usage after the error: $(cat "$WORK/err")"
    fi
done
# The help lists every option the man page does.
run --help
for option in --help --version --check-install /ro; do
    grep -qF -- "$option" "$WORK/out" || fail "--help does not list $option"
done
# The licence is part of the version text.
run --version
grep -q "GPL-3.0-or-later" "$WORK/out" || fail "--version does not name the licence"
# Nothing of the above made a configuration.
[ -e "$WORK/config" ] && fail "a printing option wrote a configuration"

[ "$failures" -eq 0 ] && echo "command line without a display: all checks passed"
[ "$failures" -eq 0 ]
