#!/usr/bin/env python3
"""Writes a large license package for the read benchmark into the given folder:
license_200k.zip (entry license.toml, bzip2, 200,000 metrics, about 7 MB of text) and
license_200k.toml.bz2, the very bzip2 stream of that entry, for the plain-decompression baseline.
Usage: make_bench_package.py OUTPUT_DIR"""

import pathlib
import struct
import sys
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / 'tests' / 'zip' / 'fixtures'))
import make_fixtures  # noqa: E402

COUNT = 200_000


def record():
    # The fixtures' record, with its small metrics table replaced by a large one.
    head = make_fixtures.RECORD.decode().split('[metrics]\n')[0] + '[metrics]\n'
    lines = []
    for i in range(COUNT):
        value = 'inf' if i % 97 == 0 else str((i * 2654435761) % 4294967295)
        lines.append(f'resource_capacity_{i:06d} = {value}\n')
    return (head + ''.join(lines)).encode()


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    package = out / 'license_200k.zip'
    entry = zipfile.ZipInfo('license.toml', (2024, 1, 5, 12, 0, 0))
    entry.compress_type = zipfile.ZIP_BZIP2
    text = record()
    with zipfile.ZipFile(package, 'w') as archive:
        archive.writestr(entry, text)
    # Cut the entry's compressed bytes out of the archive, so both sides decode the same stream.
    data = package.read_bytes()
    name_len, extra_len = struct.unpack_from('<HH', data, 26)
    compressed_size = struct.unpack_from('<I', data, 18)[0]
    start = 30 + name_len + extra_len
    (out / 'license_200k.toml.bz2').write_bytes(data[start:start + compressed_size])
    print(f'{package}: {len(text)} bytes of text, {compressed_size} bytes compressed')


if __name__ == '__main__':
    main()
