"""gen_tables.py: the package's table from the C header and the entry list,
refusing the two when they disagree."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, ".."))
import gen_tables  # noqa: E402

FILES = ("capi/vga13.h", "driver/frame/entry_list.h", "CMakeLists.txt")


class Tables(unittest.TestCase):

    def tree(self, file, old, new):
        """A copy of the source files the table comes from, with old
        replaced by new in one of them."""
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        for f in FILES + ("python/vga13/_tables.py",):
            os.makedirs(os.path.dirname(os.path.join(tmp, f)), exist_ok=True)
            shutil.copy(os.path.join(ROOT, f), os.path.join(tmp, f))
        path = os.path.join(tmp, file)
        with open(path) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w") as f:
            f.write(text.replace(old, new, 1))
        return tmp

    def table(self, root):
        names = {}
        exec(gen_tables.render(root), names)
        return names

    def test_disagreements_are_refused(self):
        for file, old, new, says in (
            ("driver/frame/entry_list.h", "X(22, FillRect, 5, None)", "X(22, FillRect, 4, None)",
             "vga13_fill_rect takes 5 argument words, the entry list 4"),
            ("driver/frame/entry_list.h", "X(23, GetPixel, 2, Ax)", "X(23, GetPixel, 2, None)",
             "vga13_get_pixel: parameter colour of POINTER(c_uint16) is not an argument word"),
            ("driver/frame/entry_list.h", "X(49, ZeroQuery, 0, DxAx)", "X(49, ZeroQuery, 0, Ax)",
             "vga13_zero_query: a Ax result needs a last parameter of POINTER(c_uint16)"),
            ("capi/vga13.h", "uint16_t colour);", "float colour);", "no ctypes type for the C type 'float'"),
            ("capi/vga13.h", "vga13_status vga13_clear_page(vga13_host* host);",
             "vga13_status vga13_clear_page(int host);", "vga13_clear_page does not take the host first"),
        ):
            with self.subTest(says=says):
                with self.assertRaises(SystemExit) as caught:
                    gen_tables.render(self.tree(file, old, new))
                self.assertIn(says, str(caught.exception))

    def test_what_the_table_follows(self):
        # An entry the C interface has no function for is called by slot; a
        # field added to the options is one Host() takes.
        t = self.table(self.tree("driver/frame/entry_list.h", "X(52, DrawText, 6, None)",
                                 "X(52, DrawText, 6, None) X(54, NewEntry, 3, Ax)"))
        self.assertIn(("NewEntry", "new_entry", 54, 3, "Ax", None, None), t["ENTRIES"])
        t = self.table(self.tree("capi/vga13.h", "const char* isa;", "const char* isa;\n  unsigned level;"))
        self.assertEqual(t["STRUCTS"]["vga13_options"][-1], ("level", "c_uint"))

    def test_check_says_when_the_table_is_stale(self):
        root = self.tree("driver/frame/entry_list.h", "X(22, FillRect, 5, None)", "X(22, FillRectangle, 5, None)")
        script = os.path.join(HERE, "..", "gen_tables.py")
        r = subprocess.run([sys.executable, script, root, "--check"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn("is not what capi/vga13.h and the entry list give", r.stderr)
        subprocess.run([sys.executable, script, root], check=True)
        subprocess.run([sys.executable, script, root, "--check"], check=True)
        with open(os.path.join(root, "python/vga13/_tables.py")) as f:
            self.assertIn("'FillRectangle'", f.read())


if __name__ == "__main__":
    unittest.main()
