// The pilot: a tone of `hz` at `level` (of full scale) in each context
// while any of its sounds plays, faded out at the last one's end; each
// sound's length as started in window.soundSeconds, and in
// window.soundsCut those stopped, or whose context was closed, before their
// end (audio.js says why). A function: audio.js calls it with its figures.
((hz, level) => {
    const Source = window.AudioBufferSourceNode;
    if (!Source)
        return;
    const pilots = new WeakMap(); // context -> its pilot
    const pilotOf = context => {
        if (!pilots.has(context)) {
            const oscillator = context.createOscillator();
            oscillator.frequency.value = hz;
            const gain = context.createGain();
            gain.gain.value = level;
            oscillator.connect(gain).connect(context.destination);
            oscillator.start();
            pilots.set(context, { gain, playing: new Map(), fadeAt: Infinity }); // source -> when it ends
        }
        return pilots.get(context);
    };
    // Faded out rather than cut, which would click below 4 kHz: when the
    // last of the sounds playing ends.
    const fade = (context, pilot) => {
        const { gain, playing } = pilot;
        const at = Math.max(context.currentTime, ...playing.values());
        if (playing.size === 0 && pilot.fadeAt <= context.currentTime)
            return; // faded already
        pilot.fadeAt = at;
        gain.gain.cancelScheduledValues(0);
        gain.gain.setValueAtTime(level, context.currentTime);
        if (at < Infinity)
            gain.gain.setTargetAtTime(0, at, 0.002);
    };
    window.soundsCut = 0;
    const cutShort = (context, end) => {
        if (context.currentTime < end - 0.01)
            soundsCut++;
    };
    const close = AudioContext.prototype.close;
    AudioContext.prototype.close = function () {
        if (pilots.has(this))
            cutShort(this, pilots.get(this).fadeAt);
        return close.call(this);
    };
    const stop = Source.prototype.stop;
    Source.prototype.stop = function (when = 0) {
        const pilot = pilots.get(this.context);
        if (pilot?.playing.has(this)) {
            const end = pilot.playing.get(this);
            if (Math.max(when, this.context.currentTime) < end - 0.01)
                soundsCut++;
        }
        return stop.call(this, ...arguments);
    };
    const start = Source.prototype.start;
    Source.prototype.start = function (when = 0) {
        const context = this.context, pilot = pilotOf(context);
        const length = this.loop || !this.buffer ? Infinity :
            this.buffer.duration / this.playbackRate.value;
        (window.soundSeconds ??= []).push(length);
        pilot.playing.set(this, Math.max(when, context.currentTime) + length);
        fade(context, pilot);
        if (length === Infinity)
            this.addEventListener('ended', () => {
                pilot.playing.delete(this);
                fade(context, pilot);
            });
        return start.call(this, ...arguments);
    };
})
