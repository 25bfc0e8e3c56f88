#!/usr/bin/env python3
"""The C interface from another language: Python's ctypes drives libvga13.so
through a few entries on both CPUs, compares the page with what the vga13
command (the C++ host API) draws from the same calls in a script, and checks
that bad input gets an error code and a message, never a crash.

Usage: capi_test.py LIBVGA13_SO VGA13_COMMAND
"""
import ctypes as C
import os
import subprocess
import sys
import tempfile

lib = C.CDLL(sys.argv[1])
vga13_cli = sys.argv[2]


class Far(C.Structure):
    _fields_ = [("off", C.c_uint16), ("seg", C.c_uint16)]


class Options(C.Structure):
    _fields_ = [("cpu", C.c_int), ("driver_file", C.c_char_p), ("no_extensions", C.c_int), ("isa", C.c_char_p)]


Host = C.c_void_p
OK, ARGUMENT, DRIVER, FILE, CPU, ARENA, BUFFER = 0, 1, 2, 3, 4, 5, 6
SIZE_MAX = (1 << (8 * C.sizeof(C.c_size_t))) - 1
i16, u16 = C.c_int16, C.c_uint16
signatures = {
    "vga13_version": ([], C.c_char_p),
    "vga13_last_error": ([], C.c_char_p),
    "vga13_create": ([C.POINTER(Options), C.POINTER(Host)], C.c_int),
    "vga13_destroy": ([Host], None),
    "vga13_get_isa": ([Host, C.POINTER(C.c_char_p)], C.c_int),
    "vga13_read_page": ([Host, C.c_uint, C.c_char_p, C.c_size_t], C.c_int),
    "vga13_place": ([Host, C.c_char_p, C.c_size_t, C.POINTER(Far)], C.c_int),
    "vga13_place_string": ([Host, C.c_char_p, C.POINTER(Far)], C.c_int),
    "vga13_reserve": ([Host, C.c_size_t, C.POINTER(Far)], C.c_int),
    "vga13_release": ([Host, Far], C.c_int),
    "vga13_read_memory": ([Host, Far, C.c_char_p, C.c_size_t], C.c_int),
    "vga13_write_memory": ([Host, Far, C.c_char_p, C.c_size_t], C.c_int),
    "vga13_clear_page": ([Host], C.c_int),
    "vga13_fill_rect": ([Host, i16, i16, i16, i16, u16], C.c_int),
    "vga13_draw_line": ([Host, i16, i16, i16, i16, u16], C.c_int),
    "vga13_put_pixel": ([Host, i16, i16, u16], C.c_int),
    "vga13_get_pixel": ([Host, i16, i16, C.POINTER(u16)], C.c_int),
    "vga13_set_sprite_clip": ([Host, i16, i16, i16, i16], C.c_int),
    "vga13_draw_sprite": ([Host, u16, Far, i16, i16], C.c_int),
    "vga13_draw_sprite_mirrored": ([Host, u16, Far, i16, i16], C.c_int),
    "vga13_block_size": ([Host, i16, i16, C.POINTER(u16)], C.c_int),
    "vga13_frame_size": ([C.c_uint, C.c_int, C.c_size_t, C.POINTER(C.c_uint), C.POINTER(C.c_uint),
                          C.POINTER(C.c_size_t)], C.c_int),
    "vga13_frame": ([Host, C.c_uint, C.c_char_p, C.c_size_t, C.c_int, C.c_uint, C.c_int, C.c_size_t], C.c_int),
    "vga13_read_dac": ([Host, C.c_char_p, C.c_size_t], C.c_int),
    "vga13_call": ([Host, C.c_uint, C.POINTER(u16), C.c_size_t, C.POINTER(u16), C.POINTER(u16),
                    C.POINTER(C.c_int)], C.c_int),
}
for name, (args, res) in signatures.items():
    f = getattr(lib, name)
    f.argtypes, f.restype = args, res

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def expect_error(what, status, code, says):
    check(what + " status", status, code)
    message = lib.vga13_last_error().decode()
    if says not in message:
        failures.append(f"{what}: message {message!r} does not say {says!r}")


def create(cpu=0, driver=None, isa=None):
    h = Host()
    opts = Options(cpu, driver, 0, isa)
    return lib.vga13_create(C.byref(opts), C.byref(h)), h


# A run-coded sprite of one 8-pixel column, two rows: a literal row and a
# row with a transparent run.
SPRITE = bytes([0, 2, 1, 2, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
                0x30, 0x31, 0x32, 0x33, 0x00, 0x04 | 0x00])

with tempfile.TemporaryDirectory() as tmp:
    # The same calls as a script, run by the vga13 command.
    sprite_file = os.path.join(tmp, "s.bin")
    with open(sprite_file, "wb") as f:
        f.write(SPRITE)
    script = os.path.join(tmp, "calls.vs")
    with open(script, "w") as f:
        f.write("call ClearPage\n"
                "call FillRect 10 10 100 60 4\n"
                "call DrawLine 0 199 319 0 14\n"
                "call PutPixel 5 5 9\n"
                "call SetSpriteClip 0 40 0 200\n"
                "load 0xA000:0 s.bin\n"
                "call DrawSprite 0 0xA000:0 150 100\n"
                "call DrawSpriteMirrored 0 0xA000:0 -3 120\n"
                "dump 0x2000:0 64000 page.bin\n")
    for cpu_name, cpu in (("native", 0), ("real16", 1)):
        subprocess.run([vga13_cli, "run", "--cpu", cpu_name, script], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(tmp, "page.bin"), "rb") as f:
            want = f.read()

        status, h = create(cpu)
        check(f"{cpu_name}: create", status, OK)
        at = Far()
        steps = [
            lib.vga13_clear_page(h),
            lib.vga13_fill_rect(h, 10, 10, 100, 60, 4),
            lib.vga13_draw_line(h, 0, 199, 319, 0, 14),
            lib.vga13_put_pixel(h, 5, 5, 9),
            lib.vga13_set_sprite_clip(h, 0, 40, 0, 200),
            lib.vga13_place(h, SPRITE, len(SPRITE), C.byref(at)),
            lib.vga13_draw_sprite(h, 0, at, 150, 100),
            lib.vga13_draw_sprite_mirrored(h, 0, at, -3, 120),
        ]
        check(f"{cpu_name}: calls", steps, [OK] * len(steps))
        page = C.create_string_buffer(64000)
        check(f"{cpu_name}: read_page", lib.vga13_read_page(h, 0, page, 64000), OK)
        if page.raw != want:
            diff = next(i for i in range(64000) if page.raw[i] != want[i])
            failures.append(f"{cpu_name}: the page differs from the C++ API's at ({diff % 320},{diff // 320})")
        colour = u16()
        check(f"{cpu_name}: get_pixel", (lib.vga13_get_pixel(h, 5, 5, C.byref(colour)), colour.value), (OK, 9))
        check(f"{cpu_name}: the sprite drawn", (lib.vga13_get_pixel(h, 151, 100, C.byref(colour)), colour.value),
              (OK, 0x21))
        size = u16()
        check(f"{cpu_name}: block_size", (lib.vga13_block_size(h, 2, 3, C.byref(size)), size.value != 0), (OK, True))
        ax, dx, carry = u16(), u16(), C.c_int()
        words = (u16 * 2)(5, 5)
        check(f"{cpu_name}: raw GetPixel", (lib.vga13_call(h, 23, words, 2, C.byref(ax), C.byref(dx), C.byref(carry)),
                                            ax.value), (OK, 9))

        # The frame: the page through the DAC, RGBA at scale 2.
        w, hh, n = C.c_uint(), C.c_uint(), C.c_size_t()
        check("frame_size", (lib.vga13_frame_size(2, 0, 0, C.byref(w), C.byref(hh), C.byref(n)), w.value, hh.value,
                             n.value), (OK, 640, 400, 640 * 400 * 4))
        frame = C.create_string_buffer(n.value)
        dac = C.create_string_buffer(768)
        check("frame", (lib.vga13_frame(h, 0, frame, n.value, 0, 2, 0, 0), lib.vga13_read_dac(h, dac, 768)), (OK, OK))
        for (x, y) in ((5, 5), (151, 100), (0, 0)):
            c = want[y * 320 + x]
            rgb = bytes((dac.raw[3 * c + k] * 255 + 31) // 63 for k in range(3)) + b"\xff"
            pos = ((2 * y + 1) * 640 + 2 * x + 1) * 4
            check(f"{cpu_name}: frame pixel ({x},{y})", frame.raw[pos:pos + 4], rgb)
        expect_error("too small a frame buffer", lib.vga13_frame(h, 0, frame, n.value - 1, 0, 2, 0, 0), BUFFER,
                     "needs 1024000 bytes")

        # Bad input: an error code and a message, and nothing drawn.
        expect_error("too small a buffer", lib.vga13_read_page(h, 0, page, 100), BUFFER, "64000")
        expect_error("a page that does not exist", lib.vga13_read_page(h, 20, page, 64000), DRIVER, "")
        expect_error("release of a pointer never handed out", lib.vga13_release(h, Far(0, 0xB000)), ARENA,
                     "not a block the arena handed out")
        check("release", lib.vga13_release(h, at), OK)
        expect_error("a released sprite drawn", lib.vga13_draw_sprite(h, 0, at, 0, 0), ARENA, "released")
        expect_error("too large a block", lib.vga13_place(h, b"x" * 70000, 70000, C.byref(at)), ARGUMENT,
                     "a block is 1..65536 bytes, not 70000")
        expect_error("an unknown slot", lib.vga13_call(h, 99, None, 0, None, None, None), ARGUMENT, "slot 99")
        expect_error("a table's slot", lib.vga13_call(h, 53, None, 0, None, None, None), ARGUMENT,
                     "slot 53 holds a table (RowOffsetTable), not an entry")
        expect_error("17 words", lib.vga13_call(h, 23, (u16 * 17)(), 17, None, None, None), ARGUMENT,
                     "17 argument words; at most 16")
        lib.vga13_read_page(h, 0, page, 64000)
        check(f"{cpu_name}: the page after refused calls", page.raw == want, True)
        lib.vga13_destroy(h)

    # A NULL handle, a missing and a malformed driver file.
    expect_error("a NULL handle", lib.vga13_clear_page(None), ARGUMENT, "NULL")
    status, _ = create(0, os.path.join(tmp, "nothere.drv").encode())
    expect_error("a missing driver file", status, FILE, "nothere.drv")
    with open(os.path.join(tmp, "bad.drv"), "wb") as f:
        f.write(b"MZ" + bytes(40))
    status, _ = create(0, os.path.join(tmp, "bad.drv").encode())
    expect_error("a malformed driver file", status, DRIVER, "bad.drv")
    lib.vga13_destroy(None)

# The instruction-set level: a cap under the CPU's best (NULL and "" mean
# the best), and a name that is no level refused with its name.
LEVELS = ["portable", "sse2", "ssse3", "avx2", "avx512"]


def isa_of(isa):
    status, h = create(isa=isa)
    name = C.c_char_p()
    got = (status, lib.vga13_get_isa(h, C.byref(name)), name.value and name.value.decode())
    lib.vga13_destroy(h)
    return got


_, _, best = isa_of(None)
check("the best level is a level", best in LEVELS, True)
for isa, want in ((b"", best), (b"avx512", best), (b"portable", "portable"),
                  (b"sse2", LEVELS[min(1, LEVELS.index(best))])):
    check(f"isa {isa!r}", isa_of(isa), (OK, OK, want))
for bad in (b"sse4", b"AVX2", b"portable "):
    status, h = create(isa=bad)
    expect_error(f"isa {bad!r}", status, ARGUMENT, f"no instruction-set level named '{bad.decode()}'")
    check(f"isa {bad!r}: no host", h.value, None)

# The edges of every size the interface takes, on one host. A refused call
# says so and touches neither the host nor the caller's buffer.
status, h = create()
check("ranges: create", status, OK)


def sized_call(what, status, want, says=""):
    if want == OK:
        check(what, (status, lib.vga13_last_error().decode() if status != OK else ""), (OK, ""))
    else:
        expect_error(what, status, want, says)


# Frame sizes: scale, 4:3, pitch -> status, bytes. The largest pitches are
# those whose 199 (or 3,839) rows and one more still fit in a size_t.
largest1, largest16 = (SIZE_MAX - 1280) // 199, (SIZE_MAX - 20480) // 3839
frame_cases = [
    (0, 0, 0, ARGUMENT, "scale 0"),
    (1, 0, 0, OK, 256000),
    (16, 1, 0, OK, 5120 * 3840 * 4),
    (17, 0, 0, ARGUMENT, "scale 17"),
    (2**32 - 1, 0, 0, ARGUMENT, "scale 4294967295"),
    (1, 0, 1, ARGUMENT, "below the row's 1280"),
    (1, 0, 1279, ARGUMENT, "below the row's 1280"),
    (1, 0, 1280, OK, 256000),
    (1, 0, largest1, OK, largest1 * 199 + 1280),
    (1, 0, largest1 + 1, ARGUMENT, "too large"),
    (1, 0, 2**64 // 199 + 1, ARGUMENT, "too large"),
    (1, 1, SIZE_MAX, ARGUMENT, "too large"),
    (16, 1, largest16, OK, largest16 * 3839 + 20480),
    (16, 1, largest16 + 1, ARGUMENT, "too large"),
]
small = C.create_string_buffer(b"\xcd" * 4096, 4096)
for scale, aspect, pitch, want, then in frame_cases:
    what = f"frame_size scale {scale}, 4:3 {aspect}, pitch {pitch}"
    n = C.c_size_t(7)
    status = lib.vga13_frame_size(scale, aspect, pitch, None, None, C.byref(n))
    if want == OK:
        check(what, (status, n.value), (OK, then))
        # A buffer too small for it is refused whatever the pitch.
        expect_error(what + ": vga13_frame into 4096 bytes", lib.vga13_frame(h, 0, small, 4096, 0, scale, aspect,
                                                                              pitch), BUFFER, "needs")
    else:
        expect_error(what, status, want, then)
        check(what + ": bytes left alone", n.value, 7)
        expect_error(what + ": vga13_frame", lib.vga13_frame(h, 0, small, 4096, 0, scale, aspect, pitch), want, then)
check("frame buffers refused are untouched", small.raw, b"\xcd" * 4096)

# Arena blocks: 1..65536 bytes for vga13_place and vga13_reserve.
block = b"\x5a" * 65536
for size, want in ((0, ARGUMENT), (1, OK), (65535, OK), (65536, OK), (65537, ARGUMENT), (2**32, ARGUMENT),
                   (SIZE_MAX, ARGUMENT)):
    for name, call in (("place", lambda p: lib.vga13_place(h, block, size, p)),
                       ("reserve", lambda p: lib.vga13_reserve(h, size, p))):
        at = Far(0x1234, 0x5678)
        sized_call(f"{name} of {size} bytes", call(C.byref(at)), want, f"a block is 1..65536 bytes, not {size}")
        if want == OK:
            check(f"{name} of {size} bytes: released", lib.vga13_release(h, at), OK)
        else:
            check(f"{name} of {size} bytes: out left alone", (at.off, at.seg), (0x1234, 0x5678))
for length, want in ((0, OK), (65535, OK), (65536, ARGUMENT)):
    at = Far()
    sized_call(f"a string of {length} bytes", lib.vga13_place_string(h, b"s" * length, C.byref(at)), want,
               f"a string of {length} bytes and its zero")
    if want == OK:
        check(f"a string of {length} bytes: released", lib.vga13_release(h, at), OK)

# Far memory: the bytes must lie within the 1 MiB + 64 KiB; a size that
# would wrap the end address round is refused too.
space = 0x110000
memory = C.create_string_buffer(space)
for at, size, want in ((Far(0, 0), space, OK), (Far(0, 0), space + 1, ARGUMENT),
                       (Far(0xFFFF, 0xFFFF), 0x11, OK), (Far(0xFFFF, 0xFFFF), 0x12, ARGUMENT),
                       (Far(16, 0), SIZE_MAX - 15, ARGUMENT), (Far(0, 0xFFFF), SIZE_MAX, ARGUMENT)):
    for name, call in (("read", lib.vga13_read_memory), ("write", lib.vga13_write_memory)):
        sized_call(f"{name}_memory of {size} bytes at {at.seg:04X}:{at.off:04X}", call(h, at, memory, size), want,
                   "pass the end of the address space")
lib.vga13_destroy(h)

check("version", lib.vga13_version().decode().count("."), 2)
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("C interface: ok")
