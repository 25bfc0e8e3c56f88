// The playground in headless Chromium: a script given in the address draws
// pixel for pixel what vga13 run draws, an error is marked on its line, the
// 4:3 toggle and the PNG download work, and a dropped image becomes a
// sprite on the page.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { chromiumPath, launch, serve } from './chromium.mjs';
import { nativeDemo, rgbaOf, runNative, sceneScript } from './native.mjs';

const web = fileURLToPath(new URL('..', import.meta.url));
let server, base, browser, tab;
const skip = existsSync(chromiumPath) ? false : `no Chromium at ${chromiumPath}`;

before(async () => {
  if (skip) return;
  let root;
  ({ server, base: root } = await serve(web));
  base = `${root}/playground/`;
  browser = await launch();
  tab = await browser.open();
});

after(async () => {
  await browser?.close();
  server?.close();
});

const b64url = (text) => Buffer.from(text, 'utf8').toString('base64url');
const runs = () => tab.evaluate('Number(document.body.dataset.runs || 0)');
let visits = 0;
async function openScript(script) {
  // A query of its own each time, so that it loads anew rather than only
  // changing the address's fragment.
  await tab.goto(`${base}?visit=${++visits}#s=${b64url(script)}`);
  await tab.waitFor('document.body.dataset.runs >= 1');
}
async function canvasPixels() {
  const b64 = await tab.evaluate(`(() => {
    const d = document.getElementById('page').getContext('2d').getImageData(0, 0, 320, 200).data;
    let s = ''; for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode(...d.subarray(i, i + 8192));
    return btoa(s); })()`);
  return new Uint8Array(Buffer.from(b64, 'base64'));
}
async function type(text) {
  const before = await runs();
  await tab.evaluate(`(() => { const e = document.getElementById('script'); e.value = ${JSON.stringify(text)};
    e.dispatchEvent(new Event('input')); })()`);
  await tab.waitFor(`Number(document.body.dataset.runs) > ${before}`);
}

test('a script in the address draws what vga13 run draws', { skip }, async () => {
  await openScript(sceneScript);
  const native = runNative(sceneScript);
  assert.deepEqual(await canvasPixels(), rgbaOf(native.page, native.dac));
  assert.equal(await tab.evaluate("document.getElementById('script').value"), sceneScript);
  assert.equal(await tab.evaluate("document.getElementById('status').textContent"), 'drawn');
  // Typing re-runs it, and the address follows.
  const edited = sceneScript.replace('call PutPixel 160 100 2', 'call FillRect 100 100 120 120 3');
  await type(edited);
  const nativeEdited = runNative(edited);
  assert.deepEqual(await canvasPixels(), rgbaOf(nativeEdited.page, nativeEdited.dac));
  assert.equal(await tab.evaluate('location.hash'), `#s=${b64url(edited)}`);
});

test('the examples draw what vga13 run draws', { skip }, async () => {
  const { EXAMPLES } = await import('../playground/examples.js');
  await tab.goto(`${base}?visit=${++visits}`);
  await tab.waitFor('document.body.dataset.runs >= 1');
  for (const [i, example] of EXAMPLES.entries()) {
    const before = await runs();
    await tab.evaluate(`(() => { const s = document.getElementById('examples'); s.value = '${i}';
      s.dispatchEvent(new Event('change')); })()`);
    await tab.waitFor(`Number(document.body.dataset.runs) > ${before}`);
    assert.equal(await tab.evaluate("document.getElementById('status').textContent"), 'drawn', example.name);
    const files = Object.fromEntries(example.files.map((f) => [f, readFileSync(join(web, 'playground', 'files', f))]));
    const script = example.scriptFile
      ? readFileSync(join(web, 'playground', 'files', example.scriptFile), 'utf8') : example.script;
    const native = runNative(script, files), pixels = await canvasPixels();
    assert.deepEqual(pixels, rgbaOf(native.page, native.dac), example.name);
    // The demo scene's script draws what vga13 demo draws.
    if (example.scriptFile === 'demo.vs') {
      const demo = nativeDemo();
      assert.deepEqual(pixels, rgbaOf(demo.page, demo.dac));
    }
  }
});

test('an error is shown on its line, and goes when the line is mended', { skip }, async () => {
  await openScript('call ClearPage\ncall FillRect 0 0 9 9 4\ncall FillRct 1 2 3 4 5\ncall FillRect 20 20 29 29 2\n');
  assert.equal(await tab.evaluate("document.getElementById('script').dataset.errorLine"), '3');
  assert.equal(await tab.evaluate("document.querySelector('#gutter .bad').textContent"), '3');
  assert.match(await tab.evaluate("document.getElementById('status').textContent"),
    /^line 3: unknown entry 'FillRct' \(did you mean FillRect\?\)$/);
  // The lines before it have drawn: colour 4 at (0, 0), nothing at (20, 20).
  const pixels = await canvasPixels(), at = (x, y) => [...pixels.subarray(4 * (320 * y + x), 4 * (320 * y + x) + 3)];
  assert.deepEqual(at(0, 0), [170, 0, 0]);
  assert.deepEqual(at(20, 20), [0, 0, 0]);
  await type('call ClearPage\ncall FillRect 0 0 9 9 4\ncall FillRect 1 2 3 4 5\ncall FillRect 20 20 29 29 2\n');
  assert.equal(await tab.evaluate("document.getElementById('script').dataset.errorLine ?? 'none'"), 'none');
  assert.equal(await tab.evaluate("document.querySelectorAll('#gutter .bad').length"), 0);
});

test('the 4:3 toggle shows 200 rows as 240 at the integer scale', { skip }, async () => {
  await openScript('call FillRect 0 0 319 199 2\n');
  const size = () => tab.evaluate(`(() => { const r = document.getElementById('page').getBoundingClientRect();
    return [r.width, r.height]; })()`);
  assert.deepEqual(await size(), [640, 400]);
  await tab.evaluate("document.getElementById('aspect').click()");
  assert.deepEqual(await size(), [640, 480]);
  await tab.evaluate("(() => { const s = document.getElementById('scale'); s.value = '3'; s.dispatchEvent(new Event('change')); })()");
  assert.deepEqual(await size(), [960, 720]);
  await tab.evaluate("document.getElementById('aspect').click()");
  assert.deepEqual(await size(), [960, 600]);
  // The backing store stays the page itself.
  assert.deepEqual(await tab.evaluate("[document.getElementById('page').width, document.getElementById('page').height]"), [320, 200]);
});

test('the PNG download holds the page', { skip }, async () => {
  await openScript(sceneScript);
  const dir = mkdtempSync(join(tmpdir(), 'vga13-download-'));
  try {
    await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
    const done = browser.event('Browser.downloadProgress', undefined, (p) => p.state === 'completed');
    await tab.evaluate("document.getElementById('save').click()");
    await done;
    const png = decodePng(readFileSync(join(dir, 'vga13-page.png')));
    assert.deepEqual([png.width, png.height], [320, 200]);
    assert.deepEqual(png.rgba, await canvasPixels());
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a dropped image becomes a sprite on the page, with its far pointer', { skip }, async () => {
  await openScript('call ClearPage\ncall FillRect 0 0 319 199 1\n');
  const before = await runs();
  // A 24x16 image: red with a transparent hole, dropped at the page's middle.
  await tab.evaluate(`(async () => {
    const c = new OffscreenCanvas(24, 16), g = c.getContext('2d');
    g.fillStyle = '#ff0000'; g.fillRect(0, 0, 24, 16); g.clearRect(8, 4, 8, 8);
    const file = new File([await c.convertToBlob({ type: 'image/png' })], 'red box.png', { type: 'image/png' });
    const data = new DataTransfer(); data.items.add(file);
    const r = document.getElementById('page').getBoundingClientRect();
    const drop = document.getElementById('drop');
    const at = { dataTransfer: data, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, bubbles: true, cancelable: true };
    drop.dispatchEvent(new DragEvent('dragover', at));
    drop.dispatchEvent(new DragEvent('drop', at));
  })()`);
  await tab.waitFor(`Number(document.body.dataset.runs) > ${before} || document.getElementById('status').className`, 5000)
    .catch(async (e) => { throw new Error(`${e.message}: ${await tab.evaluate("document.getElementById('status').textContent")}`); });
  assert.equal(await tab.evaluate("document.getElementById('status').textContent"), 'drawn');
  assert.equal(await tab.evaluate("document.getElementById('sprite').dataset.far"), 'C000:0000');
  assert.match(await tab.evaluate("document.getElementById('sprite').textContent"), /^red box\.png: 24x16, a RunSprite of \d+ bytes at C000:0000$/);
  const script = await tab.evaluate("document.getElementById('script').value");
  assert.match(script, /\ncall DrawSprite 0 0xC000:0 148 92\n$/);
  assert.equal(await tab.evaluate("document.getElementById('status').textContent"), 'drawn');
  // The script it wrote draws the same under vga13 run: red around the
  // hole, the page's blue within it.
  const native = runNative(script), pixels = await canvasPixels();
  assert.deepEqual(pixels, rgbaOf(native.page, native.dac));
  const at = (x, y) => [...pixels.subarray(4 * (320 * y + x), 4 * (320 * y + x) + 3)];
  assert.deepEqual(at(148, 92), [255, 0, 0]); // the default palette's nearest to #ff0000
  assert.deepEqual(at(160, 100), [0, 0, 170]);
});

// An 8-bit RGB or RGBA PNG, not interlaced, as RGBA bytes.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  let pos = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (pos < bytes.length) {
    const length = bytes.readUInt32BE(pos), kind = bytes.toString('latin1', pos + 4, pos + 8);
    const data = bytes.subarray(pos + 8, pos + 8 + length);
    if (kind === 'IHDR') {
      [width, height, type] = [data.readUInt32BE(0), data.readUInt32BE(4), data[9]];
      assert.equal(data[8], 8, 'bit depth');
      assert.ok(type === 2 || type === 6, `colour type ${type}`);
      assert.equal(data[12], 0, 'interlace');
    }
    if (kind === 'IDAT') idat.push(data);
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat)), bpp = type === 6 ? 4 : 3, stride = width * bpp;
  const pix = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= bpp ? pix[y * stride + x - bpp] : 0, b = y ? pix[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y ? pix[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      pix[y * stride + x] = (line[x] + pred) & 255;
    }
  }
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba.set(pix.subarray(i * bpp, i * bpp + 3), 4 * i);
    rgba[4 * i + 3] = bpp === 4 ? pix[i * bpp + 3] : 255;
  }
  return { width, height, rgba };
}
