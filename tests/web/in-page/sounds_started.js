// Every sound the page starts, in window.soundsStarted: its context (its
// place in window.audioContexts, where audio_contexts.js records them), its
// length, the point of it it starts from, the context's time it starts at
// (a time already past: now) and the page's clock then.
(() => {
    window.soundsStarted = [];
    if (!window.AudioBufferSourceNode)
        return;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (when = 0, offset = 0, ...rest) {
        soundsStarted.push({ context: window.audioContexts ? audioContexts.indexOf(this.context) : -1,
                             seconds: this.buffer.duration, offset,
                             at: Math.max(when, this.context.currentTime), clock: performance.now() });
        return start.call(this, when, offset, ...rest);
    };
})();
