// The show's state, in one place: where it is, the events that move it, and
// what each state shows. Only this writes <html data-show> and
// <html data-paused>, the buttons and the status words (page.js says what
// the automation contract holds). page.js makes one with
// landscapeState(hasKeyboard, hasAudio) and tells it each event with
// go(event), which says whether the event moved it.
'use strict';
window.landscapeState = (hasKeyboard, hasAudio) => {
    const page = document.documentElement;
    const startButton = document.getElementById('start');
    const stopButton = document.getElementById('stop');
    const continueButton = document.getElementById('continue');
    const status = document.getElementById('status');
    const hint = document.getElementById('loaded'); // below the status words

    // Each state: its data-show and data-paused, the buttons it shows (the
    // Start button stays until the show starts, usable once it is ready),
    // and its words; `hint` where it owns the line below them (while
    // loading, load.js tells the bytes there).
    const running = hasKeyboard ? 'The show is on: five minutes. Ctrl-C ends it too.'
                                : 'The show is on: five minutes.';
    const states = {
        loading: { show: 'loading', start: 'disabled' },
        cannotRun: { show: 'loading', start: 'disabled',
                     words: 'This browser cannot run the show (it needs WebAssembly).' },
        ready: { show: 'ready', start: 'enabled', hint: true,
                 words: hasAudio ? 'Ready: press the button. The show has sound.'
                                 : 'Ready: press the button. This browser plays no sound.' },
        running: { show: 'running', stop: true, hint: true, words: running },
        hidden: { show: 'running', paused: 'hidden', stop: true, hint: true,
                  words: 'Paused while the page is away: the show carries on when you are back.' },
        waitingForTap: { show: 'running', paused: 'continue', stop: true, continue: true, hint: true,
                         words: 'Paused: press Continue to carry on with the show and its tune.' },
        over: { show: 'over', hint: true, words: 'The show is over. Reload the page to see it again.' },
        interrupted: { show: 'interrupted', hint: true,
                       words: 'The show was stopped. Reload the page to see it again.' },
    };
    // Each event: the state it moves each state to. Any other event does
    // nothing in that state.
    const whileOn = to => ({ running: to, hidden: to, waitingForTap: to });
    const events = {
        loaded: { loading: 'ready' },
        failed: { loading: 'cannotRun' },
        start: { ready: 'running' },
        // The page hidden, frozen or left: paused.
        hide: { running: 'hidden', waitingForTap: 'hidden' },
        // Back, but the tune may carry on only in a tap: Continue.
        refused: { hidden: 'waitingForTap', waitingForTap: 'waitingForTap' },
        carriedOn: { hidden: 'running', waitingForTap: 'running' },
        end: whileOn('over'),
        interrupt: whileOn('interrupted'),
    };

    let current = 'loading';
    let pauses = 0; // each pause counted: a carrying on that another overtook starts again
    let screenMayDim = false;

    const show = () => {
        const state = states[current];
        page.dataset.show = state.show;
        if (state.paused)
            page.dataset.paused = state.paused;
        else
            delete page.dataset.paused;
        startButton.hidden = !state.start;
        startButton.disabled = state.start === 'disabled';
        stopButton.hidden = !state.stop;
        continueButton.hidden = !state.continue;
        if (state.words)
            status.textContent = state.words; // a screen reader speaks each
        showHint();
    };
    const showHint = () => {
        const state = states[current];
        if (state.hint)
            hint.textContent = screenMayDim && state.show === 'running' ? 'The screen may dim.' : '';
    };

    return {
        go: event => {
            const next = events[event][current];
            if (!next)
                return false;
            if (next === 'hidden')
                pauses++;
            current = next;
            show();
            return true;
        },
        // Whether the show is on, paused or not (data-show "running").
        running: () => states[current].show === 'running',
        paused: () => Boolean(states[current].paused),
        interrupted: () => current === 'interrupted',
        pauses: () => pauses,
        // The screen lock refused (or missing), or held again.
        mayDim: dims => {
            screenMayDim = dims;
            showHint();
        },
    };
};
