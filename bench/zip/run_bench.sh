#!/usr/bin/env bash
# Whole-process benchmark of reading a large license package against decoding the same bzip2
# stream with libbz2 alone. Usage: bench/zip/run_bench.sh BUILD_DIR
# BUILD_DIR must hold package_read_driver and bz2_decompress (configure with -DKWM_BENCH=ON).
# PACKAGE_CMD may give another reader command; {} stands for the package path in it.
# Fails when the package read takes more than 1.15 times the baseline's mean time.
set -euo pipefail
build_dir=$(cd "${1:?usage: run_bench.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
data="$build_dir/bench_data"
python3 "$here/make_bench_package.py" "$data"
package="$data/license_200k.zip"
stream="$data/license_200k.toml.bz2"
read_cmd=${PACKAGE_CMD:-"$build_dir/package_read_driver {}"}
read_cmd=${read_cmd//\{\}/$package}
"$build_dir/bz2_decompress" "$stream"
$read_cmd
hyperfine --warmup 3 --min-runs 20 --export-json "$data/bench.json" \
  -n bz2-only "$build_dir/bz2_decompress $stream" \
  -n package-read "$read_cmd"
python3 - "$data/bench.json" <<'PY'
import json, sys
results = {r['command']: r for r in json.load(open(sys.argv[1]))['results']}
base, read = results['bz2-only']['mean'], results['package-read']['mean']
ratio = read / base
print(f'package read {read * 1000:.1f} ms, bzip2 alone {base * 1000:.1f} ms, ratio {ratio:.3f} (bound 1.15)')
sys.exit(0 if ratio <= 1.15 else 1)
PY
