#!/usr/bin/env python3
"""The README's picture, docs/demo.png, is what `vga13 demo` draws now.

Usage: readme_picture_test.py VGA13 SOURCE_DIR

The scene is drawn again and the two PNGs are compared by what they show:
size, colour type, palette and every pixel (the compressed bytes may differ
between zlib versions). When the scene changes on purpose,
`vga13 demo docs/demo.png` brings the picture up to date."""
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def decode(path):
    """(width, height, depth and colour type, PLTE, tRNS, rows) of an 8-bit PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    chunks, pos = {}, 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunks.setdefault(kind, []).append(data[pos + 8:pos + 8 + length])
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"][0])
    if depth != 8 or interlace != 0:
        raise ValueError(f"{path}: expected 8 bits a sample, not interlaced")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(b"".join(chunks[b"IDAT"]))
    stride, rows, previous = width * channels, [], bytearray(width * channels)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            a = row[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return (width, height, depth, colour, b"".join(chunks.get(b"PLTE", [])),
            b"".join(chunks.get(b"tRNS", [])), rows)


def main():
    if len(sys.argv) != 3:
        print("usage: readme_picture_test.py VGA13 SOURCE_DIR", file=sys.stderr)
        return 64
    vga13, source = sys.argv[1], sys.argv[2]
    committed = os.path.join(source, "docs", "demo.png")
    with tempfile.TemporaryDirectory() as tmp:
        drawn = os.path.join(tmp, "demo.png")
        subprocess.run([vga13, "demo", drawn], check=True, stdout=subprocess.DEVNULL)
        want, got = decode(committed), decode(drawn)
    for name, a, b in zip(("width", "height", "depth", "colour type", "palette", "transparency"), want, got):
        if a != b:
            print(f"docs/demo.png: its {name} is not what 'vga13 demo' draws now; run: vga13 demo docs/demo.png")
            return 1
    for y, (a, b) in enumerate(zip(want[6], got[6])):
        if a != b:
            x = next(i for i in range(len(a)) if a[i] != b[i])
            print(f"docs/demo.png: pixel ({x}, {y}) is {a[x]}, 'vga13 demo' draws {b[x]}; run: vga13 demo docs/demo.png")
            return 1
    print(f"docs/demo.png: the demo scene as drawn now ({want[0]}x{want[1]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
