"""Finding and loading libvga13, with every function's ctypes signature set
from the generated table."""
import ctypes
import ctypes.util
import glob
import os
import threading

from . import _tables

ENVIRONMENT = "VGA13_LIBRARY"
# The library's names beside the package, on each system.
BESIDE = ("libvga13.so", "libvga13.so.*", "libvga13*.dylib", "vga13.dll")


class LibraryNotFoundError(OSError):
    """libvga13 is nowhere this package looks for it; the message says
    where it looked."""
    __module__ = "vga13"


class Far(ctypes.Structure):
    _fields_ = [(name, getattr(ctypes, t)) for name, t in _tables.STRUCTS["vga13_far"]]


def _type(name):
    """A ctypes type from the table's name of it."""
    if name == "None":
        return None
    if name.startswith("POINTER(") and name.endswith(")"):
        return ctypes.POINTER(_type(name[8:-1]))
    if name == "Far":
        return Far
    if name == "Options":
        return Options
    return getattr(ctypes, name)


class Options(ctypes.Structure):
    _fields_ = [(name, _type(t)) for name, t in _tables.STRUCTS["vga13_options"]]


def _package_dir():
    return os.path.dirname(os.path.abspath(__file__))


def _candidates():
    """(where, path or name to load, why it is not there) in the order
    looked at; where a place gives nothing, the path is None."""
    env = os.environ.get(ENVIRONMENT)
    if env:
        # Set, it is the one asked for: nothing else is tried.
        yield f"{ENVIRONMENT}={env}", env, ""
        return
    yield f"{ENVIRONMENT}", None, "not set"
    here = _package_dir()
    found = sorted(p for pattern in BESIDE for p in glob.glob(os.path.join(here, pattern)))
    if found:
        for path in found:
            yield f"beside the package: {path}", path, ""
    else:
        yield f"beside the package in {here}", None, "no " + ", ".join(BESIDE)
    name = ctypes.util.find_library("vga13")
    if name:
        yield f"on the system: {name}", name, ""
    else:
        yield "on the system", None, 'ctypes.util.find_library("vga13") found nothing'


def _bind(lib, where):
    missing = []
    for name, (result, params) in _tables.FUNCTIONS.items():
        try:
            f = getattr(lib, name)
        except AttributeError:
            missing.append(name)
            continue
        f.restype = _type(result)
        f.argtypes = [_type(t) for _, t in params]
    if missing:
        raise LibraryNotFoundError(f"{where} is not the libvga13 this package was made for: it lacks " +
                                   ", ".join(missing))
    return lib


_lock = threading.Lock()
_loaded = None


def load():
    """The loaded libvga13: from the path in VGA13_LIBRARY when it is set,
    else beside the package, else on the system. Raises
    LibraryNotFoundError saying where it looked."""
    global _loaded
    with _lock:
        if _loaded is None:
            looked = []
            for where, path, why in _candidates():
                if path is None:
                    looked.append(f"{where}: {why}")
                    continue
                try:
                    _loaded = _bind(ctypes.CDLL(path), where)
                    break
                except OSError as e:
                    if isinstance(e, LibraryNotFoundError):
                        raise
                    looked.append(f"{where}: {e}")
            else:
                raise LibraryNotFoundError(
                    "libvga13 was not found; looked at\n  " + "\n  ".join(looked) +
                    f"\nset {ENVIRONMENT} to the library's path (a build leaves it as build/libvga13.so)")
        return _loaded


def _forget():
    """Drops the loaded library, so that the next load looks again (for
    tests)."""
    global _loaded
    with _lock:
        _loaded = None
