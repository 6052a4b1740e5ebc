// The analysis panel beside the screen: the program's panel (the same one the desktop draws)
// shown as HTML a screen reader reads, and the table of the solved game fetched from the page's
// own host a range at a time, the ranges kept in Cache Storage so that a position seen once is
// analysed offline too. The program names the ranges it lacks; they are fetched together.
'use strict';

(function () {
  const TableUrl = new URL('quintarole.table', location.href).href;
  const CacheName = 'quintarole-table';
  const ShownKey = 'quintarole-analysis';
  const Panel = { Shown: 0, Choose: 1, Step: 2 };

  const panel = document.getElementById('analysis');
  const toggle = document.getElementById('analysis-toggle');
  const heading = document.getElementById('analysis-heading');
  const value = document.getElementById('analysis-value');
  const status = document.getElementById('analysis-status');
  const movesTitle = document.getElementById('analysis-moves-title');
  const moves = document.getElementById('analysis-moves');
  const gameTitle = document.getElementById('analysis-game-title');
  const gameList = document.getElementById('analysis-game');
  const summary = document.getElementById('analysis-summary');

  // What the panel did, for tests: the content shown last, and the table's ranges by where they came from.
  const state = { content: null, busy: false, fetched: 0, fetchedBytes: 0, fromCache: 0, requests: 0 };
  window.quintaroleAnalysis = state;

  let running = false;
  let shown = false;
  try {
    shown = localStorage.getItem(ShownKey) === 'shown';
  } catch (e) {
    // no storage: the panel starts hidden
  }

  function tell(kind, number) {
    if (running) {
      Module._quintarole_web_panel(kind, number);
    }
  }

  function setShown(on) {
    shown = on;
    panel.hidden = !on;
    toggle.setAttribute('aria-expanded', String(on));
    try {
      localStorage.setItem(ShownKey, on ? 'shown' : 'hidden');
    } catch (e) {
      // kept for this visit only
    }
    tell(Panel.Shown, on ? 1 : 0);
    window.dispatchEvent(new Event('resize')); // the screen's room changed
  }
  toggle.addEventListener('click', () => setShown(!shown));
  panel.hidden = !shown;
  toggle.setAttribute('aria-expanded', String(shown));

  // F2 shows and hides it as on the desktop; while it shows, Page Up and Page Down step through
  // the game's positions. The handheld hears of neither.
  window.addEventListener('keydown', (event) => {
    const step = { PageUp: -1, PageDown: 1 }[event.key];
    if (event.key === 'F2') {
      setShown(!shown);
    } else if (step && shown) {
      tell(Panel.Step, step);
    } else {
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
  }, true);
  window.addEventListener('keyup', (event) => {
    if (event.key === 'F2' || (shown && (event.key === 'PageUp' || event.key === 'PageDown'))) {
      event.stopImmediatePropagation();
    }
  }, true);

  // The game's list: a button a ply, chosen by a click, a tap, Enter or Space; Up, Down, Home and
  // End move along it.
  gameList.addEventListener('keydown', (event) => {
    const items = [...gameList.querySelectorAll('button')];
    const at = items.indexOf(document.activeElement);
    const to = { ArrowUp: at - 1, ArrowDown: at + 1, Home: 0, End: items.length - 1 }[event.key];
    if (to === undefined || at < 0) {
      return;
    }
    event.preventDefault();
    const target = items[Math.max(0, Math.min(items.length - 1, to))];
    target.focus();
    target.click();
  });

  function item(list, text) {
    const li = document.createElement('li');
    li.textContent = text;
    list.appendChild(li);
    return li;
  }

  function showContent(content) {
    state.content = content;
    heading.textContent = content.heading;
    value.textContent = content.value.join(' ').replace(/\s+/g, ' ').trim();
    moves.replaceChildren();
    for (const [move, words] of content.moves) {
      const li = item(moves, '');
      const name = document.createElement('span');
      name.className = 'move';
      name.textContent = move;
      li.append(name, ' ' + words);
    }
    movesTitle.hidden = content.moves.length === 0;
    const focused = gameList.contains(document.activeElement)
      ? [...gameList.querySelectorAll('button')].indexOf(document.activeElement) : -1;
    gameList.replaceChildren();
    content.game.forEach((line, index) => {
      const li = item(gameList, '');
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = line.replace(/\s+/g, ' ');
      if (index === content.chosen) {
        button.setAttribute('aria-current', 'true');
      }
      // The position before this ply; the chosen one again goes back to the live position.
      button.addEventListener('click', () => tell(Panel.Choose, index === content.chosen ? -1 : index + 1));
      li.appendChild(button);
    });
    if (focused >= 0) {
      gameList.querySelectorAll('button')[Math.min(focused, content.game.length - 1)]?.focus();
    }
    gameTitle.hidden = content.game.length === 0;
    summary.textContent = content.summary;
  }

  function analysis(content) {
    state.busy = content.busy;
    panel.setAttribute('aria-busy', String(content.busy));
    if (content.busy) {
      status.textContent = content.unreachable
        ? 'The table\'s host cannot be reached: a position not seen before has no values offline.'
        : 'Reading the table…';
      return;
    }
    status.textContent = '';
    showContent(content);
  }

  // The table's ranges --------------------------------------------------------------------------

  let cache = null;
  let header = null; // [offset, bytes] of the first range asked: the header, checked against the host's

  function openCache() {
    if (!cache) {
      cache = (self.caches ? caches.open(CacheName) : Promise.reject(new Error('no cache'))).catch(() => null);
    }
    return cache;
  }

  const key = (offset, bytes) => TableUrl + '?bytes=' + offset + '-' + (offset + bytes - 1);

  function hand(offset, bytes) {
    const address = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, address);
    Module._quintarole_web_table_range(offset, address, bytes.length);
  }

  function failed(reason) {
    const bytes = new TextEncoder().encode(reason + '\0');
    const address = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, address);
    Module._quintarole_web_table_failed(address);
  }

  class NoTable extends Error {}

  // The range from the host; its whole size from Content-Range.
  async function fromHost(offset, bytes) {
    state.requests += 1;
    const response = await fetch(TableUrl, {
      headers: { Range: 'bytes=' + offset + '-' + (offset + bytes - 1) }, cache: 'no-store', credentials: 'same-origin',
    });
    if (response.status === 404) {
      throw new NoTable('the host has no ' + 'quintarole.table beside the page');
    }
    if (response.status === 200) {
      response.body?.cancel();
      throw new NoTable('the host sends the whole table, not the ranges asked for');
    }
    if (response.status !== 206) {
      throw new NoTable('the host answered ' + response.status + ' for the table');
    }
    const total = /\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
    const data = new Uint8Array(await response.arrayBuffer());
    if (!total || data.length !== bytes) {
      throw new NoTable('the host answered a range of the table with other bytes than asked');
    }
    state.fetched += 1;
    state.fetchedBytes += data.length;
    return { data, size: Number(total[1]) };
  }

  const sizeKey = TableUrl + '?size';

  async function kept(store, offset, bytes) {
    const response = store && (await store.match(key(offset, bytes)));
    return response ? new Uint8Array(await response.arrayBuffer()) : null;
  }

  async function keep(store, offset, data, size) {
    if (store) {
      await Promise.all([store.put(key(offset, data.length), new Response(data)), store.put(sizeKey, new Response(String(size)))])
        .catch(() => {});
    }
  }

  // The header comes from the host while there is one, so that a new table there is seen: the
  // ranges kept of another table then go.
  async function headerRange(store, offset, bytes) {
    try {
      const { data, size } = await fromHost(offset, bytes);
      const old = await kept(store, offset, bytes);
      if (old && (old.length !== data.length || old.some((b, i) => b !== data[i]))) {
        await caches.delete(CacheName);
        cache = null;
        store = await openCache();
      }
      await keep(store, offset, data, size);
      return { data, size };
    } catch (error) {
      const old = await kept(store, offset, bytes);
      const size = store && (await store.match(sizeKey));
      if (!old || !size || error instanceof NoTable) {
        throw error;
      }
      state.fromCache += 1;
      return { data: old, size: Number(await size.text()) };
    }
  }

  async function range(store, offset, bytes) {
    const old = await kept(store, offset, bytes);
    if (old) {
      state.fromCache += 1;
      return { data: old, size: 0 };
    }
    const fetched = await fromHost(offset, bytes);
    await keep(store, offset, fetched.data, fetched.size);
    return fetched;
  }

  let sizeSent = false;

  // Every range asked for at once, in parallel, each handed to the program as it comes.
  async function tableNeeds(ranges) {
    const store = await openCache();
    if (header === null && ranges.length) {
      header = ranges[0];
    }
    await Promise.all(ranges.map(async ([offset, bytes]) => {
      try {
        const isHeader = offset === header[0] && bytes === header[1];
        const { data, size } = await (isHeader ? headerRange(store, offset, bytes) : range(store, offset, bytes));
        if (size && !sizeSent) {
          sizeSent = true;
          Module._quintarole_web_table_size(size);
        }
        hand(offset, data);
      } catch (error) {
        state.lastError = String(error);
        if (error instanceof NoTable) {
          failed(error.message);
        } else {
          Module._quintarole_web_table_lost(offset);
        }
      }
    }));
  }

  // The page (page.js) adds these to what the program calls, and says when the program runs.
  state.hooks = { analysis, tableNeeds };
  state.started = () => {
    running = true;
    if (shown) {
      tell(Panel.Shown, 1);
    }
  };
})();
