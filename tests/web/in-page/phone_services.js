// The phone's services, stubbed (phone.js): the screen's wake lock and the
// audio session, each use logged in window.phone.
(() => {
    'use strict';
    window.phone = { log: [], locksHeld: 0 };
    class Lock extends EventTarget {
        constructor() { super(); this.type = 'screen'; this.released = false; }
        async release() {
            if (this.released)
                return;
            this.released = true;
            phone.locksHeld--;
            phone.log.push('lock released');
            this.dispatchEvent(new Event('release'));
        }
    }
    const locks = new Set();
    Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
        async request(type) {
            if (window.refuseFirstScreenLock || document.visibilityState !== 'visible') {
                window.refuseFirstScreenLock = false;
                phone.log.push('lock refused');
                throw new DOMException('refused', 'NotAllowedError');
            }
            const lock = new Lock();
            locks.add(lock);
            phone.locksHeld++;
            phone.log.push('lock ' + type);
            return lock;
        },
    } });
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden')
            locks.forEach(lock => lock.release());
    }, true);
    if (window.stubAudioSession !== false) {
        let type = 'auto';
        Object.defineProperty(navigator, 'audioSession', { configurable: true, value: {
            get type() { return type; },
            set type(value) { type = value; phone.log.push('session ' + value); },
        } });
    }
    for (const Context of [window.AudioContext, window.webkitAudioContext].filter(Boolean)) {
        const resume = Context.prototype.resume;
        Context.prototype.resume = function () {
            phone.log.push('resume');
            return resume.call(this);
        };
    }
    window.soundElementsPlayed = 0;
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
        soundElementsPlayed++;
        return play.call(this);
    };
})();
