"""vga13 from Python: a Host over libvga13's C interface, with every entry
of the driver as a method.

    import vga13
    with vga13.Host() as host:
        host.fill_rect(10, 10, 100, 60, 4)
        page = host.read_page()

The library is loaded when the first Host is made: from VGA13_LIBRARY,
beside this package, or on the system (see LibraryNotFoundError)."""
from ._host import (CPU, ENTRIES, ERRORS, CallResult, Entry, Error, Far, FrameSize, Host, PixelOrder, Status,
                    frame_size, version)
from ._library import LibraryNotFoundError
from ._tables import VERSION as __version__

# One Error subclass per status: vga13.ArgumentError (also a ValueError),
# vga13.ArenaError, ... vga13.BufferError and vga13.MemoryError are also
# Python's own of those names, and are left out of `import *` so as not to
# hide them.
globals().update({c.__name__: c for c in ERRORS.values()})
__all__ = ["CPU", "ENTRIES", "ERRORS", "CallResult", "Entry", "Error", "Far", "FrameSize", "Host",
           "LibraryNotFoundError", "PixelOrder", "Status", "frame_size", "version"] + [
               c.__name__ for c in ERRORS.values() if c.__name__ not in ("BufferError", "MemoryError")]
