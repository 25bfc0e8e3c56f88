#!/usr/bin/env python3
"""Images written by other programs (netpbm and ImageMagick), decoded by
vga13's readers (vga13_image_dump) and by independent readers (Pillow and
netpbm's *topnm), compared pixel for pixel: each pixel's colour through the
palette, and its alpha where the reader gives one. Prints a table of writer,
format, variant and result, and fails on any difference or missing program.

Usage: image_writers_test.py VGA13_IMAGE_DUMP [TABLE.md]
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    # Debian's python3-pil belongs to the system's interpreter.
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    sys.exit("image_writers_test: Pillow is missing (scripts/setup.sh --tests installs python3-pil)")


def picture(w, h, colours, seed):
    """A w x h PPM of the given number of colours, every one used."""
    r = random.Random(seed)
    cols = [(r.randrange(256), r.randrange(256), r.randrange(256)) for _ in range(colours)]
    data = bytearray()
    for y in range(h):
        for x in range(w):
            data += bytes(cols[(x * 7 + y * 3 + (x * y) // 5) % colours])
    return b"P6\n%d %d\n255\n" % (w, h) + bytes(data)


def crafted_pbm(w, h):
    """A chunky "PBM " LBM as paint programs write it: a byte a pixel, each
    row padded to an even number of bytes, ByteRun1 a row."""
    r = random.Random(w)
    cmap = bytes(r.randrange(256) for _ in range(768))
    body = bytearray()
    for y in range(h):
        row = bytes((x * 5 + y * 11) % 256 for x in range(w)) + (b"\0" if w % 2 else b"")
        i = 0
        while i < len(row):
            j = i
            while j < len(row) and j - i < 128 and row[j] == row[i]:
                j += 1
            if j - i >= 2:
                body += bytes([257 - (j - i), row[i]])
                i = j
            else:
                n = min(128, len(row) - i)
                body += bytes([n - 1]) + row[i : i + n]
                i += n

    def chunk(t, d):
        return t + struct.pack(">I", len(d)) + d + (b"\0" if len(d) % 2 else b"")

    bmhd = struct.pack(">HHhhBBBBHBBhh", w, h, 0, 0, 8, 0, 1, 0, 0, 1, 1, w, h)
    form = b"PBM " + chunk(b"BMHD", bmhd) + chunk(b"CMAP", cmap) + chunk(b"BODY", bytes(body))
    return b"FORM" + struct.pack(">I", len(form)) + form


def top_down(bmp):
    """An uncompressed bottom-up BMP as top-down: its rows reversed and its
    height negated."""
    off, w, h, bpp = struct.unpack_from("<I", bmp, 10)[0], *struct.unpack_from("<iixxH", bmp, 18)
    stride = (w * bpp + 31) // 32 * 4
    rows = [bmp[off + y * stride : off + (y + 1) * stride] for y in range(h)]
    return bmp[:22] + struct.pack("<i", -h) + bmp[26:off] + b"".join(reversed(rows)) + bmp[off + h * stride :]


def read_pnm(data):
    """Width, height and RGB bytes of a raw PBM, PGM or PPM."""
    fields, at = [], 2
    magic = data[:2]
    need = 2 if magic == b"P4" else 3
    while len(fields) < need:
        while data[at : at + 1].isspace():
            at += 1
        if data[at : at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at : at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    at += 1
    w, h = fields[0], fields[1]
    if magic == b"P4":
        stride = (w + 7) // 8
        out = bytearray()
        for y in range(h):
            for x in range(w):
                bit = (data[at + y * stride + x // 8] >> (7 - x % 8)) & 1
                out += b"\0\0\0" if bit else b"\xff\xff\xff"
        return w, h, bytes(out)
    maxval = fields[2]
    if maxval != 255:
        raise ValueError("maxval %d" % maxval)
    if magic == b"P5":
        return w, h, bytes(v for v in data[at : at + w * h] for _ in range(3))
    if magic == b"P6":
        return w, h, data[at : at + 3 * w * h]
    raise ValueError("not a raw PNM (%r)" % magic)


def read_pam(path):
    data = open(path, "rb").read()
    head, _, body = data.partition(b"ENDHDR\n")
    f = dict(line.split(b" ", 1) for line in head.split(b"\n")[1:] if b" " in line)
    return int(f[b"WIDTH"]), int(f[b"HEIGHT"]), body


def rgb_of(rgba):
    return bytes(b for i, b in enumerate(rgba) if i % 4 != 3)


# The writers' rows: writer, format, variant, source picture (width, height,
# colours), the command (with {src}, {out} and {key}, the colour of the
# top-left pixel), and the readers to compare
# with: "pillow" and netpbm's readers by name.
ROWS = [
    ("netpbm", "PCX", "4 planes of 1 bit", (37, 30, 16), "ppmtopcx {src}", ["pillow", "pcxtoppm"]),
    ("netpbm", "PCX", "3 planes of 1 bit", (44, 30, 8), "ppmtopcx {src}", ["pcxtoppm"]),
    ("netpbm", "PCX", "2 planes of 1 bit", (33, 30, 4), "ppmtopcx {src}", ["pillow", "pcxtoppm"]),
    ("netpbm", "PCX", "1 plane of 1 bit", (37, 30, 2), "ppmtopcx {src}", ["pcxtoppm"]),
    ("netpbm", "PCX", "-packed, 1 plane of 2 bits", (33, 30, 4), "ppmtopcx -packed {src}", ["pcxtoppm"]),
    ("netpbm", "PCX", "-packed, 1 plane of 4 bits", (37, 30, 16), "ppmtopcx -packed {src}", ["pcxtoppm"]),
    ("netpbm", "PCX", "8 bits, 256-colour palette", (37, 30, 200), "ppmtopcx {src}", ["pillow", "pcxtoppm"]),
    ("netpbm", "PCX", "-24bit, 3 planes of 8 bits", (37, 30, 300), "ppmtopcx -24bit {src}", ["pillow", "pcxtoppm"]),
    ("netpbm", "ILBM", "1 plane, ByteRun1", (37, 30, 2), "ppmtoilbm {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "4 planes, ByteRun1", (37, 30, 16), "ppmtoilbm {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "4 planes, uncompressed", (37, 30, 16), "ppmtoilbm -cmethod none {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "3 planes, ByteRun1", (44, 30, 8), "ppmtoilbm {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "8 planes, ByteRun1", (33, 30, 200), "ppmtoilbm -maxplanes 8 {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "8 planes (16 colours), uncompressed", (37, 30, 16), "ppmtoilbm -fixplanes 8 -cmethod none {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "24 planes, ByteRun1", (37, 30, 300), "ppmtoilbm -24force {src}", ["ilbmtoppm"]),
    ("netpbm", "ILBM", "24 planes, uncompressed", (37, 30, 300), "ppmtoilbm -24force -cmethod none {src}", ["ilbmtoppm"]),
    ("netpbm", "BMP", "1 bit", (37, 30, 2), "ppmtobmp -bpp 1 {src}", ["pillow", "bmptopnm"]),
    ("netpbm", "BMP", "4 bits", (37, 30, 16), "ppmtobmp -bpp 4 {src}", ["pillow", "bmptopnm"]),
    ("netpbm", "BMP", "8 bits", (37, 30, 200), "ppmtobmp -bpp 8 {src}", ["pillow", "bmptopnm"]),
    ("netpbm", "BMP", "24 bits", (37, 30, 300), "ppmtobmp -bpp 24 {src}", ["pillow", "bmptopnm"]),
    ("netpbm", "BMP", "4 bits, OS/2 header", (33, 30, 16), "ppmtobmp -os2 -bpp 4 {src}", ["pillow", "bmptopnm"]),
    ("netpbm", "GIF", "16 colours", (37, 30, 16), "pamtogif {src}", ["pillow", "giftopnm"]),
    ("netpbm", "GIF", "200 colours, interlaced", (37, 30, 200), "pamtogif -interlace {src}", ["pillow", "giftopnm"]),
    ("netpbm", "GIF", "transparent colour", (37, 30, 16), "pamtogif -transparent={key} {src}", ["pillow", "giftopnm"]),
    ("netpbm", "PNG", "palette", (37, 30, 16), "pnmtopng {src}", ["pillow", "pngtopam"]),
    ("netpbm", "PNG", "palette, transparent colour", (37, 30, 16), "pnmtopng -transparent={key} {src}", ["pillow", "pngtopam"]),
    ("netpbm", "PNG", "RGB", (37, 30, 300), "pnmtopng {src}", ["pillow", "pngtopam"]),
    ("ImageMagick", "PCX", "16 colours", (37, 30, 16), "convert {src} PCX:{out}", ["pillow", "pcxtoppm"]),
    ("ImageMagick", "PCX", "2 colours", (37, 30, 2), "convert {src} PCX:{out}", ["pcxtoppm"]),
    ("ImageMagick", "PCX", "RGB", (33, 30, 300), "convert {src} -type TrueColor PCX:{out}", ["pillow", "pcxtoppm"]),
    ("ImageMagick", "BMP", "BMP3 8 bits, bottom-up", (37, 30, 200), "convert {src} -type Palette -compress None BMP3:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "BMP", "BMP3 8 bits, made top-down here", (37, 30, 200), "convert {src} -type Palette -compress None BMP3:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "BMP", "BMP3 4 bits", (37, 30, 16), "convert {src} -type Palette -colors 16 -compress None BMP3:{out}", ["pillow", "bmptopnm"]),
    # ImageMagick's runs cover each row's padding too, which netpbm refuses
    # ("Too many pixels in encoded mode") and Pillow drops, as vga13 does.
    ("ImageMagick", "BMP", "BMP3 RLE8", (37, 30, 200), "convert {src} -type Palette -compress RLE BMP3:{out}", ["pillow"]),
    ("ImageMagick", "BMP", "BMP3 RLE8", (44, 30, 200), "convert {src} -type Palette -compress RLE BMP3:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "BMP", "BMP3 24 bits", (44, 30, 300), "convert {src} -type TrueColor BMP3:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "BMP", "BMP (V5 header) 24 bits", (44, 30, 300), "convert {src} -type TrueColor BMP:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "BMP", "BMP (V5 header) 8 bits", (37, 30, 200), "convert {src} -type Palette -compress None BMP:{out}", ["pillow", "bmptopnm"]),
    ("ImageMagick", "GIF", "200 colours", (37, 30, 200), "convert {src} GIF:{out}", ["pillow", "giftopnm"]),
    ("ImageMagick", "GIF", "interlaced", (33, 30, 16), "convert {src} -interlace GIF GIF:{out}", ["pillow", "giftopnm"]),
    ("ImageMagick", "PNG", "PNG8", (37, 30, 16), "convert {src} PNG8:{out}", ["pillow", "pngtopam"]),
    ("vga13 test", "LBM", "PBM chunky, even rows, ByteRun1", (44, 30, 256), None, ["ilbmtoppm"]),
]


def reference(reader, path):
    """Width, height, the pixels, and whether they are RGBA (else RGB)."""
    if reader == "pillow":
        with Image.open(path) as im:
            im.load()
            rgba = im.convert("RGBA")
            return rgba.width, rgba.height, rgba.tobytes(), True
    out = subprocess.run([reader, path], capture_output=True, check=True).stdout
    if reader == "pngtopam":
        out = subprocess.run(["pamtopnm"], input=out, capture_output=True, check=True).stdout
    w, h, rgb = read_pnm(out)
    return w, h, rgb, False


def main():
    dump = sys.argv[1]
    tools = {c.split()[0] for *_, c, _ in ROWS if c} | {r for *_, rs in ROWS for r in rs if r != "pillow"}
    missing = sorted(p for p in tools | {"pamtopnm"} if not shutil.which(p))
    if missing:
        sys.exit("image_writers_test: missing %s (scripts/setup.sh --tests installs netpbm and imagemagick)"
                 % ", ".join(missing))
    table = ["| writer | format | variant | size | compared with | identical |", "|---|---|---|---|---|---|"]
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for n, (writer, fmt, variant, (w, h, colours), command, readers) in enumerate(ROWS):
            src = os.path.join(tmp, "src%d.ppm" % n)
            out = os.path.join(tmp, "out%d.%s" % (n, fmt.lower()))
            if command is None:
                open(out, "wb").write(crafted_pbm(w, h))
            else:
                ppm = picture(w, h, colours, n)
                open(src, "wb").write(ppm)
                key = "rgb:%02x/%02x/%02x" % tuple(ppm[-3 * w * h :][:3])  # the top-left pixel's colour
                cmd = command.format(src=src, out=out, key=key)
                with open(out + ".stdout", "wb") as so:
                    subprocess.run(cmd.split(), stdout=so, stderr=subprocess.DEVNULL, check=True)
                if "{out}" not in command:
                    os.replace(out + ".stdout", out)
                if "top-down" in variant:
                    flipped = top_down(open(out, "rb").read())
                    open(out, "wb").write(flipped)
            verdict = []
            pam = out + ".pam"
            ran = subprocess.run([dump, out, pam], capture_output=True, text=True)
            if ran.returncode != 0:
                verdict.append("vga13: " + ran.stderr.strip())
            else:
                ow, oh, ours = read_pam(pam)
                for reader in readers:
                    try:
                        rw, rh, theirs, rgba = reference(reader, out)
                    except Exception as e:  # a reader that fails is a row that fails
                        verdict.append("%s failed: %s" % (reader, e))
                        continue
                    mine = ours if rgba else rgb_of(ours)
                    step = 4 if rgba else 3
                    if (rw, rh) != (ow, oh):
                        verdict.append("%s: %dx%d, vga13 %dx%d" % (reader, rw, rh, ow, oh))
                    elif mine != theirs:
                        wrong = sum(mine[i : i + step] != theirs[i : i + step] for i in range(0, len(mine), step))
                        verdict.append("%s: %d pixels differ" % (reader, wrong))
            result = "yes" if not verdict else "NO: " + "; ".join(verdict)
            failures += bool(verdict)
            table.append("| %s | %s | %s | %dx%d | %s | %s |"
                         % (writer, fmt, variant, w, h, ", ".join(readers), result))
    text = "\n".join(table) + "\n"
    print(text, end="")
    if len(sys.argv) > 2:
        open(sys.argv[2], "w").write(text)
    if failures:
        sys.exit("image_writers_test: %d of %d rows differ" % (failures, len(ROWS)))


main()
