#!/usr/bin/env python3
"""Small well-formed WAV images (and KSD records) as the fuzzer's first corpus."""
import os
import struct
import sys


def wav(channels, bits, rate, frames, extra=b""):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    data = bytes((i * 7) & 0xFF for i in range(frames * block))
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def ksd_record(name, data):
    fmt = struct.pack("<HHIIHHH", 1, 1, 8000, 16000, 2, 16, 0)
    return name.ljust(32, b"\0") + struct.pack("<I", len(data)) + fmt + data


out = sys.argv[1]
os.makedirs(out, exist_ok=True)
seeds = {
    "mono16": wav(1, 16, 8000, 64),
    "stereo8": wav(2, 8, 11025, 64),
    "list": wav(1, 16, 8000, 16, b"LIST" + struct.pack("<I", 3) + b"abc\0"),
    "ksd": ksd_record(b"b", b"\1\2") + ksd_record(b"a", b"\3\4\5\6"),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
