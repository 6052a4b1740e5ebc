// The page around the game: it draws the program's frames on the canvas, hands it taps and keys,
// plays its sounds, and keeps it to one tab at a time. The program runs on a worker thread; this
// thread only ever tries the frame's lock, so the page never waits for the program.
'use strict';

(function () {
  const Width = 240;
  const Height = 320;
  // InputEvent::Kind of the presenter seam.
  const Kind = { PointerDown: 1, PointerUp: 2, PointerMove: 3, KeyDown: 4, KeyUp: 5, Character: 6 };

  // The release's folder, where this script is and the game's other files are.
  const releaseFolder = new URL('.', document.currentScript.src).href;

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
    ArrowRight: 0x27, ArrowDown: 0x28, Control: 0x11, Shift: 0x10,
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
    // The browser keeps its own shortcuts, but for the two the game has.
    const gameShortcut = event.ctrlKey && (key === 0x41 || key === 0x51);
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

  // beepKind: the MessageBeep kind the wave stands for, or -1 for the program's own sounds.
  function playWave(address, size, serial, takenAddress, beepKind) {
    const bytes = Module.HEAPU8.slice(address, address + size);
    Atomics.store(Module.HEAPU32, takenAddress >> 2, serial);
    page.sounds.push(beepKind < 0 ? 'wave of ' + size + ' bytes' : 'beep 0x' + beepKind.toString(16).toUpperCase());
    stopSound();
    if (!audio) {
      return;
    }
    const mine = generation;
    audio.decodeAudioData(bytes.buffer).then(
      (buffer) => mine === generation && playBuffer(buffer),
      () => console.warn('quintarole: cannot play a sound'));
  }

  // Storage ----------------------------------------------------------------------------------

  // What the page says, once, when the browser keeps the game's store no longer (or never did);
  // the game plays on, and a later load tries the browser's storage again.
  const storageNotes = {
    none: 'This browser keeps no storage for this page: settings and scores will not be kept ' +
          'after it is closed.',
    unkept: 'The browser no longer keeps what the game stores (it may have no room left): ' +
            'settings and scores from now on will not be kept after the page is closed.',
    lost: "The site's storage was cleared: the settings and scores kept so far were lost, and " +
          'from now on they will not be kept after the page is closed.',
  };

  function noteStorage(kind) {
    const note = document.getElementById('storage-note');
    if (note && note.hidden) {
      note.textContent = storageNotes[kind];
      note.hidden = false;
    }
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
      locateFile: (name) => releaseFolder + name,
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
        cursor: (wait) => {
          canvas.style.cursor = wait ? 'wait' : 'default';
        },
        raise: () => canvas.focus(),
        storage: noteStorage,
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
    script.src = releaseFolder + 'quintarole.js';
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

  // The game's files come through the service worker once it controls the page, so that a first
  // visit fetches each of them once. A page it will not control (a reload past it, a browser that
  // refused it) plays from the network.
  function whenServed(registered) {
    const workers = navigator.serviceWorker;
    if (workers.controller) {
      return Promise.resolve();
    }
    return new Promise((resolve) => {
      workers.addEventListener('controllerchange', resolve, { once: true });
      registered.then((registration) => {
        const coming = registration.installing || registration.waiting;
        if (!coming) {
          resolve();
          return;
        }
        coming.addEventListener('statechange', () => coming.state === 'redundant' && resolve());
      }, resolve);
    });
  }

  // Threads share memory only in a page isolated from other sites (the two headers); where the
  // host does not send them, the service worker adds them, from the next load on.
  let served = Promise.resolve();
  if ('serviceWorker' in navigator) {
    const registered = navigator.serviceWorker.register('sw.js');
    registered.catch(() => {});
    served = whenServed(registered);
  }
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem('quintarole-isolating');
    served.then(claimAndStart);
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
