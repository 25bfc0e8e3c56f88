#!/usr/bin/env python3
"""Installs the package as a user would: a copy of python/ with the built
library beside the package, pip-installed offline into a new venv (one that
sees the system's setuptools), then imported from elsewhere with no
VGA13_LIBRARY: the package and the library it loads are the venv's, and a
call draws.

Usage: install_test.py LIBVGA13_SO
Exits 77 (skipped) when this Python cannot make a venv or build a wheel
offline (Debian: python3-venv, python3-setuptools, python3-wheel).
"""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
CHECK = """
import os, vga13
from vga13 import _library
with vga13.Host() as host:
    host.fill_rect(1, 1, 8, 8, 5)
    assert host.get_pixel(8, 8) == 5 and host.get_pixel(9, 9) == 0
print(os.path.realpath(vga13.__file__))
print(os.path.realpath(_library.load()._name))
"""


def missing():
    for module in ("venv", "ensurepip", "setuptools"):
        if importlib.util.find_spec(module) is None:
            return module
    if importlib.util.find_spec("wheel") is None:
        import setuptools
        if tuple(int(p) for p in setuptools.__version__.split(".")[:2]) < (70, 1):
            return "wheel"
    return None


def main():
    library = os.path.realpath(sys.argv[1])
    lack = missing()
    if lack:
        print(f"skipped: {sys.executable} has no {lack} module")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        shutil.copytree(SOURCE, src, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
        shutil.copy(library, os.path.join(src, "vga13", "libvga13.so"))
        venv = os.path.join(tmp, "venv")
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
        python = os.path.join(venv, "bin", "python")
        env = {k: v for k, v in os.environ.items() if k not in ("VGA13_LIBRARY", "PYTHONPATH")}
        subprocess.run([python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation",
                        "--disable-pip-version-check", src], check=True, env=env, cwd=tmp)
        out = subprocess.run([python, "-c", CHECK], check=True, env=env, cwd=tmp, capture_output=True, text=True)
        package, loaded = out.stdout.split()
        site = os.path.realpath(venv)
        for what, path in (("the package", package), ("the library", loaded)):
            if not path.startswith(site + os.sep):
                sys.exit(f"{what} came from {path}, not from the venv {site}")
        if os.path.basename(loaded) != "libvga13.so":
            sys.exit(f"the library loaded is {loaded}, not the one installed beside the package")
    print("installed, imported and called: ok")


if __name__ == "__main__":
    main()
