// A step of the show: the program writes its piece (and any banner before
// it) at once, then waits 100 ms. Shared by the tests and the benchmarks.
'use strict';

// The times at which steps start, from the times of the show's writes
// (ms, in order): a write starts a step when it comes at least `pauseMs`
// after the start of the step before. Half a step suits real time, where
// one step's writes come within a few ms of each other on a busy machine;
// under virtual time they come at the same instant, and 1 ms tells apart
// even a step split in two.
function stepsOf(times, pauseMs = 50) {
    const steps = [];
    for (const at of times)
        if (steps.length === 0 || at - steps[steps.length - 1] >= pauseMs)
            steps.push(at);
    return steps;
}

module.exports = { stepsOf };
