// The web tests' verdicts: each check prints "ok" or "FAIL" with its
// description (and a detail on failure); `finish` prints the count and ends
// the process with it.
'use strict';

let failures = 0;

function check(description, ok, detail = '') {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${description}`);
    if (!ok) {
        failures++;
        if (detail)
            console.log(`     ${detail}`);
    }
}

function finish() {
    console.log(`${failures} failed`);
    process.exit(failures === 0 ? 0 : 1);
}

const failed = () => failures;

module.exports = { check, finish, failed };
