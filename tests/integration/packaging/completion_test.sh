#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A completion script of wharvel-cli loads in its shell, completes commands and options, and
# offers the pids and ports in use from the real `wharvel-cli list` while a helper process
# holds a TCP listener, a TCP connection and a bound UDP socket open on loopback.
#   completion_test.sh bash|zsh|fish COMPLETIONS_DIR CLI_DIR SOCKET_HELPER
set -uo pipefail
shell=$1 completions=$2 cli_dir=$3 helper=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"

# The completions run the wharvel-cli on PATH: the one just built.
export PATH=$cli_dir:$PATH

# A process name with a quote, a colon and a JSON key in it: the candidates are read from
# JSON, and a name must not pass for a key or end a value.
name='x"port":9,"p:'
name_hex=$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')
start_helper "$helper" name "$name_hex" tcp-pair 127.0.0.1 udp-bind 127.0.0.1
trap stop_helper EXIT
listen_port=$(helper_value tcp-pair 1)
client_port=$(helper_value tcp-pair 2)
udp_port=$(helper_value udp-bind 1)
pid=$helper_pid

case $shell in
bash)
    script=$completions/bash/wharvel-cli
    bash -n "$script" || fail "bash -n $script"
    # Completes LINE (the cursor at its end) as bash would: the words split at blanks and at
    # ':' and '=' (COMP_WORDBREAKS), then the function that `complete` registered.
    complete_line()
    {
        bash -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"
            line=$2
            words=()
            rest=$line
            while [[ -n $rest ]]; do
                rest=${rest#"${rest%%[! ]*}"}
                [[ -z $rest ]] && break
                if [[ $rest == [:=]* ]]; then
                    words+=("${rest:0:1}")
                    rest=${rest:1}
                else
                    word=${rest%%[ :=]*}
                    words+=("$word")
                    rest=${rest:${#word}}
                fi
            done
            [[ -z $line || $line == *[\ :=] ]] && words+=("")
            COMP_WORDS=("${words[@]}")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$line
            COMP_POINT=${#line}
            registered=$(complete -p wharvel-cli) || exit 3
            function=${registered#*-F }
            function=${function%% *}
            "$function" wharvel-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"
        ' _ "$script" "$1"
    }
    [[ $(complete_line 'wharvel-cli k') == kill ]] || fail "'wharvel-cli k' does not complete to kill"
    out=$(complete_line 'wharvel-cli ')
    for command in list kill inspect scan; do expect_has "commands" "$out" "$command"; done
    expect_has "global options" "$(complete_line 'wharvel-cli --v')" --version
    expect_has "kill's options" "$(complete_line 'wharvel-cli kill --d')" --dry-run
    expect_has "scan's options" "$(complete_line 'wharvel-cli scan --t')" --timeout
    expect_has "list's options" "$(complete_line 'wharvel-cli list --')" --json
    [[ -z $(complete_line 'wharvel-cli scan --timeout ') ]] || fail "a value was offered for --timeout"
    out=$(complete_line 'wharvel-cli list --sort ')
    for key in port pid process state user; do expect_has "list --sort KEY" "$out" "$key"; done
    expect_has "list --color WHEN" "$(complete_line 'wharvel-cli list --color a')" always
    out=$(complete_line 'wharvel-cli list --')
    for option in --csv --no-header --watch --sort --color; do expect_has "list's options" "$out" "$option"; done
    expect_has "scan's family options" "$(complete_line 'wharvel-cli scan -')" -6
    # Ports after a colon: readline replaces only what follows the colon.
    out=$(complete_line "wharvel-cli kill :$listen_port")
    expect_has "kill :PORT" "$out" "$listen_port"
    out=$(complete_line "wharvel-cli kill $listen_port/")
    expect_has "kill PORT/tcp" "$out" "$listen_port/tcp"
    out=$(complete_line "wharvel-cli kill $udp_port/")
    expect_has "kill PORT/udp" "$out" "$udp_port/udp"
    out=$(complete_line "wharvel-cli kill $client_port")
    expect_lacks "a connection's own port" "$out" "$client_port/tcp"
    expect_has "kill PID" "$(complete_line "wharvel-cli kill $pid")" "$pid"
    expect_has "kill takes several targets" "$(complete_line "wharvel-cli kill 1 $pid")" "$pid"
    expect_has "inspect PID" "$(complete_line "wharvel-cli inspect $pid")" "$pid"
    [[ -z $(complete_line "wharvel-cli inspect $pid ") ]] || fail "inspect offered a second pid"
    expect_lacks "inspect takes pids only" "$(complete_line "wharvel-cli inspect $listen_port/")" "$listen_port/tcp"
    ;;
fish)
    script=$completions/fish/wharvel-cli.fish
    fish --no-execute "$script" || fail "fish --no-execute $script"
    complete_line() { fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$script" "$1"; }
    [[ $(complete_line 'wharvel-cli k' | cut -f1) == kill ]] || fail "'wharvel-cli k' does not complete to kill"
    expect_has "kill's options" "$(complete_line 'wharvel-cli kill --d')" --dry-run
    expect_has "scan's options" "$(complete_line 'wharvel-cli scan --t')" --timeout
    expect_has "list --sort KEY" "$(complete_line 'wharvel-cli list --sort ')" process
    expect_has "list --color WHEN" "$(complete_line 'wharvel-cli list --color=')" --color=never
    expect_has "list's options" "$(complete_line 'wharvel-cli list --w')" --watch
    out=$(complete_line "wharvel-cli kill :$listen_port")
    expect_has "kill :PORT" "$out" ":$listen_port"
    grep -qF "pid $pid" <<<"$out" || fail "kill :PORT does not name the process: $out"
    expect_has "kill PORT/udp" "$(complete_line "wharvel-cli kill $udp_port/")" "$udp_port/udp"
    expect_has "inspect PID" "$(complete_line "wharvel-cli inspect $pid")" "$pid"
    ;;
zsh)
    script=$completions/zsh/_wharvel-cli
    zsh -n "$script" || fail "zsh -n $script"
    # An interactive zsh on a pseudo-terminal, with compinit and the completion on fpath,
    # types each line and a Tab; the screen must come to show the expected text.
    out=$(zsh -f "$here/zsh_complete.zsh" "$(dirname "$script")" \
        'wharvel-cli k' 'wharvel-cli kill ' \
        'wharvel-cli kill --d' '--dry-run ' \
        "wharvel-cli kill $listen_port/" "$listen_port/tcp " \
        "wharvel-cli kill $udp_port/" "$udp_port/udp " \
        "wharvel-cli inspect $pid" "inspect $pid " \
        'wharvel-cli list --so' '--sort=' \
        'wharvel-cli list --sort=proc' '--sort=process ')
    status=$?
    ((status == 0)) || fail "zsh completion:"$'\n'"$out"
    ;;
*)
    echo "unknown shell $shell" >&2
    exit 2
    ;;
esac
finish
