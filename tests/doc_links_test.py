#!/usr/bin/env python3
"""Every relative link in README.md and docs/**/*.md names a file that
exists and, with #anchor, a heading of that file.

Usage: doc_links_test.py SOURCE_DIR

Links inside code (fenced blocks, indented blocks, `spans`) are not links.
Anchors follow the usual Markdown rule: the heading in lower case, without
punctuation other than '-' and '_', spaces as '-', and '-1', '-2', ... for
repeated headings. Before the tree, the checker is tried on a small tree
with one link of each kind of fault, so that a checker that finds nothing
cannot pass."""
import pathlib
import re
import sys
import tempfile

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(text):
    """The lines outside code blocks, inline code removed."""
    fenced = False
    for line in text.split("\n"):
        if re.match(r"^\s*(```|~~~)", line):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") or line.startswith("\t"):
            yield ""
            continue
        yield re.sub(r"`+[^`]*`+", "", line)


def anchors(path):
    seen = {}
    result = set()
    for line in prose_lines(path.read_text(encoding="utf-8")):
        m = HEADING.match(line)
        if not m:
            continue
        title = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", m.group(2))
        slug = re.sub(r"[^\w\- ]", "", title.lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        result.add(slug if n == 0 else f"{slug}-{n}")
    return result


def documents(root):
    docs = sorted((root / "docs").rglob("*.md")) if (root / "docs").is_dir() else []
    return [p for p in [root / "README.md"] + docs if p.is_file()]


def broken_links(root):
    faults = []
    cache = {}
    for doc in documents(root):
        for number, line in enumerate(prose_lines(doc.read_text(encoding="utf-8")), 1):
            for m in LINK.finditer(line):
                target = m.group(1)
                if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                    continue  # a URL or mailto:, not a file of the tree
                name, _, anchor = target.partition("#")
                where = f"{doc.relative_to(root)}:{number}: {target}"
                path = (doc.parent / name).resolve() if name else doc
                if not path.exists():
                    faults.append(f"{where}: no such file")
                    continue
                if anchor and path.is_file() and path.suffix == ".md":
                    if path not in cache:
                        cache[path] = anchors(path)
                    if anchor not in cache[path]:
                        faults.append(f"{where}: no heading for #{anchor}")
    return faults


def self_check():
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "docs" / "manual").mkdir(parents=True)
        (root / "README.md").write_text(
            "# Top\n\n[ok](docs/manual/a.md#the-first-part) [gone](docs/missing.md)\n"
            "[bad anchor](docs/manual/a.md#nowhere) [web](https://example.org/x)\n"
            "`[in code](nothing.md)`\n\n    [indented](nothing.md)\n",
            encoding="utf-8")
        (root / "docs" / "manual" / "a.md").write_text(
            "# A\n\n## The first part\n\n## Again\n\n## Again\n\n"
            "[up](../../README.md#top) [twice](#again-1) [self](#a)\n"
            "```\n[fenced](nothing.md)\n```\n",
            encoding="utf-8")
        found = broken_links(root)
        expected = ["README.md:3: docs/missing.md: no such file",
                    "README.md:4: docs/manual/a.md#nowhere: no heading for #nowhere"]
        if found != expected:
            print("the checker itself is wrong:\n  found    %s\n  expected %s" % (found, expected))
            return False
    return True


def main():
    if len(sys.argv) != 2:
        print("usage: doc_links_test.py SOURCE_DIR", file=sys.stderr)
        return 64
    if not self_check():
        return 1
    root = pathlib.Path(sys.argv[1]).resolve()
    faults = broken_links(root)
    for fault in faults:
        print(fault)
    checked = len(documents(root))
    if faults:
        print(f"{len(faults)} broken links in {checked} documents")
        return 1
    print(f"every relative link in {checked} documents leads somewhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
