#!/usr/bin/env python3
"""Well-formed session streams, search datagrams and fetch answers as the
network targets' first corpora: python3 net_seeds.py CORPUS (one folder per
target beneath it)."""
import os
import struct
import sys

APP = struct.pack("<IHH8B", 0x12345678, 0x1234, 0x5678, 0x01, 0x12, 0x23, 0x34, 0x45, 0x56, 0x67, 0x78)


def name(text):
    units = text.encode("utf-16-le")
    return struct.pack("<H", len(units) // 2) + units


def frame(kind, payload):
    return struct.pack("<IB", 1 + len(payload), kind) + payload


HOST, PLAYER = b"\0", b"\1"
join = frame(1, APP + name("Guest"))
session = {
    "join": HOST + join,
    "join-talk": HOST + join + frame(5, struct.pack("<I", 0) + b"hello") + frame(5, struct.pack("<I", 0x100002) + b"x"),
    "accept": PLAYER + frame(2, struct.pack("<II", 0x100003, 0x100001)),
    "accept-players": PLAYER + frame(2, struct.pack("<II", 0x100003, 0x100001))
    + frame(3, struct.pack("<I", 0x100001) + name("Host"))
    + frame(3, struct.pack("<I", 0x100003) + name("Guest"))
    + frame(5, struct.pack("<I", 0x100001) + b"welcome")
    + frame(4, struct.pack("<I", 0x100001)),
}
ask = b"KNS?" + APP + struct.pack("<I", 1234)
instance = bytes(range(16))
answer = (b"KNS!" + APP + instance + struct.pack("<IIII", 1234, 32, 1, 2302) + name("Arena"))
search = {
    "ask": HOST + ask.ljust(564, b"\0"),
    "ask-short": HOST + ask.ljust(100, b"\0"),
    "answer": PLAYER + answer,
}
fetch = {
    "closed": b"\0\7" + b"HTTP/1.0 200 OK\r\n\r\n" + bytes(range(256)) * 20,
    "reset": b"\1\3" + b"<html>cut</ht",
}
out = sys.argv[1]
for target, seeds in (("fuzz_session", session), ("fuzz_search", search), ("fuzz_fetch", fetch)):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for key, data in seeds.items():
        with open(os.path.join(folder, key), "wb") as f:
            f.write(data)
