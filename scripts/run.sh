#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up the machine, builds the programs alone (optimised, into build/app: no tests, no
# benchmarks), and runs Wharvel. Arguments go to the window (or, without a display, to
# `wharvel-cli list`).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh app
cmake --preset app >/dev/null
cmake --build --preset app
bin=build/app/src
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open." >&2
    echo "Use the terminal tool instead, for example:" >&2
    echo "  $bin/cli/wharvel-cli list" >&2
    echo "  $bin/cli/wharvel-cli --help" >&2
    exec "$bin/cli/wharvel-cli" list "$@"
fi
exec "$bin/app/wharvel" "$@"
