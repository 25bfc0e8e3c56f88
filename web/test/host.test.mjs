// The package under node: it draws what the native command draws, its
// methods are the entry list's, and bad arguments, pointers and lines are
// refused as the C interface refuses them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  ArenaError, ArgumentError, DriverError, ENTRIES, Far, Host, ScriptError, loadVga13,
} from '../src/index.js';
import { rgbaOf, runNative, sceneScript } from './native.mjs';

const lib = await loadVga13();

test('a script draws the page, the DAC and the output vga13 run gives, at either level', () => {
  const native = runNative(sceneScript);
  const memory = [];
  for (const isa of ['sse2', 'portable']) {
    const host = lib.createHost({ isa });
    assert.equal(host.isa, isa);
    const output = host.runScript(sceneScript);
    assert.equal(output, native.output.split('\n').filter((l) => !/^(dump|dac)/.test(l)).join('\n'));
    assert.deepEqual(host.readPage(0), new Uint8Array(native.page), isa);
    assert.deepEqual(host.readDac(), new Uint8Array(native.dac));
    const frame = host.frame();
    assert.equal(frame.width, 320);
    assert.deepEqual(new Uint8Array(frame.data.buffer), rgbaOf(native.page, native.dac));
    // Every page, the blocks the scene placed and grabbed, and the driver.
    memory.push(host.readMemory({ off: 0, seg: 0 }, 0x10000 * 10));
    host.close();
  }
  assert.ok(Buffer.compare(memory[0], memory[1]) === 0, 'the sse2 level left other memory than the portable one');
});

test('every entry is a method, and the typed calls draw as the script does', () => {
  const host = lib.createHost();
  for (const e of ENTRIES) assert.equal(typeof Host.prototype[e.method], 'function', e.name);
  host.clearPage();
  host.fillRect(0, 0, 319, 199, 1);
  host.drawLine(0, 0, 319, 199, 14);
  host.putPixel(-5, 3, 9); // clipped away
  const block = host.place([7, 7, 7, 7, 8, 8, 8, 8]);
  assert.equal(String(block), 'A000:0000');
  host.putBlock(2, 50, 4, 2, block);
  assert.equal(host.getPixel(0, 0), 14);
  assert.equal(host.getPixel(319, 199), 14);
  assert.equal(host.getPixel(11, 10), 1);
  const native = runNative(
    'call ClearPage\ncall FillRect 0 0 319 199 1\ncall DrawLine 0 0 319 199 14\ncall PutPixel -5 3 9\n' +
    'poke 0xA000:0 7 7 7 7 8 8 8 8\ncall PutBlock 2 50 4 2 0xA000:0');
  assert.deepEqual(host.readPage(0), new Uint8Array(native.page));
  const passes = host.setRemapPasses(2); // the previous count, from AX
  assert.equal(host.call('SetRemapPasses', passes).ax, 2);
  host.close();
});

test('far pointers, memory and the arena', () => {
  const host = lib.createHost();
  const a = host.place(new Uint8Array(100).fill(5));
  const b = host.reserve(16);
  assert.equal(b.seg, a.seg + 7); // 100 bytes take 7 paragraphs
  assert.deepEqual(host.readMemory(b, 4), new Uint8Array(4));
  host.writeMemory([0, b.seg], [1, 2, 3]);
  assert.deepEqual([...host.readMemory({ off: 0, seg: b.seg }, 3)], [1, 2, 3]);
  host.release(a);
  assert.throws(() => host.release(a), ArenaError);
  assert.equal(Far.parse('b000:0010').linear, 0xb0010);
  host.font = Far.parse('B000:0010');
  assert.equal(String(host.font), 'B000:0010');
  host.currentPage = 2;
  assert.equal(host.currentPage, 2);
  assert.equal(host.getPage(7), 0x9000);
  host.close();
  assert.throws(() => host.clearPage(), ArgumentError);
});

test('bad arguments and lines are refused with what is wrong', () => {
  const host = lib.createHost();
  const cases = [
    [() => host.fillRect(0, 0, 40000, 10, 1), ArgumentError, /x2: 40000 is not an integer -32768..32767/],
    [() => host.putPixel(1, 2), ArgumentError, /putPixel takes 3 arguments, not 2/],
    [() => host.drawSprite(0, 'A000:0', 1, 1), ArgumentError, /sprite: .* is no far pointer/],
    [() => host.readPage(32), ArgumentError, /word: 32/],
    [() => host.place([]), ArgumentError, /a block is 1..65536 bytes, not 0/],
    [() => host.frame({ scale: 17 }), ArgumentError, /scale/],
    [() => lib.createHost({ cpu: 'real16' }), DriverError, /no emulated CPU/],
    [() => lib.createHost({ isa: 'fast' }), ArgumentError, /no instruction-set level named 'fast'/],
  ];
  for (const [f, cls, message] of cases) assert.throws(f, (e) => e instanceof cls && message.test(e.message), String(f));
  assert.equal(lib.createHost({ isa: 'avx2' }).isa, 'sse2'); // the best level this build has
  let error;
  try {
    host.runScript('call ClearPage\n\n# a comment\ncall FillRect 1 2 3\ncall ClearPage\n');
  } catch (e) {
    error = e;
  }
  assert.ok(error instanceof ScriptError);
  assert.equal(error.line, 4);
  assert.equal(error.message, 'script:4: FillRect takes 5 argument words, got 3 (an address counts as two)');
  assert.equal(error.output, 'ClearPage AX=0000 DX=0000 CF=0\n');
  assert.throws(() => host.runScript('png 0 out.png'), /png needs the image libraries/);
  host.close();
});

test('a script loads the files it is given', () => {
  const host = lib.createHost();
  host.runScript('load 0xA000:0 block.bin\ncall PutBlock 0 0 4 1 0xA000:0\n', { files: { 'block.bin': [9, 9, 9, 9] } });
  assert.equal(host.getPixel(3, 0), 9);
  assert.throws(() => host.runScript('load 0xA000:0 missing.bin'), (e) => e.line === 1 && /missing\.bin/.test(e.message));
  host.close();
});

test('the npm pack tarball installs and loads', () => {
  const web = fileURLToPath(new URL('..', import.meta.url));
  const dir = mkdtempSync(join(tmpdir(), 'vga13-npm-'));
  try {
    const npm = { cwd: dir, encoding: 'utf8', env: { ...process.env, npm_config_cache: join(dir, 'cache') } };
    const tarball = execFileSync('npm', ['pack', '--silent', '--pack-destination', dir, web], npm).trim().split('\n').pop();
    writeFileSync(join(dir, 'package.json'), '{"name": "consumer", "private": true, "type": "module"}');
    execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', join(dir, tarball)], npm);
    writeFileSync(join(dir, 'use.mjs'),
      "import { loadVga13 } from 'vga13';\nconst h = (await loadVga13()).createHost();\n" +
      'h.fillRect(0, 0, 9, 9, 3);\nconsole.log(h.getPixel(5, 5));\n');
    assert.equal(execFileSync('node', ['use.mjs'], npm).trim(), '3');
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
