#!/usr/bin/env python3
"""Writes small multi-block bzip2 streams as seeds of bzip2_blocks_fuzzer into fuzz/zip/seeds,
and sparse-form archives as seeds of zip_fuzzer and package_fuzzer into fuzz/zip/sparse_seeds.
Repeated lines fill the 100 kB blocks of level 1 while compressing to a few hundred bytes."""

import bz2
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent / 'seeds'
HERE.mkdir(exist_ok=True)
(HERE / 'two_blocks.bz2').write_bytes(bz2.compress(b'cpu = 4\n' * 13_000, 1))
(HERE / 'three_blocks.bz2').write_bytes(bz2.compress(b'ram = inf\n' * 11_000 + b'disk = 100\n' * 9_000, 1))
(HERE / 'four_blocks.bz2').write_bytes(
    bz2.compress(b''.join(b'metric_%05d = %d\n' % (i % 50, i % 7) for i in range(20_000)), 1))

# Seeds of zip_fuzzer and package_fuzzer in their sparse form (see memory_file.hpp): a head at
# offset 0, a hole, then the rest. They write into fuzz/zip/sparse_seeds.
SPARSE = pathlib.Path(__file__).resolve().parent / 'sparse_seeds'
SPARSE.mkdir(exist_ok=True)


def sparse(hole, head, tail):
    return b'\xfe' + hole.to_bytes(5, 'little') + struct.pack('<H', len(head)) + head + tail


def central_header(name, local_offset=0):
    return struct.pack('<IHHHHIIIIHHHHHII', 0x02014b50, 20, 20, 0, 0, 0, 0, 10, 10, len(name), 0, 0, 0, 0, 0,
                       local_offset) + name


def end_record(entries, size, offset, comment=0):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, entries, entries, size, offset, comment)


def zip64_claim(file_size, entries):
    """ZIP64 records at the end of a file of file_size bytes claiming a directory of all of it."""
    record_offset = file_size - 56 - 20 - 22
    return (struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, entries, entries, record_offset, 0) +
            struct.pack('<IIQI', 0x07064b50, 0, record_offset, 1) +
            end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF))


head = central_header(b'license.toml')
for name, size in (('zip64_claim_64g', 64 << 30), ('zip64_claim_5g', 5 << 30)):
    tail = zip64_claim(size, 2)
    (SPARSE / name).write_bytes(sparse(size - len(head) - len(tail), head, tail))
directory = 16 << 20
records = b''.join(end_record(2, directory, 0) for _ in range(200))
(SPARSE / 'shared_directory_16m').write_bytes(sparse(directory - len(head), head, records))
