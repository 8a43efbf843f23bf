#!/usr/bin/env python3
"""Writes small multi-block bzip2 streams as seeds of bzip2_blocks_fuzzer into fuzz/zip/seeds.
Repeated lines fill the 100 kB blocks of level 1 while compressing to a few hundred bytes."""

import bz2
import pathlib

HERE = pathlib.Path(__file__).resolve().parent / 'seeds'
HERE.mkdir(exist_ok=True)
(HERE / 'two_blocks.bz2').write_bytes(bz2.compress(b'cpu = 4\n' * 13_000, 1))
(HERE / 'three_blocks.bz2').write_bytes(bz2.compress(b'ram = inf\n' * 11_000 + b'disk = 100\n' * 9_000, 1))
(HERE / 'four_blocks.bz2').write_bytes(
    bz2.compress(b''.join(b'metric_%05d = %d\n' % (i % 50, i % 7) for i in range(20_000)), 1))
