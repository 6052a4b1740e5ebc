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
  // The sizes of the release's files as they are, which a host that compresses them does not say.
  const releaseSizes = JSON.parse(document.currentScript.dataset.sizes || '{}');

  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const notice = document.getElementById('notice');
  const noticeText = document.getElementById('notice-text');
  const restart = document.getElementById('restart');
  const loading = document.getElementById('loading');
  const loadingBar = document.getElementById('loading-bar');
  const loadingText = document.getElementById('loading-text');
  const soundButton = document.getElementById('sound');
  const fullScreenButton = document.getElementById('fullscreen');
  const said = document.getElementById('said');
  const context = canvas.getContext('2d', { alpha: false });
  let image = context.createImageData(Width, Height);

  // What the page is doing, for the player's notice and for tests.
  // sounds: what the program asked to hear, in the headless script's words; soundsStarted: how
  // many of them Web Audio began to play.
  const page = {
    state: 'loading', framesDrawn: 0, firstFrameMs: null, status: null, stderr: [], sounds: [], soundsStarted: 0,
    said: [], soundOn: true, layout: null,
  };
  window.quintarole = page;

  let frameAddress = 0;
  let lastSerial = 0; // the program has presented no frame yet: its buffer is still empty
  let orientation = 0;
  let pointerIsDown = false;
  let dialogOpen = false; // the program shows a dialog: Tab is its
  let releaseLock = () => {};

  // A notice in the canvas's place; `button` labels the button that loads the page again.
  function show(text, button) {
    noticeText.textContent = text;
    restart.hidden = !button;
    restart.textContent = button || '';
    notice.hidden = false;
    loading.hidden = true;
  }

  restart.addEventListener('click', () => location.reload());

  // Scale ------------------------------------------------------------------------------------

  // The screen is drawn in device pixels: each screen pixel a block of whole device pixels. On a
  // desktop the blocks are the largest whole size that fits. On a phone, where a whole size can
  // leave much of the width unused, the screen fills the space instead, its blocks one device
  // pixel apart in size and spread evenly: device column d shows screen column
  // floor(d * 240 / width), and likewise for rows.
  const BarHeight = 48; // #bar in the stacked layout (style.css)
  const SideColumn = 240; // the least room for the bar and the help beside the screen
  const Ring = 4; // room round the screen for its focus ring (style.css)
  const phone = window.matchMedia('(pointer: coarse)');
  let columns = new Uint16Array(0); // the screen column of each device column of the canvas
  let rows = new Uint16Array(0);
  const frame = new Uint32Array(Width * Height); // the last frame, in the canvas's byte order

  // Layout keeps sizes in 64ths of a CSS pixel: a size in device pixels that is no whole number
  // of them would be drawn with its edges blended. The largest one that is, up to `most`.
  function laidOut(most, ratio) {
    for (let n = most; n > most - 64 && n > 0; --n) {
      const units = (n * 64) / ratio;
      if (Math.abs(units - Math.round(units)) < 1e-6) {
        return n;
      }
    }
    return most;
  }

  // The canvas's size in device pixels across and down, for `across` x `down` screen pixels in a
  // room of `roomAcross` x `roomDown` device pixels, and the scale; `fits` is false when even one
  // device pixel a screen pixel is too large for the room.
  function screenSize(roomAcross, roomDown, across, down, ratio) {
    const exact = Math.min(roomAcross / across, roomDown / down);
    const whole = Math.max(1, Math.floor(exact));
    const fits = exact >= 1;
    if (!phone.matches || whole / exact >= 0.9) {
      // At a ratio such as 3 a whole scale may give a size that layout cannot hold exactly: a
      // row or two fewer then, spread evenly, rather than the browser's own resampling.
      return { across: laidOut(across * whole, ratio), down: laidOut(down * whole, ratio), scale: whole, fits };
    }
    return { across: laidOut(Math.floor(across * exact), ratio), down: laidOut(Math.floor(down * exact), ratio),
             scale: exact, fits };
  }

  // The safe area's insets (a notch, rounded corners), in CSS pixels, as style.css gives them to
  // the body's padding.
  function insets() {
    const style = getComputedStyle(document.body);
    const inset = (side) => parseFloat(style.getPropertyValue('padding-' + side)) || 0;
    return { top: inset('top'), right: inset('right'), bottom: inset('bottom'), left: inset('left') };
  }

  // The size the pixel maps were made for: they follow the canvas's size, whatever set it.
  let mapped = { width: 0, height: 0 };

  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const turned = orientation % 180 !== 0;
    const across = turned ? Height : Width;
    const down = turned ? Width : Height;
    const safe = insets();
    // The room round the screen for its focus ring goes first when the window is too small.
    let stacked;
    let side;
    let ring;
    for (ring of [Ring, 0]) {
      const viewAcross = Math.floor((innerWidth - safe.left - safe.right - 2 * ring) * ratio);
      const viewDown = Math.floor((innerHeight - safe.top - safe.bottom - 2 * ring) * ratio);
      stacked = screenSize(viewAcross, viewDown - BarHeight * ratio, across, down, ratio);
      side = screenSize(viewAcross - SideColumn * ratio, viewDown, across, down, ratio);
      if (stacked.fits || side.fits) {
        break;
      }
    }
    // The larger screen of the layouts it fits in whole; the side one when both give the same.
    const better = side.fits !== stacked.fits ? side.fits : side.scale >= stacked.scale;
    const layout = better ? 'side' : 'stacked';
    const size = layout === 'side' ? side : stacked;
    document.body.className = layout;
    page.layout = layout;

    const width = turned ? size.down : size.across; // the canvas's own, upright
    const height = turned ? size.across : size.down;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    if (mapped.width !== width || mapped.height !== height) {
      mapped = { width, height };
      image = context.createImageData(width, height);
      columns = Uint16Array.from({ length: width }, (_, d) => Math.floor((d * Width) / width));
      rows = Uint16Array.from({ length: height }, (_, d) => Math.floor((d * Height) / height));
      if (page.framesDrawn > 0) {
        paint();
      }
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    if (layout === 'side') {
      stage.style.width = size.across / ratio + 2 * ring + 'px';
      stage.style.height = '';
    } else {
      stage.style.width = '';
      stage.style.height = size.down / ratio + 2 * ring + 'px';
    }
    // The canvas's corner on a whole device pixel, or the browser would blur it: placed by hand
    // in the middle of its room (a transform by a fraction of a pixel is drawn blended), at a
    // whole CSS pixel too (a phone's browser rounds a fraction of one its own way).
    const room = stage.getBoundingClientRect();
    const shownAcross = size.across / ratio;
    const shownDown = size.down / ratio;
    let step = 1;
    while (step < 64 && Math.abs(step * ratio - Math.round(step * ratio)) > 1e-6) {
      step += 1;
    }
    const snap = (at) => Math.round(at / step) * step;
    const left = snap(room.left + (room.width - shownAcross) / 2) - room.left;
    const top = snap(room.top + (room.height - shownDown) / 2) - room.top;
    // A turned canvas turns about its middle.
    canvas.style.left = left + (shownAcross - width / ratio) / 2 + 'px';
    canvas.style.top = top + (shownDown - height / ratio) / 2 + 'px';
    canvas.style.transform = orientation ? 'rotate(' + orientation + 'deg)' : '';
  }
  window.addEventListener('resize', fit);
  phone.addEventListener('change', fit);

  // Frames -----------------------------------------------------------------------------------

  function paint() {
    const out = new Uint32Array(image.data.buffer);
    const width = canvas.width;
    for (let y = 0, at = 0; y < rows.length; ++y, at += width) {
      if (y > 0 && rows[y] === rows[y - 1]) {
        out.copyWithin(at, at - width, at); // the same screen row again
        continue;
      }
      const from = rows[y] * Width;
      for (let x = 0; x < width; ++x) {
        out[at + x] = frame[from + columns[x]];
      }
    }
    context.putImageData(image, 0, 0);
  }

  function draw() {
    requestAnimationFrame(draw);
    const words = Module.HEAP32;
    const lock = frameAddress >> 2;
    const serial = Atomics.load(words, lock + 1);
    if (serial === lastSerial || Atomics.compareExchange(words, lock, 0, 1) !== 0) {
      return; // nothing new, or the program is writing it: the next animation frame looks again
    }
    const pixels = Module.HEAPU32.subarray(lock + 2, lock + 2 + Width * Height);
    for (let i = 0; i < pixels.length; ++i) {
      const pixel = pixels[i]; // 0x00RRGGBB; the canvas's bytes are R, G, B, A
      frame[i] = 0xff000000 | ((pixel & 0xff) << 16) | (pixel & 0xff00) | ((pixel >>> 16) & 0xff);
    }
    Atomics.store(words, lock, 0);
    lastSerial = serial;
    paint();
    page.framesDrawn += 1;
    if (page.framesDrawn === 1) {
      page.firstFrameMs = performance.now(); // since the page's navigation began
      performance.mark('quintarole:frame');
      loading.hidden = true;
      if ('serviceWorker' in navigator) {
        registerWorker();
      }
    }
  }

  // Loading ----------------------------------------------------------------------------------

  function progress(percent, text) {
    loadingBar.value = Math.max(loadingBar.value, percent);
    loadingText.textContent = text + ' ' + Math.round(loadingBar.value) + ' %';
  }

  // How far the program's files have come: the bytes of each one the page asks for, counted on a
  // copy of its response, so that the response itself is read as it arrives (the module compiled
  // while it downloads) and keeps its address (the browser keeps the compiled code with the file).
  const downloads = new Set();
  function showDownloads() {
    let done = 0;
    let size = 0;
    for (const download of downloads) {
      done += Math.min(download.done, download.size);
      size += download.size;
    }
    if (size > 0) {
      progress(5 + (85 * done) / size, 'Loading the game…');
    }
  }
  function fetchCounted(name) {
    return fetch(releaseFolder + name, { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) {
        throw new Error(name + ': ' + response.status);
      }
      const packed = response.headers.get('Content-Encoding');
      const size = releaseSizes[name] || (packed ? 0 : Number(response.headers.get('Content-Length')));
      if (size > 0 && response.body) {
        const download = { done: 0, size };
        downloads.add(download);
        const reader = response.clone().body.getReader();
        const next = () => reader.read().then(({ done, value }) => {
          if (!done && page.framesDrawn === 0) {
            download.done += value.byteLength;
            showDownloads();
            next();
          } else {
            reader.cancel().catch(() => {});
          }
        }, () => {});
        next();
      }
      return response;
    });
  }

  // Input ------------------------------------------------------------------------------------

  function send(kind, x, y, virtualKey, flags, character) {
    if (page.state === 'running') {
      Module._quintarole_web_input(kind, x, y, virtualKey || 0, flags || 0, character || 0);
    }
  }

  // The portrait screen pixel under a point of the page, the canvas turned or not: the one shown
  // by the device pixel there.
  function toScreen(event) {
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const dx = (event.clientX - (box.left + box.width / 2)) * ratio;
    const dy = (event.clientY - (box.top + box.height / 2)) * ratio;
    const angle = (-orientation * Math.PI) / 180;
    const cos = Math.round(Math.cos(angle));
    const sin = Math.round(Math.sin(angle));
    const clamp = (n, top) => Math.min(Math.max(n, 0), top - 1);
    const u = clamp(Math.floor(dx * cos - dy * sin + canvas.width / 2), canvas.width);
    const v = clamp(Math.floor(dx * sin + dy * cos + canvas.height / 2), canvas.height);
    return [columns[u], rows[v]];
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
    if (event.key === 'F11') {
      if (event.type === 'keydown' && document.fullscreenEnabled) {
        toggleFullScreen();
        event.preventDefault();
      }
      return;
    }
    // The page's own controls keep their keys, and Tab leaves the game but in a dialog of its own.
    const focus = document.activeElement;
    if ((focus && focus !== canvas && focus !== document.body) || (event.key === 'Tab' && !dialogOpen)) {
      return;
    }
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

  // The player's sound switch, kept in this browser. Off, the program's sounds are still taken
  // (and counted in page.sounds) but none is played.
  const SoundKey = 'quintarole-sound';
  function showSound() {
    soundButton.setAttribute('aria-pressed', String(page.soundOn));
    soundButton.textContent = page.soundOn ? 'Sound on' : 'Sound off';
  }
  try {
    page.soundOn = localStorage.getItem(SoundKey) !== 'off';
  } catch (error) {
    // no storage here: the switch holds for this visit only
  }
  showSound();
  soundButton.addEventListener('click', () => {
    page.soundOn = !page.soundOn;
    try {
      localStorage.setItem(SoundKey, page.soundOn ? 'on' : 'off');
    } catch (error) {
      // as above
    }
    if (!page.soundOn) {
      stopSound();
    } else {
      unlockAudio();
    }
    showSound();
  });

  function playBuffer(buffer) {
    if (!page.soundOn) {
      return;
    }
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
    if (!audio || !page.soundOn) {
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

  // Full screen ------------------------------------------------------------------------------

  // The whole page goes full screen, so that the screen is sized again in whole device pixels.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  fullScreenButton.hidden = !document.fullscreenEnabled;
  fullScreenButton.addEventListener('click', toggleFullScreen);
  document.addEventListener('fullscreenchange', () => {
    fullScreenButton.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
    fit();
  });

  // Words ------------------------------------------------------------------------------------

  // What the program says for a screen reader: each line a paragraph of the live region, the last
  // few kept (and more of them in page.said, for tests).
  const SaidKept = 6;
  function announce(text) {
    page.said.push(text);
    if (page.said.length > 1000) {
      page.said.splice(0, 500);
    }
    const line = document.createElement('p');
    line.textContent = text;
    said.appendChild(line);
    while (said.childElementCount > SaidKept) {
      said.firstElementChild.remove();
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

  function start(files) {
    performance.mark('quintarole:start');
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
        announce,
        dialogOpen: (open) => {
          dialogOpen = open;
        },
        ...window.quintaroleAnalysis?.hooks, // the analysis panel's (analysis.js)
      },
      onRuntimeInitialized: () => {
        performance.mark('quintarole:runtime');
        progress(90, 'Starting…');
        frameAddress = Module._quintarole_web_frame();
        page.state = 'running';
        window.quintaroleAnalysis?.started();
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
    Module.instantiateWasm = (imports, receive) => {
      files.module.then((compiled) => WebAssembly.instantiate(compiled, imports))
        .then((instance) => {
          performance.mark('quintarole:module');
          receive(instance, files.compiled);
        },
              (error) => Module.onAbort('its module could not be loaded (' + error + ')'));
      return {};
    };
    files.script.then(([program, starter, bytes]) => {
      Module.mainScriptUrlOrBlob = program.url;
      Module.locateFile = (name) => (name === 'quintarole.worker.js' ? starter.url : releaseFolder + name);
      Module.getPreloadedPackage = () => bytes;
      performance.mark('quintarole:script');
      // The page's own copy runs from its text, which it has at once; the threads take it by URL.
      const script = document.createElement('script');
      script.text = program.text;
      document.body.appendChild(script);
    }, () => show('The game could not be loaded.', 'Try again'));
  }

  // All the program's files are asked for at once, before the page lays itself out, and the module
  // is compiled as it arrives, while the page and then the program's script are busy. Its script
  // and its threads' starter are fetched once, here: the page and each thread take them from
  // memory rather than asking the network (or the cache) again.
  function fetchProgram() {
    progress(5, 'Loading the game…');
    const inMemory = (name) => fetchCounted(name).then((response) => response.text())
      .then((text) => ({ text, url: URL.createObjectURL(new Blob([text], { type: 'text/javascript' })) }));
    const files = {};
    files.module = fetchCounted('quintarole.wasm').then((response) => WebAssembly.compileStreaming(response).catch(() =>
      // A host that sends the module under another type gets it compiled from its bytes.
      fetch(releaseFolder + 'quintarole.wasm', { credentials: 'same-origin' })
        .then((again) => again.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes))))
      .then((compiled) => {
        files.compiled = compiled;
        return compiled;
      });
    files.module.catch(() => {});
    files.script = Promise.all([inMemory('quintarole.js'), inMemory('quintarole.worker.js'),
                                fetchCounted('quintarole.data').then((response) => response.arrayBuffer())]);
    files.script.catch(() => {});
    return files;
  }

  // One copy at a time across the browser's tabs, as on the desktop: the tab that holds the lock
  // plays, another says where the game is. The program's files load and its runtime starts while
  // the lock is asked for; only the program itself waits for it.
  function claimAndStart(files) {
    let granted = false;
    let letRun = null;
    start(files);
    window.Module.preRun = [() => {
      if (!granted) {
        Module.addRunDependency('the tab lock');
        letRun = () => Module.removeRunDependency('the tab lock');
      }
    }];
    const play = () => {
      granted = true;
      if (letRun) {
        letRun();
      }
      return new Promise((resolve) => {
        releaseLock = resolve;
      });
    };
    if (!navigator.locks) {
      play();
      return;
    }
    navigator.locks.request('quintarole', { ifAvailable: true }, (lock) => {
      if (lock !== null) {
        return play();
      }
      page.state = 'elsewhere';
      canvas.classList.add('hidden');
      show('Quintarole is already open in another tab or window of this browser. ' +
           'Close it there, and it starts here.', 'Load again');
      // A tab that is closing lets go of the lock a moment later: the game starts here then.
      navigator.locks.request('quintarole', () => {
        notice.hidden = true;
        canvas.classList.remove('hidden');
        page.state = 'starting';
        return play();
      });
      return undefined;
    });
  }

  // The service worker keeps the game's files for later visits and offline play, and adds the
  // two headers where the host does not send them.
  function registerWorker() {
    const registered = navigator.serviceWorker.register('sw.js');
    registered.catch(() => {});
    return registered;
  }

  // Threads share memory only in a page isolated from other sites (the two headers); where the
  // host does not send them, the service worker adds them, from the next load on.
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem('quintarole-isolating');
    // The game starts at once; the worker is registered after the first frame (draw), so that it
    // takes the files the page has just fetched from the browser's cache, not from the network.
    claimAndStart(fetchProgram());
  } else if ('serviceWorker' in navigator && !sessionStorage.getItem('quintarole-isolating')) {
    sessionStorage.setItem('quintarole-isolating', '1');
    registerWorker();
    navigator.serviceWorker.ready.then(() => location.reload());
  } else {
    page.state = 'unsupported';
    canvas.classList.add('hidden');
    show('This browser cannot run the game here: the page must be served with the headers ' +
         'Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp.', null);
  }
  fit();
})();
