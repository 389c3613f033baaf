#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads every user-visible text from the sources into src/translations/*.ts (new texts come in
# unfinished, texts the sources dropped go), then lists what is left to translate. Translate
# those entries (Qt Linguist: `linguist src/translations/wharvel_es.ts`, or by hand: fill the
# <translation> and remove type="unfinished"), and run it again until it lists nothing.
#   scripts/update-translations.sh [preset]     (default: dev)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
if [ ! -f "build/$preset/CMakeCache.txt" ]; then
  cmake --preset "$preset" >/dev/null
fi
cmake --build --preset "$preset" --target update_translations
if python3 tests/translations/check_translations.py src/translations/*.ts; then
  echo "translations: every entry is finished"
else
  echo "translations: the entries above need a translation" >&2
  exit 1
fi
