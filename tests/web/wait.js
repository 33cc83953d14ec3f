// Waiting, for the web tests and the benchmarks: a sleep, and polls until
// something holds, their bound only catching a hang.
'use strict';

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Until `test()` (it may return a promise) gives a true value, looked at
// every `everyMs`; resolves with that value. After `seconds` it throws,
// naming `what`.
async function poll(test, what, { seconds = 60, everyMs = 20 } = {}) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
        const value = await test();
        if (value)
            return value;
        if (Date.now() > deadline)
            throw new Error(`still waiting after ${seconds} s for ${what}`);
        await sleep(everyMs);
    }
}

// Until the page's `expression` is true. Each look at a page costs a round
// trip to its browser.
const until = (page, expression, seconds = 60, everyMs = 20) =>
    poll(() => page.eval(expression), expression, { seconds, everyMs });

module.exports = { sleep, poll, until };
