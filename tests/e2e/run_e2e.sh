#!/usr/bin/env bash
# Runs wharvel under Xvfb with an accessibility bus and drives it with e2e.py.
#   run_e2e.sh <wharvel binary> <screenshot folder>
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$1"
out="$2"
for tool in xvfb-run xauth dbus-run-session import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "skipped: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }

mkdir -p "$out"
# Nothing the run changes may reach the real home folder.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0

exec dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    set +e
    /usr/bin/python3 "$0" "$1" "$2"
    rc=$?
    kill "$launcher" 2>/dev/null
    exit $rc' "$here/e2e.py" "$binary" "$out"
