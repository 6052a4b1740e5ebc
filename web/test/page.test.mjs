// The page in Debian's Chromium, against the loopback server: every frame compared pixel for
// pixel with the headless presenter's frame after the same taps.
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
const SettleMs = 8000;

// Taps on the handheld's screen.
const Game = [25, 307];
const NewGame = [35, 254];
const Exit = [25, 282];
const Tools = [70, 307];
const Options = [80, 212];
const Diehard = [30, 182];
const DiehardDot = [32, 179]; // the dot of Diehard's radio button while it is checked
const DialogOk = [218, 12];
const Scoreboard = [80, 231];
const QuitGame = [182, 307]; // the T button
const TournamentBox = [20, 236]; // "Enter Tournament Mode." in Options
const GiveUp = [70, 161]; // "White gives up." in the tournament question
const QuestionBox = { top: 100, bottom: 190, left: 45, right: 195 };
const Undo = [120, 307];
const Redo = [152, 307];
const point = (x, y) => [x, y + 26]; // a board point, from the board's own coordinates
// The rows of the status line under the board.
const StatusTop = 260;
const StatusBottom = 290;

let server;
let address;
let browser;
let scratch;
const problems = []; // console errors, page errors and program complaints of every page

// The loopback server; `plain` leaves the two headers out. Resolves to [process, address].
async function serve(...flags) {
  const child = spawn('python3', [path.join(root, 'web/serve.py'), ...flags, site], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).once('line', resolve);
    child.once('exit', () => reject(new Error('the server did not start')));
  });
  return [child, url];
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quintarole-web-'));
  [server, address] = await serve();
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The headless presenter's frames: `shot` after each stage of taps, from a store of its own whose
// owner is the default one, as in a browser. `.said` holds what the script's `tail` printed. With
// `restartAt`, the program ends before that stage and starts again on the same store, as a reload
// of the page does.
let runs = 0;
function headlessFrames(stages, tail = '', restartAt = stages.length) {
  const folder = path.join(scratch, 'run' + ++runs);
  fs.mkdirSync(folder);
  const env = { ...process.env, XDG_RUNTIME_DIR: folder, DISPLAY: '', QUINTAROLE_STORE: '' };
  const store = ['--headless', '--store', path.join(folder, 'store')];
  assert.equal(spawnSync(desktop, store, { input: '', env }).status, 0, 'the headless program ran');
  forgetOwner(path.join(folder, 'store', 'store.db'));
  const scripts = ['', ''];
  stages.forEach((taps, s) => {
    let script = '';
    for (const step of taps) {
      script += typeof step === 'string' ? step + '\n' : `tap ${step[0]} ${step[1]}\n`;
    }
    scripts[s < restartAt ? 0 : 1] += script + `idle\nshot ${folder}/${s}.png\n`;
  });
  let said = '';
  for (const script of scripts.filter((text, i) => i === 0 || text !== '')) {
    const run = spawnSync(desktop, store, { input: script + tail, env, encoding: 'utf8' });
    assert.equal(run.status, 0, run.stderr);
    said += run.stdout;
  }
  const frames = stages.map((_, s) => fs.readFileSync(path.join(folder, `${s}.png`)).toString('base64'));
  frames.said = said;
  return frames;
}

// A desktop store is made with the account's real name as its owner; a browser has no account.
function forgetOwner(file) {
  const sql = "DELETE FROM registry_value WHERE name = 'Owner'";
  const run = spawnSync('python3', ['-c', `import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); c.execute("${sql}"); c.commit()`, file]);
  assert.equal(run.status, 0, String(run.stderr));
}

async function open(context) {
  const page = await context.newPage();
  page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address);
  await page.waitForFunction(() => window.quintarole?.state !== 'loading' && window.quintarole?.state !== 'starting');
  return page;
}

async function running(page) {
  await page.waitForFunction(() => window.quintarole.state === 'running' && window.quintarole.framesDrawn > 0);
}

async function play(context) {
  const page = await open(context);
  await running(page);
  return page;
}

async function tap(page, [x, y]) {
  const box = await page.locator('#screen').boundingBox();
  const scale = box.width / 240;
  await page.mouse.click(box.x + (x + 0.5) * scale, box.y + (y + 0.5) * scale);
}

// Waits until the canvas shows the frame (a PNG, base64) in the rows from `top` to `bottom` and the
// columns from `left` to `right`, and `also` (a function of the canvas's pixels, in the page)
// holds; the pixels that still differ then.
async function settle(page, png,
                      { top = 0, bottom = 320, left = 0, right = 240, also = '() => true', timeoutMs = SettleMs } = {}) {
  return page.evaluate(async ({ png, top, bottom, left, right, also, timeoutMs }) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratchCanvas = new OffscreenCanvas(240, 320);
    const scratch = scratchCanvas.getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const want = scratch.getImageData(0, 0, 240, 320).data;
    const canvas = document.getElementById('screen').getContext('2d');
    const condition = eval(also);
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const got = canvas.getImageData(0, 0, 240, 320).data;
      let count = 0;
      let first = '';
      for (let i = top * 240 * 4; i < bottom * 240 * 4; i += 4) {
        const x = (i / 4) % 240;
        if (x < left || x >= right) {
          continue;
        }
        if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) {
          if (count++ === 0) {
            first = `(${(i / 4) % 240},${Math.floor(i / 4 / 240)})`;
          }
        }
      }
      const held = condition(got);
      if ((count === 0 && held) || performance.now() > deadline) {
        return count === 0 && held ? 0 : `${count} pixels, first at ${first}${held ? '' : '; the condition failed'}`;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }, { png, top, bottom, left, right, also, timeoutMs });
}

// The browser's keys for the headless script's `key` lines.
const Keys = {
  'key ctrl+a': 'Control+a', 'key ctrl+z': 'Control+z', 'key ctrl+y': 'Control+y', 'key escape': 'Escape',
  'key return': 'Enter', 'key space': ' ', 'key tab': 'Tab', 'key shift+tab': 'Shift+Tab', 'key f10': 'F10',
  'key left': 'ArrowLeft', 'key right': 'ArrowRight', 'key up': 'ArrowUp', 'key down': 'ArrowDown',
  'key home': 'Home', 'key end': 'End',
};

async function playStages(page, stages, frames, touch = false) {
  for (let s = 0; s < stages.length; ++s) {
    for (const step of stages[s]) {
      if (typeof step === 'string') {
        await page.keyboard.press(Keys[step]);
      } else if (touch) {
        const box = await page.locator('#screen').boundingBox();
        const scale = box.width / 240;
        await page.touchscreen.tap(box.x + (step[0] + 0.5) * scale, box.y + (step[1] + 0.5) * scale);
      } else {
        await tap(page, step);
      }
    }
    assert.equal(await settle(page, frames[s]), 0, `stage ${s}`);
  }
}

function noProgramComplaints(page) {
  return page.evaluate(() => window.quintarole.stderr);
}

test('a new game, moves, undo and redo by clicks give the headless frames', async () => {
  // The computer answers at the Novice level, the same every time.
  const stages = [[], [Game], [NewGame], [point(120, 55), point(120, 85)], [point(75, 19), point(120, 55)],
                  [Undo], [Redo], [Tools]];
  const frames = headlessFrames(stages, 'sounds\n');
  const context = await browser.newContext({ viewport: { width: 800, height: 1000 } });
  const page = await play(context);
  await playStages(page, stages, frames);
  assert.deepEqual(await noProgramComplaints(page), []);

  // The same sounds, and Web Audio played them.
  const sounds = await page.evaluate(() => window.quintarole.sounds);
  assert.deepEqual(sounds, frames.said.trimEnd().split('\n'));
  assert.ok(await page.evaluate(() => window.quintarole.soundsStarted) > 0);

  // On the page the canvas is shown at a whole scale, each screen pixel a square block.
  const box = await page.locator('#screen').boundingBox();
  assert.equal(box.width, 240 * 3);
  assert.equal(box.height, 320 * 3);
  await context.close();
});

test('keys and touches give the headless frames too', async () => {
  const stages = [['key ctrl+a'], [DialogOk], [Tools], ['key escape'], [Game, NewGame]];
  const frames = headlessFrames(stages);
  const context = await browser.newContext({ hasTouch: true });
  const page = await play(context);
  await playStages(page, stages, frames, true);
  await context.close();
});

test('a game and the dialogs by keys alone give the headless frames, the stylus and focus shown', async () => {
  const keys = (...names) => names.map((name) => 'key ' + name);
  const stages = [
    keys('f10', 'right', 'return'), keys('tab'), keys('shift+tab', 'space'), keys('escape'), // Options
    keys('f10', 'right', 'down', 'return'), keys('end'), keys('escape'), // the scoreboard
    keys('f10', 'return'), // New Game
    keys('up', 'up', 'up', 'return', 'down', 'space'), // the stylus shown, White 9 to 5
    keys('up', 'left', 'return', 'right', 'down', 'space'), // White 14 to 9
    keys('ctrl+z'), keys('ctrl+y'),
  ];
  const frames = headlessFrames(stages);
  // Every stage changes the screen, so that each comparison below can fail.
  frames.forEach((frame, s) => s > 0 && assert.notEqual(frame, frames[s - 1], `stage ${s}`));
  const context = await browser.newContext({ viewport: { width: 800, height: 1000 } });
  const page = await play(context);
  await page.evaluate(() => {
    window.pointerEventsSeen = 0;
    for (const kind of ['pointerdown', 'mousedown', 'touchstart']) {
      window.addEventListener(kind, () => ++window.pointerEventsSeen, true);
    }
  });
  await playStages(page, stages, frames);
  assert.equal(await page.evaluate(() => window.pointerEventsSeen), 0);
  assert.deepEqual(await noProgramComplaints(page), []);
  await context.close();
});

test('a tournament game to its end and every dialog by keys alone give the headless frames', async () => {
  const keys = (...names) => names.map((name) => 'key ' + name);
  const stages = [
    keys('f10', 'right', 'return'), keys('space', 'tab', 'tab', 'tab', 'tab', 'space', 'return'), // Novice, tournament
    keys('f10', 'return'), keys('up', 'up', 'up', 'return', 'down', 'space'), // New Game, White 9 to 5
    keys('f10', 'left'), keys('return'), keys('down', 'return'), // the T button, "White gives up."
    keys('f10', 'right', 'down', 'return'), keys('escape'), // the scoreboard with the loss
    keys('f10', 'right', 'up', 'return'), keys('escape'), // Help
    keys('ctrl+a'), keys('return'), // About
  ];
  const frames = headlessFrames(stages);
  frames.forEach((frame, s) => s > 0 && assert.notEqual(frame, frames[s - 1], `stage ${s}`));
  const context = await browser.newContext({ viewport: { width: 800, height: 1000 } });
  const page = await play(context);
  await playStages(page, stages, frames);
  assert.deepEqual(await noProgramComplaints(page), []);
  await context.close();
});

test('the options are kept when the tab is closed, and a Diehard reply arrives', async () => {
  const choose = [[Tools, Options, Diehard, DialogOk]];
  const look = [[Tools, Options]];
  const frames = headlessFrames([...choose, ...look]);
  const context = await browser.newContext();
  const first = await play(context);
  await playStages(first, choose, frames);
  await first.close();
  const page = await play(context);
  await playStages(page, look, frames.slice(1));
  // The same frame as the desktop's, and in it the choice that was kept is Diehard's.
  const diehardChecked = `(pixels) => pixels[((${DiehardDot[1]} * 240) + ${DiehardDot[0]}) * 4] === 0`;
  assert.equal(await settle(page, frames[1], { also: diehardChecked }), 0);
  await tap(page, DialogOk);

  // The computer's first reply is an opening one (drawn at random); the second is the search.
  // Once it is in, the status line says White's turn and White's stone stands on the point.
  const moves = [[point(120, 55), point(120, 85)], [point(75, 19), point(120, 55)]];
  const [, whitesTurn] = headlessFrames([[Game, NewGame], [...moves[0]]]);
  await tap(page, Game);
  await tap(page, NewGame);
  for (const [from, to] of moves) {
    await tap(page, from);
    await tap(page, to);
    const stoneAt = `(pixels) => pixels[((${to[1]} * 240) + ${to[0] + 6}) * 4] === 255 &&
                                 pixels[((${to[1]} * 240) + ${to[0] + 6}) * 4 + 2] === 255`;
    assert.equal(await settle(page, whitesTurn, { top: StatusTop, bottom: StatusBottom, also: stoneAt }), 0);
  }
  assert.deepEqual(await noProgramComplaints(page), []);
  await context.close();
});

test('a tournament result is kept in the scoreboard across a reload', async () => {
  const stages = [[Tools, Options, TournamentBox, DialogOk], [Game, NewGame], [point(120, 55), point(120, 85)],
                  [QuitGame], [GiveUp, DialogOk], [Tools, Scoreboard]];
  const frames = headlessFrames(stages, '', 5);
  const [emptyScoreboard] = headlessFrames([[Tools, Scoreboard]]);
  const context = await browser.newContext();
  const first = await play(context);
  await playStages(first, stages.slice(0, 2), frames);
  // The computer's first reply is an opening one, drawn at random: from here on only the parts of
  // the screen that do not show the board are compared, the status line and the question.
  const parts = [{ top: StatusTop, bottom: StatusBottom }, QuestionBox, { top: StatusTop, bottom: StatusBottom }];
  for (let s = 2; s < 5; ++s) {
    for (const step of stages[s]) {
      await tap(first, step);
    }
    assert.equal(await settle(first, frames[s], parts[s - 2]), 0, `stage ${s}`);
  }
  await first.close();
  const page = await play(context);
  await playStages(page, stages.slice(5), frames.slice(5));
  // What the page shows after the reload is the desktop's scoreboard with the loss counted, not
  // an empty one.
  assert.notEqual(await settle(page, emptyScoreboard, { timeoutMs: 200 }), 0);
  assert.deepEqual(await noProgramComplaints(page), []);
  await context.close();
});

test('a second tab is refused while the first plays', async () => {
  const context = await browser.newContext();
  const first = await play(context);
  const second = await open(context);
  assert.equal(await second.evaluate(() => window.quintarole.state), 'elsewhere');
  assert.match(await second.locator('#notice-text').textContent(), /already open/);
  await context.close();
});

test('Exit ends the program and the page offers to start again', async () => {
  const frames = headlessFrames([[]]);
  const context = await browser.newContext();
  const page = await play(context);
  await tap(page, Game);
  await tap(page, Exit);
  await page.waitForFunction(() => window.quintarole.state === 'ended');
  assert.equal(await page.evaluate(() => window.quintarole.status), 0);
  assert.equal(await page.locator('#screen').isHidden(), true);
  await page.locator('#restart').click();
  await running(page);
  assert.equal(await settle(page, frames[0]), 0);
  await context.close();
});

test('after one visit the game plays offline', async () => {
  const frames = headlessFrames([[]]);
  const context = await browser.newContext();
  const page = await play(context);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.close();
  await context.setOffline(true);
  const offline = await play(context);
  assert.equal(await settle(offline, frames[0]), 0);
  await context.close();
});

test('on a host without the two headers the service worker adds them', async () => {
  const frames = headlessFrames([[]]);
  const [plain, plainAddress] = await serve('--plain');
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(plainAddress);
    await page.waitForFunction(() => window.quintarole?.state === 'running' && window.crossOriginIsolated,
                               null, { timeout: SettleMs });
    assert.equal(await settle(page, frames[0]), 0);
    await page.goto(plainAddress + 'engine.html');
    await page.waitForFunction(() => typeof window.engineAnswer === 'function');
    assert.equal(await page.evaluate(() => window.engineAnswer('play w..b.....w.b.wwbbbwbw w 9 5')),
                 'w..b.w.....b.wwbbbwbw b - 0');
    await context.close();
  } finally {
    plain.kill();
  }
});

test('the engine page answers as quintarole-engine does', async () => {
  const lines = ['choose w..b.w.....b.wwbbbwbw 8 -1 -1 1 0', 'choose w..b.w.....b.wwbbbwbw 5 -1 -1 2 0',
                 'choose w..b.w.....b.wwbbbwbw 1 -1 -1 2 0', 'play w..b.....w.b.wwbbbwbw w 9 5',
                 'play w..b.w.....b.wwbbbwbw b 7 6', 'choose bbbbbbbbbbbbbbbbbbbbb 2 -1 -1 2 0'];
  const native = spawnSync(engine, [], { input: lines.join('\n') + '\n', encoding: 'utf8' });
  const context = await browser.newContext();
  const page = await context.newPage();
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address + 'engine.html');
  await page.waitForFunction(() => typeof window.engineAnswer === 'function');
  const answers = await page.evaluate((all) => all.map((line) => window.engineAnswer(line)), lines);
  assert.deepEqual(answers, native.stdout.trimEnd().split('\n'));
  await context.close();
});

test('no page said an error', () => {
  assert.deepEqual(problems, []);
});
