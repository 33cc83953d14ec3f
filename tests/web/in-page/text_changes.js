// The time (performance.now()) of each change of the length of
// window.landscapeText, the automation contract, in window.changes; loaded
// ahead of the page's own scripts.
(() => {
    'use strict';
    window.changes = [];
    let text = '';
    Object.defineProperty(window, 'landscapeText', {
        get: () => text,
        set: value => {
            if (value.length !== text.length)
                changes.push(performance.now());
            text = value;
        },
    });
})();
