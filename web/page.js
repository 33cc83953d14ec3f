// The page around the show: a terminal that is the program's console, a
// button that starts it (browsers let a page make sound only after a
// gesture), and the sound, played through Web Audio.
//
// For automation, and for anyone who scripts the page:
//   <html data-show>       loading, ready (the button may be pressed),
//                          running, then over or interrupted (Ctrl-C);
//   window.landscapeText   every byte the program has written so far ('' is
//                          set by the page itself, before any script loads);
//   the terminal is the page's only .xterm element, and nothing but the
//   program's bytes goes into it: the page's own words stand outside.
'use strict';
(() => {
    const page = document.documentElement;
    const startButton = document.getElementById('start');
    const status = document.getElementById('status');
    const state = () => page.dataset.show;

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
    terminal.textarea.setAttribute('aria-label', 'The show\'s terminal: Ctrl-C ends the show');
    fit.fit();
    window.addEventListener('resize', () => fit.fit());
    window.landscapeTerminal = terminal;

    // Standard output: the bytes of each write, as the program wrote them.
    const write = bytes => {
        if (state() !== 'running')
            return;
        window.landscapeText += String.fromCharCode(...bytes);
        terminal.write(bytes.slice());
    };

    // The sound: decoded while the page loads, so that it starts with the
    // show. Nothing needs it at once, so the browser may buffer it for
    // smooth playback rather than low latency: a busy machine then drops
    // less of it. A browser without Web Audio runs the show silent.
    let audio = null;
    try {
        audio = new (window.AudioContext || window.webkitAudioContext)({ latencyHint: 'playback' });
    } catch {
        audio = null;
    }
    const decoded = new Map(); // sound name -> promise of an AudioBuffer, or null
    const decode = name => {
        if (!decoded.has(name))
            decoded.set(name, fetch(name)
                .then(response => response.ok ? response.arrayBuffer() : Promise.reject())
                .then(bytes => audio.decodeAudioData(bytes))
                .catch(() => null));
        return decoded.get(name);
    };
    let source = null;
    let soundOver = false;
    // Called by the program: plays the named sound once, or the chime it
    // hands over where that sound is missing or undecodable.
    const playSound = (name, chime, rate) => {
        if (!audio)
            return;
        const fallback = audio.createBuffer(1, chime.length, rate);
        fallback.getChannelData(0).set(Float32Array.from(chime, sample => sample / 32768));
        decode(name).then(buffer => {
            if (soundOver)
                return;
            source = audio.createBufferSource();
            source.buffer = buffer || fallback;
            source.connect(audio.destination);
            source.start();
        });
    };
    const stopSound = () => {
        soundOver = true;
        if (source)
            source.stop();
        if (audio)
            audio.close().catch(() => {});
    };

    const end = (how, words) => {
        if (state() !== 'running')
            return;
        page.dataset.show = how;
        stopSound();
        status.textContent = words;
    };
    // Ctrl-C, as on a console: ends the show at once. Nothing else typed
    // matters, since the show reads no input.
    terminal.onData(data => {
        if (data.includes('\x03'))
            end('interrupted', 'The show was interrupted (Ctrl-C). Reload the page to see it again.');
    });

    let program = null;
    startButton.addEventListener('click', () => {
        if (state() !== 'ready')
            return;
        page.dataset.show = 'running';
        startButton.hidden = true;
        status.textContent = 'The show is on: five minutes. Ctrl-C in the terminal ends it.';
        terminal.focus();
        if (audio)
            audio.resume().catch(() => {});
        program.callMain([]);
    });

    const loaded = createLandscape({
        write,
        interrupted: () => state() === 'interrupted',
        playSound,
        onExit: code => {
            if (code === 0)
                end('over', 'The show is over. Reload the page to see it again.');
        },
    });
    Promise.all([loaded, audio ? decode('s.wav') : null]).then(([instance]) => {
        program = instance;
        page.dataset.show = 'ready';
        startButton.disabled = false;
        startButton.focus();
        status.textContent = audio ? 'Ready: press the button. The show has sound.'
                                   : 'Ready: press the button. This browser plays no sound.';
    }, () => {
        status.textContent = 'This browser cannot run the show (it needs WebAssembly).';
    });
})();
