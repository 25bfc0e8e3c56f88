"""The Host: one driver loaded and bound in libvga13, with every entry as a
method made from the generated table."""
import builtins
import ctypes
import enum
import inspect
import os
from typing import NamedTuple

from . import _library, _tables


def _enum(name, c_name, prefix):
    return enum.IntEnum(name, [(m[len(prefix):], v) for m, v in _tables.ENUMS[c_name]], module=__name__)


Status = _enum("Status", "vga13_status", "VGA13_")
CPU = _enum("CPU", "vga13_cpu", "VGA13_CPU_")
PixelOrder = _enum("PixelOrder", "vga13_pixel_order", "VGA13_")


class Far(NamedTuple):
    """A far pointer: offset and segment, as they lie in memory."""
    off: int
    seg: int

    @property
    def linear(self):
        return self.seg * 16 + self.off

    def __str__(self):
        return f"{self.seg:04X}:{self.off:04X}"


class CallResult(NamedTuple):
    """What a raw call leaves: AX, DX and the carry flag."""
    ax: int
    dx: int
    carry: bool


class FrameSize(NamedTuple):
    width: int
    height: int
    bytes: int


class Error(Exception):
    """A failing call of libvga13; the message is the library's own, and
    status the vga13_status it returned."""
    __module__ = "vga13"
    status = None


# The statuses that are also one of Python's own kinds of error.
_ALSO = {"ERR_ARGUMENT": ValueError, "ERR_BUFFER": builtins.BufferError, "ERR_MEMORY": builtins.MemoryError}
_ERRORS = {}
for _name, _value, _means in _tables.STATUSES:
    _short = _name[len("VGA13_"):]
    if not _short.startswith("ERR_"):
        continue
    _class_name = _short[4:].capitalize() + "Error"
    _bases = (Error, _ALSO[_short]) if _short in _ALSO else (Error,)
    _ERRORS[_value] = type(_class_name, _bases, {
        "__doc__": (_means[0].upper() + _means[1:] + ".") if _means else f"Status {_short}.",
        "__module__": "vga13",
        "status": Status(_value),
    })
globals().update({c.__name__: c for c in _ERRORS.values()})
ERRORS = {Status(v): c for v, c in _ERRORS.items()}


def _raise(status, lib):
    if status == 0:
        return
    message = lib.vga13_last_error().decode(errors="replace")
    cls = _ERRORS.get(status, Error)
    e = cls(message or f"status {status}")
    if cls is Error:
        e.status = status
    raise e


def _argument(message):
    return _ERRORS[Status.ERR_ARGUMENT](message)


_RANGES = {
    "c_int16": (-0x8000, 0x7FFF),
    "c_uint16": (0, 0xFFFF),
    "c_int": (-(1 << (8 * ctypes.sizeof(ctypes.c_int) - 1)), (1 << (8 * ctypes.sizeof(ctypes.c_int) - 1)) - 1),
    "c_uint": (0, (1 << (8 * ctypes.sizeof(ctypes.c_uint))) - 1),
    "c_size_t": (0, (1 << (8 * ctypes.sizeof(ctypes.c_size_t))) - 1),
}
# The parameters' types of every C function: ctypes cuts a number too large
# for its type down to its low bits, so each is checked against its range.
_PARAMS = {name: params for name, (_, params) in _tables.FUNCTIONS.items()}


def _checked(function, args):
    for (p, t), a in zip(_PARAMS[function], args):
        if t in _RANGES and isinstance(a, int):
            lo, hi = _RANGES[t]
            if not lo <= a <= hi:
                raise _argument(f"{function[6:]}: {p} is {lo}..{hi}, not {a}")
    return args


def _far(value, what):
    try:
        off, seg = value
    except (TypeError, ValueError):
        raise _argument(f"{what} is a far pointer (offset, segment), not {value!r}") from None
    for part in (off, seg):
        if not isinstance(part, int) or not 0 <= part <= 0xFFFF:
            raise _argument(f"{what}: {value!r} is not two words")
    return _library.Far(off, seg)


def _convert(value, t, what):
    if t == "Far":
        return _far(value, what)
    lo, hi = _RANGES[t]
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            value = value.__index__()
        except AttributeError:
            raise _argument(f"{what} is a number, not {value!r}") from None
    if not lo <= value <= hi:
        raise _argument(f"{what} is {lo}..{hi}, not {value}")
    return value


def _words(args):
    """A raw call's words: numbers (their low 16 bits; -32768..65535) and
    far pointers (two words, offset first)."""
    words = []
    for i, a in enumerate(args):
        if isinstance(a, tuple):
            f = _far(a, f"argument {i + 1}")
            words += [f.off, f.seg]
        elif isinstance(a, int) and not isinstance(a, bool) and -0x8000 <= a <= 0xFFFF:
            words.append(a & 0xFFFF)
        else:
            raise _argument(f"argument {i + 1} is a word (-32768..65535) or a far pointer, not {a!r}")
    return words


class Entry(NamedTuple):
    """An entry of the driver: its name, the Host method that calls it, its
    slot, its argument words, its result kind (None, Ax, DxAx or
    AxClobbered), the C function that calls it (None: called by slot) and
    its parameters [(name, ctypes type)]."""
    name: str
    method: str
    slot: int
    words: int
    result: str
    function: str
    params: tuple


ENTRIES = {e[0]: Entry(*e[:6], tuple(e[6] or ())) for e in _tables.ENTRIES}
_BY_SLOT = {e.slot: e for e in ENTRIES.values()}
_BY_METHOD = {e.method: e for e in ENTRIES.values()}
_TYPE_NAMES = {"c_int16": "int16", "c_uint16": "uint16", "Far": "Far"}
_RESULTS = {"None": "None", "AxClobbered": "None", "Ax": "the word AX", "DxAx": "DX:AX as a Far"}


def _method(entry):
    if entry.function:
        params = list(entry.params)
    else:
        params = [(f"w{i}", "c_uint16") for i in range(entry.words)]
    sig = inspect.Signature([inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)] + [
        inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p, _ in params
    ])
    names = [p for p, _ in params]
    types = [t for _, t in params]

    def call(self, *args, **kwargs):
        bound = sig.bind(self, *args, **kwargs).arguments
        values = [_convert(bound[p], t, f"{entry.method}: {p}") for p, t in zip(names, types)]
        if not entry.function:
            r = self.call(entry.slot, *values)
            return {"Ax": r.ax, "DxAx": Far(r.ax, r.dx)}.get(entry.result)
        lib, handle = self._lib, self._handle()
        f = getattr(lib, entry.function)
        if entry.result == "Ax":
            out = ctypes.c_uint16()
            _raise(f(handle, *values, ctypes.byref(out)), lib)
            return out.value
        if entry.result == "DxAx":
            out = _library.Far()
            _raise(f(handle, *values, ctypes.byref(out)), lib)
            return Far(out.off, out.seg)
        _raise(f(handle, *values), lib)
        return None

    call.__name__ = call.__qualname__ = entry.method
    call.__signature__ = sig
    args = ", ".join(f"{p}: {_TYPE_NAMES[t]}" for p, t in params)
    via = entry.function or f"vga13_call, slot {entry.slot}"
    call.__doc__ = (f"{entry.name}({args}) -> {_RESULTS[entry.result]}: the entry in slot {entry.slot}, "
                    f"{entry.words} argument words, through {via}.")
    return call


def _buffer(data, what):
    """A buffer's bytes as a C call takes them: (pointer, size). Bytes go as
    they are, a writable C-contiguous buffer without a copy, others copied."""
    if isinstance(data, bytes):
        return data, len(data)
    try:
        view = memoryview(data)
    except TypeError:
        raise _argument(f"{what} is bytes or another buffer, not {type(data).__name__}") from None
    if view.readonly or not view.c_contiguous:
        b = view.tobytes()
        return b, len(b)
    return (ctypes.c_char * view.nbytes).from_buffer(view), view.nbytes


def _numpy():
    try:
        import numpy
    except ImportError:
        raise ImportError("the arrays need numpy (pip install numpy, or Debian's python3-numpy)") from None
    return numpy


def _cpu(value):
    if isinstance(value, str):
        try:
            return CPU[value.upper()]
        except KeyError:
            raise _argument(f"unknown CPU {value!r}: " + ", ".join(c.name.lower() for c in CPU)) from None
    return int(value)


def _order(value):
    if isinstance(value, str):
        try:
            return PixelOrder[value.upper()]
        except KeyError:
            raise _argument(f"unknown pixel order {value!r}: " + ", ".join(o.name.lower()
                                                                          for o in PixelOrder)) from None
    return int(value)


class Host:
    """A driver loaded and bound: pages 0..7 mapped at segments 2000h..9000h.

    cpu: "native" (the driver's C++ entries) or "real16" (the driver file's
    16-bit code on an emulated CPU); driver: a driver file's path, or None
    for the driver built into the library; extensions: False for the
    portable routines only; isa: the highest instruction-set level the
    native CPU may use ("portable", "sse2", "ssse3", "avx2", "avx512"), or
    None for the best the machine has. Any further field of the C
    interface's options may be given by its name. A Host is a context
    manager; close() frees it.
    """

    def __init__(self, cpu="native", driver=None, extensions=True, isa=None, **options):
        self._lib = _library.load()
        self._ptr = None
        o = _library.Options()
        o.cpu = _cpu(cpu)
        o.driver_file = os.fsencode(driver) if driver is not None else None
        o.no_extensions = 0 if extensions else 1
        o.isa = isa.encode("ascii") if isa else None
        fields = {name for name, _ in _library.Options._fields_} - {"cpu", "driver_file", "no_extensions", "isa"}
        for name, value in options.items():
            if name not in fields:
                raise TypeError(f"Host() has no option {name!r}" +
                                (f" (options: {', '.join(sorted(fields))})" if fields else ""))
            setattr(o, name, value)
        handle = ctypes.c_void_p()
        _raise(self._lib.vga13_create(ctypes.byref(o), ctypes.byref(handle)), self._lib)
        self._ptr = handle

    def close(self):
        """Frees the host; closing it again does nothing."""
        if self._ptr is not None:
            self._lib.vga13_destroy(self._ptr)
            self._ptr = None

    @property
    def isa(self):
        """The instruction-set level the host's native CPU uses."""
        out = ctypes.c_char_p()
        self._do("vga13_get_isa", ctypes.byref(out))
        return out.value.decode("ascii")

    @property
    def closed(self):
        return self._ptr is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        if getattr(self, "_ptr", None) is not None:
            self.close()

    def _handle(self):
        if self._ptr is None:
            raise _argument("the host is closed")
        return self._ptr

    def _do(self, name, *args):
        _raise(getattr(self._lib, name)(*_checked(name, (self._handle(),) + args)), self._lib)

    # --- Host data ---------------------------------------------------------
    def set_page(self, word, segment):
        """Maps PageTable word (0..31) to a segment."""
        self._do("vga13_set_page", word, _convert(segment, "c_uint16", "segment"))

    def get_page(self, word):
        """The segment PageTable word (0..31) maps."""
        out = ctypes.c_uint16()
        self._do("vga13_get_page", word, ctypes.byref(out))
        return out.value

    @property
    def current_page(self):
        """The word the driver's current-page reference holds."""
        out = ctypes.c_uint16()
        self._do("vga13_get_current_page", ctypes.byref(out))
        return out.value

    @current_page.setter
    def current_page(self, page):
        self._do("vga13_set_current_page", _convert(page, "c_uint16", "current_page"))

    @property
    def font(self):
        """The far pointer the driver's font reference holds."""
        out = _library.Far()
        self._do("vga13_get_font", ctypes.byref(out))
        return Far(out.off, out.seg)

    @font.setter
    def font(self, at):
        self._do("vga13_set_font", _far(at, "font"))

    def read_page(self, word=0):
        """The 64,000 bytes of the page at PageTable word, row by row."""
        out = ctypes.create_string_buffer(64000)
        self._do("vga13_read_page", word, out, 64000)
        return out.raw

    def read_dac(self):
        """The DAC's 256 colours: 768 bytes of 6-bit red, green, blue."""
        out = ctypes.create_string_buffer(768)
        self._do("vga13_read_dac", out, 768)
        return out.raw

    def read_memory(self, at, size):
        """size bytes of far memory from at."""
        _checked("vga13_read_memory", (None, None, None, size))
        out = ctypes.create_string_buffer(size)
        self._do("vga13_read_memory", _far(at, "at"), out, size)
        return out.raw

    def write_memory(self, at, data):
        """Writes bytes (or any buffer) to far memory from at."""
        self._do("vga13_write_memory", _far(at, "at"), *_buffer(data, "data"))

    # --- The arena ---------------------------------------------------------
    def place(self, data):
        """Copies bytes (1..65536; or any buffer) into a block of their own
        in free far memory; returns its Far (SEG:0000)."""
        out = _library.Far()
        self._do("vga13_place", *_buffer(data, "data"), ctypes.byref(out))
        return Far(out.off, out.seg)

    def place_string(self, text):
        """Places text (str of ASCII, or bytes) and its terminating zero;
        returns its Far."""
        if isinstance(text, str):
            try:
                text = text.encode("ascii")
            except UnicodeEncodeError as e:
                raise _argument(f"a str to place is ASCII ({e.reason} at {e.start}); pass bytes for other codes")
        if b"\0" in text:
            raise _argument(f"a string to place holds no zero byte (one at {text.index(0)})")
        out = _library.Far()
        self._do("vga13_place_string", bytes(text), ctypes.byref(out))
        return Far(out.off, out.seg)

    def reserve(self, size):
        """A zero-filled block of size bytes (1..65536); returns its Far."""
        out = _library.Far()
        self._do("vga13_reserve", size, ctypes.byref(out))
        return Far(out.off, out.seg)

    def release(self, block):
        """Gives a block that place, place_string or reserve handed out back."""
        self._do("vga13_release", _far(block, "block"))

    # --- Frames ------------------------------------------------------------
    def frame(self, word=0, order="rgba", scale=1, aspect=False, pitch=0):
        """The page at PageTable word as the DAC shows it now: 32-bit pixels
        in order ("rgba", "bgra", "argb8888"), each page pixel scale x
        scale (1..16), 200 rows shown as 240 with aspect, pitch bytes a row
        (0: width * 4)."""
        size = frame_size(scale, aspect, pitch)
        out = ctypes.create_string_buffer(size.bytes)
        self._do("vga13_frame", word, out, size.bytes, _order(order), scale, 1 if aspect else 0, pitch)
        return out.raw

    # --- Scripts -----------------------------------------------------------
    def run_script(self, text, folder=None):
        """Runs a script of driver calls (the lines `vga13 run` takes; str or
        bytes) and returns what its lines print, a line per call. Relative
        file names are taken from folder (None: the current folder). A line
        that is wrong or fails raises ScriptError, whose line attribute is
        its number (from 1) and whose output is what the lines before it
        printed; those lines have run."""
        data = text.encode() if isinstance(text, str) else bytes(text)
        where = None if folder is None else os.fsencode(folder)
        line = ctypes.c_uint(0)
        output = ctypes.c_char_p()
        status = self._lib.vga13_run_script(self._handle(), data, len(data), where, ctypes.byref(line),
                                            ctypes.byref(output))
        printed = (output.value or b"").decode(errors="replace")
        try:
            _raise(status, self._lib)
        except Error as e:
            e.line = line.value
            e.output = printed
            raise
        return printed

    # --- numpy -------------------------------------------------------------
    def page_array(self, word=0):
        """read_page as a numpy array of 200 rows of 320 uint8."""
        return _numpy().frombuffer(self.read_page(word), dtype="uint8").reshape(200, 320)

    def dac_array(self):
        """read_dac as a numpy array of 256 rows of red, green, blue."""
        return _numpy().frombuffer(self.read_dac(), dtype="uint8").reshape(256, 3)

    def frame_array(self, word=0, order="rgba", scale=1, aspect=False):
        """frame as a numpy array of height rows of width pixels of 4 bytes."""
        np = _numpy()
        size = frame_size(scale, aspect)
        return np.frombuffer(self.frame(word, order, scale, aspect), dtype="uint8").reshape(size.height, size.width,
                                                                                            4)

    # --- Entries -----------------------------------------------------------
    def call(self, entry, *words):
        """The raw interface: far-calls an entry (its slot, its name or its
        method's name) with argument words (numbers, and far pointers as two
        words); returns AX, DX and the carry flag."""
        if isinstance(entry, str):
            e = ENTRIES.get(entry) or _BY_METHOD.get(entry)
            if e is None:
                raise _argument(f"no entry {entry!r}")
            entry = e.slot
        w = _words(words)
        arr = (ctypes.c_uint16 * max(len(w), 1))(*w)
        ax, dx, carry = ctypes.c_uint16(), ctypes.c_uint16(), ctypes.c_int()
        self._do("vga13_call", entry, arr, len(w), ctypes.byref(ax), ctypes.byref(dx), ctypes.byref(carry))
        return CallResult(ax.value, dx.value, bool(carry.value))


for _entry in ENTRIES.values():
    setattr(Host, _entry.method, _method(_entry))


def frame_size(scale=1, aspect=False, pitch=0):
    """A frame's width, height and bytes for a scale, aspect and pitch."""
    lib = _library.load()
    w, h, n = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_size_t()
    args = _checked("vga13_frame_size", (scale, 1 if aspect else 0, pitch))
    _raise(lib.vga13_frame_size(*args, ctypes.byref(w), ctypes.byref(h), ctypes.byref(n)), lib)
    return FrameSize(w.value, h.value, n.value)


def version():
    """The library's version, e.g. "1.0.0"."""
    return _library.load().vga13_version().decode()
