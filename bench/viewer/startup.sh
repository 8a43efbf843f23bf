#!/usr/bin/env bash
# Whole-process start-up: kwm-license -p on the sample package (A: a minimal C program that
# opens the same file, reads it whole and writes 20 lines; B: kwm-license), run alternately.
# Usage: bench/viewer/startup.sh [build-dir] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
rounds=${2:-2000}
scripts/setup --bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKWM_TESTS=OFF -DKWM_BENCH=ON >/dev/null
cmake --build "$build" --target kwm-license startup_baseline alternate_timer >/dev/null
sample=samples/license.zip
"$build/alternate_timer" "$rounds" -- "$build/startup_baseline" "$sample" -- "$build/kwm-license" -p "$sample"
