#!/usr/bin/env python3
"""Writes vga13/_tables.py, the Python package's view of the C interface:
every function's signature and every enum and struct as capi/vga13.h
declares them, and every entry of driver/frame/entry_list.h (slot, argument
words, result kind) joined to its C function. The package builds its ctypes
signatures and its Host methods from that table, so nothing of either file
is written a second time by hand. The package's version is the
project's, from CMakeLists.txt.

Usage: gen_tables.py SOURCE_ROOT [--check]
  writes python/vga13/_tables.py under SOURCE_ROOT; with --check, writes
  nothing and exits 1 when the file is not what it would write.
"""
import os
import re
import sys

# The C types of the header, as the names of their ctypes.
C_TYPES = {
    "void": "None",
    "int": "c_int",
    "unsigned": "c_uint",
    "size_t": "c_size_t",
    "int16_t": "c_int16",
    "uint16_t": "c_uint16",
    "uint8_t": "c_uint8",
    "int32_t": "c_int32",
    "uint32_t": "c_uint32",
    "uint64_t": "c_uint64",
    "const char*": "c_char_p",
    "const char**": "POINTER(c_char_p)",
    "vga13_far": "Far",
    "vga13_far*": "POINTER(Far)",
    "vga13_host*": "c_void_p",
    "vga13_host**": "POINTER(c_void_p)",
    "const vga13_options*": "POINTER(Options)",
    "uint16_t*": "POINTER(c_uint16)",
    "const uint16_t*": "POINTER(c_uint16)",
    "unsigned*": "POINTER(c_uint)",
    "size_t*": "POINTER(c_size_t)",
    "int*": "POINTER(c_int)",
    "uint8_t*": "c_void_p",
    "void*": "c_void_p",
    "const void*": "c_void_p",
}


def fail(message):
    sys.exit("gen_tables.py: " + message)


def ctype(c_type, enums):
    c_type = re.sub(r"\s*\*", "*", c_type.strip())
    if c_type in enums:
        return "c_int"
    if c_type not in C_TYPES:
        fail(f"no ctypes type for the C type {c_type!r}")
    return C_TYPES[c_type]


def snake(name):
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).lower()


def strip_comments(text):
    return re.sub(r"/\*.*?\*/|//[^\n]*", " ", text, flags=re.S)


def parse_header(text):
    code = strip_comments(text)
    enums = {}
    for body, name in re.findall(r"typedef\s+enum\s+\w+\s*\{(.*?)\}\s*(\w+)\s*;", code, re.S):
        members, value = [], -1
        for item in filter(None, (i.strip() for i in body.split(","))):
            m = re.fullmatch(r"(\w+)(?:\s*=\s*(\w+))?", item)
            if not m:
                fail(f"enum {name}: cannot read {item!r}")
            value = int(m.group(2), 0) if m.group(2) else value + 1
            members.append((m.group(1), value))
        enums[name] = members
    # What each status means: the header's comment after its value.
    status_notes = dict(re.findall(r"(VGA13_\w+)\s*=\s*\d+,?\s*/\*\s*(.*?)\s*\*/", text))
    structs = {}
    for name, body in re.findall(r"typedef\s+struct\s+(\w+)\s*\{(.*?)\}\s*\w+\s*;", code, re.S):
        fields = []
        for decl in filter(None, (d.strip() for d in body.split(";"))):
            m = re.fullmatch(r"(.+?[\s*])(\w+)", decl, re.S)
            if not m:
                fail(f"struct {name}: cannot read {decl!r}")
            fields.append((m.group(2), ctype(m.group(1), enums)))
        structs[name] = fields
    functions = {}
    for result, name, params in re.findall(r"^\s*([\w ]+?\s*\**)\s*(vga13_\w+)\s*\(([^)]*)\)\s*;", code, re.M | re.S):
        args = []
        for p in filter(None, (p.strip() for p in params.split(","))):
            if p == "void":
                continue
            m = re.fullmatch(r"(.+?[\s*])(\w+)", p, re.S)
            if not m:
                fail(f"{name}: cannot read the parameter {p!r}")
            args.append((m.group(2), ctype(m.group(1), enums)))
        functions[name] = (ctype(result, enums), args)
    return enums, status_notes, structs, functions


def parse_entry_list(text):
    code = strip_comments(text)

    def block(macro):
        # The macro's body runs while its lines end in a backslash.
        start = code.find("#define " + macro + "(X)")
        if start < 0:
            fail(f"entry list: no {macro}")
        lines = []
        for line in code[start:].split("\n"):
            lines.append(line)
            if not line.rstrip().endswith("\\"):
                break
        return " ".join(lines)

    entries = [(int(s), n, int(w), k)
               for s, n, w, k in re.findall(r"X\(\s*(\d+)\s*,\s*(\w+)\s*,\s*(\d+)\s*,\s*(\w+)\s*\)",
                                            block("VGA13_SLOT_ENTRIES"))]
    imports = [(int(s), n) for s, n in re.findall(r"X\(\s*(\d+)\s*,\s*(\w+)\s*\)", block("VGA13_IMPORT_SLOTS"))]
    data = [(int(s), n) for s, n in re.findall(r"X\(\s*(\d+)\s*,\s*(\w+)\s*\)", block("VGA13_DATA_SLOTS"))]
    if not entries:
        fail("entry list: no entries")
    return entries, imports, data


# The words an argument of each type takes, and the out pointer each result
# kind comes back through.
WORDS = {"c_int16": 1, "c_uint16": 1, "Far": 2}
RESULT_OUT = {"None": None, "AxClobbered": None, "Ax": "POINTER(c_uint16)", "DxAx": "POINTER(Far)"}


def join(entries, functions):
    """Each entry with its C function's parameters (None when the C
    interface has no function for it: it is called by slot)."""
    table = []
    for slot, name, words, kind in entries:
        cname = "vga13_" + snake(name)
        if kind not in RESULT_OUT:
            fail(f"{name}: unknown result kind {kind}")
        if cname not in functions:
            table.append((name, snake(name), slot, words, kind, None, None))
            continue
        _, args = functions[cname]
        if not args or args[0][1] != "c_void_p":
            fail(f"{cname} does not take the host first")
        params = args[1:]
        out = RESULT_OUT[kind]
        if out:
            if not params or params[-1][1] != out:
                fail(f"{cname}: a {kind} result needs a last parameter of {out}")
            params = params[:-1]
        for p, t in params:
            if t not in WORDS:
                fail(f"{cname}: parameter {p} of {t} is not an argument word")
        if sum(WORDS[t] for _, t in params) != words:
            fail(f"{cname} takes {sum(WORDS[t] for _, t in params)} argument words, the entry list {words}")
        table.append((name, snake(name), slot, words, kind, cname, params))
    named = {t[5] for t in table}
    return table, named


def render(root):
    with open(os.path.join(root, "capi", "vga13.h")) as f:
        header = f.read()
    with open(os.path.join(root, "driver", "frame", "entry_list.h")) as f:
        entry_list = f.read()
    enums, notes, structs, functions = parse_header(header)
    entries, imports, data = parse_entry_list(entry_list)
    table, _ = join(entries, functions)
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        version = re.search(r"^project\(vga13 VERSION ([0-9.]+)", f.read(), re.M)
    if not version:
        fail("CMakeLists.txt: no project(vga13 VERSION ...)")
    statuses = [(n, v, notes.get(n, "")) for n, v in enums.get("vga13_status", [])]

    def value(name, v):
        # One item a line, so that a change to the header or the list shows
        # as the lines it changes.
        if isinstance(v, dict):
            items = "".join(f"    {k!r}: {i!r},\n" for k, i in v.items())
            return f"{name} = {{\n{items}}}\n"
        return f"{name} = [\n" + "".join(f"    {i!r},\n" for i in v) + "]\n"

    return ("# Written by python/gen_tables.py from capi/vga13.h and driver/frame/entry_list.h:\n"
            "# do not edit; run `python3 python/gen_tables.py .` from the source root.\n"
            "# fmt: off\n\n"
            f"VERSION = {version.group(1)!r}\n\n"
            "# The C functions: name -> (result, [(parameter, ctypes type)]).\n" + value("FUNCTIONS", functions) +
            "\n# The structs: name -> [(field, ctypes type)].\n" + value("STRUCTS", structs) +
            "\n# The enums: name -> [(member, value)].\n" + value("ENUMS", enums) +
            "\n# The statuses: (name, value, what it means).\n" + value("STATUSES", statuses) +
            "\n# The entries in slot order: (name, method, slot, argument words, result kind,\n"
            "# C function or None, [(parameter, ctypes type)] or None).\n" + value("ENTRIES", table) +
            "\n# The slots the host fills, and the exported tables: (slot, name).\n" + value("IMPORTS", imports) +
            value("DATA", data))


def write_or_check(path, text, check, command):
    """Replaces path with text whole (through a temporary file), or with
    check set, writes nothing and exits 1 unless path holds text already;
    command is what to run to write it."""
    if check:
        try:
            with open(path) as f:
                current = f.read()
        except OSError as e:
            sys.exit(f"{path}: {e.strerror}")
        if current != text:
            sys.exit(f"{path} is not what capi/vga13.h and the entry list give: "
                     f"run `{command}` from the source root")
        return
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    root = sys.argv[1]
    write_or_check(os.path.join(root, "python", "vga13", "_tables.py"), render(root), len(sys.argv) == 3,
                   "python3 python/gen_tables.py .")


if __name__ == "__main__":
    main()
