# SPDX-License-Identifier: GPL-3.0-or-later
# Types lines into an interactive zsh on a pseudo-terminal and presses Tab after each; the
# screen must come to show the expected text, and no completion function may complain.
#   zsh -f zsh_complete.zsh FPATH_DIR LINE EXPECTED [LINE EXPECTED]...
zmodload zsh/zpty || exit 2
setopt extended_glob
dir=$1
shift

zpty shell zsh -f -i
zpty -w shell "PS1='%% '; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D; LISTMAX=10000; print READY"

# Reads the shell's output until it holds $1 (ANSI sequences removed) or ten seconds pass.
screen=
wait_for()
{
  local chunk i
  for i in {1..100}; do
    while zpty -r -t shell chunk; do screen+=$chunk; done
    screen=${screen//$'\e'\[[0-9;?]#[A-Za-z]/}
    screen=${screen//?$'\b'/}
    [[ $screen == *"$1"* ]] && return 0
    sleep 0.1
  done
  return 1
}

wait_for READY || { print "zsh did not start: $screen"; exit 1 }
result=0
while (( $# >= 2 )); do
  screen=
  zpty -w -n shell "$1"$'\t'
  if ! wait_for "$2"; then
    print -r -- "'$1<Tab>' did not show '$2'; the screen showed: ${(q+)screen}"
    result=1
  elif [[ $screen == *(_arguments|_describe|command not found|parse error)* ]]; then
    print -r -- "'$1<Tab>': a completion function complained: ${(q+)screen}"
    result=1
  fi
  # Clear the line for the next one.
  zpty -w -n shell $'\C-u'
  shift 2
done
zpty -d shell
exit $result
