// What the native vga13 command draws for a script: its output, page 0 and
// the DAC, from `vga13 run` with dump and dac lines added. The command is
// VGA13_COMMAND (scripts/web.sh sets it), else build/vga13 of the tree.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const command = process.env.VGA13_COMMAND || fileURLToPath(new URL('../../build/vga13', import.meta.url));

// files: name -> bytes, put beside the script for its load lines.
export function runNative(script, files = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'vga13-web-'));
  try {
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    const file = join(dir, 'script.vs');
    writeFileSync(file, `${script}\ndump 0x2000:0 64000 page.bin\ndac dac.bin\n`);
    const output = execFileSync(command, ['run', file], { encoding: 'utf8' });
    return { output, page: readFileSync(join(dir, 'page.bin')), dac: readFileSync(join(dir, 'dac.bin')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The page as RGBA pixels in the DAC's colours, each 6-bit value v as
// v*255/63 rounded.
export function rgbaOf(page, dac) {
  const out = new Uint8Array(page.length * 4);
  for (let i = 0; i < page.length; ++i) {
    for (let c = 0; c < 3; ++c) out[4 * i + c] = Math.floor(((dac[3 * page[i] + c] & 63) * 255 + 31) / 63);
    out[4 * i + 3] = 255;
  }
  return out;
}

export const sceneScript = readFileSync(new URL('./scene.vs', import.meta.url), 'utf8');

// What vga13 demo draws: the screen and the DAC of its batch files.
export function nativeDemo() {
  const dir = mkdtempSync(join(tmpdir(), 'vga13-demo-'));
  try {
    execFileSync(command, ['demo', '--batch', dir], { encoding: 'utf8' });
    return { page: readFileSync(join(dir, 'SCREEN.BIN')), dac: readFileSync(join(dir, 'DAC.BIN')) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
