// The install page, filled in as a release fills it and served from a
// folder below the host's root, in headless Chromium on a 390 px phone: it
// gives apt its own folder's debian/ as the repository and says so, as the
// release's own address differs; read without JavaScript, its commands
// carry the release's address; its Debian commands carry the key as deb822
// wants it, parse as a shell's and choose a suite (or refuse, writing
// nothing) for each system as os-release and dpkg describe it; no block of
// commands is cut off at the phone's width; its copy button copies them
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
const grouped = '973C 68B5 B854 14C1 2778  0E8F 966B 8F34 CFC6 599C';
const version = '1.0.1';
const releaseAddress = 'https://example.org/games/landscape/';

// The text of the element with this id in the page as served: what a text
// browser shows, or curl fetches.
function servedText(html, id) {
    const block = html.match(new RegExp(`<pre[^>]* id="${id}"[^>]*>([\\s\\S]*?)</pre>`));
    const entities = { lt: '<', gt: '>', amp: '&', quot: '"' };
    return block && block[1].replace(/<[^>]*>/g, '').replace(/&(lt|gt|amp|quot);/g, (_, name) => entities[name]);
}

// The commands run as root would run them, on a system that os-release and
// `dpkg --print-architecture` (or, without dpkg, `uname -m`) describe: the
// files they read and write moved into a folder of the test's, the only
// programs they find stand-ins (apt-get notes its arguments) but sh and cat.
function runOn(commands, system) {
    const root = fs.mkdtempSync(path.join(work, 'system-'));
    fs.mkdirSync(path.join(root, 'bin'));
    fs.mkdirSync(path.join(root, 'sources'));
    if (system.osRelease !== undefined)
        fs.writeFileSync(path.join(root, 'os-release'), system.osRelease);
    const tool = (name, body) => fs.writeFileSync(path.join(root, 'bin', name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
    for (const program of ['sh', 'cat'])
        fs.symlinkSync(`/bin/${program}`, path.join(root, 'bin', program));
    tool('id', 'echo 0');
    tool('uname', `echo ${system.machine || 'x86_64'}`);
    tool('apt-get', `echo "apt-get $*" >>${root}/apt.txt`);
    if (system.arch)
        tool('dpkg', `echo ${system.arch}`);
    const moved = commands.replaceAll('/etc/os-release', `${root}/os-release`)
        .replaceAll('/etc/apt/sources.list.d/', `${root}/sources/`);
    let status = 0, stderr = '';
    try {
        execFileSync('/bin/sh', ['-c', moved], { env: { PATH: `${root}/bin` }, stdio: 'pipe' });
    } catch (error) {
        status = error.status;
        stderr = String(error.stderr);
    }
    const read = file => (fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '');
    return { status, stderr, sources: fs.readdirSync(path.join(root, 'sources')),
             written: read(path.join(root, 'sources', 'landscape.sources')), apt: read(path.join(root, 'apt.txt')) };
}
const osRelease = fields => Object.entries(fields).map(([name, value]) => `${name}="${value}"`).join('\n') + '\n';
const debian = (version, codename) => osRelease({ PRETTY_NAME: `Debian GNU/Linux ${version} (${codename})`, ID: 'debian',
                                                  VERSION_ID: version, VERSION_CODENAME: codename });
// Debian testing's and unstable's os-release: no VERSION_ID, and unstable
// says it is testing.
const debianNext = codename => osRelease({ PRETTY_NAME: `Debian GNU/Linux ${codename}/sid`, ID: 'debian',
                                           VERSION_CODENAME: codename });
const systems = [
    { name: 'Debian 12', osRelease: debian('12', 'bookworm'), arch: 'amd64', suite: 'bookworm' },
    { name: 'Debian 13 on arm64', osRelease: debian('13', 'trixie'), arch: 'arm64', suite: 'trixie' },
    { name: 'Debian testing (forky) and unstable', osRelease: debianNext('forky'), arch: 'amd64', suite: 'trixie' },
    { name: 'Debian testing after forky', osRelease: debianNext('duke'), arch: 'amd64', suite: 'trixie' },
    { name: 'Raspberry Pi OS, 32-bit, on a Pi 2', arch: 'armhf', machine: 'armv7l', suite: 'bookworm',
      osRelease: osRelease({ PRETTY_NAME: 'Raspbian GNU/Linux 12 (bookworm)', ID: 'raspbian', VERSION_ID: '12',
                             VERSION_CODENAME: 'bookworm' }) },
    { name: 'Raspberry Pi OS, 32-bit, on a Pi Zero (ARMv6)', arch: 'armhf', machine: 'armv6l',
      osRelease: osRelease({ PRETTY_NAME: 'Raspbian GNU/Linux 13 (trixie)', ID: 'raspbian', VERSION_ID: '13',
                             VERSION_CODENAME: 'trixie' }) },
    { name: 'Debian 13 on i386', osRelease: debian('13', 'trixie'), arch: 'i386' },
    { name: 'Debian 11', osRelease: debian('11', 'bullseye'), arch: 'amd64' },
    { name: 'Ubuntu 24.04', arch: 'amd64',
      osRelease: osRelease({ PRETTY_NAME: 'Ubuntu 24.04 LTS', ID: 'ubuntu', ID_LIKE: 'debian', VERSION_ID: '24.04',
                             VERSION_CODENAME: 'noble' }) },
    { name: 'Fedora, without dpkg', osRelease: osRelease({ PRETTY_NAME: 'Fedora Linux 41', ID: 'fedora', VERSION_ID: '41' }) },
    { name: 'no os-release at all', arch: 'amd64' },
];

function systemsCase(commands, folder) {
    for (const system of systems) {
        const ran = runOn(commands, system);
        if (system.suite) {
            check(`${system.name}: the ${system.suite} suite, then apt-get update and install`,
                  ran.status === 0 && ran.written.includes(`\nSuites: ${system.suite}\n`) &&
                  ran.apt === 'apt-get update\napt-get install -y landscape\n',
                  JSON.stringify(ran));
        } else {
            check(`${system.name}: refused, with the way to play it and its source; nothing written, apt untouched`,
                  ran.status !== 0 && ran.sources.length === 0 && ran.apt === '' &&
                  ran.stderr.includes(`Play it in a browser: ${folder}\n`) && ran.stderr.includes(`${folder}source/`),
                  JSON.stringify(ran));
        }
    }
}


async function test(browser) {
    const page = fs.readFileSync(template, 'utf8')
        .replaceAll('@LANDSCAPE_VERSION@', version)
        .replaceAll('@LANDSCAPE_KEY_FINGERPRINT_GROUPED@', grouped)
        .replaceAll('@LANDSCAPE_KEY_FINGERPRINT@', fingerprint)
        .replaceAll('@LANDSCAPE_KEY_DEB822@', keyLines)
        .replaceAll('@LANDSCAPE_RELEASE_URL@', releaseAddress);
    const left = page.match(/@[A-Z0-9_]+@/g);
    check('the page has no placeholder but those a release fills', !left, String(left));
    fs.mkdirSync(path.join(work, 'site', 'games', 'landscape'), { recursive: true });
    fs.writeFileSync(path.join(work, 'site', 'games', 'landscape', 'install.html'), page);
    const server = await serve(path.join(work, 'site'));
    const folder = `http://127.0.0.1:${server.address().port}/games/landscape/`;

    const tab = await browser.newPage({ width: 390, height: 844 });
    const errors = await tab.consoleErrors();
    await tab.goto(`${folder}install.html`);

    const served = servedText(page, 'debian-commands');
    check('without JavaScript, the commands name the release\'s own repository',
          served.split('\n').includes(`URIs: ${releaseAddress}debian`) && !served.includes(folder));
    check('without JavaScript, the removal commands are there too', servedText(page, 'debian-remove') !== null);

    const commands = await tab.eval(`document.getElementById('debian-commands').textContent`);
    const lines = commands.split('\n');
    check('the repository is the debian folder beside the page',
          lines.includes(`URIs: ${folder}debian`), lines.find(line => line.startsWith('URIs:')));
    check('the page says it is not at the release\'s address, naming both', await tab.eval(`(() => {
        const note = document.getElementById('address-note');
        return !note.hidden && note.innerText.includes(${JSON.stringify(folder)}) &&
            note.innerText.includes(${JSON.stringify(releaseAddress)}); })()`));
    const signedBy = lines.indexOf('Signed-By:');
    check('Signed-By: is followed by the key, every line of it after a space',
          signedBy > 0 && lines.slice(signedBy + 1, lines.indexOf('EOF')).join('\n') === keyLines);
    check('the sources are deb822 of this release\'s main component',
          ['Types: deb', 'Suites: $suite', 'Components: main'].every(l => lines.includes(l)));
    let parsed = '';
    for (const shell of ['bash', 'dash']) {
        try {
            execFileSync(shell, ['-n', '-c', commands], { stdio: 'pipe' });
        } catch (error) {
            parsed += `${shell}: ${error.stderr}`;
        }
    }
    check('the commands parse in bash and dash', parsed === '', parsed);
    systemsCase(commands, folder);

    const remove = (await tab.eval(`document.getElementById('debian-remove').textContent`)).split('\n');
    check('the removal purges the packages, answering apt itself, then removes the sources, then autoremoves',
          /^sudo apt-get purge -y landscape landscape-data( |$)/.test(remove[0]) &&
          remove[1] === 'sudo rm -f /etc/apt/sources.list.d/landscape.sources' &&
          remove[remove.length - 1] === 'sudo apt-get autoremove -y', remove.join(' | '));

    const cutOff = await tab.eval(`[...document.querySelectorAll('pre, code')]
        .filter(block => block.scrollWidth > block.clientWidth + 1 || block.getBoundingClientRect().right > innerWidth)
        .map(block => block.id || block.textContent.slice(0, 40))`);
    check('at 390 px no block of commands is cut off, nor the page wider than the phone',
          cutOff.length === 0 && await tab.eval(`document.documentElement.scrollWidth <= innerWidth`), cutOff.join(' | '));

    const shown = await tab.eval(`document.body.innerText`);
    check('the fingerprint is shown as gpg prints it, grouped, and whole',
          shown.includes(`Primary key fingerprint:`) && shown.includes(grouped) && shown.includes(fingerprint));
    check('the zips are shown',
          shown.includes(`landscape-${version}-win64.zip`) &&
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
