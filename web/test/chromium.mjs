// Headless Chromium (Debian's package) driven through the DevTools
// protocol over a pipe (--remote-debugging-pipe: JSON messages ended by a
// zero byte on descriptors 3 and 4), with no package beyond node.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';

export const chromiumPath = process.env.VGA13_CHROMIUM || '/usr/bin/chromium';

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm' };

// Serves folder on 127.0.0.1 at a free port, as python3 -m http.server
// serves it (a folder's address gives its index.html); resolves to the
// server and its address, `http://127.0.0.1:PORT`.
export async function serve(folder) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const body = readFileSync(file);
      res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, base: `http://127.0.0.1:${server.address().port}` };
}

export async function launch() {
  const profile = mkdtempSync(join(tmpdir(), 'vga13-chromium-'));
  const args = ['--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--no-first-run',
    '--no-default-browser-check', '--disable-gpu', '--disable-extensions', '--mute-audio', 'about:blank'];
  // Chromium refuses to start as root without leaving its sandbox.
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  const child = spawn(chromiumPath, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const out = child.stdio[3], inp = child.stdio[4];
  let id = 0, buffered = '';
  const pending = new Map(), listeners = [];
  inp.on('data', (chunk) => {
    buffered += chunk.toString('utf8');
    let end;
    while ((end = buffered.indexOf('\0')) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      if (message.id && pending.has(message.id)) {
        const { resolve, reject, method } = pending.get(message.id);
        pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else {
        for (const l of listeners) l(message);
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  exited.then(() => {
    for (const { reject, method } of pending.values()) reject(new Error(`${method}: chromium exited\n${stderr}`));
  });
  const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
    const message = { id: ++id, method, params };
    if (sessionId) message.sessionId = sessionId;
    pending.set(message.id, { resolve, reject, method });
    out.write(`${JSON.stringify(message)}\0`);
  });
  const browser = {
    send,
    // The next event of that method (and session) that satisfies pred.
    event(method, sessionId, pred = () => true, timeout = 20000) {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no ${method} in ${timeout} ms`)), timeout);
        const l = (m) => {
          if (m.method === method && (!sessionId || m.sessionId === sessionId) && pred(m.params)) {
            clearTimeout(timer);
            listeners.splice(listeners.indexOf(l), 1);
            resolve(m.params);
          }
        };
        listeners.push(l);
      });
    },
    // A new tab: its session, with evaluate() returning the value of an
    // expression (awaited when it is a promise).
    async open() {
      const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
      const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
      await send('Page.enable', {}, sessionId);
      await send('Runtime.enable', {}, sessionId);
      const tab = {
        sessionId,
        send: (method, params) => send(method, params, sessionId),
        async goto(url) {
          const loaded = browser.event('Page.loadEventFired', sessionId);
          await tab.send('Page.navigate', { url });
          await loaded;
        },
        async evaluate(expression) {
          const r = await tab.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
          if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
          return r.result.value;
        },
        // Polls an expression until it is truthy.
        async waitFor(expression, timeout = 20000) {
          const until = Date.now() + timeout;
          for (;;) {
            const v = await tab.evaluate(expression);
            if (v) return v;
            if (Date.now() > until) throw new Error(`waited ${timeout} ms for ${expression}`);
            await new Promise((r) => setTimeout(r, 20));
          }
        },
      };
      return tab;
    },
    async close() {
      try {
        await Promise.race([send('Browser.close'), exited]);
      } catch {
        // It went already.
      }
      if (child.exitCode === null) child.kill();
      await exited;
      // Its helper processes may still be writing the profile as it goes:
      // what cannot be removed after a while stays in the temporary folder.
      for (let i = 0; i < 20; ++i) {
        try {
          rmSync(profile, { recursive: true, force: true });
          break;
        } catch {
          await new Promise((r) => setTimeout(r, 100));
        }
      }
    },
  };
  await send('Browser.getVersion');
  return browser;
}
