#!/usr/bin/env bash
# Runs the zov interpreter on a short tour of the language and shows what it prints.
set -euo pipefail
bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
echo "zov sample/scripts/LanguageTour.zov:"
# Without a screen for its window, zov writes what the window shows to standard output.
TARVO_HEADLESS=1 "$bin/zov" "$here/sample/scripts/LanguageTour.zov"
echo
