#!/usr/bin/env python3
"""Seed inputs of the media target: a tiny YUV4MPEG2 movie, a PCM WAV file,
an AU file, and lists that name other files (which must not be opened)."""
import math
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def y4m(width, height, frames):
    head = b"YUV4MPEG2 W%d H%d F10:1 Ip A1:1 C420jpeg\n" % (width, height)
    body = b""
    for k in range(frames):
        luma = bytes((x * 16 + k * 40) & 0xFF for x in range(width)) * height
        chroma = bytes([128 + k * 10]) * ((width // 2) * (height // 2))
        body += b"FRAME\n" + luma + chroma + chroma
    return head + body


def wav(rate, frames):
    samples = b"".join(struct.pack("<hh", int(8000 * math.sin(i / 8)), int(8000 * math.cos(i / 8))) for i in range(frames))
    fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * 4, 4, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def au(rate, frames):
    samples = b"".join(struct.pack(">h", int(6000 * math.sin(i / 5))) for i in range(frames))
    return b".snd" + struct.pack(">IIIII", 24, len(samples), 3, rate, 1) + samples


seeds = {
    "movie.y4m": y4m(16, 16, 3),
    "tone.wav": wav(22050, 600),
    "tone.au": au(8000, 400),
    "list.ffconcat": b"ffconcat version 1.0\nfile movie.y4m\nfile /etc/hostname\n",
    "list.m3u8": b"#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nmovie.y4m\n#EXT-X-ENDLIST\n",
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
