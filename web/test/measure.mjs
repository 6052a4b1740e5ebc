// The page's figures, side by side with the desktop's in one run: the download as the server sends
// it, the time from navigation to the first frame (a first visit and a reload) with the load's
// trace, and a Diehard choice in the page against the same choice of the native engine. Medians
// of interleaved runs, with the machine's load average.
//
//   node measure.mjs [ROUNDS [OTHER_SITE]]   (after ./run web has built build/web/site and release is built)
//
// OTHER_SITE, another build's site folder, has its loads measured too, in the same rounds, as a
// before beside the after.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.QUINTAROLE_WEB_SITE || path.join(root, 'build/web/site'));
const rounds = Number(process.argv[2] || 11);
const otherSite = process.argv[3] && path.resolve(process.argv[3]);
const Position = 'choose w..b.w.....b.wwbbbwbw 8 -1 -1 2 0'; // Diehard, past the opening reply
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const servers = [];
async function serve(folder) {
  const server = spawn('python3', [path.join(root, 'web/serve.py'), folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(server);
  return new Promise((resolve) => readline.createInterface({ input: server.stdout }).once('line', resolve));
}
const address = await serve(site);
const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' ');
console.log(`load average before: ${load()}`);

// The files a first visit loads, as the build wrote them: the fixed ones and the release's folder
// (where Emscripten may or may not have written a worker script), the engine page's aside; and
// what the server sends a browser that takes gzip, as a player receives it.
const release = fs.readdirSync(site).find((name) => name.startsWith('release-'));
const gameFiles = ['index.html', 'sw.js', ...fs.readdirSync(path.join(site, release))
  .filter((name) => !name.startsWith('engine.')).map((name) => path.join(release, name))];
let raw = 0;
let received = 0;
for (const file of gameFiles) {
  const bytes = fs.readFileSync(path.join(site, file));
  raw += bytes.length;
  const sent = await new Promise((resolve, reject) => {
    http.get(address + file, { headers: { 'Accept-Encoding': 'gzip' } }, (response) => {
      let size = 0;
      response.on('data', (chunk) => { size += chunk.length; });
      response.on('end', () => resolve(size));
    }).on('error', reject);
  });
  received += sent;
  if (path.basename(file).startsWith('quintarole.')) {
    console.log(`${file}: ${bytes.length} bytes, ${sent} sent`);
  }
}
console.log(`the game's download: ${raw} bytes, ${received} received (${(received / 1e6).toFixed(2)} MB)`);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });

// The load's trace: where the page's marks, its own script and style and the program's files fall,
// in ms from navigation.
function trace(page) {
  return page.evaluate(() => {
    const at = {};
    for (const mark of performance.getEntriesByType('mark')) {
      at[mark.name.replace('quintarole:', '')] = mark.startTime;
    }
    for (const entry of performance.getEntriesByType('resource')) {
      const name = entry.name.split('/').pop();
      if (/^(quintarole\.(js|wasm|data)|page\.js|style\.css)$/.test(name)) {
        at[name + ' asked'] = entry.startTime;
        at[name + ' in'] = entry.responseEnd;
      }
    }
    return at;
  });
}
const measured = [{ name: site, address, traces: { cold: [], warm: [] }, loads: { cold: [], warm: [] } }];
if (otherSite) {
  measured.push({ name: otherSite, address: await serve(otherSite), traces: { cold: [], warm: [] },
                  loads: { cold: [], warm: [] } });
}
for (let i = 0; i < rounds; ++i) {
  for (const { address: at, traces, loads } of measured) {
    // Cold: a browser that has never seen the page. Warm: a reload, its service worker in control.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(at);
    await page.waitForFunction(() => window.quintarole?.firstFrameMs !== null && window.quintarole?.state === 'running');
    await page.evaluate(() => navigator.serviceWorker.ready);
    if (await page.evaluate(() => !navigator.serviceWorker.controller)) {
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    }
    loads.cold.push(await page.evaluate(() => window.quintarole.firstFrameMs));
    traces.cold.push(await trace(page));
    await page.reload();
    await page.waitForFunction(() => window.quintarole?.firstFrameMs !== null);
    loads.warm.push(await page.evaluate(() => window.quintarole.firstFrameMs));
    traces.warm.push(await trace(page));
    await context.close();
  }
}
for (const { name, traces, loads } of measured) {
  if (otherSite) {
    console.log(`${name}:`);
  }
  for (const kind of ['cold', 'warm']) {
    console.log(`${kind} load to first frame: median ${median(loads[kind]).toFixed(0)} ms of ${rounds} ` +
                `(${loads[kind].map((x) => x.toFixed(0)).join(' ')})`);
    const names = Object.keys(traces[kind][0]).filter((step) => traces[kind].every((t) => step in t));
    const steps = names.map((step) => [step, median(traces[kind].map((t) => t[step]))]).sort((a, b) => a[1] - b[1]);
    console.log(`  trace (medians, ms): ${steps.map(([step, ms]) => `${step} ${ms.toFixed(0)}`).join(', ')}`);
  }
}
console.log(`load average after: ${load()}`);

const engine = spawn(path.join(root, 'build/release/engine/quintarole-engine'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
const answers = readline.createInterface({ input: engine.stdout });
const nativeAnswer = (line) => new Promise((resolve) => {
  answers.once('line', resolve);
  engine.stdin.write(line + '\n');
});
const context = await browser.newContext();
const page = await context.newPage();
await page.goto(address + 'engine.html');
await page.waitForFunction(() => typeof window.engineAnswer === 'function');
const native = [];
const web = [];
let nativeSaid;
let webSaid;
for (let i = 0; i < rounds; ++i) {
  const start = performance.now();
  nativeSaid = await nativeAnswer(Position);
  native.push(performance.now() - start);
  const [ms, said] = await page.evaluate((line) => {
    const begin = performance.now();
    const answer = window.engineAnswer(line);
    return [performance.now() - begin, answer];
  }, Position);
  web.push(ms);
  webSaid = said;
}
console.log(`Diehard choice "${Position}": native "${nativeSaid}", page "${webSaid}"`);
console.log(`  native median ${median(native).toFixed(1)} ms, page median ${median(web).toFixed(1)} ms, ` +
            `page/native ${(median(web) / median(native)).toFixed(2)} (${rounds} interleaved rounds)`);

engine.stdin.end();
await browser.close();
servers.forEach((server) => server.kill());
