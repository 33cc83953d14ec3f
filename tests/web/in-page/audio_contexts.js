// Records every AudioContext the page makes, in window.audioContexts.
(() => {
    window.audioContexts = [];
    for (const name of ['AudioContext', 'webkitAudioContext']) {
        const Real = window[name];
        if (Real)
            window[name] = class extends Real {
                constructor(...options) { super(...options); window.audioContexts.push(this); }
            };
    }
})();
