// The page around the show: a terminal that is the program's console, a
// button that starts it (browsers let a page make sound only after a
// gesture), one that stops it, and the sound, played through Web Audio.
//
// For automation, and for anyone who scripts the page:
//   <html data-show>       loading, ready (the button may be pressed),
//                          running, then over or interrupted (Ctrl-C, or
//                          the Stop button, #stop);
//   <html data-waiting>    while loading, what is still on its way: any of
//                          "program" and "tune";
//   window.landscapeText   every byte the program has written so far ('' is
//                          set by the page itself, before any script loads);
//   the terminal is the page's only .xterm element, and nothing but the
//   program's bytes goes into it: the page's own words stand outside.
'use strict';
(() => {
    const page = document.documentElement;
    const startButton = document.getElementById('start');
    const stopButton = document.getElementById('stop');
    const status = document.getElementById('status');
    const loaded = document.getElementById('loaded');
    const state = () => page.dataset.show;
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

    // The sound, decoded while the page loads so that it starts with the
    // show. The context that plays it is made while the page loads, or at
    // the click at the latest: the first sound of a device only just opened
    // may break up or lose its start. A browser without Web Audio runs the
    // show silent.
    const PlayingContext = window.AudioContext || window.webkitAudioContext;
    const hasAudio = Boolean(PlayingContext);
    let audio = null;
    let source = null;
    let soundOver = false;
    const openAudio = () => {
        if (!audio && hasAudio && !soundOver) {
            try {
                // Nothing needs it at once, so the browser may buffer for
                // smooth playback rather than low latency: a busy machine
                // then drops less of it.
                audio = new PlayingContext({ latencyHint: 'playback' });
                // Made before the show (a key pressed on the page lets it
                // run at once): silent until the click.
                if (state() !== 'running')
                    audio.suspend().catch(() => {});
            } catch {
                audio = null;
            }
        }
        return audio;
    };

    // Lets the audio device go: once the sound has played out a phone's
    // battery need not pay for a context that plays silence.
    const closeAudio = () => {
        soundOver = true;
        if (audio)
            audio.close().catch(() => {});
    };
    // A context closed as its sound ends drops what is still on its way to
    // the speakers, up to a tenth of a second on a busy machine: it is
    // closed once its output has passed the sound's end (within a second
    // where the browser cannot tell).
    const closeOncePlayedOut = () => {
        soundOver = true;
        const end = audio.currentTime, giveUp = Date.now() + 1000;
        const playedOut = () => !audio.getOutputTimestamp || audio.state !== 'running' ||
            Date.now() > giveUp || audio.getOutputTimestamp().contextTime >= end;
        const wait = () => playedOut() ? closeAudio() : setTimeout(wait, 20);
        wait();
    };
    // Called by the program: plays the named sound once, or the chime it
    // hands over where that sound is missing or undecodable.
    const playSound = (name, chime, rate) => {
        if (!openAudio())
            return;
        const fallback = audio.createBuffer(1, chime.length, rate);
        fallback.getChannelData(0).set(Float32Array.from(chime, sample => sample / 32768));
        loading.sound(name).then(buffer => {
            if (soundOver)
                return;
            source = audio.createBufferSource();
            source.buffer = buffer || fallback;
            source.connect(audio.destination);
            source.onended = closeOncePlayedOut;
            source.start();
        });
    };
    const stopSound = () => {
        if (source && !soundOver)
            source.stop();
        closeAudio();
    };

    // The program's WebAssembly comes from load.js rather than from the
    // runtime's own fetch, so that its bytes count in the progress; load.js
    // has compiled it as soon as it came. (This runs once the rest of this
    // script has: write and end are there by then.)
    const programLoaded = loading.program.then(compiled => createLandscape({
        instantiateWasm: (imports, receive) => {
            WebAssembly.instantiate(compiled, imports).then(instance => receive(instance, compiled));
            return {};
        },
        write,
        interrupted: () => state() === 'interrupted',
        playSound,
        onExit: code => {
            if (code === 0)
                end('over', 'The show is over. Reload the page to see it again.');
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
    terminal.textarea.setAttribute('aria-label',
        hasKeyboard ? 'The show\'s terminal: Ctrl-C ends the show' : 'The show\'s terminal');
    // The show reads no typing: a tap on the terminal raises no keyboard.
    terminal.textarea.setAttribute('inputmode', 'none');
    window.landscapeTerminal = terminal;
    // Whatever changes the terminal's room (the window, the words below it
    // wrapping onto another line) changes its rows and columns: no row is
    // cut.
    new ResizeObserver(() => fit.fit()).observe(document.getElementById('terminal'));
    fit.fit();

    // Standard output: the bytes of each write, as the program wrote them.
    const write = bytes => {
        if (state() !== 'running')
            return;
        window.landscapeText += String.fromCharCode(...bytes);
        terminal.write(bytes.slice());
    };

    const end = (how, words) => {
        if (state() !== 'running')
            return;
        page.dataset.show = how;
        stopSound();
        stopButton.hidden = true;
        status.textContent = words;
    };
    // Ctrl-C, as on a console, or the Stop button: ends the show at once.
    // Nothing else typed matters, since the show reads no input.
    const interrupt = () =>
        end('interrupted', 'The show was stopped. Reload the page to see it again.');
    terminal.onData(data => {
        if (data.includes('\x03'))
            interrupt();
    });
    stopButton.addEventListener('click', interrupt);

    let program = null;
    startButton.addEventListener('click', () => {
        if (state() !== 'ready')
            return;
        page.dataset.show = 'running';
        startButton.hidden = true;
        stopButton.hidden = false;
        status.textContent = hasKeyboard ? 'The show is on: five minutes. Ctrl-C ends it too.'
                                         : 'The show is on: five minutes.';
        (hasKeyboard ? terminal : stopButton).focus();
        if (openAudio())
            audio.resume().catch(() => {});
        program.callMain([]);
    });

    const tuneLoaded = loading.sound('s.wav').then(() => arrived('tune'));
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
    audioStarted.then(openAudio);
    Promise.all([programLoaded, tuneLoaded]).then(([instance]) => {
        program = instance;
        page.dataset.show = 'ready';
        loaded.textContent = '';
        startButton.disabled = false;
        startButton.focus();
        status.textContent = hasAudio ? 'Ready: press the button. The show has sound.'
                                      : 'Ready: press the button. This browser plays no sound.';
    }, () => {
        status.textContent = 'This browser cannot run the show (it needs WebAssembly).';
    });
})();
