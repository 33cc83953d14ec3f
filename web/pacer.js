// The show's wait between two pieces, which the program asks for
// (Module.wait, console_web.js). It counts only while the show runs
// unpaused: a pause holds what is left of it, and the show carries on with
// that. Stopping the show ends it at once. page.js makes one with
// landscapePacer(isRunning, isPaused).
'use strict';
window.landscapePacer = (isRunning, isPaused) => {
    let pending = null; // { done, left, timer, since }
    // Counts down what is left of the wait, unless the show is paused.
    const run = () => {
        const current = pending;
        if (!current || current.timer !== null || isPaused())
            return;
        current.since = performance.now();
        current.timer = setTimeout(() => {
            pending = null;
            current.done();
        }, current.left);
    };
    // Holds the wait where it is, for a pause.
    const hold = () => {
        if (pending && pending.timer !== null) {
            clearTimeout(pending.timer);
            pending.timer = null;
            pending.left = Math.max(0, pending.left - (performance.now() - pending.since));
        }
    };
    // Ends the wait at once: the show is over.
    const finish = () => {
        hold();
        const current = pending;
        pending = null;
        if (current)
            current.done();
    };
    const wait = milliseconds => new Promise(done => {
        pending = { done, left: milliseconds, timer: null, since: 0 };
        if (isRunning())
            run();
        else
            finish();
    });
    return { wait, run, hold, finish };
};
