// The analysis panel of the page in Debian's Chromium: what it shows against what the headless
// program prints for the same game and table, the table's ranges fetched once and then read
// offline, damage shown as damage, and no values during a tournament game.
//
// A small table (4 stones a side, made here) holds no position a new game reaches; the tests
// that read positions use the whole table where ./run solve made it (or QUINTAROLE_TABLE).
//
//   QUINTAROLE_WEB_SITE=build/web/site QUINTAROLE_DESKTOP=build/release/app/quintarole node --test
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const site = path.resolve(process.env.QUINTAROLE_WEB_SITE || path.join(root, 'build/web/site'));
const desktop = path.resolve(process.env.QUINTAROLE_DESKTOP || path.join(root, 'build/release/app/quintarole'));
const engine = path.join(path.dirname(desktop), '../engine/quintarole-engine');
const wholeTable = [process.env.QUINTAROLE_TABLE, path.join(root, 'build/quintarole.table')]
  .find((file) => file && fs.existsSync(file));

const Game = [25, 307];
const NewGame = [35, 254];
const Tools = [70, 307];
const Options = [80, 212];
const TournamentBox = [20, 236];
const DialogOk = [218, 12];
const point = (x, y) => [x, y + 26];
const White9to5 = [point(120, 55), point(120, 85)];

let browser;
let scratch;
let smallTable;
const servers = [];
const problems = [];

// The site with `table` beside the page (none when null), served on the loopback.
async function serveWith(table, name) {
  const folder = path.join(scratch, name);
  fs.mkdirSync(folder);
  for (const entry of fs.readdirSync(site)) {
    fs.symlinkSync(path.join(site, entry), path.join(folder, entry));
  }
  if (table) {
    fs.copyFileSync(table, path.join(folder, 'quintarole.table'));
  }
  const child = spawn('python3', [path.join(root, 'web/serve.py'), folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(child);
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the server did not start')));
  });
  return { url, folder };
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quintarole-analysis-'));
  smallTable = path.join(scratch, 'small.table');
  const solve = spawnSync(engine, ['solve', '--stones', '4', smallTable], { encoding: 'utf8' });
  assert.equal(solve.status, 0, solve.stderr);
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
});

after(async () => {
  await browser?.close();
  servers.forEach((child) => child.kill());
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function open(context, url) {
  const page = await context.newPage();
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(url);
  await page.waitForFunction(() => window.quintarole?.state === 'running' && window.quintarole.framesDrawn > 0);
  return page;
}

async function tap(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  const scale = box.width / 240;
  await page.mouse.click(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
}

// The panel's content once it shows `heading` and is no longer reading the table.
async function panel(page, heading) {
  await page.waitForFunction((want) => {
    const a = window.quintaroleAnalysis;
    return !a.busy && a.content && a.content.heading.startsWith(want);
  }, heading);
  return page.evaluate(() => window.quintaroleAnalysis.content);
}

// The content as the headless `analysis` command prints it.
function asText(c) {
  let text = `Analysis: ${c.heading}\n` + c.value.map((line) => line + '\n').join('');
  if (c.moves.length) {
    text += 'Moves:\n' + c.moves.map(([move, words]) => '  ' + move.padEnd(7) + words + '\n').join('');
  }
  if (c.game.length) {
    text += 'Game:\n' + c.game.map((line, i) => (i === c.chosen ? '> ' : '  ') + line + '\n').join('');
  }
  return text + (c.summary ? c.summary + '\n' : '');
}

// What the headless program prints after `script` with `table`, one block per `analysis` line.
function headless(table, script) {
  const folder = fs.mkdtempSync(path.join(scratch, 'run'));
  const env = { ...process.env, XDG_RUNTIME_DIR: folder, DISPLAY: '', QUINTAROLE_STORE: '', QUINTAROLE_TABLE: table };
  const run = spawnSync(desktop, ['--headless', '--store', path.join(folder, 'store')], { input: script, env, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.split(/(?=^Analysis: )/m).filter((block) => block.startsWith('Analysis: '));
}

const taps = (...points) => points.map(([x, y]) => `tap ${x} ${y}\n`).join('') + 'idle\n';

test('the panel shows what the headless program prints, and choosing a move reviews it', { skip: !wholeTable && 'no whole table (./run solve makes it)' }, async () => {
  const { url } = await serveWith(wholeTable, 'whole');
  const [live, review] = headless(wholeTable, taps(Game, NewGame) + taps(...White9to5) + 'analysis\nanalysis 1\n');
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await open(context, url);
  await page.keyboard.press('F2');
  await tap(page, Game);
  await tap(page, NewGame);
  await panel(page, 'Now, White');
  for (const p of White9to5) {
    await tap(page, p);
  }
  await page.waitForFunction(() => window.quintaroleAnalysis.content?.game.length === 2 && !window.quintaroleAnalysis.busy);
  const shown = await panel(page, 'Now, White');
  assert.equal(asText(shown), live);
  assert.ok(shown.hasValues && shown.moves.length > 3);
  // A screen reader reads the moves as text, a list item each.
  const items = await page.locator('#analysis-moves li').allInnerTexts();
  assert.deepEqual(items, shown.moves.map(([move, words]) => move + ' ' + words));
  // Review: the first move of the game's list, by a click and by keys; the live game stays.
  const frames = await page.evaluate(() => window.quintarole.framesDrawn);
  await page.locator('#analysis-game button').first().click();
  assert.equal(asText(await panel(page, 'Before ply 1')), review);
  await page.keyboard.press('ArrowDown');
  await panel(page, 'Before ply 2');
  await page.keyboard.press('PageUp');
  await panel(page, 'Before ply 1');
  await page.locator('#analysis-game button').first().click(); // the chosen one again: live
  assert.equal(asText(await panel(page, 'Now, White')), live);
  assert.equal(await page.evaluate(() => window.quintarole.framesDrawn), frames, 'the screen did not change');
  // The button hides it, and F2 shows it again; the choice is kept across a reload.
  await page.locator('#analysis-toggle').click();
  assert.equal(await page.locator('#analysis').isHidden(), true);
  await page.keyboard.press('F2');
  assert.equal(await page.locator('#analysis').isVisible(), true);
  await page.reload();
  await page.waitForFunction(() => window.quintarole?.state === 'running');
  assert.equal(await page.locator('#analysis').isVisible(), true);
  await context.close();
});

test('the table\'s ranges are fetched once and read offline after', { skip: !wholeTable && 'no whole table (./run solve makes it)' }, async () => {
  const { url } = await serveWith(wholeTable, 'offline');
  const context = await browser.newContext();
  const first = await open(context, url);
  await first.keyboard.press('F2');
  await tap(first, Game);
  await tap(first, NewGame);
  const online = await panel(first, 'Now, White');
  // The service worker, which comes after the first frame, keeps what the panel fetched before it.
  await first.evaluate(() => navigator.serviceWorker.ready);
  const fetched = await first.evaluate(() => window.quintaroleAnalysis);
  assert.ok(fetched.fetched >= 3 && fetched.fromCache === 0, JSON.stringify(fetched));
  await first.close();
  await context.setOffline(true);
  const page = await open(context, url);
  await tap(page, Game);
  await tap(page, NewGame);
  assert.deepEqual(await panel(page, 'Now, White'), online);
  const again = await page.evaluate(() => window.quintaroleAnalysis);
  assert.equal(again.fetched, 0);
  assert.ok(again.fromCache >= 3, JSON.stringify(again));
  await context.close();
});

// The first byte after the table's header and block index.
function firstBlockAt(table) {
  const bytes = fs.readFileSync(table);
  const classes = bytes.readUInt32LE(32);
  const at = 36 + 56 * classes;
  return { bytes, blocksAt: at + 24 + bytes.readUInt32LE(at + 4) };
}

test('a damaged block or index shows as a damaged table, never as values', async () => {
  const cases = [{ name: 'index', table: smallTable, spoil: (t) => [t.blocksAt - 20] }];
  if (wholeTable) {
    cases.push({ name: 'blocks', table: wholeTable, spoil: (t) => Array.from({ length: Math.floor((t.bytes.length - t.blocksAt) / 64) }, (_, i) => t.blocksAt + 32 + 64 * i) });
  }
  for (const c of cases) {
    const table = firstBlockAt(c.table);
    for (const at of c.spoil(table)) {
      table.bytes[at] ^= 0x20;
    }
    const damaged = path.join(scratch, c.name + '.table');
    fs.writeFileSync(damaged, table.bytes);
    const { url } = await serveWith(damaged, 'damaged-' + c.name);
    const context = await browser.newContext();
    const page = await open(context, url);
    await page.keyboard.press('F2');
    await tap(page, Game);
    await tap(page, NewGame);
    const shown = await panel(page, 'Now, White');
    assert.equal(shown.hasValues, false, c.name);
    assert.deepEqual(shown.moves, [], c.name);
    assert.match(await page.locator('#analysis-value').innerText(), /the table is damaged/i, c.name);
    await context.close();
  }
});

test('during a tournament game no values show, and without a table the page says what the host lacks', async () => {
  const { url } = await serveWith(wholeTable || smallTable, 'tournament');
  const context = await browser.newContext();
  const page = await open(context, url);
  await page.locator('#analysis-toggle').click();
  for (const p of [Tools, Options, TournamentBox, DialogOk, Game, NewGame]) {
    await tap(page, p);
  }
  const shown = await panel(page, 'Now, White');
  assert.deepEqual(shown.moves, []);
  assert.equal(shown.hasValues, false);
  assert.match(await page.locator('#analysis-value').innerText(), /A tournament game is running: no values/);
  await context.close();

  const bare = await serveWith(null, 'none');
  const without = await browser.newContext();
  const none = await open(without, bare.url);
  await none.keyboard.press('F2');
  await tap(none, Game);
  await tap(none, NewGame);
  await panel(none, 'Now, White');
  assert.match(await none.locator('#analysis-value').innerText(), /No table of the solved game on this page's host.*quintarole\.table.*range requests.*\(the host has no quintarole\.table beside the page\)/);
  assert.equal(await none.locator('#screen').isVisible(), true, 'the game plays on');
  await without.close();
});

test('no page said an error', () => {
  // A host without the table answers its ranges with 404, which the browser logs.
  assert.deepEqual(problems.filter((text) => !/404|Failed to load resource/.test(text)), []);
});
