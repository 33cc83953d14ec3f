// When each sound the page plays was decoded (window.playedDecodedAt, one
// entry a sound started) and when the show was clicked (window.clickedAt):
// in the page's own clock.
(() => {
    const decodedAt = new WeakMap(); // buffer -> when
    const mark = buffer => { if (buffer && !decodedAt.has(buffer)) decodedAt.set(buffer, performance.now()); };
    const decode = BaseAudioContext.prototype.decodeAudioData;
    BaseAudioContext.prototype.decodeAudioData = function (data, resolve, reject) {
        return decode.call(this, data, buffer => { mark(buffer); resolve?.(buffer); }, reject)
            .then(buffer => { mark(buffer); return buffer; });
    };
    window.playedDecodedAt = [];
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...options) {
        playedDecodedAt.push(decodedAt.get(this.buffer) ?? null);
        return start.apply(this, options);
    };
    document.addEventListener('click', event => {
        if (event.target.id === 'start')
            window.clickedAt = performance.now();
    }, true);
})();
