#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The man pages render without a warning from man or groff, have the sections a reader looks
# for, and wharvel-cli(1) holds every command and every option that the program's --help lists.
#   man_pages_test.sh MAN_DIR WHARVEL_CLI
set -uo pipefail
man_dir=$1 cli=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
export LC_ALL=C.UTF-8

pages=("$man_dir"/*.1.gz)
[[ -e ${pages[0]} ]] || { echo "no man pages in $man_dir" >&2; exit 1; }
for page in "${pages[@]}"; do
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$(basename "$page") renders with warnings:"$'\n'"$warnings"
    rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
        grep -qx "$section" <<<"$rendered" || fail "$(basename "$page") has no $section section"
    done
done

# Wide, so that no option is broken across lines; hyphens as the terminal would show them.
page=$man_dir/wharvel-cli.1.gz
rendered=$(MANWIDTH=250 man -l "$page" 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')
grep -qx COMMANDS <<<"$rendered" || fail "wharvel-cli(1) has no COMMANDS section"

# The options of a help text: the first word of each indented line that starts with a dash.
options_of()
{
    awk '/^  +-/ { n = split($1, names, ","); for (i = 1; i <= n; i++) print names[i] }' <<<"$1"
}

# One subsection per command, headed by its name, up to the next heading.
commands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } /^$/ { on = 0 }')
[[ -n $commands ]] || fail "wharvel-cli --help lists no commands"
for option in $(options_of "$("$cli" --help)"); do
    sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$rendered" | grep -qF -- "$option" ||
        fail "wharvel-cli(1) OPTIONS lacks $option"
done
for command in $commands; do
    section=$(awk -v name="$command" '
        /^[A-Z]/ { in_commands = ($0 == "COMMANDS"); on = 0; next }
        in_commands && /^   [^ ]/ { on = ($1 == name); next }
        on' <<<"$rendered")
    [[ -n $section ]] || { fail "wharvel-cli(1) has no section for $command"; continue; }
    help=$("$cli" "$command" --help)
    grep -qF -- "$(sed -n 1p <<<"$help")" <<<"$section" ||
        fail "the $command section lacks its description"
    for option in $(options_of "$help"); do
        grep -qE -- "(^|[ ,])$option([ ,]|\$)" <<<"$section" ||
            fail "the $command section of wharvel-cli(1) lacks $option"
    done
    # Each exit code the help lists ("  3  permission denied ...") is in the section.
    while read -r code text; do
        grep -qF -- "$text" <<<"$section" || fail "the $command section lacks exit code $code ($text)"
    done < <(grep -E '^  [0-9]+  ' <<<"$help")
done

if [[ -e $man_dir/wharvel.1.gz ]]; then
    rendered=$(MANWIDTH=250 man -l "$man_dir/wharvel.1.gz" 2>/dev/null | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')
    for option in --help --version; do
        grep -qF -- "$option" <<<"$rendered" || fail "wharvel(1) lacks $option"
    done
fi
finish
