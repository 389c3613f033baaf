#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs wharvel under Xvfb with an accessibility bus and drives it with e2e.py.
#   run_e2e.sh <wharvel binary> <screenshot folder> [<user>]
# With a user, the whole session (X server, buses, application and driver) runs as that
# unprivileged user while a listener held by root is open, and the driver also checks that
# the window lists the listener under its owner; its screenshots go to <folder>/unprivileged.
# Exits 77 (skipped) when a tool it needs is missing, or when it is asked to drop to a user
# without running as root.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
binary="$1"
out="$2"
user="${3:-}"
for tool in xvfb-run xauth dbus-run-session import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "skipped: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }
if [ -n "$user" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "skipped: running as $user needs root"; exit 77; }
    command -v setpriv >/dev/null || { echo "skipped: setpriv is not installed"; exit 77; }
    uid="$(id -u "$user" 2>/dev/null)" || { echo "skipped: no user $user"; exit 77; }
    gid="$(id -g "$user")"
fi

mkdir -p "$out"
# Nothing the run changes may reach the real home folder.
scratch="$(mktemp -d)"
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=0

shots="$out"
[ -z "$user" ] || shots="$scratch/shots"
mkdir -p "$shots"
session=(dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    set +e
    /usr/bin/python3 "$0" "$1" "$2"
    rc=$?
    kill "$launcher" 2>/dev/null
    exit $rc' "$here/e2e.py" "$binary" "$shots")

if [ -z "$user" ]; then
    exec "${session[@]}"
fi

# A listener whose process the user may not look into: root holds it.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(3600)' >"$scratch/foreign-port" &
started+=("$!")
for _ in $(seq 100); do
    [ -s "$scratch/foreign-port" ] && break
    sleep 0.1
done
[ -s "$scratch/foreign-port" ] || { echo "FAIL: the root-owned listener did not start"; exit 1; }
export WHARVEL_E2E_FOREIGN_PORT="$(cat "$scratch/foreign-port")" WHARVEL_E2E_FOREIGN_USER=root
echo "root listens on $WHARVEL_E2E_FOREIGN_PORT; the session runs as $user ($uid:$gid)"
chown -R "$uid:$gid" "$scratch"
set +e
setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "${session[@]}"
rc=$?
set -e
mkdir -p "$out/unprivileged"
cp "$shots"/*.png "$out/unprivileged/" 2>/dev/null || true
exit "$rc"
