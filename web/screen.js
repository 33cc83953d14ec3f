// The screen kept on while the show runs: asked for in the Start tap and
// each time the show carries on (a hidden page loses it), let go when the
// show pauses or ends. Where it is refused or missing the show runs anyway,
// and onMayDim(true) tells the page to say so. page.js makes one with
// landscapeScreen(isWanted, onMayDim).
'use strict';
window.landscapeScreen = (isWanted, onMayDim) => {
    let lock = null;
    const hold = async () => {
        if (!navigator.wakeLock || lock || !isWanted())
            return;
        try {
            const held = await navigator.wakeLock.request('screen');
            if (!isWanted() || lock) {
                held.release().catch(() => {});
                return;
            }
            lock = held;
            held.addEventListener('release', () => {
                if (lock === held)
                    lock = null;
            });
            onMayDim(false);
        } catch {
            onMayDim(true);
        }
    };
    const letGo = () => {
        if (lock)
            lock.release().catch(() => {});
        lock = null;
    };
    return { hold, letGo };
};
