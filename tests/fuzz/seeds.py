#!/usr/bin/env python3
"""Seed inputs of the image, KAG and .x targets: one small well-formed file
of each kind the readers take."""
import os
import struct
import sys
import zlib

out = sys.argv[1]


def png(width, height):
    rows = b"".join(b"\0" + bytes((x * 40 + y * 9) & 0xFF for x in range(width * 4)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def bmp(width, height):
    row = bytes((x * 30) & 0xFF for x in range(width * 3))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def tga(width, height):
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    return head + bytes((i * 11) & 0xFF for i in range(width * height * 4))


def dds_mips(width, height, levels):
    """A 32-bit DDS file whose mip levels follow level 0."""
    head = bytearray(128)
    head[0:4] = b"DDS "
    for at, value in ((4, 124), (8, 0x21007), (12, height), (16, width), (28, levels), (76, 32), (80, 0x41),
                      (88, 32), (92, 0x00FF0000), (96, 0x0000FF00), (100, 0x000000FF), (104, 0xFF000000)):
        struct.pack_into("<I", head, at, value)
    body = b""
    for level in range(levels):
        count = max(width >> level, 1) * max(height >> level, 1)
        body += bytes((i * 13 + level * 50) & 0xFF for i in range(count * 4))
    return bytes(head) + body


def kag(entries):
    body = b"KAG\0\0\0\0\0"
    for name, width, height, fmt, data in entries:
        body += name.ljust(16, b"\0") + struct.pack("<IIII", width, height, fmt, len(data)) + data
    return body


xfile = b"""xof 0303txt 0032
Frame Root {
  FrameTransformMatrix { 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
  Mesh {
    3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
    1; 3;0,1,2;;
    MeshNormals { 1; 0.0;0.0;1.0;; 1; 3;0,0,0;; }
    MeshTextureCoords { 3; 0.0;0.0;, 1.0;0.0;, 0.0;1.0;; }
    MeshMaterialList { 1; 1; 0;;
      Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { "a.png"; } }
    }
  }
}
"""

def stage_spawn(rows):
    """A spawn file: 100 records of x[100], t[100], count (little-endian
    int32), the first rows holding a few enemies each."""
    body = b""
    for r in range(100):
        count = (r * 3) % 7 if r < rows else 0
        xs = [70 + (i * 37 + r * 11) % 460 for i in range(100)]
        ts = [200 + r * 40 + i * 25 if i < count else 0 for i in range(100)]
        body += struct.pack("<100i", *xs) + struct.pack("<100i", *ts) + struct.pack("<i", count)
    return body


def stage_images():
    """An image file: 100 rows of x, y, w, h, frames, the first five used."""
    rows = [(0, 0, 32, 32, 4), (0, 32, 48, 40, 2), (0, 72, 24, 24, 8), (128, 0, 64, 64, 1), (0, 136, 96, 80, 0)]
    rows += [(0, 0, 0, 0, 0)] * (100 - len(rows))
    return b"".join(struct.pack("<5i", *r) for r in rows)


def jpeg(components):
    """A baseline JPEG of one 8 x 8 MCU, every block flat mid-grey: one
    Huffman code each for DC category 0 and for the end of block."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    ids = range(1, components + 1)
    frame = struct.pack(">BHHB", 8, 8, 8, components) + b"".join(bytes((c, 0x11, 0)) for c in ids)
    one_code = bytes([1] + [0] * 15 + [0])
    scan = bytes([components]) + b"".join(bytes((c, 0x00)) for c in ids) + b"\x00\x3f\x00"
    bits = "00" * components
    bits += "1" * (-len(bits) % 8)
    data = bytes(int(bits[i : i + 8], 2) for i in range(0, len(bits), 8))
    return (b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1] * 64)) + segment(0xC0, frame) +
            segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code) + segment(0xDA, scan) +
            data + b"\xff\xd9")


def dds(width, height, four_cc, bits=0, masks=(0, 0, 0, 0)):
    """A DDS file of one level: DXT blocks, or uncompressed pixels."""
    flags = 0x4 if four_cc else 0x41
    pixel_format = struct.pack("<II4sI4I", 32, flags, four_cc or b"\0\0\0\0", bits, *masks)
    if four_cc:
        data = bytes(range(8 if four_cc == b"DXT1" else 16)) * (((width + 3) // 4) * ((height + 3) // 4))
    else:
        data = bytes((i * 37) & 0xFF for i in range(width * height * bits // 8))
    header = struct.pack("<7I", 124, 0x1007, height, width, len(data), 0, 1) + b"\0" * 44
    return b"DDS " + header + pixel_format + struct.pack("<4I", 0x1000, 0, 0, 0) + b"\0" * 4 + data


seeds = {
    "fuzz_image": {
        "png": png(4, 3), "bmp": bmp(3, 2), "tga": tga(2, 2), "jpeg-grey": jpeg(1), "jpeg-colour": jpeg(3),
        "dds-dxt1": dds(8, 4, b"DXT1"), "dds-dxt5": dds(4, 4, b"DXT5"),
        "dds-argb": dds(3, 2, None, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000)), "dds-mips": dds_mips(8, 4, 4),
    },
    "fuzz_kag": {
        "raw": kag([(b"raw", 2, 2, 1, bytes(range(16)))]),
        "two": kag([(b"a", 1, 1, 0, b"\x12\x34"), (b"b", 1, 1, 3, struct.pack("<ffff", 0.1, 0.2, 0.3, 1.0))]),
    },
    "fuzz_xfile": {"triangle": xfile},
    # The stage target reads one input as a spawn file and as an image file.
    "fuzz_stage": {"spawn": stage_spawn(14), "images": stage_images(), "short": stage_spawn(3)[: 804 * 3 + 100]},
}
for target, files in seeds.items():
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for name, body in files.items():
        with open(os.path.join(folder, "seed-" + name), "wb") as f:
            f.write(body)
