#!/usr/bin/env python3
"""Writes web/src/tables.js and web/src/entries.d.ts, the JavaScript
package's view of the C interface: every entry of driver/frame/entry_list.h
joined to its C function in capi/vga13.h, and the statuses. It reads both
files with python/gen_tables.py's readers, which check that the two agree.
The package makes a Host method of each entry from tables.js; entries.d.ts
types them.

Usage: gen_tables.py SOURCE_ROOT [--check]
  writes both files under SOURCE_ROOT; with --check, writes nothing and
  exits 1 when either is not what it would write.
"""
import json
import os
import re
import sys


def load_readers(root):
    """python/gen_tables.py of the tree at root, as a module."""
    sys.path.insert(0, os.path.join(root, "python"))
    import gen_tables  # pylint: disable=import-outside-toplevel
    return gen_tables


def camel(snake):
    head, *rest = snake.split("_")
    return head + "".join(w[:1].upper() + w[1:] for w in rest)


# The JavaScript type of each argument word type, and of each result kind.
TS_ARG = {"c_int16": "number", "c_uint16": "number", "Far": "FarLike"}
TS_RESULT = {"None": "void", "AxClobbered": "void", "Ax": "number", "DxAx": "Far"}
HEAD = ("// Written by web/gen_tables.py from capi/vga13.h and driver/frame/entry_list.h:\n"
        "// do not edit; run `python3 web/gen_tables.py .` from the source root.\n")


def render(root):
    g = load_readers(root)
    with open(os.path.join(root, "capi", "vga13.h")) as f:
        enums, notes, _, functions = g.parse_header(f.read())
    with open(os.path.join(root, "driver", "frame", "entry_list.h")) as f:
        entries, _, _ = g.parse_entry_list(f.read())
    table, _ = g.join(entries, functions)
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        version = re.search(r"^project\(vga13 VERSION ([0-9.]+)", f.read(), re.M).group(1)
    rows = []
    for name, method, slot, words, kind, cname, params in table:
        rows.append({"name": name, "method": camel(method), "slot": slot, "words": words, "result": kind,
                     "function": cname, "params": [[p, t] for p, t in params] if params is not None else None})
    statuses = [{"name": n[len("VGA13_"):], "value": v, "means": notes.get(n, "")}
                for n, v in enums["vga13_status"]]
    js = (HEAD + f"export const VERSION = {json.dumps(version)};\n\n"
          "// The entries in slot order: name, method, slot, argument words, result\n"
          "// kind, C function (null: called by slot) and its [parameter, type] list.\n"
          "export const ENTRIES = [\n" + "".join(f"  {json.dumps(r)},\n" for r in rows) + "];\n\n"
          "// The C interface's statuses.\n"
          "export const STATUSES = [\n" + "".join(f"  {json.dumps(s)},\n" for s in statuses) + "];\n")
    ts = [HEAD, "import type { Far, FarLike } from './index.js';\n\n",
          "/** A method for every entry of the driver. */\n", "export interface EntryMethods {\n"]
    for r in rows:
        if r["params"] is None:
            args, doc = "", f"slot {r['slot']}, no arguments, called by slot"
        else:
            args = ", ".join(f"{camel(p)}: {TS_ARG[t]}" for p, t in r["params"])
            doc = f"slot {r['slot']}, {r['words']} argument words, result {r['result']} ({r['function']})"
        ts.append(f"  /** {r['name']}: {doc}. */\n  {r['method']}({args}): {TS_RESULT[r['result']]};\n")
    ts.append("}\n")
    return {"tables.js": js, "entries.d.ts": "".join(ts)}


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    root = sys.argv[1]
    g = load_readers(root)
    for name, text in render(root).items():
        g.write_or_check(os.path.join(root, "web", "src", name), text, len(sys.argv) == 3,
                         "python3 web/gen_tables.py .")


if __name__ == "__main__":
    main()
