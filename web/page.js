// The page around the show: a terminal that is the program's console, a
// button that starts it (browsers let a page make sound only after a
// gesture), one that stops it, and the sound, played through Web Audio.
// This wires the page's parts together, each a script of its own: the
// show's state (state.js), the tune (tune.js), the wait between two pieces
// (pacer.js) and the screen kept on (screen.js); load.js has fetched the
// program and the tune.
//
// For automation, and for anyone who scripts the page:
//   <html data-show>       loading, ready (the button may be pressed),
//                          running, then over or interrupted (Ctrl-C, or
//                          the Stop button, #stop);
//   <html data-waiting>    while loading, what is still on its way: any of
//                          "program" and "tune";
//   <html data-paused>     while the show runs but is paused, because the
//                          page is hidden ("hidden") or waits for a tap on
//                          #continue to make sound again ("continue");
//   window.landscapeText   every byte the program has written so far ('' is
//                          set by the page itself, before any script loads);
//   the terminal is the page's only .xterm element, and nothing but the
//   program's bytes goes into it: the page's own words stand outside.
'use strict';
(() => {
    const page = document.documentElement;
    const startButton = document.getElementById('start');
    const stopButton = document.getElementById('stop');
    const continueButton = document.getElementById('continue');
    // Ctrl-C is only worth a mention where there may be a keyboard, and
    // only there may the terminal take the focus: on a touch screen alone
    // that would raise the on-screen keyboard over the show.
    const touchOnly = matchMedia('(pointer: coarse)').matches &&
                      !matchMedia('(any-pointer: fine)').matches;
    const hasKeyboard = !touchOnly;

    // What the page waits for, which load.js fetches: the program and the
    // tune side by side.
    const loading = window.landscapeLoading;
    const waiting = new Set(['program', 'tune']);
    const arrived = what => {
        waiting.delete(what);
        page.dataset.waiting = [...waiting].join(' ');
    };
    page.dataset.waiting = [...waiting].join(' ');

    const tune = landscapeTune(loading, () => show.running());
    const show = landscapeState(hasKeyboard, tune.hasAudio);
    const pacer = landscapePacer(() => show.running(), () => show.paused());
    const screen = landscapeScreen(() => show.running() && !show.paused(), dims => show.mayDim(dims));

    // The program's WebAssembly comes from load.js rather than from the
    // runtime's own fetch, so that its bytes count in the progress; load.js
    // has compiled it as soon as it came. (This runs once the rest of this
    // script has: write is there by then.)
    const programLoaded = loading.program.then(compiled => createLandscape({
        instantiateWasm: (imports, receive) => {
            WebAssembly.instantiate(compiled, imports).then(instance => receive(instance, compiled));
            return {};
        },
        write,
        wait: pacer.wait,
        interrupted: show.interrupted,
        // The program's sound: the page's tune, or the chime it hands over
        // for where the tune is missing or undecodable.
        startSound: tune.play,
        onExit: code => {
            if (code === 0)
                end('end');
        },
    })).then(instance => {
        arrived('program');
        return instance;
    });

    // A long scrollback keeps the whole strip, however narrow the window.
    const terminal = new Terminal({
        fontFamily: 'ui-monospace, "DejaVu Sans Mono", Menlo, Consolas, monospace',
        theme: { background: '#000000', foreground: '#d8d8d8' },
        scrollback: 100000,
        cursorBlink: false,
    });
    const fit = new FitAddon.FitAddon();
    terminal.loadAddon(fit);
    terminal.open(document.getElementById('terminal'));
    // For assistive technology the strip is one picture of the show, named,
    // not thirty thousand glyphs read one by one; the line below it tells
    // when the show starts, pauses, stops and ends.
    const strip = terminal.element.querySelector('.xterm-rows') || terminal.element;
    strip.setAttribute('role', 'img');
    strip.setAttribute('aria-label', 'The show: an ASCII landscape strip, drawn piece by piece, ' +
                       'with Spanish banners now and then');
    terminal.textarea.setAttribute('aria-label',
        hasKeyboard ? 'The show\'s terminal: Ctrl-C ends the show' : 'The show\'s terminal');
    // The show reads no typing: a tap on the terminal raises no keyboard.
    terminal.textarea.setAttribute('inputmode', 'none');
    window.landscapeTerminal = terminal;
    // Whatever changes the terminal's room (the window, the words below it
    // wrapping onto another line, a phone turned on its side) changes its
    // rows and columns: no row is cut. New columns rewrap the strip from
    // its bytes, after whatever the terminal still has to take in: its own
    // reflow can lose the character under a cursor waiting at a row's end.
    const refit = () => {
        const columns = terminal.cols;
        fit.fit();
        if (terminal.cols !== columns && window.landscapeText)
            terminal.write('\x1bc' + window.landscapeText); // a full reset, then the bytes
    };
    new ResizeObserver(refit).observe(document.getElementById('terminal'));
    fit.fit();

    // Standard output: the bytes of each write, as the program wrote them.
    const write = bytes => {
        if (!show.running())
            return;
        window.landscapeText += String.fromCharCode(...bytes);
        terminal.write(bytes.slice());
    };

    // The show over (the program's end) or stopped: the sound and the
    // screen let go, and the program woken from its wait to see it.
    const end = event => {
        if (!show.go(event))
            return;
        tune.stop();
        screen.letGo();
        pacer.finish();
    };

    // Hidden means paused: another tab, a locked phone, the browser in the
    // background, the page frozen or kept in the back-forward cache. The
    // show stops between two pieces, and its tune with it; back on the page
    // both carry on from the same point, by themselves where the browser
    // lets the sound resume, else at a tap on Continue. (No unload handler:
    // it would keep the page out of the back-forward cache.)
    let frozen = false;
    const away = () => document.visibilityState === 'hidden' || frozen;
    const pause = () => {
        if (!show.go('hide'))
            return;
        pacer.hold();
        tune.pause();
        screen.letGo();
    };
    // One carrying on at a time, but a tap may always try; one that a new
    // pause overtook while the tune came back starts again.
    let resuming = false;
    const carryOn = async (byTap = false) => {
        if (!show.paused() || away() || (resuming && !byTap))
            return;
        resuming = true;
        const pausesBefore = show.pauses();
        const sounding = await tune.resume();
        resuming = false;
        if (!show.paused() || away())
            return;
        if (show.pauses() !== pausesBefore)
            return carryOn(byTap);
        if (!sounding && !byTap) {
            show.go('refused');
            if (!touchOnly || document.activeElement === stopButton || !document.activeElement ||
                document.activeElement === document.body)
                continueButton.focus();
            return;
        }
        show.go('carriedOn');
        tune.carriedOn();
        screen.hold();
        pacer.run();
    };
    document.addEventListener('visibilitychange', () => (away() ? pause() : carryOn()));
    document.addEventListener('freeze', () => {
        frozen = true;
        pause();
    });
    document.addEventListener('resume', () => {
        frozen = false;
        carryOn();
    });
    window.addEventListener('pagehide', pause);
    window.addEventListener('pageshow', event => {
        if (event.persisted) {
            frozen = false;
            carryOn();
        }
    });
    continueButton.addEventListener('click', () => {
        // In the tap itself, where iOS lets the sound start again.
        tune.continueTap();
        carryOn(true);
    });
    // Ctrl-C, as on a console, or the Stop button: ends the show at once.
    // Nothing else typed matters, since the show reads no input.
    const interrupt = () => end('interrupt');
    terminal.onData(data => {
        if (data.includes('\x03'))
            interrupt();
    });
    stopButton.addEventListener('click', interrupt);

    let program = null;
    startButton.addEventListener('click', () => {
        if (!show.go('start'))
            return;
        (hasKeyboard ? terminal : stopButton).focus();
        tune.startTap();
        screen.hold();
        program.callMain([]);
    });

    const tuneLoaded = loading.tune.then(() => arrived('tune'));
    // Chromium starts its audio service for a page's first context and
    // holds the page's thread until it runs: most of a second, in which
    // nothing on the page answers. Asking for the audio outputs starts it
    // without holding anything, and the context made once they are known
    // opens in a few milliseconds. Elsewhere, the context is made while the
    // page mostly waits for the network.
    const media = navigator.mediaDevices;
    const audioStarted = media && media.enumerateDevices
        ? media.enumerateDevices().catch(() => {})
        : new Promise(resolve => (window.requestIdleCallback
            ? requestIdleCallback(resolve, { timeout: 2000 }) : setTimeout(resolve, 500)));
    audioStarted.then(tune.open);
    Promise.all([programLoaded, tuneLoaded]).then(([instance]) => {
        program = instance;
        show.go('loaded');
        startButton.focus();
        // What the page did not wait for comes now: the rest of the tune,
        // then, once the tune is whole (it would compete with both), the
        // worker that keeps the site for offline visits. Without one the
        // page works as before, online.
        loading.loaded();
        const tuneWhole = loading.tune.then(sound => sound && sound.whole);
        if (navigator.serviceWorker)
            tuneWhole.then(() => navigator.serviceWorker.register('sw.js')).catch(() => {});
    }, () => show.go('failed'));
})();
