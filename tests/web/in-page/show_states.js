// Every value data-show takes, in order, in window.showStates; and what
// was written by the time #start was clicked, in window.textAtClick.
(() => {
    'use strict';
    window.showStates = [document.documentElement.dataset.show];
    new MutationObserver(records => {
        const values = records.map((record, i) =>
            i + 1 < records.length ? records[i + 1].oldValue : document.documentElement.dataset.show);
        for (const value of values)
            if (value !== showStates[showStates.length - 1])
                showStates.push(value);
    }).observe(document.documentElement,
               { attributes: true, attributeFilter: ['data-show'], attributeOldValue: true });
    document.addEventListener('click', event => {
        if (event.target.id === 'start' && window.textAtClick === undefined)
            window.textAtClick = window.landscapeText;
    }, true);
})();
