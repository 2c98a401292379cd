#!/usr/bin/env python3
"""Seeds for the .x fuzz target: the test fixtures in text form and their
binary twins (names, strings, braces and GUIDs as tokens, runs of integers
and floats as lists)."""
import os
import re
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
fixtures = open(os.path.join(here, "../../support/KestXFixtures.cpp"), encoding="utf-8").read()
texts = re.findall(r'R"\((.*?)\)"', fixtures, re.S)
# The skinned model class's animated fixture too.
models = open(os.path.join(here, "../../engine/graphics3d/KestModelExFixtures.h"), encoding="utf-8").read()
texts += [t for t in re.findall(r'R"\((.*?)\)"', models, re.S) if t.startswith("xof")]

KEYWORDS = {"template": 31, "array": 52, "WORD": 40, "DWORD": 41, "FLOAT": 42, "STRING": 49}


def binary(text):
    out = bytearray(b"xof 0303bin 0032")
    body = text.split("\n", 1)[1]
    body = re.sub(r"//[^\n]*", "", body)
    tokens = re.findall(r'"[^"]*"|<[^>]*>|-?[0-9.][0-9.e-]*|[A-Za-z_][A-Za-z0-9_]*|[{}\[\];,]', body)
    in_template = False
    run, run_floats = [], False

    def flush():
        nonlocal run
        if run:
            out.extend(struct.pack("<HI", 7 if run_floats else 6, len(run)))
            for v in run:
                out.extend(struct.pack("<f", v) if run_floats else struct.pack("<i", int(v)))
            run = []

    for t in tokens:
        if t in ";,":
            if in_template:
                out.extend(struct.pack("<H", 20 if t == ";" else 19))
        elif t in "{}[]":
            flush()
            out.extend(struct.pack("<H", {"{": 10, "}": 11, "[": 14, "]": 15}[t]))
            if t == "}":
                in_template = False
        elif t.startswith("<"):
            flush()
            out.extend(struct.pack("<H", 5) + bytes(16))
        elif t.startswith('"'):
            flush()
            s = t[1:-1].encode()
            out.extend(struct.pack("<HI", 2, len(s)) + s + struct.pack("<H", 20))
        elif re.match(r"-?[0-9.]", t):
            is_float = "." in t or "e" in t
            if in_template:
                out.extend(struct.pack("<HI", 3, int(t)))
                continue
            if run and run_floats != is_float:
                flush()
            run_floats = is_float
            run.append(float(t))
        else:
            flush()
            token = KEYWORDS.get(t, 1) if (in_template or t == "template") else 1
            if token == 31:
                in_template = True
            if token == 1:
                out.extend(struct.pack("<HI", 1, len(t)) + t.encode())
            else:
                out.extend(struct.pack("<H", token))
    flush()
    return bytes(out)


corpus = sys.argv[1]
os.makedirs(corpus, exist_ok=True)
for i, text in enumerate(texts):
    open(os.path.join(corpus, f"text{i}.x"), "wb").write(text.encode())
    open(os.path.join(corpus, f"bin{i}.x"), "wb").write(binary(text))
