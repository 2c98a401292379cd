#!/usr/bin/env python3
"""Seeds of the targets for files from outside the data: the score file,
KFD font-sprite files, pad recordings, scripted input and font files; each
target's seeds go into OUT/<target>/."""
import os
import struct
import sys

out = sys.argv[1]


def score(table):
    return b"".join(struct.pack("<4i", *e) for e in table)


DEFAULTS = [(0, 5000, 0, 0), (0, 4000, 0, 1), (0, 3000, 0, 2), (0, 2000, 0, 0), (0, 1000, 0, 1)]


def lzss(data):
    """The engine's LZSS form: literals, and runs of the byte before as
    matches on the ring position behind the write position."""
    out = bytearray(b"LZSS" + struct.pack("<I", len(data)))
    r, i, last = 4080, 0, None
    while i < len(data):
        flags, items = 0, bytearray()
        for bit in range(8):
            if i >= len(data):
                break
            run = 0
            while last is not None and i + run < len(data) and run < 18 and data[i + run] == last:
                run += 1
            if run >= 3:
                pos = (r - 1) % 4096
                items += bytes((pos & 0xFF, ((pos >> 4) & 0xF0) | (run - 3)))
                i, r = i + run, (r + run) % 4096
            else:
                flags |= 1 << bit
                last = data[i]
                items.append(last)
                i, r = i + 1, (r + 1) % 4096
        out.append(flags)
        out += items
    return bytes(out)


def kfd():
    """One 256 x 256 sheet and glyphs for A, B and a Shift-JIS pair."""
    head = b"KFD\0" + struct.pack("<4I", 24, 1, 256, 256)
    names = b"Sheet0".ljust(32, b"\0")
    table = bytearray(65536 * 32)
    for n, code in enumerate((0x41, 0x42, 0x82A0)):
        # sheet, left, top, right, bottom, a, b, c
        struct.pack_into("<6iIi", table, code * 32, 0, 24 * n, 0, 24 * n + 24, 24, 1, 22, 1)
    return lzss(head + names + bytes(table))


def pad(tracks, frames):
    body = b"".join(struct.pack("<4I", f & 3, (f >> 1) & 3, f % 5, f % 7) for _ in range(tracks) for f in range(frames))
    return b"PAD\0" + struct.pack("<2I", tracks, frames) + body


def ttf():
    """A TrueType font of two glyphs: none, and a square for A and あ."""
    def table_checksum(data):
        data += b"\0" * (-len(data) % 4)
        return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF

    glyph = struct.pack(">h4h", 1, 100, 0, 700, 700) + struct.pack(">HH", 3, 0) + bytes([1, 1, 1, 1])
    glyph += struct.pack(">4h", 100, 600, 0, -600) + struct.pack(">4h", 0, 0, 700, 0)
    glyph += b"\0" * (-len(glyph) % 4)
    segments = [(0x41, 0x41, (1 - 0x41) & 0xFFFF), (0x3042, 0x3042, (1 - 0x3042) & 0xFFFF), (0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    sub = struct.pack(">HHHH", 4, 0, 0, n * 2) + struct.pack(">HHH", 4, 1, n * 2 - 4)
    sub += b"".join(struct.pack(">H", s[1]) for s in segments) + b"\0\0"
    sub += b"".join(struct.pack(">H", s[0]) for s in segments)
    sub += b"".join(struct.pack(">H", s[2]) for s in segments) + b"\0\0" * n
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    tables = {
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x10000, 0x10000, 0, 0x5F0F3CF5, 0x000B, 1000, 0, 0,
                             0, 0, 800, 800, 0, 8, 2, 0, 0),
        b"hhea": struct.pack(">Ihhh H hhh hhh 4h hH".replace(" ", ""), 0x10000, 800, -200, 0, 1000, 0, 0, 800,
                             1, 0, 0, 0, 0, 0, 0, 0, 2),
        b"maxp": struct.pack(">I14H", 0x10000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0),
        b"cmap": struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub,
        b"hmtx": struct.pack(">4h", 500, 0, 1000, 100),
        b"loca": struct.pack(">3H", 0, 0, len(glyph) // 2),
        b"glyf": glyph,
        b"name": struct.pack(">3H", 0, 0, 6),
        b"post": struct.pack(">IIhhIIIII", 0x30000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    offset = 12 + 16 * len(tags)
    head = struct.pack(">IHHHH", 0x10000, len(tags), 128, 3, len(tags) * 16 - 128)
    body = b""
    for tag in tags:
        data = tables[tag]
        head += tag + struct.pack(">III", table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return head + body


seeds = {
    "fuzz_score": {
        "defaults": score(DEFAULTS),
        "table": score([(9990, 9999, 12, 2), (10, 0, 12, 0), (0, 7000, 3, 1), (0, 7000, 3, 7), (0, 0, 0, 0)]),
        "short": score(DEFAULTS)[:40],
        # One zero record: with a run of nothing the table is all zeros and
        # is not written.
        "zero": score([(0, 0, 0, 0)]),
        "flipped": score(DEFAULTS[:3] + [(0, 2000, 1, 0)] + DEFAULTS[4:]),
    },
    "fuzz_kfd": {"sheet": kfd()},
    "fuzz_padrecord": {"two": pad(2, 5), "one": pad(1, 40), "empty": pad(0, 0)},
    "fuzz_script": {
        "keys": b"# the title's menu\n0 activate 1\n10 press Return\n12 down Z\n30 up Z\n40 press Escape\n",
        "text": "5 text abcあいう\n6 press F1\n7 activate 0\n8 close\n".encode(),
        "mixed": b"\n\n  20 press Up # cursor\n21 press Down\n99999999 close\n",
    },
    "fuzz_fontfile": {"square": ttf()},
}
for target, files in seeds.items():
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for name, body in files.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(body)
