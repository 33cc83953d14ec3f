// The page's service worker: after one visit the whole site comes from its
// cache, so that the show plays with no network (a plane, underground) and
// installed on a home screen. The build writes the site's version (a digest
// of its files) and the files into this script, so that a new site is a
// new worker: it fills a cache of its own and removes the old ones once it
// takes over. The 4 MB WAVE is not kept ahead (the page plays the MP3 that
// the site's tune.json names in its place): it is kept once a browser that
// cannot play the MP3 has fetched it.
'use strict';
const version = '@LANDSCAPE_SITE_VERSION@';
const files = [@LANDSCAPE_SITE_FILES@];
const cacheName = `landscape-${version}`;

self.addEventListener('install', event => {
    event.waitUntil((async () => {
        const cache = await caches.open(cacheName);
        await cache.addAll(['./', ...files]);
        await self.skipWaiting();
    })());
});

self.addEventListener('activate', event => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name.startsWith('landscape-') && name !== cacheName)
                await caches.delete(name);
        }
        // No clients.claim(): the page of the first visit has all it needs
        // already, and claiming would evict it from the back-forward cache
        // if the visitor had just left it. From the next visit on, the
        // worker serves the site.
    })());
});

// From the cache first; what it lacks from the network (and the WAVE kept
// once fetched). The tune's manifest comes from the network first, where a
// publisher may have named another tune since (docs/web.md), and is kept
// for offline visits.
self.addEventListener('fetch', event => {
    const request = event.request;
    const url = new URL(request.url);
    if (url.origin !== self.location.origin || request.method !== 'GET')
        return;
    if (url.pathname.endsWith('/tune.json')) {
        event.respondWith(fetch(request).then(async response => {
            if (response.ok)
                await (await caches.open(cacheName)).put(request, response.clone());
            return response;
        }, async () => (await caches.match(request, { ignoreSearch: true })) || Response.error()));
        return;
    }
    const wave = url.pathname.endsWith('.wav');
    event.respondWith((async () => {
        const cache = await caches.open(cacheName);
        const kept = await cache.match(request, { ignoreSearch: true });
        if (kept)
            return kept;
        const response = await fetch(request);
        if (wave && response.ok)
            await cache.put(request, response.clone());
        return response;
    })());
});
