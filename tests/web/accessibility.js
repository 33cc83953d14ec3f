// axe-core (npm, installed with puppeteer-core for the tests that use it)
// on a page as it is now: its faults, one line each.
'use strict';
const fs = require('fs');

let axeSource = null; // read at the first use: only some tests have axe-core
async function axeFaults(page) {
    axeSource = axeSource || fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
    return page.eval(`(() => {
        if (!window.axe)
            (0, eval)(${JSON.stringify(axeSource)});
        return axe.run(document, { resultTypes: ['violations'] }).then(result =>
            result.violations.map(v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', ')));
    })()`);
}

module.exports = { axeFaults };
