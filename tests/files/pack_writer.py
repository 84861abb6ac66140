#!/usr/bin/env python3
"""An independent writer of the data pack format, for cross-checking jxpack.

usage: pack_writer.py OUT.dat DIR [PATH...]

Layout (little-endian): the entries' bytes, each XORed with its entry's key;
the table (per entry: name NUL, the same name NUL, u32 offset, u32 size, u32 0,
u8 key), every byte XORed with the table key; the trailer (u32 0xBABEFACE,
u32 table offset, u32 count, u8 table key). Names are paths relative to DIR,
upper case (ASCII), "\\" between folders, sorted by their bytes. An entry's key
is the FNV-1a hash of its name folded to one byte (0 becomes 0x5A); the table
key folds the hash of every name followed by a NUL (0 becomes 0xA5).
"""
import os
import struct
import sys


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def fold(h, if_zero):
    b = (h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24)) & 0xFF
    return b if b else if_zero


def upper(name):
    return bytes(c - 32 if 0x61 <= c <= 0x7A else c for c in name)


def collect(root, paths):
    found = []
    tops = [os.path.join(root, p) for p in paths] if paths else [root]
    for top in tops:
        if os.path.isfile(top):
            found.append(top)
            continue
        for folder, _, files in os.walk(top):
            for f in files:
                full = os.path.join(folder, f)
                if os.path.isfile(full):
                    found.append(full)
    return found


def main(argv):
    out, root, paths = argv[1], argv[2], argv[3:]
    out_real = os.path.realpath(out)
    entries = []
    for full in collect(root, paths):
        if os.path.realpath(full) == out_real:
            continue
        rel = os.path.relpath(full, root).split(os.sep)
        name = upper(b"\\".join(os.fsencode(p) for p in rel))
        with open(full, "rb") as f:
            entries.append((name, f.read()))
    entries.sort(key=lambda e: e[0])
    data, table, all_names = bytearray(), bytearray(), bytearray()
    for name, content in entries:
        key = fold(fnv1a(name), 0x5A)
        offset = len(data)
        data += bytes(b ^ key for b in content)
        table += name + b"\0" + name + b"\0" + struct.pack("<III", offset, len(content), 0) + bytes([key])
        all_names += name + b"\0"
    table_key = fold(fnv1a(all_names), 0xA5)
    pack = data + bytes(b ^ table_key for b in table)
    pack += struct.pack("<III", 0xBABEFACE, len(data), len(entries)) + bytes([table_key])
    with open(out, "wb") as f:
        f.write(pack)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
