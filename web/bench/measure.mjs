// The figures of docs/web.md, measured in headless Chromium: the time from
// the playground's start of loading to its first picture (a fresh browser
// and profile each time), a 32x32 RunSprite drawn whole (the record and the
// page of bench/bench_data.h, as vga13_bench's drawSprite/RunPlain), a
// page converted to RGBA at scale 1 (as BM_Frame) and the demo scene's
// script run. Run by
// `scripts/web.sh measure`; prints one line a figure.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, serve } from '../test/chromium.mjs';

const web = fileURLToPath(new URL('..', import.meta.url));
const { server, base } = await serve(web);
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const first = [];
for (let i = 0; i < 5; ++i) {
  const browser = await launch();
  const tab = await browser.open();
  await tab.goto(`${base}/playground/`);
  first.push(Number(await tab.waitFor('document.body.dataset.firstPicture')));
  await browser.close();
}
console.log(`first picture: median ${median(first).toFixed(0)} ms of ${first.map((t) => t.toFixed(0)).join(', ')}`);

const browser = await launch();
const tab = await browser.open();
await tab.goto(`${base}/playground/`);
const figures = await tab.evaluate(`(async () => {
  const { loadVga13 } = await import('/src/index.js');
  const lib = await loadVga13(), h = lib.createHost(), m = lib.m;
  // bench/bench_data.h's sprite and page.
  const opaque = (x, y) => {
    const dx = 2 * x - 31, dy = 2 * y - 31;
    if (dx * dx + dy * dy > 850) return false;
    if (y >= 9 && y < 13 && ((x >= 9 && x < 13) || (x >= 19 && x < 23))) return false;
    if (y >= 22 && y < 25 && x >= 11 && x < 21) return false;
    return true;
  };
  const record = [0, 32, 4, 32];
  for (let y = 0; y < 32; ++y)
    for (let x = 0; x < 32;) {
      if (opaque(x, y)) { record.push(0x40 + 1 + (Math.floor(x / 3) + Math.floor(y / 4)) % 15); ++x; continue; }
      let n = 0;
      while (x < 32 && !opaque(x, y)) ++n, ++x;
      record.push(0, n);
    }
  const page = new Uint8Array(64000).map((_, i) => (i * 7 + 3) & 255);
  h.writeMemory([0, 0x2000], page);
  h.setSpriteClip(0, 40, 0, 200);
  const sprite = h.place(record);
  // The C function itself, past the package's argument checks, and the
  // package's method, each the best of 5 rounds.
  const far = lib.putFar(0, sprite);
  const time = (n, f) => {
    let best = Infinity;
    for (let r = 0; r < 5; ++r) {
      const t0 = performance.now();
      for (let i = 0; i < n; ++i) f();
      best = Math.min(best, (performance.now() - t0) / n);
    }
    return best * 1e6;
  };
  const spriteC = time(20000, () => m._vga13_draw_sprite(h.handle, 0, far, 100, 80));
  const spriteJs = time(20000, () => h.drawSprite(0, sprite, 100, 80));
  const bytes = 320 * 200 * 4, out = m._malloc(bytes);
  const frameC = time(2000, () => m._vga13_frame(h.handle, 0, out, bytes, 0, 1, 0, 0));
  const frameJs = time(2000, () => h.frame());
  // The demo scene's script (959 lines), on a fresh host each time.
  const demo = await (await fetch('/playground/files/demo.vs')).text();
  let script = Infinity;
  for (let r = 0; r < 5; ++r) {
    const d = lib.createHost(), t0 = performance.now();
    d.runScript(demo);
    script = Math.min(script, performance.now() - t0);
    d.close();
  }
  return { spriteC, spriteJs, frameC, frameJs, script, lines: demo.split(String.fromCharCode(10)).length - 1, isa: h.isa };
})()`);
await browser.close();
server.close();
console.log(`RunSprite 32x32 whole (${figures.isa}): ${figures.spriteC.toFixed(0)} ns a call through the C function, ` +
  `${figures.spriteJs.toFixed(0)} ns through host.drawSprite`);
console.log(`frame 320x200 RGBA: ${(figures.frameC / 1000).toFixed(1)} us through vga13_frame, ` +
  `${(figures.frameJs / 1000).toFixed(1)} us through host.frame (with its copy out)`);
console.log(`the demo scene's script (${figures.lines} lines) through host.runScript: ${figures.script.toFixed(1)} ms`);
const wasm = readFileSync(join(web, 'dist/vga13-wasm.wasm')), mjs = readFileSync(join(web, 'dist/vga13-wasm.mjs'));
const { gzipSync } = await import('node:zlib');
console.log(`size: vga13-wasm.wasm ${wasm.length} bytes (${gzipSync(wasm, { level: 9 }).length} gzipped), ` +
  `vga13-wasm.mjs ${mjs.length} (${gzipSync(mjs, { level: 9 }).length} gzipped)`);
