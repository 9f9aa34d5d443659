// The page's service worker: after one visit the page opens without a
// network. Its own files are fetched from the network while there is one
// (so a rebuilt page is never shown stale) and kept; without a network
// the kept copies answer. The manual and anything else pass through.
'use strict';
const KEEP = 'torvella-page';
const FILES = ['./', 'index.html', 'style.css', 'page.js', 'about.js', 'chart.js', 'torvella.mjs', 'worker.js', 'engine_worker.js',
  'measures_worker.js', 'sweep.js', 'sweep_worker.js', 'sweep_panel.js', 'engine_module.js', 'torvella.js', 'torvella.wasm',
  'manifest.webmanifest', 'icon.svg'];
const scope = new URL('./', self.location);
const kept = new Set(FILES.map((f) => new URL(f, scope).href));

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(KEEP).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const r = e.request;
  if (r.method !== 'GET') return;
  const url = new URL(r.url);
  // A link's query opens the one page.
  const key = url.origin + url.pathname;
  if (!kept.has(key)) return;
  e.respondWith((async () => {
    const cache = await caches.open(KEEP);
    try {
      const answer = await fetch(r);
      if (answer.ok) await cache.put(key, answer.clone());
      return answer;
    } catch (err) {
      const copy = await cache.match(key);
      if (copy) return copy;
      throw err;
    }
  })());
});
