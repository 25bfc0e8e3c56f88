"""The vga13 package against the built library: pages drawn through its
methods equal those the vga13 command draws from the same calls, the typed
methods equal raw calls by slot, errors come as the status's exception with
the library's message, and the library is looked for where it says.

Environment: VGA13_LIBRARY, the built libvga13.so; VGA13_COMMAND, the built
vga13 command (the comparison with it is skipped without it).
"""
import ctypes.util
import os
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import vga13  # noqa: E402
from vga13 import _library  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

# A run-coded sprite of one 8-pixel column, two rows: a literal row and a
# row with a transparent run.
SPRITE = bytes([0, 2, 1, 2, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x30, 0x31, 0x32, 0x33, 0x00, 0x04])
CPUS = ("native", "real16")


def draw(host):
    """A few entries on a page; returns the sprite's and the text's far
    pointers."""
    host.clear_page()
    host.fill_rect(10, 10, 100, 60, 4)
    host.draw_line(0, 199, 319, 0, 14)
    host.put_pixel(5, 5, 9)
    host.set_sprite_clip(0, 40, 0, 200)
    sprite = host.place(SPRITE)
    host.draw_sprite(0, sprite, 150, 100)
    host.draw_sprite_mirrored(0, sprite, -3, 120)
    # No font is set: the text draws nothing, but the string is placed and
    # the entry called.
    text = host.place_string("Hi")
    host.draw_text(text, 20, 150, 15, 0)
    return sprite, text


def script(sprite, text):
    """draw's calls as a script of the vga13 command."""
    s, t = f"0x{sprite.seg:X}:0x{sprite.off:X}", f"0x{text.seg:X}:0x{text.off:X}"
    return ("call ClearPage\n"
            "call FillRect 10 10 100 60 4\n"
            "call DrawLine 0 199 319 0 14\n"
            "call PutPixel 5 5 9\n"
            "call SetSpriteClip 0 40 0 200\n"
            f"load {s} s.bin\n"
            f"call DrawSprite 0 {s} 150 100\n"
            f"call DrawSpriteMirrored 0 {s} -3 120\n"
            f"poke {t} 72 105 0\n"
            f"call DrawText {t} 20 150 15 0\n"
            "dump 0x2000:0 64000 page.bin\n")


class Drawing(unittest.TestCase):

    def test_the_page_equals_the_commands(self):
        command = os.environ.get("VGA13_COMMAND")
        if not command:
            self.skipTest("VGA13_COMMAND is not set")
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "s.bin"), "wb") as f:
                f.write(SPRITE)
            for cpu in CPUS:
                with self.subTest(cpu=cpu):
                    with vga13.Host(cpu=cpu) as host:
                        sprite, text = draw(host)
                        page = host.read_page()
                    with open(os.path.join(tmp, "calls.vs"), "w") as f:
                        f.write(script(sprite, text))
                    subprocess.run([command, "run", "--cpu", cpu, "calls.vs"], cwd=tmp, check=True,
                                   stdout=subprocess.DEVNULL)
                    with open(os.path.join(tmp, "page.bin"), "rb") as f:
                        want = f.read()
                    self.assertEqual(len(page), 64000)
                    self.assertTrue(page == want, "the page differs from the command's")
                    self.assertEqual(page[100 * 320 + 151], 0x21)

    def test_what_the_entries_drew(self):
        for cpu in CPUS:
            with self.subTest(cpu=cpu), vga13.Host(cpu=cpu) as host:
                draw(host)
                page = host.read_page()
                for (x, y), colour in (((5, 5), 9), ((10, 10), 4), ((100, 60), 4), ((101, 60), 0), ((151, 100), 0x21),
                                       ((0, 199), 14), ((319, 0), 14)):
                    self.assertEqual(host.get_pixel(x, y), colour, (x, y))
                    self.assertEqual(page[y * 320 + x], colour, (x, y))

    def test_a_script_draws_what_the_calls_draw_and_names_its_failing_line(self):
        with tempfile.TemporaryDirectory() as tmp:
            with open(os.path.join(tmp, "s.bin"), "wb") as f:
                f.write(SPRITE)
            with vga13.Host() as host:
                sprite, text = draw(host)
                want = host.read_page()
            with vga13.Host() as host:
                printed = host.run_script(script(sprite, text).split("dump")[0], folder=tmp)
                self.assertEqual(host.read_page(), want)
                self.assertIn("DrawText AX=", printed)
                with self.assertRaises(vga13.ScriptError) as caught:
                    host.run_script(b"call FillRect 0 0 9 9 4\ncall FillRect 1 2\n")
                self.assertEqual(caught.exception.line, 2)
                self.assertIn("script:2:", str(caught.exception))
                self.assertTrue(caught.exception.output.startswith("FillRect AX="))
                self.assertEqual(host.get_pixel(9, 9), 4, "the line before the failing one ran")

    def test_typed_methods_equal_raw_calls_by_slot(self):
        # Each method's arguments reach its slot in the entry list's order:
        # the same entry called by name with its words draws and answers the
        # same.
        with vga13.Host() as typed, vga13.Host() as raw:
            sprite = typed.place(SPRITE)
            self.assertEqual(raw.place(SPRITE), sprite)
            calls = [
                ("fill_rect", (3, 4, 60, 30, 7)),
                ("draw_line", (-10, 5, 300, 190, 12)),
                ("put_pixel", (319, 199, 3)),
                ("set_sprite_clip", (8, 48, 2, 150)),
                ("draw_sprite", (0, sprite, 16, 20)),
                ("copy_rect", (0, 0, 100, 100, 40, 30, 0, 0)),
                ("get_pixel", (110, 105)),
                ("block_size", (3, 5)),
                ("set_remap_passes", (2,)),
                ("set_remap_passes", (0,)),
                ("set_shadow_mode", (0,)),
                ("zero_query", ()),
            ]
            for method, args in calls:
                with self.subTest(method=method, args=args):
                    entry = next(e for e in vga13.ENTRIES.values() if e.method == method)
                    got = getattr(typed, method)(*args)
                    r = raw.call(entry.name, *args)
                    want = {"Ax": r.ax, "DxAx": vga13.Far(r.ax, r.dx)}.get(entry.result)
                    self.assertEqual(got, want)
                    self.assertEqual(typed.read_page(), raw.read_page())
            self.assertEqual(typed.get_pixel(110, 105), 7)

    def test_every_entry_is_a_method(self):
        lib = _library.load()
        self.assertEqual(len({e.slot for e in vga13.ENTRIES.values()}), len(vga13.ENTRIES))
        with vga13.Host() as host:
            for e in vga13.ENTRIES.values():
                with self.subTest(entry=e.name):
                    self.assertTrue(callable(getattr(host, e.method)))
                    self.assertIn(e.name, getattr(vga13.Host, e.method).__doc__)
                    if e.function:
                        self.assertTrue(hasattr(lib, e.function))
                        self.assertEqual(sum(2 if t == "Far" else 1 for _, t in e.params), e.words)
                    elif e.words == 0:
                        # Entries the C interface has no function for go by slot.
                        self.assertIsNone(getattr(host, e.method)())

    def test_host_data(self):
        with vga13.Host() as host:
            self.assertEqual([host.get_page(w) for w in range(8)], [0x2000 + 0x1000 * w for w in range(8)])
            host.set_page(9, 0x2000)
            self.assertEqual(host.get_page(9), 0x2000)
            host.current_page = 3
            self.assertEqual(host.current_page, 3)
            host.font = (0x10, 0xA123)
            self.assertEqual(host.font, vga13.Far(0x10, 0xA123))
            self.assertEqual(str(host.font), "A123:0010")

            at = host.reserve(300)
            self.assertEqual(host.read_memory(at, 300), bytes(300))
            host.write_memory(at, bytearray(b"\x01\x02\x03"))
            host.write_memory((at.off + 3, at.seg), memoryview(b"\x04"))
            self.assertEqual(host.read_memory(at, 5), b"\x01\x02\x03\x04\x00")
            s = host.place_string(b"\xb0abc")
            self.assertEqual(host.read_memory(s, 5), b"\xb0abc\x00")
            for block in (at, s):
                host.release(block)
            # The DAC after Bind, as 6-bit colours.
            dac = host.read_dac()
            self.assertEqual(len(dac), 768)
            self.assertLessEqual(max(dac), 63)
            self.assertEqual(vga13.version(), vga13.__version__)


class Frames(unittest.TestCase):

    def test_frames_are_the_page_through_the_dac(self):
        with vga13.Host() as host:
            draw(host)
            page, dac = host.read_page(), host.read_dac()

            def rgb(x, y):
                c = page[y * 320 + x]
                return bytes((dac[3 * c + k] * 255 + 31) // 63 for k in range(3))

            little = sys.byteorder == "little"
            for order, scale, aspect, size in (("rgba", 1, False, (320, 200)), ("bgra", 2, False, (640, 400)),
                                               (vga13.PixelOrder.ARGB8888, 3, False, (960, 600))):
                with self.subTest(order=order, scale=scale, aspect=aspect):
                    self.assertEqual(vga13.frame_size(scale, aspect), (*size, size[0] * size[1] * 4))
                    frame = host.frame(order=order, scale=scale, aspect=aspect)
                    self.assertEqual(len(frame), size[0] * size[1] * 4)
                    for x, y in ((5, 5), (151, 100), (0, 0), (10, 10)):
                        at = ((scale * y) * size[0] + scale * x) * 4
                        want = rgb(x, y) + b"\xff"
                        if order == "bgra" or (order == vga13.PixelOrder.ARGB8888 and little):
                            want = want[2::-1] + b"\xff"
                        elif order == vga13.PixelOrder.ARGB8888:
                            want = b"\xff" + want[:3]
                        self.assertEqual(frame[at:at + 4], want, (x, y))
            # 4:3: the 200 rows shown as 240.
            self.assertEqual(vga13.frame_size(2, True)[:2], (640, 480))

    def test_a_pitch_leaves_the_rows_apart(self):
        with vga13.Host() as host:
            host.fill_rect(0, 0, 319, 199, 15)
            size = vga13.frame_size(1, False, 1300)
            self.assertEqual(size.bytes, 1300 * 199 + 1280)
            frame = host.frame(pitch=1300)
            self.assertEqual(len(frame), size.bytes)
            self.assertEqual(frame[1300:1304], frame[0:4])

    @unittest.skipIf(numpy is None, "numpy is not installed")
    def test_arrays(self):
        with vga13.Host() as host:
            draw(host)
            page = host.page_array()
            self.assertEqual((page.shape, page.dtype), ((200, 320), numpy.uint8))
            self.assertEqual(page.tobytes(), host.read_page())
            self.assertEqual((page[5, 5], page[10, 10], page[100, 151]), (9, 4, 0x21))
            self.assertEqual(host.dac_array().shape, (256, 3))
            frame = host.frame_array(scale=2, aspect=True)
            self.assertEqual(frame.shape, (480, 640, 4))
            self.assertEqual(frame.tobytes(), host.frame(scale=2, aspect=True))
            # An array is placed as the bytes it holds, strided or not.
            at = host.place(numpy.arange(16, dtype=numpy.uint8)[::2])
            self.assertEqual(host.read_memory(at, 8), bytes(range(0, 16, 2)))


class Errors(unittest.TestCase):

    def test_a_refused_call_raises_its_status_and_draws_nothing(self):
        with vga13.Host() as host:
            draw(host)
            before = host.read_page()
            released = host.place(b"x")
            host.release(released)
            cases = [
                (lambda: host.release((0, 0xB000)), vga13.ArenaError, "not a block the arena handed out"),
                (lambda: host.release(released), vga13.ArenaError, "released"),
                (lambda: host.draw_sprite(0, released, 0, 0), vga13.ArenaError, "released"),
                (lambda: host.place(b"x" * 70000), vga13.ArgumentError, "a block is 1..65536 bytes, not 70000"),
                (lambda: host.place(b""), vga13.ArgumentError, "not 0"),
                (lambda: host.reserve(-1), vga13.ArgumentError, "size is 0.."),
                (lambda: host.read_page(20), vga13.DriverError, ""),
                (lambda: host.read_memory((0xFFFF, 0xFFFF), 0x12), vga13.ArgumentError, "end of the address space"),
                (lambda: host.call(99), vga13.ArgumentError, "slot 99"),
                (lambda: host.call("FillRectangle"), vga13.ArgumentError, "no entry 'FillRectangle'"),
                (lambda: host.call("GetPixel", 70000, 0), vga13.ArgumentError, "argument 1"),
                (lambda: host.frame(scale=17), vga13.ArgumentError, "scale 17"),
                (lambda: host.frame(order="rgb"), vga13.ArgumentError, "unknown pixel order 'rgb'"),
                # Numbers beyond their C type are refused, not cut to their low bits.
                (lambda: host.fill_rect(0, 0, 40000, 10, 1), vga13.ArgumentError, "x2 is -32768..32767, not 40000"),
                (lambda: host.fill_rect(0, 0, 10, 10, -1), vga13.ArgumentError, "colour is 0..65535, not -1"),
                (lambda: host.read_page(2**32), vga13.ArgumentError, "word is 0..4294967295"),
                (lambda: host.draw_sprite(0, (1, 2, 3), 0, 0), vga13.ArgumentError, "far pointer"),
                (lambda: host.draw_sprite(0, (0, 0x10000), 0, 0), vga13.ArgumentError, "not two words"),
                (lambda: host.fill_rect(0, 0, 1.5, 1, 1), vga13.ArgumentError, "a number"),
                (lambda: host.fill_rect(0, 0, 1, 1), TypeError, "colour"),
                (lambda: host.place_string("\u00e9"), vga13.ArgumentError, "ASCII"),
                (lambda: host.place_string(b"a\0b"), vga13.ArgumentError, "zero byte"),
                (lambda: host.write_memory((0, 0xA000), 3), vga13.ArgumentError, "bytes or another buffer"),
            ]
            for call, error, says in cases:
                with self.subTest(says=says):
                    with self.assertRaises(error) as caught:
                        call()
                    self.assertIn(says, str(caught.exception))
            self.assertIsInstance(vga13.ArgumentError("x"), ValueError)
            self.assertEqual(host.read_page(), before)

    def test_hosts_that_cannot_be_made(self):
        with tempfile.TemporaryDirectory() as tmp:
            bad = os.path.join(tmp, "bad.drv")
            with open(bad, "wb") as f:
                f.write(b"MZ" + bytes(40))
            for kwargs, error, says in (
                ({"driver": os.path.join(tmp, "nothere.drv")}, vga13.FileError, "nothere.drv"),
                ({"driver": bad}, vga13.DriverError, "bad.drv"),
                ({"cpu": "z80"}, vga13.ArgumentError, "unknown CPU 'z80': native, real16"),
                ({"cpu": 7}, vga13.ArgumentError, "unknown CPU kind 7"),
                ({"colour": 1}, TypeError, "no option 'colour'"),
                ({"isa": "avx9"}, vga13.ArgumentError, "avx9"),
            ):
                with self.subTest(kwargs=kwargs):
                    with self.assertRaises(error) as caught:
                        vga13.Host(**kwargs)
                    self.assertIn(says, str(caught.exception))

    def test_the_level_asked_for_is_the_level_used(self):
        with vga13.Host(isa="portable") as host:
            self.assertEqual(host.isa, "portable")
        with vga13.Host(extensions=False) as host:
            self.assertEqual(host.isa, "portable")

    def test_a_closed_host(self):
        host = vga13.Host(cpu=vga13.CPU.REAL16, extensions=False)
        host.put_pixel(1, 1, 1)
        host.close()
        host.close()
        self.assertTrue(host.closed)
        for call in (lambda: host.put_pixel(1, 1, 1), lambda: host.read_page(), lambda: host.call(14)):
            with self.assertRaisesRegex(vga13.ArgumentError, "the host is closed"):
                call()


class FindingTheLibrary(unittest.TestCase):

    def setUp(self):
        self.addCleanup(_library._forget)
        _library._forget()

    def test_the_environment_is_the_one_asked_for(self):
        with mock.patch.dict(os.environ, {"VGA13_LIBRARY": "/nonexistent/libvga13.so"}):
            with self.assertRaises(vga13.LibraryNotFoundError) as caught:
                vga13.Host()
        self.assertIn("VGA13_LIBRARY=/nonexistent/libvga13.so", str(caught.exception))

    def test_not_found_says_where_it_looked(self):
        with tempfile.TemporaryDirectory() as empty, mock.patch.dict(os.environ), \
                mock.patch.object(_library, "_package_dir", return_value=empty), \
                mock.patch.object(ctypes.util, "find_library", return_value=None):
            os.environ.pop("VGA13_LIBRARY", None)
            with self.assertRaises(vga13.LibraryNotFoundError) as caught:
                vga13.version()
        message = str(caught.exception)
        for says in ("VGA13_LIBRARY: not set", f"beside the package in {empty}: no libvga13.so",
                     'find_library("vga13") found nothing', "set VGA13_LIBRARY"):
            self.assertIn(says, message)

    def test_beside_the_package_then_the_system(self):
        library = os.path.realpath(os.environ["VGA13_LIBRARY"])
        with tempfile.TemporaryDirectory() as beside, mock.patch.dict(os.environ):
            os.environ.pop("VGA13_LIBRARY")
            os.symlink(library, os.path.join(beside, "libvga13.so.1"))
            with mock.patch.object(_library, "_package_dir", return_value=beside):
                self.assertEqual(vga13.version(), vga13.__version__)
            _library._forget()
            with mock.patch.object(_library, "_package_dir", return_value=tempfile.gettempdir() + "/none"), \
                    mock.patch.object(ctypes.util, "find_library", return_value=library) as find:
                self.assertEqual(vga13.version(), vga13.__version__)
            find.assert_called_with("vga13")

    def test_a_library_without_the_interface_is_refused(self):
        libc = ctypes.util.find_library("c")
        with mock.patch.dict(os.environ, {"VGA13_LIBRARY": libc}):
            with self.assertRaisesRegex(vga13.LibraryNotFoundError, "lacks vga13_version"):
                vga13.version()


if __name__ == "__main__":
    unittest.main()
