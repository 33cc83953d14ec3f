// The show's tune, played through Web Audio: decoded while the page loads
// (load.js) so that it starts with the show, paused and carried on with
// it, and let go once it has played out. page.js makes one with
// landscapeTune(loading, isRunning).
'use strict';
window.landscapeTune = (loading, isRunning) => {
    // The context that plays it is made while the page loads, or at the
    // click at the latest: the first sound of a device only just opened may
    // break up or lose its start. A browser without Web Audio runs the show
    // silent.
    const PlayingContext = window.AudioContext || window.webkitAudioContext;
    const hasAudio = Boolean(PlayingContext);
    let audio = null;
    let source = null;
    let over = false; // played out or stopped: nothing more to play
    // Where the tune is: the context's time at which its start played
    // (the tune's point is the context's time less this).
    let startedAt = 0;
    let started = false;
    // The tune may start from its first seconds alone while the rest comes
    // (load.js): the whole of it, once decoded, takes over.
    let wholeComing = false;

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
        if (!navigator.audioSession && webkitOnTouch && !over) {
            silence = silence || silentLoop();
            silence.play().catch(() => {});
        }
    };
    const stopSilence = () => {
        if (silence)
            silence.pause();
    };

    const open = () => {
        if (!audio && hasAudio && !over) {
            askToPlay();
            try {
                // Nothing needs it at once, so the browser may buffer for
                // smooth playback rather than low latency: a busy machine
                // then drops less of it.
                audio = new PlayingContext({ latencyHint: 'playback' });
                // Made before the show (a key pressed on the page lets it
                // run at once): silent until the click.
                if (!isRunning())
                    audio.suspend().catch(() => {});
            } catch {
                audio = null;
            }
        }
        return audio;
    };

    // Lets the audio device go: once the sound has played out a phone's
    // battery need not pay for a context that plays silence.
    const close = () => {
        over = true;
        stopSilence();
        if (audio)
            audio.close().catch(() => {});
    };
    // A context closed as its sound ends drops what is still on its way to
    // the speakers, up to a tenth of a second on a busy machine: it is
    // closed once its output has passed the sound's end (within a second
    // where the browser cannot tell).
    const closeOncePlayedOut = () => {
        over = true;
        const end = audio.currentTime, giveUp = Date.now() + 1000;
        const playedOut = () => !audio.getOutputTimestamp || audio.state !== 'running' ||
            Date.now() > giveUp || audio.getOutputTimestamp().contextTime >= end;
        const wait = () => playedOut() ? close() : setTimeout(wait, 20);
        wait();
    };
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
        started = true;
        source = sourceOf(buffer, at, offset);
        // Where a busy machine held this thread past that moment, the sound
        // starts late, from the same point: the tune counts from its start.
        startedAt = Math.max(at, audio.currentTime) - offset;
    };
    // The whole tune in place of its first seconds, from the point they
    // have reached, to the sample: both are decoded from the same bytes,
    // so the seam cannot be heard. Had they played out before the rest
    // came, the tune carries on where the show has got to.
    const takeOver = whole => {
        wholeComing = false;
        if (over || !source)
            return;
        const playing = source;
        if (!whole) { // its first seconds are all there is
            if (audio.currentTime - startedAt >= playing.buffer.duration)
                closeOncePlayedOut();
            return;
        }
        const soon = onFrame(audio.currentTime + 0.1);
        if (soon - startedAt >= whole.duration)
            return closeOncePlayedOut();
        playing.onended = null;
        // The clock read again last: where a busy machine held this thread
        // past that moment, the whole takes over from now.
        const at = Math.max(soon, onFrame(audio.currentTime));
        source = sourceOf(whole, at, at - startedAt);
        playing.stop(at);
    };
    // Called through the program as the show starts: the site's tune once,
    // or the chime the program hands over where the tune is missing or
    // undecodable.
    const play = (chime, rate) => {
        if (!open())
            return;
        const fallback = audio.createBuffer(1, chime.length, rate);
        fallback.getChannelData(0).set(Float32Array.from(chime, sample => sample / 32768));
        loading.tune.then(tune => {
            if (over)
                return;
            wholeComing = Boolean(tune && tune.whole);
            playFrom(tune ? tune.start : fallback, 0);
            if (wholeComing)
                tune.whole.then(takeOver);
        });
    };
    const stop = () => {
        if (source && !over)
            source.stop();
        close();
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
    // Paused with the show: its context suspended, its clock with it.
    const pause = () => {
        stopSilence();
        if (audio && !over)
            audio.suspend().catch(() => {});
    };
    // Carried on from where it paused; resolves with whether it plays (or
    // has nothing to play). A context that will not run again is made anew,
    // the tune started in it from the same point. Browsers that allow sound
    // only in a gesture (iOS) refuse outside one: the page then asks for a
    // tap.
    const resume = async () => {
        if (!audio || over)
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
        if (over || (audio.state === 'running' && await clockMoves()))
            return true;
        if (!started) // nothing started in it yet
            return false;
        const buffer = source.buffer;
        const offset = Math.min(Math.max(audio.currentTime - startedAt, 0), buffer.duration);
        source.onended = null;
        try {
            source.stop();
        } catch {}
        audio.close().catch(() => {});
        audio = null;
        if (!open())
            return true;
        playFrom(buffer, offset);
        await Promise.race([audio.resume().catch(() => {}), sleep(1000)]);
        return over || (audio.state === 'running' && await clockMoves());
    };
    // In the Start tap and the Continue tap, where iOS lets the sound
    // start: the session asked for, the silent loop and the context running.
    const startTap = () => {
        askToPlay();
        playSilence();
        if (open())
            audio.resume().catch(() => {});
    };
    const continueTap = () => {
        askToPlay();
        playSilence();
        if (audio && !over)
            audio.resume().catch(() => {});
    };

    return {
        hasAudio,
        open, play, stop, pause, resume, startTap, continueTap,
        // Back to the show after a pause: the silent loop again.
        carriedOn: playSilence,
    };
};
