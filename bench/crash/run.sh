#!/bin/sh
# The full crash runs, longer than the test suite keeps: zov put loops killed by SIGKILL at
# 100 random moments, and the action server killed 20 times while clients write. After
# every kill the independent checker must pass on the files as the kill left them, and
# every write the server acknowledged must be there. ctest runs a few of each.
#   bench/crash/run.sh [BUILD_DIR] [ZOV_KILLS] [SERVER_KILLS]   (default build-check 100 20)
set -eu
build=$(cd "${1:-build-check}" && pwd)
export TARVO_ZOV_KILLS="${2:-100}" TARVO_SERVER_KILLS="${3:-20}"
export TARVO_BIN="$build/bin" TARVO_TEST_BIN="$build/testbin" TARVO_HEADLESS=1 ASAN_OPTIONS=detect_leaks=0
export TARVO_DESKTOP="$(mktemp -d /tmp/tarvo-crash-XXXXXX)"
trap 'rm -rf "$TARVO_DESKTOP"' EXIT
"$build/testbin/zov_database_test" --gtest_filter='*KilledAtRandomMoments*'
"$build/testbin/actionserver_crash_test"
