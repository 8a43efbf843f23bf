#!/usr/bin/env python3
"""Runs kwm-license -p on crafted packages that push the ZIP reader to work far beyond their size,
and prints the wall time, the peak resident memory and the exit status of each run.

Usage: bench/zip/hostile_inputs.py BUILD_DIR [--timeout SECONDS] [--only NAME ...]

BUILD_DIR holds kwm-license. The inputs are written to a temporary folder (sparse files where
the name says so, a few KiB on disk) and removed afterwards. The peak memory of a run cannot show less than the
launcher's own peak memory, which is printed first. Targets: each run well under a
second, at most 64 MiB of peak memory, exit status 1 with an error chain; the bzip2 input has a
peak memory target of 4 times its compressed size plus 16 MiB. A run that passes the timeout is
killed and reported as such.
"""

import argparse
import os
import pathlib
import signal
import struct
import subprocess
import sys
import tempfile
import time

KIB = 1 << 10
MIB = 1 << 20
GIB = 1 << 30


def central_header(name, size=10, method=0, local_offset=0):
    return struct.pack('<IHHHHIIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0, size, size, len(name), 0, 0, 0,
                       0, 0, local_offset) + name


def local_header(name, size, method=0):
    return struct.pack('<IHHHIIIIHH', 0x04034b50, 20, 0, method, 0, 0, size, size, len(name), 0) + name


def end_record(entries, size, offset, comment=0):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, entries, entries, size, offset, comment)


def zip64_claim(file_size, entries):
    """ZIP64 records that end a file of file_size bytes and claim a directory of all before them."""
    record_offset = file_size - 56 - 20 - 22
    return (struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, entries, entries, record_offset, 0) +
            struct.pack('<IIQI', 0x07064b50, 0, record_offset, 1) + end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF))


def write_sparse(path, size, pieces):
    """A file of size bytes holding the given (offset, bytes) pieces; the rest is holes."""
    with open(path, 'wb') as out:
        out.truncate(size)
        for offset, data in pieces:
            out.seek(offset)
            out.write(data)


def write_zeros(out, count):
    """Written in pieces: a child inherits the peak memory of this process as its own floor."""
    chunk = bytes(MIB)
    while count > 0:
        out.write(chunk[:min(count, len(chunk))])
        count -= min(count, len(chunk))


def sparse_zip64_claim(path, size):
    tail = zip64_claim(size, 2)
    write_sparse(path, size, [(0, central_header(b'license.toml')), (size - len(tail), tail)])


def records_sharing_directory(path, directory_size, records, sparse):
    """A directory whose first header is genuine and whose second is zeros, then records end
    records that all point at the whole of it."""
    tail = b''.join(end_record(2, directory_size, 0) for _ in range(records))
    head = central_header(b'license.toml')
    if sparse:
        write_sparse(path, directory_size + len(tail), [(0, head), (directory_size, tail)])
        return
    with open(path, 'wb') as out:
        out.write(head)
        write_zeros(out, directory_size - len(head))
        out.write(tail)


def bzip2_block_starts(path, compressed_size):
    """One bzip2 entry whose data is a stream header followed by nothing but block-start
    patterns (the 48-bit block magic, byte-aligned, again and again)."""
    name = b'license.toml'
    magic = bytes.fromhex('314159265359')
    repeats = (compressed_size - 4) // len(magic)
    data_size = 4 + repeats * len(magic)
    local = local_header(name, data_size, 12)
    directory = central_header(name, data_size, 12, 0)
    with open(path, 'wb') as out:
        out.write(local + b'BZh9')
        piece = magic * (MIB // len(magic))
        left = repeats
        while left > 0:
            count = min(left, MIB // len(magic))
            out.write(piece[:count * len(magic)])
            left -= count
        out.write(directory + end_record(1, len(directory), len(local) + data_size))


INPUTS = [
    ('zip64_claim_64g_sparse', 64 * MIB, lambda p: sparse_zip64_claim(p, 64 * GIB)),
    ('zip64_claim_5g_sparse', 64 * MIB, lambda p: sparse_zip64_claim(p, 5 * GIB)),
    ('records_2900_dir_16m', 64 * MIB, lambda p: records_sharing_directory(p, 16 * MIB, 2900, False)),
    ('records_2900_dir_64m', 64 * MIB, lambda p: records_sharing_directory(p, 64 * MIB, 2900, False)),
    ('records_2978_sparse_256m', 64 * MIB,
     lambda p: records_sharing_directory(p, 256 * MIB - 2978 * 22, 2978, True)),
    ('bzip2_block_starts_16m', 4 * 16 * MIB + 16 * MIB, lambda p: bzip2_block_starts(p, 16 * MIB)),
]


def run(binary, path, timeout):
    return run_command([str(binary), '-p', str(path)], timeout)


def run_command(command, timeout):
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # stderr is small (one error chain); it is read after the process ends.
    deadline = start + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            process.send_signal(signal.SIGKILL)
            pid, status, usage = os.wait4(process.pid, 0)
            process.returncode = -signal.SIGKILL
            return time.monotonic() - start, usage.ru_maxrss * KIB, None, ''
        time.sleep(0.002)
    wall = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    last_line = process.stderr.read().decode(errors='replace').strip().splitlines()[-1:] or ['']
    return wall, usage.ru_maxrss * KIB, process.returncode, last_line[0]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('build_dir', type=pathlib.Path)
    parser.add_argument('--timeout', type=float, default=60.0)
    parser.add_argument('--only', nargs='*', help='names of the inputs to run (default: all)')
    args = parser.parse_args()
    binary = args.build_dir / 'kwm-license'
    if not binary.is_file():
        sys.exit(f'{binary}: not found')

    failed = False
    # The peak memory a child shows includes this process's own peak at its start: that floor.
    floor = run_command(['true'], args.timeout)[1]
    print(f'peak memory floor (the launcher\'s own): {floor / MIB:.1f} MiB')
    print(f'{"input":28} {"file size":>12} {"wall s":>8} {"peak MiB":>9} {"exit":>5}  last line of stderr')
    with tempfile.TemporaryDirectory(prefix='kwm-hostile-') as work:
        for name, memory_target, make in INPUTS:
            if args.only and name not in args.only:
                continue
            path = pathlib.Path(work, name + '.zip')
            make(path)
            wall, peak, status, last = run(binary, path, args.timeout)
            size = path.stat().st_size
            path.unlink()
            exit_text = 'kill' if status is None else str(status)
            meets = status == 1 and wall < 1.0 and peak <= memory_target
            failed |= not meets
            print(f'{name:28} {size:>12} {wall:>8.3f} {peak / MIB:>9.1f} {exit_text:>5}  '
                  f'{"timeout" if status is None else last}{"" if meets else "   <- misses its target"}')
    sys.exit(1 if failed else 0)


if __name__ == '__main__':
    main()
