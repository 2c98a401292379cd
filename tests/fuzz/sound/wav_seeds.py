#!/usr/bin/env python3
"""Small well-formed WAV images (and KSD records) as the fuzzer's first corpus."""
import os
import struct
import sys


GUID_TAIL = bytes([0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71])


def wav(channels, bits, rate, frames, extra=b"", tag=1, sub=0, mask=0):
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * block, block, bits)
    if tag == 0xFFFE:
        fmt += struct.pack("<HHII", 22, bits, mask, sub) + GUID_TAIL
    elif tag != 1:
        fmt += struct.pack("<H", 0)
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
    "pcm24": wav(2, 24, 48000, 32),
    "float32": wav(1, 32, 22050, 32, tag=3),
    "extensible": wav(2, 16, 44100, 32, tag=0xFFFE, sub=1, mask=3),
    "surround": wav(6, 32, 48000, 16, tag=0xFFFE, sub=3, mask=0x3F),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
