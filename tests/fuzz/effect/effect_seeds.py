#!/usr/bin/env python3
"""Seed inputs of the effect-file target: the test fixtures' effects and a
few near misses, each in its own file of the given folder."""
import os
import re
import sys

out = sys.argv[1]
here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(out, exist_ok=True)
fixtures = open(os.path.join(here, "../../engine/graphics3d/KestShaderFxFixtures.h"), encoding="utf-8").read()
seeds = re.findall(r'R"\((.*?)\)"', fixtures, re.S)
seeds += [
    "effect 1\nparameter float4 A[4] = { 1, 2, 3, 4 };\nsampler S stage 2;\n"
    "vertex V { void main() { /* } */ } }\nfragment F { void main() {} }\n"
    "technique T { pass P { vertex V; fragment F; state 22 = 3; state BlendOp = 1; } }\n",
    "effect 1\nparameter string S = \"text\";\nparameter matrix M[2] : WORLD < int n = 2; >;\n",
]
for i, text in enumerate(seeds):
    with open(os.path.join(out, "seed%02d.fx" % i), "w", encoding="utf-8") as f:
        f.write(text)
