// Types of the vga13 package (src/index.js). The entries' methods are typed
// in entries.d.ts, which web/gen_tables.py writes from the entry list.
import type { EntryMethods } from './entries.js';

export declare const VERSION: string;

export interface EntryRow {
  name: string;
  method: string;
  slot: number;
  words: number;
  result: 'None' | 'Ax' | 'DxAx' | 'AxClobbered';
  function: string | null;
  params: [string, string][] | null;
}
export declare const ENTRIES: EntryRow[];
export declare const STATUSES: { name: string; value: number; means: string }[];

/** A far pointer: offset and segment. */
export declare class Far {
  constructor(off: number, seg: number);
  readonly off: number;
  readonly seg: number;
  /** seg * 16 + off */
  readonly linear: number;
  /** 'SEG:OFF' in hexadecimal. */
  toString(): string;
  static parse(text: string): Far;
}
export type FarLike = Far | { off: number; seg: number } | [number, number];
export declare function far(v: FarLike, what?: string): Far;

export declare class Vga13Error extends Error {
  /** The C interface's status without VGA13_, e.g. 'ERR_ARGUMENT'. */
  status: string;
}
export declare class ArgumentError extends Vga13Error {}
export declare class DriverError extends Vga13Error {}
export declare class ArenaError extends Vga13Error {}
export declare class BufferError extends Vga13Error {}
export declare class MemoryError extends Vga13Error {}
export declare class ScriptError extends Vga13Error {
  /** The failing line, from 1. */
  line: number;
  /** What the lines before it printed. */
  output: string;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | number[];

export interface Frame {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}
export interface FrameOptions {
  /** PageTable word, 0..31 (default 0). */
  word?: number;
  order?: 'rgba' | 'bgra' | 'argb8888';
  /** 1..16 */
  scale?: number;
  /** 200 rows shown as 240 */
  aspect?: boolean;
}

export interface Host extends EntryMethods {}
export declare class Host {
  readonly isa: string;
  currentPage: number;
  font: Far;
  close(): void;
  getPage(word: number): number;
  setPage(word: number, segment: number): void;
  /** The 64,000 bytes of a page, row by row. */
  readPage(word?: number): Uint8Array;
  /** The DAC's 768 bytes, 6-bit red, green, blue. */
  readDac(): Uint8Array;
  readMemory(at: FarLike, size: number): Uint8Array;
  writeMemory(at: FarLike, bytes: Bytes): void;
  place(bytes: Bytes): Far;
  placeString(text: string): Far;
  reserve(size: number): Far;
  release(block: FarLike): void;
  frame(options?: FrameOptions): Frame;
  imageData(options?: Omit<FrameOptions, 'order'>): ImageData;
  call(entry: number | string, ...words: (number | FarLike)[]): { ax: number; dx: number; carry: boolean };
  /** Runs a script of driver calls; returns what its lines print. Throws ScriptError. */
  runScript(text: string, options?: { files?: Record<string, Bytes> }): string;
}

export interface Library {
  version(): string;
  frameSize(options?: { scale?: number; aspect?: boolean; pitch?: number }): {
    width: number;
    height: number;
    bytes: number;
  };
  createHost(options?: { cpu?: 'native' | 'real16'; isa?: string; extensions?: boolean }): Host;
}

/** Loads the WebAssembly module. Options go to the module's loader (wasmBinary, locateFile). */
export declare function loadVga13(options?: { wasmBinary?: ArrayBuffer | Uint8Array; locateFile?: (path: string, prefix: string) => string }): Promise<Library>;
