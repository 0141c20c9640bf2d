#!/usr/bin/env bash
# Builds every libFuzzer target and runs each for a short while on its seed
# corpus; fails when a target finds a crash, a leak, undefined behaviour or a
# time-out, or when a target cannot be built or run.
#
#   fuzz/smoke.sh <build-dir>
#
# An unconfigured <build-dir> is configured with clang 19 (Debian packages
# clang-19 and libclang-rt-19-dev). Environment: FUZZ_SECONDS per target
# (default 20), LOMIS_FUZZ_CC / LOMIS_FUZZ_CXX to choose another clang.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 <build-dir>" >&2
  exit 2
fi
build_dir=$(realpath -m "$1")
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}

if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  CC=${LOMIS_FUZZ_CC:-clang-19} CXX=${LOMIS_FUZZ_CXX:-clang++-19} \
    cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" -DLOMIS_FUZZ=ON -DLOMIS_WITH_GTK=OFF \
      -DLOMIS_BUILD_TESTS=OFF -DLOMIS_BUILD_BENCH=OFF
fi
cmake --build "$build_dir" -j2 --target fuzz_all

# Everything a run finds goes to a scratch corpus, never into the seeds in the
# tree; crash inputs are kept in the build directory for a closer look.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

passed=0
failed=0
shopt -s nullglob
for target in "$build_dir"/fuzz/fuzz_*; do
  [[ -f "$target" && -x "$target" ]] || continue
  name=$(basename "$target")
  corpora=("$scratch/$name")
  mkdir -p "$scratch/$name"
  [[ -d "$source_dir/fuzz/corpus/$name" ]] && corpora+=("$source_dir/fuzz/corpus/$name")
  echo "== $name: ${seconds}s"
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/$name-" "${corpora[@]}" >"$scratch/$name.log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^(Done|stat::number_of_executed_units)' "$scratch/$name.log" || true
  else
    failed=$((failed + 1))
    echo "FAILED: $name (inputs kept in $artifacts)"
    tail -n 60 "$scratch/$name.log"
  fi
done

if [[ $((passed + failed)) -eq 0 ]]; then
  echo "no fuzz target was built in $build_dir/fuzz" >&2
  exit 1
fi
echo "fuzz: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
