#!/usr/bin/env bash
# Whole-process start-up of kwm-license -p on the sample package against a floor, run
# alternately: A is a minimal C program that opens the same file, reads it whole and writes
# 20 lines; B is kwm-license. Usage: bench/viewer/startup.sh [build-dir] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
rounds=${2:-2000}
scripts/setup --bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWM_TESTS=OFF -DKWM_BENCH=ON >/dev/null
cmake --build "$build" --target kwm-license startup_baseline alternate_timer >/dev/null
sample=samples/license.zip
echo "A: $build/startup_baseline $sample (open, read whole, write 20 lines)"
echo "B: $build/kwm-license -p $sample"
"$build/alternate_timer" "$rounds" -- "$build/startup_baseline" "$sample" -- "$build/kwm-license" -p "$sample"
