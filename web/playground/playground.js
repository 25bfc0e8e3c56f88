// The playground: a script editor beside page 0, drawn by the library as
// WebAssembly. The script runs on a fresh host at every change; its error,
// if any, is marked on its line. The script lives in the address (#s= and
// the script's UTF-8 in base64url), so a link shares it.
import { Far, ScriptError, loadVga13 } from '../src/index.js';
import { EXAMPLES } from './examples.js';

const $ = (id) => document.getElementById(id);
const editor = $('script'), gutter = $('gutter'), status = $('status'), output = $('output');
const canvas = $('page'), ctx = canvas.getContext('2d');
const files = {};
let lib, dac = new Uint8Array(768), runs = 0;

// --- The script in the address ---
export function toBase64url(text) {
  let bin = '';
  for (const b of new TextEncoder().encode(text)) bin += String.fromCharCode(b);
  return btoa(bin).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
export function fromBase64url(code) {
  const bin = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
  return new TextDecoder().decode(Uint8Array.from(bin, (c) => c.charCodeAt(0)));
}
function scriptFromAddress() {
  const m = /^#s=([A-Za-z0-9_-]*)$/.exec(location.hash);
  if (!m) return null;
  try {
    return fromBase64url(m[1]);
  } catch {
    return null;
  }
}

// --- Running ---
function markLine(bad) {
  const count = editor.value.split('\n').length;
  const numbers = [];
  for (let i = 1; i <= count; ++i) numbers.push(i === bad ? `<span class="bad">${i}</span>` : String(i));
  gutter.innerHTML = numbers.join('\n');
  editor.rows = count + 1;
  if (bad) editor.dataset.errorLine = String(bad);
  else delete editor.dataset.errorLine;
}

function run() {
  const text = editor.value;
  const host = lib.createHost();
  let bad = 0;
  try {
    output.textContent = host.runScript(text, { files });
    status.textContent = 'drawn';
    status.className = '';
  } catch (e) {
    if (e instanceof ScriptError) {
      bad = e.line;
      output.textContent = e.output;
      status.textContent = `line ${e.line}: ${e.message.replace(/^script:\d+: /, '')}`;
    } else {
      status.textContent = e.message;
    }
    status.className = 'error';
  }
  // The page as far as the script got, in the DAC's colours.
  ctx.putImageData(host.imageData(), 0, 0);
  dac = host.readDac();
  host.close();
  markLine(bad);
  history.replaceState(null, '', `#s=${toBase64url(text)}`);
  document.body.dataset.runs = String(++runs);
}

let timer = 0;
function runSoon() {
  clearTimeout(timer);
  timer = setTimeout(run, 120);
}

// --- The page's size ---
function layout() {
  const scale = Number($('scale').value), aspect = $('aspect').checked;
  canvas.style.width = `${320 * scale}px`;
  canvas.style.height = `${(aspect ? 240 : 200) * scale}px`;
}

// --- PNG ---
function save() {
  canvas.toBlob((blob) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'vga13-page.png';
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }, 'image/png');
}

// --- An image dropped on the page becomes a sprite ---
// The nearest colour of the DAC to each pixel (colour 0 is transparent in a
// sprite, so an opaque pixel takes one of 1..255; one that is mostly
// transparent, 0).
function indexPixels(rgba, dacNow) {
  const out = new Uint8Array(rgba.length / 4), cache = new Map();
  for (let i = 0; i < out.length; ++i) {
    if (rgba[4 * i + 3] < 128) continue;
    const key = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
    let best = cache.get(key);
    if (best === undefined) {
      let bestDistance = Infinity;
      for (let c = 1; c < 256; ++c) {
        let d = 0;
        for (let k = 0; k < 3; ++k) {
          const v = Math.floor(((dacNow[3 * c + k] & 63) * 255 + 31) / 63) - rgba[4 * i + k];
          d += v * v;
        }
        if (d < bestDistance) [best, bestDistance] = [c, d];
      }
      cache.set(key, best);
    }
    out[i] = best;
  }
  return out;
}

// Where the next dropped sprite goes: past the last one the script holds
// (their comment lines say where and how large), else C000:0000.
function nextSpriteSegment(text) {
  let seg = 0xc000;
  for (const m of text.matchAll(/^# sprite .* at ([0-9A-F]{4}):0000, (\d+) bytes/gm))
    seg = Math.max(seg, parseInt(m[1], 16) + Math.ceil(Number(m[2]) / 16));
  return seg;
}

// Encodes a width x height picture of colour indices as a RunSprite with
// the driver's own grab: the pixels on page 1 of a scratch host, then
// GrabRunSprite over them. Returns the record's bytes.
export function encodeRunSprite(indices, width, height) {
  const host = lib.createHost();
  try {
    const columns = Math.ceil(width / 8), row = new Uint8Array(320);
    for (let y = 0; y < height; ++y) {
      row.fill(0);
      row.set(indices.subarray(y * width, (y + 1) * width));
      host.writeMemory([y * 320, host.getPage(1)], row);
    }
    const record = host.grabRunSprite(0, 0, columns, height);
    if (record.seg === 0 && record.off === 0) throw new Error('the grab refused the area');
    // The record: type, height, width, height, then each row's codes
    // covering width * 8 pixels (a colour byte is one pixel, 0 n is n
    // transparent ones).
    const most = Math.min(65536 - record.off, 4 + height * columns * 8 * 2);
    const bytes = host.readMemory(record, most);
    let at = 4;
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < columns * 8; at += 1) x += bytes[at] ? 1 : bytes[++at];
    return bytes.slice(0, at);
  } finally {
    host.close();
  }
}

async function dropImage(file, x, y) {
  const bitmap = await createImageBitmap(file);
  const scale = Math.min(1, 320 / bitmap.width, 200 / bitmap.height);
  const width = Math.max(1, Math.round(bitmap.width * scale)), height = Math.max(1, Math.round(bitmap.height * scale));
  const scratch = document.createElement('canvas');
  scratch.width = width;
  scratch.height = height;
  const c = scratch.getContext('2d');
  c.drawImage(bitmap, 0, 0, width, height);
  const indices = indexPixels(c.getImageData(0, 0, width, height).data, dac);
  const bytes = encodeRunSprite(indices, width, height);
  const seg = nextSpriteSegment(editor.value), at = new Far(0, seg);
  const left = Math.max(0, Math.min(319, Math.round(x - width / 2))), top = Math.max(0, Math.min(199, Math.round(y - height / 2)));
  const lines = [`# sprite ${file.name.replace(/\s+/g, '_')} ${width}x${height}: a RunSprite at ${at}, ${bytes.length} bytes`];
  for (let i = 0; i < bytes.length; i += 24) lines.push(`poke 0x${hex(seg)}:${i} ${[...bytes.subarray(i, i + 24)].join(' ')}`);
  lines.push('call SetSpriteClip 0 40 0 200', `call DrawSprite 0 0x${hex(seg)}:0 ${left} ${top}`);
  editor.value = `${editor.value.replace(/\n*$/, '\n')}${lines.join('\n')}\n`;
  $('sprite').textContent = `${file.name}: ${width}x${height}, a RunSprite of ${bytes.length} bytes at ${at}`;
  $('sprite').dataset.far = String(at);
  run();
}
const hex = (v) => v.toString(16).toUpperCase().padStart(4, '0');

// --- Start ---
async function start() {
  lib = await loadVga13();
  const select = $('examples');
  EXAMPLES.forEach((e, i) => select.add(new Option(e.name, String(i))));
  await Promise.all([
    ...EXAMPLES.flatMap((e) => e.files).map(async (name) => {
      try {
        const r = await fetch(`files/${name}`);
        if (r.ok) files[name] = new Uint8Array(await r.arrayBuffer());
      } catch {
        // Opened as a file without access to its folder: the line that loads it says so.
      }
    }),
    ...EXAMPLES.filter((e) => e.scriptFile).map(async (e) => {
      try {
        const r = await fetch(`files/${e.scriptFile}`);
        e.script = r.ok ? await r.text() : `# files/${e.scriptFile} is missing: scripts/web.sh build makes it\n`;
      } catch {
        e.script = `# files/${e.scriptFile} cannot be read from here: serve the folder (scripts/web.sh serve)\n`;
      }
    }),
  ]);
  editor.value = scriptFromAddress() ?? EXAMPLES[0].script;
  select.addEventListener('change', () => {
    editor.value = EXAMPLES[Number(select.value)].script;
    run();
  });
  editor.addEventListener('input', runSoon);
  window.addEventListener('hashchange', () => {
    const text = scriptFromAddress();
    if (text !== null && text !== editor.value) {
      editor.value = text;
      run();
    }
  });
  $('scale').addEventListener('change', layout);
  $('aspect').addEventListener('change', layout);
  $('save').addEventListener('click', save);
  const drop = $('drop');
  drop.addEventListener('dragover', (e) => {
    e.preventDefault();
    drop.classList.add('over');
  });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    drop.classList.remove('over');
    const file = e.dataTransfer.files[0];
    if (!file) return;
    const box = canvas.getBoundingClientRect();
    const x = ((e.clientX - box.left) / box.width) * 320, y = ((e.clientY - box.top) / box.height) * 200;
    dropImage(file, x, y).catch((err) => {
      status.textContent = `${file.name}: ${err.message}`;
      status.className = 'error';
    });
  });
  layout();
  run();
  // From the start of the page's loading to its first picture.
  document.body.dataset.firstPicture = performance.now().toFixed(1);
}

start().catch((e) => {
  status.textContent = `the library did not load: ${e.message}`;
  status.className = 'error';
});
