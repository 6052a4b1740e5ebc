// The page's service worker: it keeps the game's files so that the game plays offline after the
// first visit, and adds the two headers that let the page's threads share memory, for hosts that
// cannot send them. The build names it after its release (web/release.py): files in a release's
// folder never change, so they come from the cache; the page itself comes from the network while
// there is one, past the browser's HTTP cache, so that a reload after a deploy gets the new release.
'use strict';

const Release = '@RELEASE@';
const CacheName = 'quintarole-' + Release;
const ReleaseFiles = [/*@RELEASE_FILES@*/];
const InRelease = /\/release-[0-9a-f]+\//;

// The page has just fetched most of these: 'force-cache' takes them from the HTTP cache, which is
// right for a release's files, so the first visit fetches each of them once.
async function keep(cache) {
  await Promise.all(ReleaseFiles.map(async (file) => {
    const response = await fetch(new Request(file, { cache: 'force-cache' }));
    if (response.ok) {
      await cache.put(file, response);
    }
  }));
  // The page only when it is this release's: the HTTP cache may hold an older one.
  let page = await fetch(new Request('./', { cache: 'force-cache' }));
  if (!page.ok || !(await page.clone().text()).includes(Release)) {
    page = await fetch(new Request('./', { cache: 'no-cache' }));
  }
  if (page.ok) {
    await cache.put('./', page);
  }
}

self.addEventListener('install', (event) => {
  self.skipWaiting();
  // A cache the browser refuses (no room) leaves the game to the network.
  event.waitUntil(caches.open(CacheName).then(keep).catch(() => {}));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    // The table's ranges (analysis.js) outlive releases: the page checks them against the host.
    .then((names) => Promise.all(names.filter((name) => name.startsWith('quintarole') && name !== CacheName &&
                                                        name !== 'quintarole-table')
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function isolated(response) {
  if (response.status === 0) {
    return response;
  }
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

function store(event, key, response) {
  if (response.ok) {
    const copy = response.clone();
    event.waitUntil(caches.open(CacheName).then((cache) => cache.put(key, copy)).catch(() => {}));
  }
  return isolated(response);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  // A range of the table goes to the host as asked: the page keeps the ranges itself.
  if (request.method !== 'GET' || url.origin !== self.location.origin || request.headers.has('range')) {
    return;
  }
  if (InRelease.test(url.pathname)) {
    event.respondWith(caches.match(request, { ignoreSearch: true })
      .then((cached) => cached ? isolated(cached) : fetch(request).then((response) => store(event, request, response))));
    return;
  }
  // The page is kept under the folder's own address, whatever the address it was asked by.
  const key = request.mode === 'navigate' && url.pathname.endsWith('/') ? new URL('./', self.location).href : request;
  event.respondWith(
    fetch(url.href, { cache: 'no-cache', credentials: 'same-origin' }).then(
      (response) => store(event, key, response),
      () => caches.match(key, { ignoreSearch: true })
        .then((cached) => (cached ? isolated(cached) : Response.error()))));
});
