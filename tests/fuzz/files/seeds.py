#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs: small PACK archives whose keys are
those the pack target looks up, and LZSS streams."""
import os
import struct
import sys
import zlib

out = sys.argv[1]


def key(path):
    return zlib.crc32(path.upper().replace("/", "\\").encode())


def archive(entries):
    head = b"PACK" + struct.pack("<i", len(entries))
    offset = 8 + 80 * len(entries)
    directory, data = b"", b""
    for name, body in entries:
        directory += name.encode().ljust(64, b"\0")
        directory += struct.pack("<IIII", key(name), zlib.crc32(body), offset + len(data), len(body))
        data += body
    return head + directory + data


def lzss_literals(body):
    stream = b""
    for i in range(0, len(body), 8):
        chunk = body[i:i + 8]
        stream += bytes([0xFF]) + chunk
    return b"LZSS" + struct.pack("<I", len(body)) + stream


lz = lzss_literals(b"hello, packed world")
run = b"LZSS" + struct.pack("<I", 40) + bytes([0x00, 0x00, 0x0F, 0x00, 0x0F, 0xF0, 0xF3])
pack_seeds = {
    "plain": archive([("a.txt", b"some text"), ("texture/b.png", b"\x89PNG....")]),
    "lzss": archive([("texture/a.txt", lz), ("music.ogg", b"OggS" + b"\0" * 40)]),
    "dup": archive([("a.txt", b"one"), ("A.TXT", b"two")]),
    "empty": archive([]),
}
lzss_seeds = {"literals": lz, "run": run, "text": lzss_literals(b"abcabcabcabcabc" * 5)}

for target, seeds in (("fuzz_pack", pack_seeds), ("fuzz_lzss", lzss_seeds)):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for name, body in seeds.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(body)
