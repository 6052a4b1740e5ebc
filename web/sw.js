// The page's service worker: it keeps the game's files so that the game plays offline after the
// first visit, and adds the two headers that let the page's threads share memory, for hosts that
// cannot send them. Each file comes from the network while there is one, else from the cache.
'use strict';

const CacheName = 'quintarole';
const GameFiles = ['./', 'index.html', 'page.js', 'style.css', 'manifest.webmanifest', 'quintarole.js',
                   'quintarole.wasm', 'quintarole.worker.js', 'quintarole.data'];

self.addEventListener('install', (event) => {
  self.skipWaiting();
  event.waitUntil(caches.open(CacheName).then((cache) => cache.addAll(GameFiles)).catch(() => {}));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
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

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(
    fetch(request).then(
      (response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CacheName).then((cache) => cache.put(request, copy)));
        }
        return isolated(response);
      },
      () => caches.match(request, { ignoreSearch: true })
        .then((cached) => (cached ? isolated(cached) : Response.error()))));
});
