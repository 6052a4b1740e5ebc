// The page's figures, side by side with the desktop's in one run: the download's size gzipped,
// the time from navigation to the first frame, and a Diehard choice in the page against the same
// choice of the native engine. Medians of interleaved runs.
//
//   node measure.mjs [ROUNDS]   (after ./run web has built build/web/site and release is built)
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.join(root, 'build/web/site');
const rounds = Number(process.argv[2] || 11);
const Position = 'choose w..b.w.....b.wwbbbwbw 8 -1 -1 2 0'; // Diehard, past the opening reply
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The files a first visit loads, as the build wrote them: the fixed ones and the release's folder
// (where Emscripten may or may not have written a worker script), the engine page's aside.
const release = fs.readdirSync(site).find((name) => name.startsWith('release-'));
const gameFiles = ['index.html', 'sw.js', ...fs.readdirSync(path.join(site, release))
  .filter((name) => !name.startsWith('engine.')).map((name) => path.join(release, name))];
let raw = 0;
let packed = 0;
for (const file of gameFiles) {
  const bytes = fs.readFileSync(path.join(site, file));
  raw += bytes.length;
  packed += zlib.gzipSync(bytes, { level: 9 }).length;
  if (path.basename(file).startsWith('quintarole.')) {
    console.log(`${file}: ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} gzipped`);
  }
}
console.log(`the game's download: ${raw} bytes, ${packed} gzipped (${(packed / 1e6).toFixed(2)} MB)`);

const server = spawn('python3', [path.join(root, 'web/serve.py'), site], { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((resolve) => readline.createInterface({ input: server.stdout }).once('line', resolve));
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });

const loads = [];
for (let i = 0; i < rounds; ++i) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => window.quintarole.firstFrameMs !== null);
  loads.push(await page.evaluate(() => window.quintarole.firstFrameMs));
  await context.close();
}
console.log(`load to first frame: median ${median(loads).toFixed(0)} ms of ${rounds} (${loads.map((x) => x.toFixed(0)).join(' ')})`);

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
server.kill();
