// The install page, filled in as a release fills it and served from a
// folder below the host's root, in headless Chromium: it gives apt its own
// folder's debian/ as the repository, its Debian commands carry the key as
// deb822 wants it and parse as a shell's, its copy button copies them
// exactly, and it has no console error and no accessibility fault.
//   usage: node install.js web/install.html PUBLIC_KEY.asc
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser } = require('./browser.js');
const { axeFaults } = require('./accessibility.js');
const { check, finish } = require('./checks.js');
const environment = require('./environment.js');
const { serve } = require('../../tools/serve.js');

const [template, keyFile] = process.argv.slice(2).map(file => path.resolve(file));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'landscape-install-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// The armoured key as deb822 continuation lines: each line after a space,
// an empty one as " .".
const key = fs.readFileSync(keyFile, 'utf8').trimEnd();
const keyLines = key.split('\n').map(line => (line === '' ? ' .' : ` ${line}`)).join('\n');
const fingerprint = '973C68B5B85414C127780E8F966B8F34CFC6599C';
const version = '1.0.1';


async function test(browser) {
    const page = fs.readFileSync(template, 'utf8')
        .replaceAll('@LANDSCAPE_VERSION@', version)
        .replaceAll('@LANDSCAPE_KEY_FINGERPRINT@', fingerprint)
        .replaceAll('@LANDSCAPE_KEY_DEB822@', keyLines);
    const left = page.match(/@[A-Z0-9_]+@/g);
    check('the page has no placeholder but those a release fills', !left, String(left));
    fs.mkdirSync(path.join(work, 'site', 'games', 'landscape'), { recursive: true });
    fs.writeFileSync(path.join(work, 'site', 'games', 'landscape', 'install.html'), page);
    const server = await serve(path.join(work, 'site'));
    const folder = `http://127.0.0.1:${server.address().port}/games/landscape/`;

    const tab = await browser.newPage({ width: 390, height: 844 });
    const errors = await tab.consoleErrors();
    await tab.goto(`${folder}install.html`);

    const commands = await tab.eval(`document.getElementById('debian-commands').textContent`);
    const lines = commands.split('\n');
    check('the repository is the debian folder beside the page',
          lines.includes(`URIs: ${folder}debian`), lines.find(line => line.startsWith('URIs:')));
    const signedBy = lines.indexOf('Signed-By:');
    check('Signed-By: is followed by the key, every line of it after a space',
          signedBy > 0 && lines.slice(signedBy + 1, lines.indexOf('EOF')).join('\n') === keyLines);
    check('the sources are deb822 of this release\'s main component',
          ['Types: deb', 'Suites: $VERSION_CODENAME', 'Components: main'].every(l => lines.includes(l)));
    let parsed = '';
    for (const shell of ['bash', 'dash']) {
        try {
            execFileSync(shell, ['-n', '-c', commands], { stdio: 'pipe' });
        } catch (error) {
            parsed += `${shell}: ${error.stderr}`;
        }
    }
    check('the commands parse in bash and dash', parsed === '', parsed);

    const shown = await tab.eval(`document.body.innerText`);
    check('the fingerprint and both zips are shown',
          shown.includes(fingerprint) && shown.includes(`landscape-${version}-win64.zip`) &&
          shown.includes(`landscape-${version}-win32.zip`));
    await browser.send('Browser.grantPermissions',
                       { origin: new URL(folder).origin, permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
    await tab.eval(`document.getElementById('copy').scrollIntoView({ block: 'center' })`);
    await tab.click('#copy');
    await tab.until(`document.getElementById('copied').textContent !== ''`);
    check('the copy button copies the commands, and nothing else',
          await tab.eval(`navigator.clipboard.readText()`) === commands);

    const faults = await axeFaults(tab);
    check('axe-core finds no accessibility fault', faults.length === 0, faults.join('\n     '));
    check('no console error, nothing the page\'s policy blocked',
          errors.length === 0 && tab.errors().length === 0, errors.concat(tab.errors()).join('\n     '));
    server.close();
}

(async () => {
    const browser = await Browser.launch({ env: environment.privateEnvironment(work) });
    await test(browser).catch(error => check('no error while testing', false, error.stack));
    await browser.close();
    finish();
})();
