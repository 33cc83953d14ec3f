// What an iPhone does (phone.js): the page's first context interrupted while
// the page is hidden, and no context making sound again outside a tap.
(() => {
    'use strict';
    // Safari cannot tell a page whether its sound needs a gesture.
    delete Navigator.prototype.getAutoplayPolicy;
    window.tapped = false;
    document.addEventListener('click', () => {
        tapped = true;
        setTimeout(() => { tapped = false; }, 0);
    }, true);
    const inTap = () => tapped; // only while the tap's own handlers run
    const resume = AudioContext.prototype.resume;
    let started = false;
    AudioContext.prototype.resume = function () {
        if (started && !inTap())
            return new Promise(() => {}); // refused: never settles
        started = true;
        this.heldBack = false;
        return resume.call(this);
    };
    // A context made outside a tap does not run until it is resumed in one.
    const Made = window.AudioContext;
    window.AudioContext = class extends Made {
        constructor(...options) {
            super(...options);
            this.heldBack = started && !inTap();
            const holdBack = () => {
                if (this.heldBack && this.state === 'running')
                    this.suspend();
            };
            this.addEventListener('statechange', holdBack);
            holdBack();
        }
    };
    document.addEventListener('visibilitychange', () => {
        const context = audioContexts[0];
        if (document.visibilityState !== 'hidden' || !context || context.interrupted)
            return;
        const clock = context.currentTime;
        context.interrupted = true;
        let said = 'interrupted';
        Object.defineProperty(context, 'state', { get: () => said });
        Object.defineProperty(context, 'currentTime', { get: () => clock });
        context.resume = () => { said = 'running'; return Promise.resolve(); };
        const close = context.close.bind(context);
        context.close = () => { said = 'closed'; return close(); };
    }, true);
})();
