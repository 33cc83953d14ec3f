// What a phone's page goes through (phone.js): each text of the status line,
// each pagehide and pageshow with what had been written by then, and the
// unload handlers asked for.
(() => {
    'use strict';
    window.statusWords = [];
    document.addEventListener('DOMContentLoaded', () => {
        const status = document.getElementById('status');
        new MutationObserver(() => statusWords.push(status.textContent))
            .observe(status, { childList: true, characterData: true, subtree: true });
    });
    // Each pagehide and pageshow, with what had been written by then.
    window.pageEvents = [];
    for (const type of ['pagehide', 'pageshow'])
        addEventListener(type, event => pageEvents.push(
            { type, persisted: event.persisted, written: (window.landscapeText || '').length }));
    window.unloadHandlers = 0;
    const listen = EventTarget.prototype.addEventListener;
    EventTarget.prototype.addEventListener = function (type, ...rest) {
        if (type === 'unload' || type === 'beforeunload')
            unloadHandlers++;
        return listen.call(this, type, ...rest);
    };
})();
