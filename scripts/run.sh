#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up the machine, builds, and runs Wharvel.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh dev
if [ -x build/dev/src/app/wharvel ]; then
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open." >&2
        echo "Use the terminal tool instead, for example:" >&2
        echo "  build/dev/src/cli/wharvel-cli list" >&2
        echo "  build/dev/src/cli/wharvel-cli --help" >&2
        exec build/dev/src/cli/wharvel-cli list
    fi
    exec build/dev/src/app/wharvel "$@"
fi
exec build/dev/src/cli/wharvel-cli list "$@"
