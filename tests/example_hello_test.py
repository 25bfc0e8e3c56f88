#!/usr/bin/env python3
"""examples/hello.c against the tool: the picture the C example writes is the
page the same calls draw in a vga13 script, through the same DAC.

Usage: example_hello_test.py HELLO VGA13_COMMAND
"""
import os
import subprocess
import sys
import tempfile

hello, vga13 = sys.argv[1], sys.argv[2]
FONT = "/usr/share/consolefonts/Lat15-VGA8.psf.gz"
TEXT = b"Hello from C"
failures = []

with tempfile.TemporaryDirectory() as tmp:
    font = os.path.join(tmp, "font.bin")
    subprocess.run([vga13, "font", FONT, font], check=True, stdout=subprocess.DEVNULL)
    script = os.path.join(tmp, "hello.vs")
    with open(script, "w") as f:
        f.write("load 0xA000:0 font.bin\n"
                "font 0xA000:0\n"
                f"poke 0xB000:0 {' '.join(str(b) for b in TEXT)} 0\n"
                "current 0\n"
                "call ClearPage\n"
                "call FillRect 40 40 279 159 1\n"
                "call DrawLine 0 199 319 0 14\n"
                "call DrawText 0xB000:0 112 96 15 0\n"
                "dump 0x2000:0 64000 page.bin\n"
                "dac dac.bin\n")
    subprocess.run([vga13, "run", script], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(tmp, "page.bin"), "rb") as f:
        page = f.read()
    with open(os.path.join(tmp, "dac.bin"), "rb") as f:
        dac = f.read()
    rgb = bytes((v * 255 + 31) // 63 for v in dac)
    want = b"P6\n320 200\n255\n" + b"".join(rgb[3 * c:3 * c + 3] for c in page)
    if page.count(15) < 50:
        failures.append(f"the script drew {page.count(15)} text pixels: the font did not take")

    out = os.path.join(tmp, "hello.ppm")
    subprocess.run([hello, font, out], check=True)
    with open(out, "rb") as f:
        got = f.read()
    if got != want:
        at = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), min(len(got), len(want)))
        failures.append(f"hello's picture ({len(got)} bytes) differs from the script's ({len(want)}) at byte {at}")
    to_stdout = subprocess.run([hello, font], check=True, stdout=subprocess.PIPE).stdout
    if to_stdout != got:
        failures.append("hello writes another picture to standard output than to a file")

    missing = subprocess.run([hello, os.path.join(tmp, "none.bin")], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if missing.returncode != 1 or b"cannot read the font" not in missing.stderr or missing.stdout:
        failures.append(f"a missing font: status {missing.returncode}, {missing.stderr!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("examples/hello: ok")
