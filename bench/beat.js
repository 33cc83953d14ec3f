// The beat of a run of steps, from the times of its first steps+1 steps (ms):
// the median, 99th percentile and mean of the periods between them, and the
// drift, how far the last is behind steps x 100 ms after the first. Firefox
// and WebKit give performance.now() in whole milliseconds (Chromium in
// tenths): their medians come in whole milliseconds too, and the mean, over
// 30 s, tells the fraction.
'use strict';

function beat(times, steps) {
    const used = times.slice(0, steps + 1);
    const periods = used.slice(1).map((at, i) => at - used[i]).sort((a, b) => a - b);
    const span = used[used.length - 1] - used[0];
    return {
        count: periods.length,
        median: periods[periods.length >> 1],
        p99: periods[Math.floor(periods.length * 0.99)],
        mean: span / periods.length,
        drift: span - steps * 100,
    };
}

module.exports = { beat };
