#!/usr/bin/env bash
# Whole-process benchmark of reading a large license package (200,000 metrics) against two
# floors: decoding the same bzip2 stream with libbz2 alone, and that decoding followed by one
# write(2) per decoded line, as the line-buffered summary is written. Every output goes to
# /dev/null. Prints the figures; it sets no bound.
# Usage: bench/zip/run_bench.sh BUILD_DIR
# BUILD_DIR must hold package_read_driver and bz2_decompress (configure with -DKWM_BENCH=ON).
# PACKAGE_CMD may give another reader command; {} stands for the package path in it.
set -euo pipefail
build_dir=$(cd "${1:?usage: run_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data="$build_dir/bench_data"
python3 "$here/make_bench_package.py" "$data"
package="$data/license_200k.zip"
stream="$data/license_200k.toml.bz2"
read_cmd=${PACKAGE_CMD:-"$build_dir/package_read_driver {}"}
read_cmd=${read_cmd//\{\}/$package}
# One checked run of each before timing.
"$build_dir/bz2_decompress" "$stream"
"$build_dir/bz2_decompress" --write-lines "$stream" >/dev/null
$read_cmd >/dev/null
hyperfine --warmup 3 --min-runs 20 --output=null --export-json "$data/bench.json" \
  -n bz2-only "$build_dir/bz2_decompress $stream" \
  -n bz2-and-line-writes "$build_dir/bz2_decompress --write-lines $stream" \
  -n package-read "$read_cmd"
python3 - "$data/bench.json" <<'PY'
import json, sys
results = {r['command']: r['mean'] for r in json.load(open(sys.argv[1]))['results']}
bz2, floor, read = results['bz2-only'], results['bz2-and-line-writes'], results['package-read']
print(f'package read {read * 1000:.1f} ms; libbz2 alone {bz2 * 1000:.1f} ms (ratio {read / bz2:.3f}); '
      f'libbz2 and one write per line {floor * 1000:.1f} ms (ratio {read / floor:.3f})')
PY
