// The page around the game: it draws the program's frames on the canvas, hands it taps and keys,
// plays its sounds, and keeps it to one tab at a time. The program runs on a worker thread; this
// thread only ever tries the frame's lock, so the page never waits for the program.
'use strict';

(function () {
  const Width = 240;
  const Height = 320;
  // InputEvent::Kind of the presenter seam.
  const Kind = { PointerDown: 1, PointerUp: 2, PointerMove: 3, KeyDown: 4, KeyUp: 5, Character: 6 };

  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const restart = document.getElementById('restart');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(Width, Height);

  // What the page is doing, for the player's notice and for tests.
  // sounds: what the program asked to hear, in the headless script's words; soundsStarted: how
  // many of them Web Audio began to play.
  const page = {
    state: 'loading', framesDrawn: 0, firstFrameMs: null, status: null, stderr: [], sounds: [], soundsStarted: 0,
  };
  window.quintarole = page;

  let frameAddress = 0;
  let lastSerial = 0; // the program has presented no frame yet: its buffer is still empty
  let orientation = 0;
  let pointerIsDown = false;
  let releaseLock = () => {};

  // A notice in the canvas's place; `button` labels the button that loads the page again.
  function show(text, button) {
    noticeText.textContent = text;
    restart.hidden = !button;
    restart.textContent = button || '';
    notice.hidden = false;
  }

  restart.addEventListener('click', () => location.reload());

  // Scale ------------------------------------------------------------------------------------

  // The largest whole number of device pixels a screen pixel can take in the window.
  function fit() {
    const turned = orientation % 180 !== 0;
    const ratio = window.devicePixelRatio || 1;
    const across = turned ? Height : Width;
    const down = turned ? Width : Height;
    const scale = Math.max(1, Math.floor(Math.min((innerWidth * ratio) / across, (innerHeight * ratio) / down)));
    canvas.style.width = (Width * scale) / ratio + 'px';
    canvas.style.height = (Height * scale) / ratio + 'px';
    canvas.style.transform = orientation ? 'rotate(' + orientation + 'deg)' : '';
  }
  window.addEventListener('resize', fit);
  fit();

  // Frames -----------------------------------------------------------------------------------

  function draw() {
    requestAnimationFrame(draw);
    const words = Module.HEAP32;
    const lock = frameAddress >> 2;
    const serial = Atomics.load(words, lock + 1);
    if (serial === lastSerial || Atomics.compareExchange(words, lock, 0, 1) !== 0) {
      return; // nothing new, or the program is writing it: the next animation frame looks again
    }
    const pixels = Module.HEAPU32.subarray(lock + 2, lock + 2 + Width * Height);
    const out = image.data;
    for (let i = 0, j = 0; i < pixels.length; ++i, j += 4) {
      const pixel = pixels[i];
      out[j] = (pixel >>> 16) & 0xff;
      out[j + 1] = (pixel >>> 8) & 0xff;
      out[j + 2] = pixel & 0xff;
      out[j + 3] = 0xff;
    }
    Atomics.store(words, lock, 0);
    lastSerial = serial;
    context.putImageData(image, 0, 0);
    page.framesDrawn += 1;
    if (page.framesDrawn === 1) {
      page.firstFrameMs = performance.now(); // since the page's navigation began
    }
  }

  // Input ------------------------------------------------------------------------------------

  function send(kind, x, y, virtualKey, flags, character) {
    if (page.state === 'running') {
      Module._quintarole_web_input(kind, x, y, virtualKey || 0, flags || 0, character || 0);
    }
  }

  // The portrait screen pixel under a point of the page, the canvas turned or not.
  function toScreen(event) {
    const box = canvas.getBoundingClientRect();
    const dx = event.clientX - (box.left + box.width / 2);
    const dy = event.clientY - (box.top + box.height / 2);
    const angle = (-orientation * Math.PI) / 180;
    const cos = Math.round(Math.cos(angle));
    const sin = Math.round(Math.sin(angle));
    const u = dx * cos - dy * sin + canvas.offsetWidth / 2;
    const v = dx * sin + dy * cos + canvas.offsetHeight / 2;
    const clamp = (n, top) => Math.min(Math.max(n, 0), top - 1);
    return [clamp(Math.floor((u * Width) / canvas.offsetWidth), Width),
            clamp(Math.floor((v * Height) / canvas.offsetHeight), Height)];
  }

  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) {
      return;
    }
    unlockAudio();
    canvas.focus();
    canvas.setPointerCapture(event.pointerId);
    pointerIsDown = true;
    const [x, y] = toScreen(event);
    send(Kind.PointerDown, x, y, 0, modifiers(event));
    event.preventDefault();
  });
  canvas.addEventListener('pointermove', (event) => {
    if (pointerIsDown) {
      const [x, y] = toScreen(event);
      send(Kind.PointerMove, x, y);
    }
  });
  for (const name of ['pointerup', 'pointercancel']) {
    canvas.addEventListener(name, (event) => {
      if (!pointerIsDown) {
        return;
      }
      pointerIsDown = false;
      const [x, y] = toScreen(event);
      send(Kind.PointerUp, x, y, 0, modifiers(event));
    });
  }
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  function modifiers(event) {
    return (event.ctrlKey ? 1 : 0) | (event.shiftKey ? 2 : 0);
  }

  const namedKeys = {
    Enter: 0x0d, Escape: 0x1b, Backspace: 0x08, Tab: 0x09, ' ': 0x20, ArrowLeft: 0x25, ArrowUp: 0x26,
    ArrowRight: 0x27, ArrowDown: 0x28, Control: 0x11, Shift: 0x10, Home: 0x24, End: 0x23, F10: 0x79,
  };
  // Keys that give a character of their own, as the platform's key translation does.
  const keyCharacters = { 0x0d: 13, 0x08: 8, 0x09: 9, 0x1b: 27 };

  function virtualKey(key) {
    if (key.length === 1) {
      const upper = key.toUpperCase();
      if ((upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')) {
        return upper.charCodeAt(0);
      }
    }
    return namedKeys[key] || 0;
  }

  function onKey(event) {
    const down = event.type === 'keydown';
    const key = virtualKey(event.key);
    if (down) {
      unlockAudio();
    }
    if (key !== 0) {
      send(down ? Kind.KeyDown : Kind.KeyUp, 0, 0, key, modifiers(event));
    }
    let character = 0;
    if (down && !event.ctrlKey && !event.altKey && !event.metaKey) {
      character = keyCharacters[key] || (event.key.length === 1 ? event.key.charCodeAt(0) : 0);
    }
    if (character !== 0) {
      send(Kind.Character, 0, 0, 0, 0, character);
    }
    // The browser keeps its own shortcuts, but for the game's: Ctrl+A, Ctrl+Q and the menu bar's
    // Ctrl+Z, Ctrl+Y, Ctrl+T (a browser that keeps Ctrl+T for a new tab never sends it here).
    const gameShortcut = event.ctrlKey && [0x41, 0x51, 0x5a, 0x59, 0x54].includes(key);
    if ((key !== 0 || character !== 0) && (!event.ctrlKey || gameShortcut)) {
      event.preventDefault();
    }
  }
  window.addEventListener('keydown', onKey);
  window.addEventListener('keyup', onKey);

  // Sound ------------------------------------------------------------------------------------

  let audio = null;
  let playing = null;
  let generation = 0;
  let saidNoSound = false;

  // Browsers let a page make sound only once the player has touched it.
  function unlockAudio() {
    if (audio === null) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      try {
        audio = new AudioContext();
      } catch (error) {
        audio = undefined;
      }
    }
    if (!audio) {
      if (!saidNoSound) {
        saidNoSound = true;
        console.warn('quintarole: no sound in this browser; the game plays silently');
      }
      return;
    }
    if (audio.state === 'suspended') {
      audio.resume();
    }
  }

  function stopSound() {
    generation += 1;
    if (playing) {
      try {
        playing.stop();
      } catch (error) {
        // it had ended
      }
      playing = null;
    }
  }

  function playBuffer(buffer) {
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start();
    playing = source;
    page.soundsStarted += 1;
  }

  function playWave(address, size, serial, takenAddress) {
    const bytes = Module.HEAPU8.slice(address, address + size);
    Atomics.store(Module.HEAPU32, takenAddress >> 2, serial);
    page.sounds.push('wave of ' + size + ' bytes');
    stopSound();
    if (!audio) {
      return;
    }
    const mine = generation;
    audio.decodeAudioData(bytes.buffer).then(
      (buffer) => mine === generation && playBuffer(buffer),
      () => console.warn('quintarole: cannot play a sound'));
  }

  // Each kind of message has its own short figure (MessageBeep), as on the desktop.
  const figures = {
    0x10: [[220, 250]], // MB_ICONHAND
    0x20: [[660, 90], [990, 110]], // MB_ICONQUESTION
    0x30: [[523, 90], [523, 90]], // MB_ICONEXCLAMATION
    0x40: [[990, 90], [660, 110]], // MB_ICONASTERISK
    0xffffffff: [[1000, 100]], // the simple beep
  };

  function beep(kind) {
    page.sounds.push('beep 0x' + kind.toString(16).toUpperCase());
    stopSound();
    if (!audio) {
      return;
    }
    const rate = audio.sampleRate;
    const notes = figures[kind] || [[880, 120]];
    const pause = Math.floor(rate / 50);
    let length = 0;
    for (const [, ms] of notes) {
      length += Math.floor((rate * ms) / 1000) + pause;
    }
    const buffer = audio.createBuffer(1, length, rate);
    const samples = buffer.getChannelData(0);
    const ramp = Math.max(1, Math.floor(rate / 200)); // 5 ms in and out, so that it does not click
    let at = 0;
    for (const [hertz, ms] of notes) {
      const count = Math.floor((rate * ms) / 1000);
      for (let i = 0; i < count; ++i) {
        const envelope = Math.min(1, i / ramp, (count - 1 - i) / ramp);
        samples[at + i] = (9000 / 32768) * envelope * Math.sin((2 * Math.PI * hertz * i) / rate);
      }
      at += count + pause;
    }
    playBuffer(buffer);
  }

  // The program ------------------------------------------------------------------------------

  function ended(status) {
    if (page.state === 'ended') {
      return;
    }
    page.state = 'ended';
    page.status = status;
    canvas.classList.add('hidden');
    stopSound();
    show('The game has ended.', 'Play again');
    releaseLock();
  }

  function start() {
    page.state = 'starting';
    window.Module = {
      print: (text) => console.log(text),
      printErr: (text) => {
        page.stderr.push(text);
        console.warn(text);
      },
      quintarole: {
        playWave,
        stopSound: () => {
          page.sounds.push('stop');
          stopSound();
        },
        beep,
        cursor: (wait) => {
          canvas.style.cursor = wait ? 'wait' : 'default';
        },
        raise: () => canvas.focus(),
        orientation: (degrees) => {
          orientation = degrees;
          fit();
        },
        ended,
      },
      onRuntimeInitialized: () => {
        frameAddress = Module._quintarole_web_frame();
        page.state = 'running';
        requestAnimationFrame(draw);
      },
      onExit: ended,
      // The end of the program is no error of the page's.
      quit: (status) => ended(status),
      onAbort: (what) => {
        page.state = 'failed';
        show('The game stopped: ' + what, 'Start again');
        releaseLock();
      },
    };
    const script = document.createElement('script');
    script.src = 'quintarole.js';
    script.onerror = () => show('The game could not be loaded.', 'Try again');
    document.body.appendChild(script);
  }

  // One copy at a time across the browser's tabs, as on the desktop: the tab that holds the lock
  // plays, another says where the game is.
  function claimAndStart() {
    if (!navigator.locks) {
      start();
      return;
    }
    navigator.locks.request('quintarole', { ifAvailable: true }, (lock) => {
      if (lock === null) {
        page.state = 'elsewhere';
        canvas.classList.add('hidden');
        show('Quintarole is already open in another tab or window of this browser. ' +
             'Close it there, then load this page again.', 'Load again');
        return undefined;
      }
      start();
      return new Promise((resolve) => {
        releaseLock = resolve;
      });
    });
  }

  // Threads share memory only in a page isolated from other sites (the two headers); where the
  // host does not send them, the service worker adds them, from the next load on.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem('quintarole-isolating');
    claimAndStart();
  } else if ('serviceWorker' in navigator && !sessionStorage.getItem('quintarole-isolating')) {
    sessionStorage.setItem('quintarole-isolating', '1');
    navigator.serviceWorker.ready.then(() => location.reload());
  } else {
    page.state = 'unsupported';
    canvas.classList.add('hidden');
    show('This browser cannot run the game here: the page must be served with the headers ' +
         'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.', null);
  }
})();
