// The analysis panel's figures in Chromium: the table's bytes fetched over a whole game with the
// panel open, and the time from a move to the panel's answer, cold (ranges fetched with 50 ms of
// latency to the host) and warm (the same game again, its ranges kept). White plays the panel's
// first move each time; the computer answers. It needs the whole table (./run solve).
//
//   QUINTAROLE_WEB_SITE=build/web/site node analysis.bench.mjs [TABLE] [PLIES]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.QUINTAROLE_WEB_SITE || path.join(root, 'build/web/site'));
const table = [process.argv[2], process.env.QUINTAROLE_TABLE, path.join(root, 'build/quintarole.table')]
  .find((file) => file && fs.existsSync(file));
const plies = Number(process.argv[3] || 60);
if (!table) {
  console.log('analysis bench: no whole table (./run solve makes build/quintarole.table): nothing measured');
  process.exit(0);
}

// Each board point's place on the handheld's screen.
const Points = [[120, 10], [10, 120], [230, 120], [120, 230], [120, 120], [120, 85], [120, 155], [155, 120],
  [85, 120], [120, 55], [55, 120], [120, 185], [185, 120], [164, 19], [75, 19], [164, 220], [75, 220],
  [19, 164], [19, 75], [220, 164], [220, 75]].map(([x, y]) => [x, y + 26]);

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quintarole-bench-'));
for (const entry of fs.readdirSync(site)) {
  fs.symlinkSync(path.join(site, entry), path.join(folder, entry));
}
fs.copyFileSync(table, path.join(folder, 'quintarole.table'));
const server = spawn('python3', [path.join(root, 'web/serve.py'), folder], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve) => readline.createInterface({ input: server.stdout }).once('line', resolve));
const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });

async function tap(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  const scale = box.width / 240;
  await page.mouse.click(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};

// Plays `moves` White moves (or the panel's first each time when null); the milliseconds from
// each White move's last tap to the panel's answer for the position it leaves, and the moves.
async function game(page, moves) {
  await page.evaluate(() => {
    // Timed in the page: the tap's release, and the first answer for each new length of the game.
    window.benchTimes = [];
    document.getElementById('screen').addEventListener('pointerup', () => {
      window.benchTapped = performance.now();
    }, true);
    let seen = 0;
    const look = () => {
      const a = window.quintaroleAnalysis;
      if (!a.busy && a.content && a.content.game.length > seen) {
        if (a.content.game.length % 2 === 1) {
          window.benchTimes.push(performance.now() - window.benchTapped);
        }
        seen = a.content.game.length;
      }
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  });
  await tap(page, [25, 307]);
  await tap(page, [35, 254]);
  const played = [];
  for (let ply = 0; ply < plies; ply += 2) {
    const content = await page.waitForFunction((length) => {
      const a = window.quintaroleAnalysis;
      return !a.busy && a.content && a.content.game.length === length && a.content.heading.startsWith('Now, White') && a.content;
    }, ply, { timeout: 20000 }).then((handle) => handle.jsonValue()).catch(async () => {
      console.log('analysis bench: no answer at ply ' + ply + ': ' + JSON.stringify(await page.evaluate(() => ({ ...window.quintaroleAnalysis, hooks: null }))));
      return null;
    });
    if (process.env.BENCH_TRACE) console.log(JSON.stringify(content), await page.evaluate(() => window.quintaroleAnalysis.lastError));
    if (!content || !content.moves.length) {
      break; // the game is over
    }
    const move = moves ? moves[played.length] : content.moves[0][0];
    if (!move) {
      break;
    }
    played.push(move);
    if (process.env.BENCH_TRACE) console.log("ply", ply, move);
    const [from, to] = move.split('-').map(Number);
    await tap(page, Points[from]);
    await tap(page, Points[to]);
  }
  await page.waitForFunction((n) => window.benchTimes.length >= n, played.length, { timeout: 20000 }).catch(() => {});
  const stats = await page.evaluate(() => ({ times: window.benchTimes, ...window.quintaroleAnalysis, content: null, hooks: null }));
  return { played, ...stats };
}

async function visit(context, latencyMs) {
  const page = await context.newPage();
  if (latencyMs) {
    const network = await context.newCDPSession(page);
    await network.send('Network.enable');
    await network.send('Network.emulateNetworkConditions',
                       { offline: false, latency: latencyMs, downloadThroughput: -1, uploadThroughput: -1 });
  }
  await page.goto(url);
  await page.waitForFunction(() => window.quintarole?.state === 'running' && window.quintarole.framesDrawn > 0);
  if (await page.locator('#analysis').isHidden()) {
    await page.keyboard.press('F2');
  }
  return page;
}

const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
// One tab at a time plays: the first closes before the second opens.
const first = await visit(context, 50);
const cold = await game(first, null);
await first.close();
const second = await visit(context, 50);
if (process.env.BENCH_TRACE) console.log('kept', await second.evaluate(() => caches.open('quintarole-table').then((c) => c.keys()).then((k) => k.length)));
const warm = await game(second, cold.played);
const figure = (ms) => ms.toFixed(1);
console.log(`analysis bench: table ${table} (${fs.statSync(table).size} bytes)`);
console.log(`analysis bench: ${cold.played.length * 2} plies, the table's bytes fetched ${cold.fetchedBytes} ` +
            `in ${cold.fetched} ranges (${cold.requests} requests), goal under 1500000 for 60 plies`);
console.log(`analysis bench: a move to the panel's answer, cold with 50 ms latency: median ${figure(median(cold.times))} ms, ` +
            `most ${figure(Math.max(...cold.times))} ms over ${cold.times.length} moves (goal under 400)`);
console.log(`analysis bench: the same game warm (its ranges kept): median ${figure(median(warm.times))} ms, ` +
            `most ${figure(Math.max(...warm.times))} ms, ${warm.fetched} ranges fetched (goal under 100)`);
await browser.close();
server.kill();
fs.rmSync(folder, { recursive: true, force: true });
