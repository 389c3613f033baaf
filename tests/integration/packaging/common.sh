# SPDX-License-Identifier: GPL-3.0-or-later
# Shared by the packaging tests: failures that name what was expected, and a socket helper
# process (tests/support's) holding real sockets open on loopback.

failures=0

fail()
{
    printf 'FAIL: %s\n' "$*" >&2
    failures=$((failures + 1))
}

# expect_has WHAT TEXT NEEDLE: TEXT contains NEEDLE as a whole line or a tab-separated field.
expect_has()
{
    if ! grep -qxF -e "$3" <<<"$2" && ! cut -f1 <<<"$2" | grep -qxF -e "$3"; then
        fail "$1: expected '$3' in:"$'\n'"$2"
    fi
}

expect_lacks()
{
    if cut -f1 <<<"$2" | grep -qxF -e "$3"; then
        fail "$1: did not expect '$3' in:"$'\n'"$2"
    fi
}

finish()
{
    if ((failures > 0)); then
        printf '%d check(s) failed\n' "$failures" >&2
        exit 1
    fi
    echo "all checks passed"
}

# start_helper HELPER ARGS...: runs the socket helper and reads its report into
# helper_lines; the helper holds its sockets until its standard input closes (stop_helper).
start_helper()
{
    coproc HELPER { exec "$@"; }
    helper_pid=$HELPER_PID
    helper_lines=
    local line
    while IFS= read -r -t 10 line <&"${HELPER[0]}"; do
        [[ $line == ready ]] && return 0
        helper_lines+="$line"$'\n'
    done
    echo "the socket helper did not get ready" >&2
    exit 1
}

stop_helper()
{
    if [[ -n ${helper_pid-} ]]; then
        local fd=${HELPER[1]}
        exec {fd}>&-
        wait "$helper_pid" 2>/dev/null || true
        helper_pid=
    fi
}

# The value after a step's name in the helper's report: helper_value tcp-pair 1
helper_value()
{
    awk -v step="$1" -v n="$2" '$1 == step { print $(n + 1) }' <<<"$helper_lines"
}
