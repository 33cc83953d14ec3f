// When the page turns ready, in window.readyAt (performance.now(): ms since
// the navigation began); it runs before the document has its root element.
(() => {
    new MutationObserver(() => {
        if (document.documentElement.dataset.show === 'ready' && window.readyAt === undefined)
            window.readyAt = performance.now();
    }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-show'] });
})();
