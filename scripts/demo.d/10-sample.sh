#!/usr/bin/env bash
# Makes the sample company (Harbour Joinery Pty Ltd) into sample-company/ of the build tree
# and shows what it made.
set -euo pipefail
bin=$1
company="$(cd "$bin/.." && pwd)/sample-company"
rm -rf "$company"
"$bin/makesample" "$company"
echo "known figures (manifest.txt):"
grep -E '^(count all|balance DEBTORS|stock)' "$company/manifest.txt" | head -12
