#!/usr/bin/env bash
# Builds and runs every test: the unit and end-to-end tests, the unit tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer, a short fuzzing smoke run, and the Debian package
# installed, used and removed again (as root).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/deps.sh build test

echo "== build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/test -j"$jobs"
# End-to-end tests start their own display, window manager and session bus (tests/e2e/run_in_display.sh).
ctest --test-dir build/test --output-on-failure -j"$jobs"

echo "== unit tests under AddressSanitizer + UBSan"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLOMIS_SANITIZE=ON -DLOMIS_WITH_GTK=OFF \
  -DLOMIS_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan -L unit --output-on-failure -j"$jobs"

echo "== fuzzing smoke run"
fuzz/smoke.sh "$root/build/fuzz"

# Installs the Debian package on this machine, drives the installed program, and removes it.
echo "== the installed package"
if [ "$(id -u)" -eq 0 ]; then
  tests/package/run.sh "$root/build/package"
else
  echo "skipped: installing the package needs root"
fi
