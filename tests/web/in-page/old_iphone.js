// An iPhone before iOS 16.4, with no audio session to ask (phone.js).
(() => {
    'use strict';
    window.stubAudioSession = false;
    delete Navigator.prototype.audioSession;
    Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { configurable: true, get: () => 5 });
})();
