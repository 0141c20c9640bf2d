#!/usr/bin/env bash
# Builds and runs the whole-update benchmark in its own build directory.
# Usage: bench/update_pipeline_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench-update-pipeline}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOMIS_WITH_GTK=OFF -DLOMIS_BUILD_TESTS=OFF \
  -DLOMIS_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target update_pipeline_bench
"$build/bench/update_pipeline_bench"
