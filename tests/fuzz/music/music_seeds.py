#!/usr/bin/env python3
"""Small standard MIDI files and PCM waves as the music layer's first corpus:
python3 music_seeds.py FOLDER."""
import os
import struct
import sys


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def track(events):
    body = b"".join(vlq(delta) + data for delta, data in events) + b"\0\xFF\x2F\0"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def midi(kind, tracks, division=96):
    return b"MThd" + struct.pack(">IHHH", 6, kind, len(tracks), division) + b"".join(tracks)


notes = [(0, b"\xC0\x00"), (0, b"\x90\x3C\x60"), (48, b"\x80\x3C\x40"), (0, b"\x90\x40\x60"), (48, b"\x40\x00")]
tempo = [(0, b"\xFF\x51\x03\x07\xA1\x20"), (0, b"\xFF\x58\x04\x04\x02\x18\x08")]


def wav(channels, bits, rate, frames):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    data = bytes((i * 7) & 0xFF for i in range(frames * block))
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


seeds = {
    "single": midi(0, [track(tempo + notes)]),
    "multi": midi(1, [track(tempo), track(notes), track([(0, b"\xB0\x07\x64"), (10, b"\xE0\x00\x50")] + notes)]),
    "sysex": midi(0, [track([(0, b"\xF0\x05\x7E\x7F\x09\x01\xF7")] + notes)]),
    # every event on the first tick: nothing to repeat when looped
    "still": midi(0, [track([(0, b"\x90\x3C\x60"), (0, b"\x80\x3C\x40")])]),
    # a text event announcing more than its track holds
    "longtext": midi(1, [track([(0, b"\xFF\x01\x83\xFF\x7F")]), track(notes)]),
    "wave16": wav(2, 16, 44100, 200),
    "wave8": wav(1, 8, 8000, 200),
}
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
for key, data in seeds.items():
    with open(os.path.join(out, key), "wb") as f:
        f.write(data)
