// The page in Debian's Chromium, against the loopback server: every frame compared pixel for
// pixel with the headless presenter's frame after the same taps.
//
//   QUINTAROLE_WEB_SITE=build/web/site QUINTAROLE_DESKTOP=build/release/app/quintarole node --test
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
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
// A folder other than the build's site may follow the flags.
async function serve(...flags) {
  const folder = flags.length && !flags.at(-1).startsWith('--') ? flags.pop() : site;
  const child = spawn('python3', [path.join(root, 'web/serve.py'), ...flags, folder], { stdio: ['ignore', 'pipe', 'inherit'] });
  // What it says after the address (with `--log`, a line a request) is kept in child.said.
  child.said = [];
  const url = await new Promise((resolve, reject) => {
    readline.createInterface({ input: child.stdout }).on('line', (line) => {
      if (child.said.url === undefined) {
        child.said.url = line;
        resolve(line);
      } else {
        child.said.push(line);
      }
    });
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
    // The canvas is drawn in device pixels: screen pixel (x, y) is shown first at device pixel
    // (ceil(x * width / 240), ceil(y * height / 320)).
    const canvas = document.getElementById('screen');
    const drawn = canvas.getContext('2d');
    const condition = eval(also);
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const { width, height } = canvas;
      const shown = drawn.getImageData(0, 0, width, height).data;
      const got = new Uint8ClampedArray(240 * 320 * 4);
      for (let y = 0; y < 320; ++y) {
        const row = Math.ceil((y * height) / 320) * width;
        for (let x = 0; x < 240; ++x) {
          got.set(shown.subarray((row + Math.ceil((x * width) / 240)) * 4, (row + Math.ceil((x * width) / 240)) * 4 + 4),
                  (y * 240 + x) * 4);
        }
      }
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

  // On a desktop the canvas is shown at a whole scale, each screen pixel a square block.
  const box = await page.locator('#screen').boundingBox();
  assert.equal(box.width % 240, 0);
  assert.equal(box.width / 240, box.height / 320);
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

// The page at a phone's and a desktop's sizes.
const Phone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const Sizes = [
  { name: 'a phone held upright', options: { ...Phone, viewport: { width: 390, height: 844 } }, touch: true,
    fills: (at) => at.screen.width >= 0.9 * at.view.width },
  { name: 'a phone on its side', options: { ...Phone, viewport: { width: 844, height: 390 } }, touch: true,
    fills: (at) => at.screen.height >= 0.9 * at.view.height },
  { name: 'a desktop', options: { viewport: { width: 1920, height: 1080 } }, touch: false,
    fills: (at) => at.across === 240 * 3 && at.down === 320 * 3 }, // the largest whole scale
];

// Where the page put its parts, in CSS pixels, and the canvas's size in its own pixels.
function layoutOf(page) {
  return page.evaluate(() => {
    const place = (id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width, height: box.height };
    };
    const canvas = document.getElementById('screen');
    return { screen: place('screen'), bar: place('bar'), help: place('help'), across: canvas.width, down: canvas.height,
             ratio: devicePixelRatio, view: { width: innerWidth, height: innerHeight },
             loading: !document.getElementById('loading').hidden };
  });
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
// Layout keeps 1/64 of a CSS pixel; painting then snaps to device pixels.
const whole = (n) => Math.abs(n - Math.round(n)) < 0.05;

// Differences between the screenshot of the window, in device pixels, at the canvas's place and
// the canvas's own pixels: none when the browser shows each canvas pixel as one device pixel.
async function shownAsDrawn(page, box) {
  const shot = await page.screenshot();
  return page.evaluate(async ({ png, box }) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = document.getElementById('screen');
    const left = Math.round(box.left * devicePixelRatio);
    const top = Math.round(box.top * devicePixelRatio);
    const scratch = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
    scratch.drawImage(bitmap, -left, -top);
    const shown = scratch.getImageData(0, 0, canvas.width, canvas.height).data;
    const drawn = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    let first = '';
    for (let i = 0; i < drawn.length; i += 4) {
      if (shown[i] !== drawn[i] || shown[i + 1] !== drawn[i + 1] || shown[i + 2] !== drawn[i + 2]) {
        if (count++ === 0) {
          first = `(${(i / 4) % canvas.width},${Math.floor(i / 4 / canvas.width)})`;
        }
      }
    }
    return count === 0 ? 0 : `${count} device pixels differ, first at ${first}`;
  }, { png: shot.toString('base64'), box });
}

// Differences between the canvas and the frame (a PNG, base64) drawn with its columns and rows
// spread evenly: device column d shows screen column floor(d * 240 / width), and so for rows.
function spreadFrom(page, png) {
  return page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const scratch = new OffscreenCanvas(240, 320).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    const frame = scratch.getImageData(0, 0, 240, 320).data;
    const canvas = document.getElementById('screen');
    const { width, height } = canvas;
    const drawn = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    let count = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const i = (y * width + x) * 4;
        const j = (Math.floor((y * 320) / height) * 240 + Math.floor((x * 240) / width)) * 4;
        count += drawn[i] !== frame[j] || drawn[i + 1] !== frame[j + 1] || drawn[i + 2] !== frame[j + 2] ? 1 : 0;
      }
    }
    return count === 0 ? 0 : `${count} device pixels differ`;
  }, png);
}

for (const size of Sizes) {
  test(`on ${size.name} the screen is large, crisp and clear of the rest, and taps land`, async () => {
    const stages = [[Game, NewGame], [point(120, 55), point(120, 85)], [point(75, 19), point(120, 55)]];
    const frames = headlessFrames(stages);
    const context = await browser.newContext(size.options);
    const page = await play(context);
    const at = await layoutOf(page);
    assert.equal(at.ratio, size.options.deviceScaleFactor || 1);
    assert.ok(size.fills(at), JSON.stringify(at));
    assert.equal(at.loading, false, 'the loading indicator has gone');
    // In device pixels: the canvas's own, on whole device pixels.
    assert.ok(whole(at.screen.width * at.ratio) && Math.round(at.screen.width * at.ratio) === at.across, JSON.stringify(at));
    assert.ok(whole(at.screen.height * at.ratio) && Math.round(at.screen.height * at.ratio) === at.down, JSON.stringify(at));
    assert.ok(whole(at.screen.left * at.ratio) && whole(at.screen.top * at.ratio), JSON.stringify(at.screen));
    // Whole in the window, and nothing over it.
    assert.ok(at.screen.left >= 0 && at.screen.top >= 0 && at.screen.right <= at.view.width + 1e-3 &&
              at.screen.bottom <= at.view.height + 1e-3, JSON.stringify(at));
    assert.ok(!overlap(at.screen, at.bar) && !overlap(at.screen, at.help) && !overlap(at.bar, at.help), JSON.stringify(at));

    await playStages(page, stages, frames, size.touch);
    assert.equal(await spreadFrom(page, frames[stages.length - 1]), 0);
    assert.equal(await shownAsDrawn(page, at.screen), 0);
    await context.close();
  });
}

// Every window size and pixel ratio: the first frame is drawn where the window shows it, whole in
// the window, and a tap lands on the point under it. `phone` is a touch screen held as it says.
// Each size is a whole number of device pixels, as a real screen's is.
const EveryScreen = [
  [320, 480, 1], [480, 320, 1], [800, 600, 1], [1024, 600, 1], [1280, 639, 1], [1280, 640, 1],
  [3840, 2160, 1], [2160, 3840, 1], [1536, 864, 1.25], [1280, 720, 1.5], [1536, 864, 1.5],
  [1920, 1080, 2], [2560, 1440, 2], [1280, 720, 3],
  [320, 480, 2, 'phone'], [480, 320, 2, 'phone'], [360, 800, 1.5, 'phone'], [800, 360, 1.5, 'phone'],
  [432, 960, 1.25, 'phone'], [768, 1024, 2, 'phone'], [1024, 768, 2, 'phone'], [360, 640, 3, 'phone'],
  [640, 360, 3, 'phone'], [1280, 800, 1, 'phone'],
];

// The checks of a layout that hold at every size: the canvas whole in the window, on whole device
// pixels, and clear of the bar and the help.
function assertLaidOut(at, what) {
  const said = `${what}: ${JSON.stringify(at)}`;
  assert.ok(whole(at.screen.width * at.ratio) && Math.round(at.screen.width * at.ratio) === at.across, said);
  assert.ok(whole(at.screen.height * at.ratio) && Math.round(at.screen.height * at.ratio) === at.down, said);
  assert.ok(whole(at.screen.left * at.ratio) && whole(at.screen.top * at.ratio), said);
  assert.ok(at.screen.left >= 0 && at.screen.top >= 0 && at.screen.right <= at.view.width + 1e-3 &&
            at.screen.bottom <= at.view.height + 1e-3, said);
  assert.ok(!overlap(at.screen, at.bar) && !overlap(at.screen, at.help) && !overlap(at.bar, at.help), said);
}

test('at every window size and pixel ratio the first frame is drawn and a tap lands on its point', async () => {
  const stages = [[], [Game], [NewGame, point(120, 55)]];
  const frames = headlessFrames(stages);
  for (const [width, height, ratio, phone] of EveryScreen) {
    const what = `${width} x ${height} at ${ratio}${phone ? ' on a phone' : ''}`;
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio,
                                               isMobile: !!phone, hasTouch: !!phone });
    const page = await play(context);
    const at = await layoutOf(page);
    assertLaidOut(at, what);
    assert.equal(await settle(page, frames[0]), 0, what);
    assert.equal(await shownAsDrawn(page, at.screen), 0, what);
    await playStages(page, stages.slice(1), frames.slice(1), !!phone).catch((error) => {
      error.message = `${what}: ${error.message}`;
      throw error;
    });
    await context.close();
  }
});

test('a window resized during a game keeps the game drawn, and taps still land', async () => {
  const stages = [[Game, NewGame], [point(120, 55)], [point(120, 85)], [point(75, 19)]];
  const frames = headlessFrames(stages);
  const context = await browser.newContext({ viewport: { width: 1280, height: 1000 } });
  const page = await play(context);
  // A size before each stage: across the heights where the scale changes, and back.
  const sizes = [[1280, 1000], [1280, 639], [800, 600], [1280, 1000]];
  for (let s = 0; s < stages.length; ++s) {
    const [width, height] = sizes[s];
    await page.setViewportSize({ width, height });
    await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
    if (s > 0) {
      assert.equal(await settle(page, frames[s - 1]), 0, `drawn again at ${width} x ${height}`);
    }
    assertLaidOut(await layoutOf(page), `${width} x ${height}`);
    await playStages(page, [stages[s]], [frames[s]]);
  }
  await context.close();
});

// A phone with a notch and rounded corners, upright and on its side: the screen (the board's
// points and the menu bar), the bar and the page's buttons stay inside the safe area, the buttons
// are a finger's size, and taps land.
test('on a phone with a notch nothing of the game is under it, upright or on its side', async () => {
  const stages = [[Game], [NewGame, point(120, 55)]];
  const frames = headlessFrames(stages);
  const cases = [
    { viewport: { width: 390, height: 844 }, insets: { top: 47, bottom: 34, left: 0, right: 0 } },
    { viewport: { width: 844, height: 390 }, insets: { top: 0, bottom: 21, left: 47, right: 47 } },
  ];
  for (const { viewport, insets } of cases) {
    const what = `${viewport.width} x ${viewport.height}`;
    const context = await browser.newContext({ ...Phone, viewport });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    const devtools = await context.newCDPSession(page);
    await devtools.send('Emulation.setSafeAreaInsetsOverride', { insets });
    await page.goto(address);
    await running(page);
    const at = await layoutOf(page);
    const safe = { left: insets.left, top: insets.top, right: viewport.width - insets.right,
                   bottom: viewport.height - insets.bottom };
    const inside = (box) => box.left >= safe.left - 1e-3 && box.top >= safe.top - 1e-3 &&
                            box.right <= safe.right + 1e-3 && box.bottom <= safe.bottom + 1e-3;
    assertLaidOut(at, what);
    assert.ok(inside(at.screen), `${what}: ${JSON.stringify(at.screen)}`);
    const buttons = await page.evaluate(() => [...document.querySelectorAll('#bar, #bar button:not([hidden])')]
      .map((element) => element.getBoundingClientRect().toJSON()));
    for (const box of buttons) {
      assert.ok(inside(box), `${what}: ${JSON.stringify(box)}`);
    }
    assert.ok(buttons.slice(1).every((box) => box.height >= 44), JSON.stringify(buttons));
    await playStages(page, stages, frames, true);
    await context.close();
  }
});

// Pinch zoom is the browser's outside the screen; the screen keeps its touches for the game, and
// a tap after a zoom still lands on its point.
test('a pinch outside the screen zooms the page, and taps still land', async () => {
  const stages = [[Game], [NewGame]]; // both in sight, near where the pinch zoomed in
  const frames = headlessFrames(stages);
  const context = await browser.newContext({ ...Phone, viewport: { width: 390, height: 844 } });
  const page = await play(context);
  const devtools = await context.newCDPSession(page);
  const help = await page.locator('#help').boundingBox();
  await devtools.send('Input.synthesizePinchGesture', { x: help.x + 40, y: help.y + 1, scaleFactor: 2 });
  await page.waitForFunction(() => visualViewport.scale > 1.5);
  for (let s = 0; s < stages.length; ++s) {
    for (const [x, y] of stages[s]) {
      // DevTools takes a touch in CSS pixels from the zoomed view's corner.
      const spot = await page.evaluate(([x, y]) => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return [box.left + ((x + 0.5) * box.width) / 240 - visualViewport.offsetLeft,
                box.top + ((y + 0.5) * box.height) / 320 - visualViewport.offsetTop];
      }, [x, y]);
      await devtools.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: spot[0], y: spot[1] }] });
      await devtools.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }
    assert.equal(await settle(page, frames[s]), 0, `stage ${s}`);
  }
  await context.close();
});

// What the live region says is what the program said in words, the headless run's `said`.
test('the live region says the moves, a capture, the status line and a dialog', async () => {
  const spots = [[120, 10], [10, 120], [230, 120], [120, 230], [120, 120], [120, 85], [120, 155], [155, 120],
                 [85, 120], [120, 55], [55, 120], [120, 185], [185, 120], [164, 19], [75, 19], [164, 220],
                 [75, 220], [19, 164], [19, 75], [220, 164], [220, 75]];
  // White's moves against Novice; Black's last reply takes a stone off.
  const moves = [[9, 5], [0, 9], [13, 0], [5, 4], [20, 2], [18, 1], [4, 6]];
  const stages = [[Game, NewGame], ...moves.map(([from, to]) => [point(...spots[from]), point(...spots[to])]),
                  ['key ctrl+a']];
  const frames = headlessFrames(stages, 'said\n');
  const words = frames.said.trimEnd().split('\n');
  assert.ok(words.includes('Black moved from 7 to 12. 1 stone came off.'), frames.said);
  const context = await browser.newContext();
  const page = await play(context);
  await playStages(page, stages, frames);
  await page.waitForFunction((count) => window.quintarole.said.length >= count, words.length);
  assert.deepEqual(await page.evaluate(() => window.quintarole.said), words);
  // The region holds the last of them, the About dialog's words last.
  const region = await page.locator('#said');
  assert.equal(await region.getAttribute('aria-live'), 'polite');
  const lines = await region.locator('p').allTextContents();
  assert.deepEqual(lines, words.slice(-lines.length));
  assert.match(lines.at(-1), /^About\. Quintarole Version /);
  assert.ok(lines.includes('Black moved from 7 to 12. 1 stone came off.'), lines.join('\n'));
  assert.ok(await page.locator('#screen').getAttribute('aria-label'));
  await context.close();
});

// By keys the live region says the stylus's point, a selected stone, the menus' items and the
// focused control of a dialog, in the words the headless run said.
test('the live region says where the stylus stands, the menus and the focused control', async () => {
  const keys = (...names) => names.map((name) => 'key ' + name);
  const stages = [[Game, NewGame], keys('up', 'up', 'up', 'return', 'down'), keys('f10', 'down', 'escape'),
                  keys('f10', 'right', 'return'), keys('tab', 'space', 'tab', 'tab', 'tab', 'space')];
  const frames = headlessFrames(stages, 'said\n');
  const words = frames.said.trimEnd().split('\n');
  for (const line of ['point 9, White stone', 'point 5, empty', 'point 9, White stone, selected', 'New Game',
                      'Computer AI (Amateur), radio button, checked', 'Enter Tournament Mode, check box, not checked',
                      'Enter Tournament Mode, check box, checked']) {
    assert.ok(words.includes(line), `${line} in\n${frames.said}`);
  }
  const context = await browser.newContext({ viewport: { width: 800, height: 1000 } });
  const page = await play(context);
  await playStages(page, stages, frames);
  await page.waitForFunction((count) => window.quintarole.said.length >= count, words.length);
  assert.deepEqual(await page.evaluate(() => window.quintarole.said), words);
  assert.equal(await page.locator('#said p').last().textContent(), 'Enter Tournament Mode, check box, checked');
  await context.close();
});

test('the loading bar shows how far the download has come and goes at the first frame', async () => {
  const context = await browser.newContext({ serviceWorkers: 'block' });
  // What the bar showed, at every animation frame until the first frame of the game.
  await context.addInitScript(() => {
    window.barSeen = [];
    const look = () => {
      const bar = document.getElementById('loading-bar');
      if (bar && window.quintarole?.framesDrawn === 0) {
        window.barSeen.push(bar.value);
      }
      if (!window.quintarole || window.quintarole.framesDrawn === 0) {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
  });
  const page = await context.newPage();
  const network = await context.newCDPSession(page);
  await network.send('Network.enable');
  await network.send('Network.emulateNetworkConditions',
                     { offline: false, latency: 0, downloadThroughput: 5e5, uploadThroughput: -1 });
  await page.goto(address);
  await running(page);
  const seen = await page.evaluate(() => window.barSeen);
  const during = new Set(seen.filter((value) => value > 5 && value < 90));
  assert.ok(during.size >= 2, `the bar showed ${[...new Set(seen)].join(' ')}`);
  assert.deepEqual(seen, [...seen].sort((a, b) => a - b), 'it never goes back');
  assert.equal(await page.locator('#loading').isHidden(), true);
  await context.close();
});

test('the sound switch is kept across a reload, and off it plays nothing', async () => {
  const context = await browser.newContext();
  const first = await play(context);
  const sound = first.locator('#sound');
  assert.equal(await sound.getAttribute('aria-pressed'), 'true');
  await sound.click();
  assert.equal(await sound.getAttribute('aria-pressed'), 'false');
  await first.close();
  const page = await play(context);
  assert.equal(await page.locator('#sound').getAttribute('aria-pressed'), 'false');
  for (const step of [Game, NewGame, point(120, 55), point(120, 85)]) {
    await tap(page, step);
  }
  await page.waitForFunction(() => window.quintarole.sounds.length >= 3);
  assert.equal(await page.evaluate(() => window.quintarole.soundsStarted), 0);
  await page.locator('#sound').click();
  await page.close();
  const again = await play(context);
  assert.equal(await again.locator('#sound').getAttribute('aria-pressed'), 'true');
  await context.close();
});

test('full screen keeps the screen in whole device pixels', async () => {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await play(context);
  const before = await layoutOf(page);
  await page.locator('#fullscreen').click();
  // The page sizes the screen again when the browser says it went full screen.
  await page.waitForFunction(() => document.getElementById('fullscreen').textContent === 'Leave full screen');
  const at = await layoutOf(page);
  assert.equal(at.across % 240, 0);
  assert.equal(at.across / 240, at.down / 320);
  assert.ok(at.across >= before.across);
  assert.ok(whole(at.screen.left) && whole(at.screen.top), JSON.stringify(at.screen));
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement === null);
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

test('Tab goes round the page and the game, but stays in a dialog of the game', async () => {
  const keys = (...names) => names.map((name) => 'key ' + name);
  const stages = [[], keys('f10', 'right', 'return'), keys('tab'), keys('escape')];
  const frames = headlessFrames(stages);
  const context = await browser.newContext({ viewport: { width: 800, height: 1000 } });
  const page = await play(context);
  const focused = () => page.evaluate(() => document.activeElement.id);
  const order = [];
  for (let i = 0; i < 5; ++i) {
    await page.keyboard.press('Tab');
    order.push(await focused());
  }
  assert.deepEqual(order, ['sound', 'fullscreen', 'analysis-toggle', 'screen', 'help']);
  for (const expected of ['screen', 'analysis-toggle', 'fullscreen', 'sound']) {
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), expected);
  }
  // The page's buttons take their keys, and none of them reaches the game (Enter there would show
  // the stylus).
  await page.keyboard.press('Enter');
  assert.equal(await page.locator('#sound').getAttribute('aria-pressed'), 'false');
  await page.keyboard.press(' ');
  assert.equal(await page.locator('#sound').getAttribute('aria-pressed'), 'true');
  assert.equal(await settle(page, frames[0]), 0);

  // The focused game shows a ring round it, inside the window's pixels.
  for (let i = 0; i < 3; ++i) {
    await page.keyboard.press('Tab');
  }
  assert.equal(await focused(), 'screen');
  const box = await page.locator('#screen').boundingBox();
  const shot = await page.screenshot({ clip: { x: box.x - 3, y: box.y + box.height / 2, width: 1, height: 1 } });
  const ring = await page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const scratch = new OffscreenCanvas(1, 1).getContext('2d');
    scratch.drawImage(bitmap, 0, 0);
    return [...scratch.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, shot.toString('base64'));
  assert.deepEqual(ring, [0x5a, 0xa9, 0xff]);

  // In Options, Tab is the dialog's; once it is closed, Tab leaves the game again.
  await playStages(page, stages.slice(1), frames.slice(1));
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'help');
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
    const heard = await first.evaluate(() => window.quintarole.sounds.length);
    for (const step of stages[s]) {
      await tap(first, step);
    }
    if (s === 2) {
      // The status line reads the same while the computer thinks; its reply's sound says it moved,
      // and only then does the T button take a tap.
      await first.waitForFunction((n) => window.quintarole.sounds.length >= n + 2, heard);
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

test('a second tab is refused while the first plays, and plays once the first is closed', async () => {
  const context = await browser.newContext();
  const first = await play(context);
  const second = await open(context);
  assert.equal(await second.evaluate(() => window.quintarole.state), 'elsewhere');
  assert.match(await second.locator('#notice-text').textContent(), /already open/);
  // Once the first tab is closed, the game starts in the second.
  await first.close();
  await running(second);
  assert.equal(await second.locator('#notice').isHidden(), true);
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

test('a first visit fetches each file once, and the game then plays from the cache', async () => {
  const [logged, loggedAddress] = await serve('--log');
  try {
    const lines = logged.said; // "GET /path 200", a line a request
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
    await page.goto(loggedAddress);
    await running(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    const release = fs.readdirSync(site).find((name) => name.startsWith('release-'));
    const game = fs.readdirSync(path.join(site, release)).filter((name) => !name.startsWith('engine.'));
    // Every file of the game was kept, each asked of the server once.
    const kept = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0])).keys())
      .map((request) => new URL(request.url).pathname));
    for (const name of game) {
      assert.ok(kept.includes(`/${release}/${name}`), `${name} is kept`);
    }
    const paths = lines.map((line) => line.split(' ')[1]);
    const twice = paths.filter((p, i) => paths.indexOf(p) !== i);
    assert.deepEqual(twice, [], `asked twice, of ${paths.length} requests:\n${lines.join('\n')}`);
    assert.equal(paths.length, new Set(paths).size);
    await context.close();
  } finally {
    logged.kill();
  }
});

test('a reload after a deploy runs the new release, on a host that lets browsers keep files a year', async () => {
  // The new release: the build's files with a page script that says so, made into a site as the
  // build makes it.
  const files = path.join(path.dirname(site), 'release-files');
  const newFiles = path.join(scratch, 'new-files');
  fs.cpSync(files, newFiles, { recursive: true });
  fs.appendFileSync(path.join(newFiles, 'page.js'), "window.quintaroleRelease = 'new';\n");
  const newSite = path.join(scratch, 'new-site');
  const made = spawnSync('python3', [path.join(root, 'web/release.py'), newFiles, path.join(root, 'web'), newSite],
                         { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  const newRelease = made.stdout.trim();
  const oldRelease = fs.readdirSync(site).find((name) => name.startsWith('release-'));
  assert.notEqual(newRelease, oldRelease);

  // One address, whose folder is swapped for the new one as a deploy does.
  const served = path.join(scratch, 'served');
  fs.symlinkSync(site, served);
  const [host, hostAddress] = await serve('--cache-forever', served);
  try {
    const context = await browser.newContext();
    const page = await context.newPage();
    page.on('console', (message) => message.type() === 'error' && problems.push(message.text()));
    await page.goto(hostAddress);
    await running(page);
    await page.evaluate(() => navigator.serviceWorker.ready);
    assert.equal(await page.evaluate(() => window.quintaroleRelease), undefined);

    fs.symlinkSync(newSite, served + '.next');
    fs.renameSync(served + '.next', served);
    for (const visit of ['the reload after the deploy', 'the one after it']) {
      await page.reload();
      await running(page);
      assert.equal(await page.evaluate(() => window.quintaroleRelease), 'new', visit);
      // Nothing of the old release was used, and the game runs: its script and program agree.
      const old = await page.evaluate((folder) => performance.getEntriesByType('resource')
        .map((entry) => entry.name).filter((name) => name.includes(folder)), oldRelease);
      assert.deepEqual(old, [], visit);
      assert.deepEqual(await noProgramComplaints(page), [], visit);
    }
    // The new service worker took over and dropped the old release's cache.
    await page.waitForFunction(async (name) => (await caches.keys()).join() === name, 'quintarole-' + newRelease);
    await context.close();
  } finally {
    host.kill();
  }
});

test('Chromium finds the page installable, and the engine page loads without a console error', async () => {
  // A profile of its own: Chromium installs nothing from a private window.
  const context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'],
  });
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address);
  await running(page);
  await page.evaluate(() => navigator.serviceWorker.ready);
  const devtools = await context.newCDPSession(page);
  const { installabilityErrors } = await devtools.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  const { errors: manifestErrors } = await devtools.send('Page.getAppManifest');
  assert.deepEqual(manifestErrors, []);
  // The installed game turns with the phone, and stays one app across releases.
  const { data } = await devtools.send('Page.getAppManifest');
  const manifest = JSON.parse(data);
  assert.equal(manifest.orientation, 'any');
  assert.ok(manifest.id, 'the manifest names its id');
  const { appId } = await devtools.send('Page.getAppId');
  assert.equal(appId, address);
  // The site's own icon, where browsers look for it.
  const favicon = await page.evaluate(async () => {
    const response = await fetch('/favicon.ico', { cache: 'no-store' });
    const bitmap = await createImageBitmap(await response.blob());
    return [response.status, response.headers.get('Content-Type'), bitmap.width, bitmap.height];
  });
  assert.deepEqual(favicon, [200, 'image/x-icon', 32, 32]);
  // The icons the manifest names are there, at the sizes it says.
  const icons = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]').href;
    const manifest = await (await fetch(link)).json();
    return Promise.all(manifest.icons.map(async (icon) => {
      const bitmap = await createImageBitmap(await (await fetch(new URL(icon.src, link))).blob());
      return [icon.sizes, `${bitmap.width}x${bitmap.height}`, icon.purpose || 'any'];
    }));
  });
  assert.deepEqual(icons.map(([sizes, real]) => sizes === real), icons.map(() => true), JSON.stringify(icons));
  assert.ok(icons.some(([, , purpose]) => purpose === 'maskable'));
  assert.deepEqual(icons.filter(([, , purpose]) => purpose === 'any').map(([sizes]) => sizes), ['192x192', '512x512']);

  await page.goto(address + 'engine.html');
  await page.waitForFunction(() => typeof window.engineAnswer === 'function');
  await page.reload();
  await page.waitForFunction(() => typeof window.engineAnswer === 'function');
  assert.deepEqual(errors, []);
  await context.close();
});

test('without the browser\'s storage the game plays on, says so once, and takes it up again after a reload', async () => {
  const note = (page) => page.evaluate(() => {
    const element = document.getElementById('storage-note');
    return element.hidden ? null : element.textContent;
  });
  const chooseDiehard = [Tools, Options, Diehard, DialogOk];
  // How the storage goes; `back` makes it come back for the next load.
  const cases = [
    { name: 'IndexedDB missing', said: /will not be kept/,
      before: (context) => context.addInitScript(() => {
        if (!sessionStorage.getItem('storage back')) {
          Object.defineProperty(window, 'indexedDB', { get: () => undefined });
        }
      }),
      back: (page) => page.evaluate(() => sessionStorage.setItem('storage back', '1')) },
    { name: 'IndexedDB refused, as in a private window', said: /will not be kept/,
      before: (context) => context.addInitScript(() => {
        if (!sessionStorage.getItem('storage back')) {
          IDBFactory.prototype.open = () => {
            throw new DOMException('A mutation operation was attempted on a database that did not allow mutations.',
                                   'InvalidStateError');
          };
        }
      }),
      back: (page) => page.evaluate(() => sessionStorage.setItem('storage back', '1')) },
    { name: 'quota exceeded', said: /no longer keeps/,
      // Chromium holds an open database to the quota it had when it was opened.
      beforeLoad: (devtools, origin) => devtools.send('Storage.overrideQuotaForOrigin', { origin, quotaSize: 1024 }),
      back: (page, devtools, origin) => devtools.send('Storage.overrideQuotaForOrigin', { origin }) },
    { name: 'storage cleared', said: /were lost/,
      during: (devtools, origin) => devtools.send('Storage.clearDataForOrigin', { origin, storageTypes: 'indexeddb' }) },
  ];
  const chosen = headlessFrames([chooseDiehard]);
  const [, options] = headlessFrames([chooseDiehard, [Tools, Options]]);
  for (const c of cases) {
    const context = await browser.newContext();
    await c.before?.(context);
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(error.message));
    const devtools = await context.newCDPSession(page);
    const origin = new URL(address).origin;
    await c.beforeLoad?.(devtools, origin);
    await page.goto(address);
    await running(page);
    await c.during?.(devtools, origin);
    for (const step of chooseDiehard) {
      await tap(page, step);
    }
    await page.waitForFunction(() => !document.getElementById('storage-note').hidden, null, { timeout: SettleMs });
    assert.match(await note(page), c.said, c.name);
    // The game plays on: a new game starts, and the note is said once.
    const [newGame] = headlessFrames([[Game, NewGame]]);
    await tap(page, Game);
    await tap(page, NewGame);
    assert.equal(await settle(page, newGame, { top: StatusTop, bottom: StatusBottom }), 0, c.name);
    assert.ok((await page.locator('#storage-note').count()) === 1);

    await c.back?.(page, devtools, origin);
    await page.reload();
    await running(page);
    await playStages(page, [chooseDiehard], chosen);
    await page.reload();
    await running(page);
    // The store is kept again: Diehard was chosen and is there after the reload, unsaid.
    await tap(page, Tools);
    await tap(page, Options);
    const diehardChecked = `(pixels) => pixels[((${DiehardDot[1]} * 240) + ${DiehardDot[0]}) * 4] === 0`;
    assert.equal(await settle(page, options, { also: diehardChecked }), 0, c.name);
    assert.equal(await note(page), null, c.name);
    assert.deepEqual(await noProgramComplaints(page), [], c.name);
    await context.close();
  }
});

// Linking the same sources again gives the same site, byte for byte: a returning player then
// downloads only what a change changed. Last but one, as it builds the site the others serve.
test('the same sources link into the same site, byte for byte', () => {
  const contents = (folder) => Object.fromEntries(fs.readdirSync(folder, { recursive: true }).sort()
    .filter((name) => fs.statSync(path.join(folder, name)).isFile())
    .map((name) => [name, crypto.createHash('sha256').update(fs.readFileSync(path.join(folder, name))).digest('hex')]));
  const before = contents(site);
  const build = path.dirname(site);
  for (const linked of ['quintarole.js', 'engine.js']) {
    fs.rmSync(path.join(build, 'release-files', linked)); // linked again below
  }
  const made = spawnSync('cmake', ['--build', build, '--target', 'quintarole_site'],
                         { encoding: 'utf8', env: { ...process.env, NODE_PATH: '/usr/share/nodejs' } });
  assert.equal(made.status, 0, made.stdout + made.stderr);
  assert.deepEqual(contents(site), before);
});

test('no page said an error', () => {
  assert.deepEqual(problems, []);
});
