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
    // Where the tune is: the context's time at which its start played
    // (the tune's point is the context's time less this).
    let tuneStartedAt = 0;
    let tunePlaying = false;
    // iOS puts a page that plays through Web Audio alone among the sounds
    // its silent switch mutes: the page asks to be a player before any of
    // its contexts runs. Where it cannot ask (iOS before 16.4) a sound
    // element playing, started in the Start tap, makes it one: a loop of
    // silence, beside the show for as long as it runs.
    const webkitOnTouch = /AppleWebKit/.test(navigator.userAgent) &&
        !/Chrome|Chromium|Android/.test(navigator.userAgent) && navigator.maxTouchPoints > 0;
    const askToPlay = () => {
        if (navigator.audioSession) {
            try {
                navigator.audioSession.type = 'playback';
            } catch {}
        }
    };
    let silence = null;
    const silentLoop = () => {
        // One second of 8-bit silence at 8 kHz, as a WAVE.
        const wave = new DataView(new ArrayBuffer(44 + 8000));
        const text = (at, words) => [...words].forEach((c, i) => wave.setUint8(at + i, c.charCodeAt(0)));
        text(0, 'RIFF');
        wave.setUint32(4, 36 + 8000, true);
        text(8, 'WAVEfmt ');
        for (const [at, value, size] of [[16, 16, 4], [20, 1, 2], [22, 1, 2], [24, 8000, 4],
                                         [28, 8000, 4], [32, 1, 2], [34, 8, 2]])
            size === 4 ? wave.setUint32(at, value, true) : wave.setUint16(at, value, true);
        text(36, 'data');
        wave.setUint32(40, 8000, true);
        new Uint8Array(wave.buffer, 44).fill(128);
        const element = new Audio(URL.createObjectURL(new Blob([wave.buffer], { type: 'audio/wav' })));
        element.loop = true;
        return element;
    };
    const playSilence = () => {
        if (!navigator.audioSession && webkitOnTouch && !soundOver) {
            silence = silence || silentLoop();
            silence.play().catch(() => {});
        }
    };
    const stopSilence = () => {
        if (silence)
            silence.pause();
    };

    const openAudio = () => {
        if (!audio && hasAudio && !soundOver) {
            askToPlay();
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
        stopSilence();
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
    // The tune may start from its first seconds alone while the rest comes
    // (load.js): the whole of it, once decoded, takes over.
    let wholeComing = false;
    // A source of `buffer` in the page's context, from `offset` seconds in,
    // at context time `when` (0: at once). When it ends, so does the sound,
    // unless it was the first seconds alone and the rest is still coming.
    const sourceOf = (buffer, when, offset) => {
        const node = audio.createBufferSource();
        node.buffer = buffer;
        node.connect(audio.destination);
        node.onended = () => {
            if (!wholeComing)
                closeOncePlayedOut();
        };
        node.start(when, offset);
        return node;
    };
    // The context's time `time` rounded up to one of its sample frames.
    const onFrame = time => Math.ceil(time * audio.sampleRate) / audio.sampleRate;
    // Plays `buffer` from `offset` seconds in: at once, or, while the whole
    // tune is still to take over, a moment from now: a sound started "now"
    // starts whenever the audio thread next looks, a render or more later,
    // and the whole could not take over from it to the sample.
    const playFrom = (buffer, offset) => {
        const at = wholeComing ? onFrame(audio.currentTime + 0.05) : 0;
        tunePlaying = true;
        source = sourceOf(buffer, at, offset);
        // Where a busy machine held this thread past that moment, the sound
        // starts late, from the same point: the tune counts from its start.
        tuneStartedAt = Math.max(at, audio.currentTime) - offset;
    };
    // The whole tune in place of its first seconds, from the point they
    // have reached, to the sample: both are decoded from the same bytes,
    // so the seam cannot be heard. Had they played out before the rest
    // came, the tune carries on where the show has got to.
    const takeOver = whole => {
        wholeComing = false;
        if (soundOver || !source)
            return;
        const playing = source;
        if (!whole) { // its first seconds are all there is
            if (audio.currentTime - tuneStartedAt >= playing.buffer.duration)
                closeOncePlayedOut();
            return;
        }
        const soon = onFrame(audio.currentTime + 0.1);
        if (soon - tuneStartedAt >= whole.duration)
            return closeOncePlayedOut();
        playing.onended = null;
        // The clock read again last: where a busy machine held this thread
        // past that moment, the whole takes over from now.
        const at = Math.max(soon, onFrame(audio.currentTime));
        source = sourceOf(whole, at, at - tuneStartedAt);
        playing.stop(at);
    };
    // Called by the program: plays the named sound once, or the chime it
    // hands over where that sound is missing or undecodable.
    const playSound = (name, chime, rate) => {
        if (!openAudio())
            return;
        const fallback = audio.createBuffer(1, chime.length, rate);
        fallback.getChannelData(0).set(Float32Array.from(chime, sample => sample / 32768));
        loading.sound(name).then(sound => {
            if (soundOver)
                return;
            wholeComing = Boolean(sound && sound.whole);
            playFrom(sound ? sound.start : fallback, 0);
            if (wholeComing)
                sound.whole.then(takeOver);
        });
    };
    const stopSound = () => {
        if (source && !soundOver)
            source.stop();
        closeAudio();
    };

    const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
    // Whether the context's clock moves: a context that iOS interrupted may
    // say it runs when its clock stands still. Given a second: a busy
    // machine's audio may take that long to come back.
    const clockMoves = async () => {
        const before = audio.currentTime;
        for (let i = 0; i < 20 && audio.state === 'running'; i++) {
            await sleep(50);
            if (audio.currentTime > before)
                return true;
        }
        return false;
    };
    // The tune paused with the show: its context suspended, its clock with it.
    const pauseTune = () => {
        if (audio && !soundOver)
            audio.suspend().catch(() => {});
    };
    // The tune carried on from where it paused; resolves with whether it
    // plays (or has nothing to play). A context that will not run again is
    // made anew, the tune started in it from the same point. Browsers that
    // allow sound only in a gesture (iOS) refuse outside one: the page then
    // asks for a tap.
    const resumeTune = async () => {
        if (!audio || soundOver)
            return true;
        // Where the browser says its sound needs no gesture (Firefox), the
        // context is never refused, only slow: a busy machine's audio may
        // take many seconds to run again. The show carries on at once, and
        // the tune with it from where it paused as soon as the context runs.
        if (navigator.getAutoplayPolicy && navigator.getAutoplayPolicy('audiocontext') === 'allowed') {
            audio.resume().catch(() => {});
            return true;
        }
        await Promise.race([audio.resume().catch(() => {}), sleep(1000)]);
        if (soundOver || (audio.state === 'running' && await clockMoves()))
            return true;
        if (!tunePlaying) // nothing started in it yet
            return false;
        const buffer = source.buffer;
        const offset = Math.min(Math.max(audio.currentTime - tuneStartedAt, 0), buffer.duration);
        source.onended = null;
        try {
            source.stop();
        } catch {}
        audio.close().catch(() => {});
        audio = null;
        if (!openAudio())
            return true;
        playFrom(buffer, offset);
        await Promise.race([audio.resume().catch(() => {}), sleep(1000)]);
        return soundOver || (audio.state === 'running' && await clockMoves());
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
        wait,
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
        if (state() !== 'running')
            return;
        window.landscapeText += String.fromCharCode(...bytes);
        terminal.write(bytes.slice());
    };

    // The show's wait between two pieces. It counts only while the show
    // runs unpaused: a pause holds what is left of it, and the show carries
    // on with that. Stopping the show ends it at once.
    let pendingWait = null; // { done, left, timer, since }
    const runWait = () => {
        const current = pendingWait;
        if (!current || current.timer !== null || paused)
            return;
        current.since = performance.now();
        current.timer = setTimeout(() => {
            pendingWait = null;
            current.done();
        }, current.left);
    };
    const holdWait = () => {
        if (pendingWait && pendingWait.timer !== null) {
            clearTimeout(pendingWait.timer);
            pendingWait.timer = null;
            pendingWait.left = Math.max(0, pendingWait.left - (performance.now() - pendingWait.since));
        }
    };
    const wait = milliseconds => new Promise(done => {
        pendingWait = { done, left: milliseconds, timer: null, since: 0 };
        if (state() === 'running')
            runWait();
        else
            finishWait();
    });
    const finishWait = () => {
        holdWait();
        const current = pendingWait;
        pendingWait = null;
        if (current)
            current.done();
    };

    // The screen kept on while the show runs: asked for in the Start tap
    // and each time the show carries on (a hidden page loses it), let go
    // when the show ends. Where it is refused or missing the show runs
    // anyway, and a word below the terminal says the screen may dim.
    let screenLock = null;
    const holdScreen = async () => {
        if (!navigator.wakeLock || screenLock || state() !== 'running' || paused)
            return;
        try {
            const lock = await navigator.wakeLock.request('screen');
            if (state() !== 'running' || paused || screenLock) {
                lock.release().catch(() => {});
                return;
            }
            screenLock = lock;
            lock.addEventListener('release', () => {
                if (screenLock === lock)
                    screenLock = null;
            });
            loaded.textContent = '';
        } catch {
            if (state() === 'running')
                loaded.textContent = 'The screen may dim.';
        }
    };
    const letScreenGo = () => {
        if (screenLock)
            screenLock.release().catch(() => {});
        screenLock = null;
    };

    const runningWords = () => hasKeyboard ? 'The show is on: five minutes. Ctrl-C ends it too.'
                                           : 'The show is on: five minutes.';
    const end = (how, words) => {
        if (state() !== 'running')
            return;
        page.dataset.show = how;
        stopSound();
        stopButton.hidden = true;
        continueButton.hidden = true;
        delete page.dataset.paused;
        paused = false;
        status.textContent = words;
        letScreenGo();
        stopSilence();
        loaded.textContent = '';
        finishWait();
    };

    // Hidden means paused: another tab, a locked phone, the browser in the
    // background, the page frozen or kept in the back-forward cache. The
    // show stops between two pieces, and its tune with it; back on the page
    // both carry on from the same point, by themselves where the browser
    // lets the sound resume, else at a tap on Continue. (No unload handler:
    // it would keep the page out of the back-forward cache.)
    let paused = false;
    let frozen = false;
    let pauses = 0; // a carrying on that another pause overtook starts again
    const away = () => document.visibilityState === 'hidden' || frozen;
    const pause = () => {
        if (state() !== 'running' || (paused && page.dataset.paused === 'hidden'))
            return;
        paused = true;
        pauses++;
        page.dataset.paused = 'hidden';
        continueButton.hidden = true;
        holdWait();
        pauseTune();
        stopSilence();
        letScreenGo();
        status.textContent = 'Paused while the page is away: the show carries on when you are back.';
    };
    let resuming = false;
    const carryOn = async (byTap = false) => {
        if (state() !== 'running' || !paused || away() || (resuming && !byTap))
            return;
        resuming = true;
        const pausesBefore = pauses;
        const sounding = await resumeTune();
        resuming = false;
        if (state() !== 'running' || !paused || away())
            return;
        if (pauses !== pausesBefore)
            return carryOn(byTap);
        if (!sounding && !byTap) {
            page.dataset.paused = 'continue';
            continueButton.hidden = false;
            if (!touchOnly || document.activeElement === stopButton || !document.activeElement ||
                document.activeElement === document.body)
                continueButton.focus();
            status.textContent = 'Paused: press Continue to carry on with the show and its tune.';
            return;
        }
        paused = false;
        delete page.dataset.paused;
        continueButton.hidden = true;
        status.textContent = runningWords();
        playSilence();
        holdScreen();
        runWait();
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
        askToPlay();
        playSilence();
        if (audio && !soundOver)
            audio.resume().catch(() => {});
        carryOn(true);
    });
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
        status.textContent = runningWords();
        (hasKeyboard ? terminal : stopButton).focus();
        askToPlay();
        playSilence();
        if (openAudio())
            audio.resume().catch(() => {});
        holdScreen();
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
        // What the page did not wait for comes now: the rest of the tune,
        // then, once the tune is whole (it would compete with both), the
        // worker that keeps the site for offline visits. Without one the
        // page works as before, online.
        loading.loaded();
        const tuneWhole = loading.sound('s.wav').then(sound => sound && sound.whole);
        if (navigator.serviceWorker)
            tuneWhole.then(() => navigator.serviceWorker.register('sw.js')).catch(() => {});
    }, () => {
        status.textContent = 'This browser cannot run the show (it needs WebAssembly).';
    });
})();
