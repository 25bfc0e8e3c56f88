// vga13 in JavaScript: a host over the C interface built as WebAssembly
// (web/dist/vga13-wasm.mjs). Every entry of the driver is a method made from
// tables.js, which web/gen_tables.py writes from capi/vga13.h and the entry
// list; nothing here names an entry.
import { ENTRIES, STATUSES, VERSION } from './tables.js';

export { ENTRIES, STATUSES, VERSION };

/** A far pointer, offset and segment as they lie in memory. */
export class Far {
  constructor(off, seg) {
    this.off = word(off, 'off');
    this.seg = word(seg, 'seg');
  }
  get linear() { return this.seg * 16 + this.off; }
  toString() { return `${hex4(this.seg)}:${hex4(this.off)}`; }
  /** 'SEG:OFF' in hexadecimal. */
  static parse(text) {
    const m = /^(?:0x)?([0-9a-f]{1,4}):(?:0x)?([0-9a-f]{1,4})$/i.exec(String(text).trim());
    if (!m) throw new ArgumentError(`'${text}' is no far pointer (SEG:OFF in hexadecimal)`);
    return new Far(parseInt(m[2], 16), parseInt(m[1], 16));
  }
}

function hex4(v) { return v.toString(16).toUpperCase().padStart(4, '0'); }

/** What every failing call throws: the C interface's status and message. */
export class Vga13Error extends Error {
  constructor(message, status = 'ERR_INTERNAL') {
    super(message);
    this.name = 'Vga13Error';
    this.status = status;
  }
}

// One class a status: ArgumentError, DriverError, ..., ScriptError.
const errorClasses = new Map();
for (const s of STATUSES) {
  if (!s.name.startsWith('ERR_')) continue;
  const name = s.name.slice(4).charAt(0) + s.name.slice(5).toLowerCase() + 'Error';
  const cls = { [name]: class extends Vga13Error {
    constructor(message) { super(message, s.name); this.name = name; }
  } }[name];
  errorClasses.set(s.value, cls);
}
function errorClass(name) { return errorClasses.get(STATUSES.find((s) => s.name === name).value); }
export const ArgumentError = errorClass('ERR_ARGUMENT');
export const DriverError = errorClass('ERR_DRIVER');
export const ArenaError = errorClass('ERR_ARENA');
export const BufferError = errorClass('ERR_BUFFER');
export const MemoryError = errorClass('ERR_MEMORY');
export const ScriptError = errorClass('ERR_SCRIPT');

function integer(v, what, lo, hi) {
  if (typeof v !== 'number' || !Number.isInteger(v) || v < lo || v > hi)
    throw new ArgumentError(`${what}: ${String(v)} is not an integer ${lo}..${hi}`);
  return v;
}
function word(v, what) { return integer(v, what, 0, 0xffff); }

/** A Far from a Far, {off, seg} or [off, seg]. */
export function far(v, what = 'far pointer') {
  if (v instanceof Far) return v;
  if (Array.isArray(v) && v.length === 2) return new Far(v[0], v[1]);
  if (v && typeof v === 'object' && 'off' in v && 'seg' in v) return new Far(v.off, v.seg);
  throw new ArgumentError(`${what}: ${String(v)} is no far pointer (a Far, {off, seg} or [off, seg])`);
}

const ORDERS = { rgba: 0, bgra: 1, argb8888: 2 };
const PAGE_BYTES = 64000, DAC_BYTES = 768;

/**
 * Loads the WebAssembly module (in a page, a worker or node); resolves to the library: createHost,
 * frameSize, version. `options.locateFile` and the rest go to the module's
 * loader (e.g. `wasmBinary`, the .wasm's bytes).
 */
export async function loadVga13(options = {}) {
  const { default: createVga13 } = await import('../dist/vga13-wasm.mjs');
  const settings = { ...options };
  // The module is built for pages and workers; under node the .wasm is read
  // from the package's folder and handed over.
  if (!settings.wasmBinary && typeof process === 'object' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    settings.wasmBinary = await readFile(new URL('../dist/vga13-wasm.wasm', import.meta.url));
  }
  const m = await createVga13(settings);
  return new Library(m);
}

class Library {
  constructor(m) {
    this.m = m;
    // Scratch memory for far pointers passed by value (the wasm C ABI passes
    // a struct through memory) and for out values: 16 bytes a slot.
    this.scratch = m._malloc(16 * 8);
  }

  get heap() { return this.m.HEAPU8; }
  slot(i) { return this.scratch + 16 * i; }
  putFar(i, v) {
    const f = far(v);
    const p = this.slot(i);
    this.m.HEAPU16[p >> 1] = f.off;
    this.m.HEAPU16[(p >> 1) + 1] = f.seg;
    return p;
  }
  getFar(p) { return new Far(this.m.HEAPU16[p >> 1], this.m.HEAPU16[(p >> 1) + 1]); }

  check(status) {
    if (status === 0) return;
    const message = this.m.UTF8ToString(this.m._vga13_last_error());
    const cls = errorClasses.get(status) ?? Vga13Error;
    throw new cls(message);
  }

  /** The library's version, e.g. "1.0.0". */
  version() { return this.m.UTF8ToString(this.m._vga13_version()); }

  /** Width, height and bytes of a frame. */
  frameSize({ scale = 1, aspect = false, pitch = 0 } = {}) {
    const p = this.slot(0);
    this.check(this.m._vga13_frame_size(scale, aspect ? 1 : 0, pitch, p, p + 4, p + 8));
    const u32 = this.m.HEAPU32;
    return { width: u32[p >> 2], height: u32[(p >> 2) + 1], bytes: u32[(p >> 2) + 2] };
  }

  /**
   * A host: the built-in driver loaded and bound on the native CPU, pages
   * 0..7 at segments 2000h..9000h. options.isa: the highest level the
   * driver may use, "sse2" (WebAssembly SIMD, the best this build has) or
   * "portable", or "" for the best; options.cpu "real16" is refused: the
   * browser build has no emulated CPU.
   */
  createHost({ cpu = 'native', isa = '', extensions = true } = {}) {
    const m = this.m;
    const opts = m._malloc(16), isaText = this.string(isa);
    try {
      m.HEAPU32.fill(0, opts >> 2, (opts >> 2) + 4);
      m.HEAP32[opts >> 2] = cpu === 'real16' ? 1 : cpu === 'native' ? 0 : -1;
      m.HEAP32[(opts >> 2) + 2] = extensions ? 0 : 1;
      m.HEAPU32[(opts >> 2) + 3] = isaText;
      const out = this.slot(7);
      this.check(m._vga13_create(opts, out));
      return new Host(this, m.HEAPU32[out >> 2]);
    } finally {
      m._free(opts);
      m._free(isaText);
    }
  }

  string(text) {
    const m = this.m, size = m.lengthBytesUTF8(text) + 1, p = m._malloc(size);
    m.stringToUTF8(text, p, size);
    return p;
  }

  // The buffer frames are written to, kept from one frame to the next.
  frameBuffer(size) {
    if (!this.frameAt || this.frameBytes < size) {
      if (this.frameAt) this.m._free(this.frameAt);
      this.frameAt = this.m._malloc(size);
      this.frameBytes = this.frameAt ? size : 0;
      if (!this.frameAt) throw new MemoryError('out of memory');
    }
    return this.frameAt;
  }

  // A buffer in the module's memory for the duration of f.
  withBuffer(size, f) {
    const p = this.m._malloc(Math.max(size, 1));
    if (!p) throw new MemoryError('out of memory');
    try { return f(p); } finally { this.m._free(p); }
  }
}

/** A host over the driver: the entries as methods, pages, the DAC, far memory. */
export class Host {
  constructor(lib, handle) {
    this.lib = lib;
    this.handle = handle;
  }

  get m() { return this.lib.m; }
  h() {
    if (!this.handle) throw new ArgumentError('the host is closed');
    return this.handle;
  }

  /** Frees the host; a closed host's calls throw ArgumentError. */
  close() {
    if (this.handle) this.m._vga13_destroy(this.handle);
    this.handle = 0;
  }

  get isa() {
    const p = this.lib.slot(7);
    this.lib.check(this.m._vga13_get_isa(this.h(), p));
    return this.m.UTF8ToString(this.m.HEAPU32[p >> 2]);
  }

  // --- Host data ---
  getPage(n) {
    const p = this.lib.slot(7);
    this.lib.check(this.m._vga13_get_page(this.h(), integer(n, 'word', 0, 31), p));
    return this.m.HEAPU16[p >> 1];
  }
  setPage(n, segment) { this.lib.check(this.m._vga13_set_page(this.h(), integer(n, 'word', 0, 31), word(segment, 'segment'))); }
  get currentPage() {
    const p = this.lib.slot(7);
    this.lib.check(this.m._vga13_get_current_page(this.h(), p));
    return this.m.HEAPU16[p >> 1];
  }
  set currentPage(n) { this.lib.check(this.m._vga13_set_current_page(this.h(), word(n, 'page'))); }
  get font() {
    const p = this.lib.slot(7);
    this.lib.check(this.m._vga13_get_font(this.h(), p));
    return this.lib.getFar(p);
  }
  set font(f) { this.lib.check(this.m._vga13_set_font(this.h(), this.lib.putFar(0, f))); }

  /** The 64,000 bytes of the page at PageTable word n, row by row. */
  readPage(n = 0) {
    return this.lib.withBuffer(PAGE_BYTES, (p) => {
      this.lib.check(this.m._vga13_read_page(this.h(), integer(n, 'word', 0, 31), p, PAGE_BYTES));
      return this.m.HEAPU8.slice(p, p + PAGE_BYTES);
    });
  }
  /** The DAC's 256 colours: 768 bytes of 6-bit red, green, blue. */
  readDac() {
    return this.lib.withBuffer(DAC_BYTES, (p) => {
      this.lib.check(this.m._vga13_read_dac(this.h(), p, DAC_BYTES));
      return this.m.HEAPU8.slice(p, p + DAC_BYTES);
    });
  }
  readMemory(at, size) {
    integer(size, 'size', 0, 0x110000);
    return this.lib.withBuffer(size, (p) => {
      this.lib.check(this.m._vga13_read_memory(this.h(), this.lib.putFar(0, at), p, size));
      return this.m.HEAPU8.slice(p, p + size);
    });
  }
  writeMemory(at, bytes) {
    const data = bytesOf(bytes);
    this.lib.withBuffer(data.length, (p) => {
      this.m.HEAPU8.set(data, p);
      this.lib.check(this.m._vga13_write_memory(this.h(), this.lib.putFar(0, at), p, data.length));
    });
  }

  // --- The arena ---
  /** Copies bytes (1..65536) into a block of their own; its Far (SEG:0000). */
  place(bytes) {
    const data = bytesOf(bytes), out = this.lib.slot(7);
    this.lib.withBuffer(data.length, (p) => {
      this.m.HEAPU8.set(data, p);
      this.lib.check(this.m._vga13_place(this.h(), p, data.length, out));
    });
    return this.lib.getFar(out);
  }
  placeString(text) {
    if (!/^[\x01-\x7f]*$/.test(text)) throw new ArgumentError('the text must be ASCII without a zero');
    const p = this.lib.string(text), out = this.lib.slot(7);
    try {
      this.lib.check(this.m._vga13_place_string(this.h(), p, out));
    } finally {
      this.m._free(p);
    }
    return this.lib.getFar(out);
  }
  reserve(size) {
    const out = this.lib.slot(7);
    this.lib.check(this.m._vga13_reserve(this.h(), integer(size, 'size', 0, 2 ** 32 - 1), out));
    return this.lib.getFar(out);
  }
  release(block) { this.lib.check(this.m._vga13_release(this.h(), this.lib.putFar(0, block))); }

  // --- Frames ---
  /**
   * The page at PageTable word `word` as the DAC shows it: 32-bit pixels
   * (`order` "rgba", "bgra" or "argb8888"), `scale` 1..16, `aspect` 200 rows
   * shown as 240. Returns {width, height, data: Uint8ClampedArray}.
   */
  frame({ word: n = 0, order = 'rgba', scale = 1, aspect = false } = {}) {
    if (!(order in ORDERS)) throw new ArgumentError(`order '${order}' is not rgba, bgra or argb8888`);
    const size = this.lib.frameSize({ scale, aspect });
    const p = this.lib.frameBuffer(size.bytes);
    this.lib.check(this.m._vga13_frame(this.h(), integer(n, 'word', 0, 31), p, size.bytes, ORDERS[order], scale,
      aspect ? 1 : 0, 0));
    const data = new Uint8ClampedArray(size.bytes);
    data.set(this.m.HEAPU8.subarray(p, p + size.bytes));
    return { width: size.width, height: size.height, data };
  }
  /** The frame as an ImageData (in a page or worker, where ImageData exists). */
  imageData(options = {}) {
    const f = this.frame({ ...options, order: 'rgba' });
    return new ImageData(f.data, f.width, f.height);
  }

  // --- Calls and scripts ---
  /**
   * The raw interface: far-calls the entry (slot number or name) with words
   * (numbers -32768..65535, or far pointers as two words). Returns {ax, dx, carry}.
   */
  call(entry, ...args) {
    const e = typeof entry === 'number' ? ENTRIES.find((x) => x.slot === entry) : ENTRIES.find((x) => x.name === entry || x.method === entry);
    const slot = e ? e.slot : integer(entry, 'slot', 0, 255);
    const words = [];
    for (const a of args) {
      if (typeof a === 'number') words.push(integer(a, 'word', -32768, 65535) & 0xffff);
      else { const f = far(a); words.push(f.off, f.seg); }
    }
    const out = this.lib.slot(6);
    return this.lib.withBuffer(2 * words.length, (p) => {
      this.m.HEAPU16.set(words, p >> 1);
      this.lib.check(this.m._vga13_call(this.h(), slot, p, words.length, out, out + 2, out + 4));
      return { ax: this.m.HEAPU16[out >> 1], dx: this.m.HEAPU16[(out >> 1) + 1], carry: this.m.HEAP32[(out >> 2) + 1] !== 0 };
    });
  }

  /**
   * Runs a script of driver calls, the lines `vga13 run` takes. `files`
   * names the files its lines load (name -> bytes), written to the module's
   * in-memory file system first. Returns what the lines print; a bad line
   * throws ScriptError with its `line` (from 1).
   */
  runScript(text, { files = {} } = {}) {
    const FS = this.m.FS;
    for (const [name, bytes] of Object.entries(files)) FS.writeFile(`/${name}`, bytesOf(bytes));
    const source = new TextEncoder().encode(String(text));
    const out = this.lib.slot(5);
    return this.lib.withBuffer(source.length, (p) => {
      this.m.HEAPU8.set(source, p);
      const folder = this.lib.string('/');
      let status;
      try {
        status = this.m._vga13_run_script(this.h(), p, source.length, folder, out, out + 4);
      } finally {
        this.m._free(folder);
      }
      const output = status === 0 || status === 10 ? this.m.UTF8ToString(this.m.HEAPU32[(out >> 2) + 1]) : '';
      if (status !== 0) {
        try {
          this.lib.check(status);
        } catch (e) {
          if (e instanceof ScriptError) { e.line = this.m.HEAPU32[out >> 2]; e.output = output; }
          throw e;
        }
      }
      return output;
    });
  }
}

function bytesOf(v) {
  if (v instanceof Uint8Array) return v;
  if (v instanceof ArrayBuffer) return new Uint8Array(v);
  if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
  if (Array.isArray(v)) return Uint8Array.from(v, (b) => integer(b, 'byte', 0, 255));
  throw new ArgumentError('bytes: a Uint8Array, an ArrayBuffer, a typed array or an array of bytes');
}

// The entries as methods: each checks its arguments against their C types
// and calls the entry's C function (or, for entries the C interface calls
// only by slot, vga13_call), returning what its result kind gives.
const RANGES = { c_int16: [-32768, 32767], c_uint16: [0, 65535] };
for (const e of ENTRIES) {
  let method;
  if (!e.function) {
    method = function () { this.call(e.slot); };
  } else {
    method = function (...args) {
      if (args.length !== e.params.length)
        throw new ArgumentError(`${e.method} takes ${e.params.length} arguments, not ${args.length}`);
      const lib = this.lib, m = this.m;
      let fars = 0;
      const values = e.params.map(([name, type], i) =>
        type === 'Far' ? lib.putFar(fars++, far(args[i], name)) : integer(args[i], name, ...RANGES[type]));
      const out = lib.slot(7);
      if (e.result === 'Ax' || e.result === 'DxAx') values.push(out);
      lib.check(m[`_${e.function}`](this.h(), ...values));
      if (e.result === 'Ax') return m.HEAPU16[out >> 1];
      if (e.result === 'DxAx') return lib.getFar(out);
      return undefined;
    };
  }
  Object.defineProperty(method, 'name', { value: e.method });
  Host.prototype[e.method] = method;
}
