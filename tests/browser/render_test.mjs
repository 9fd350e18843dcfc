// Drives the service's form page in headless Chromium as a person would:
// the page loads and the script fills the lists; with the page's defaults
// a résumé comes back as a PDF holding its whole work history, named after
// the upload; each Output choice and a Style of the list give their
// documents; a bad file is explained on the page; and while a slow PDF is
// made the button rests and the page says so. Usage:
//   node render_test.mjs <vitae binary> <source dir> [screenshot.png]
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

import { check, chromiumOrSkip, launch, report } from './harness.mjs';

const [binary, sourceDir, screenshot] = process.argv.slice(2);
const chromiumPath = chromiumOrSkip();

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    socket.on('connect', () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// A folder for PATH holding the project's typst, or a stand-in when it is
// not installed; with `slow`, a stand-in that takes a few seconds.
function typstFolder(scratch, slow) {
  const bin = fs.mkdtempSync(path.join(scratch, 'bin-'));
  const real = path.join(sourceDir, 'tools/typst/bin/typst');
  if (!slow && fs.existsSync(path.join(sourceDir, 'tools/typst/node_modules'))) {
    fs.symlinkSync(real, path.join(bin, 'typst'));
  } else {
    fs.writeFileSync(path.join(bin, 'typst'),
      '#!/bin/sh\n[ "$1" = fonts ] && { echo "Noto Sans"; echo "DejaVu Serif"; exit 0; }\n' +
      (slow ? 'sleep 3\n' : '') +
      "{ printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"\n", { mode: 0o755 });
  }
  return bin;
}

async function startService(scratch, tmp, slow = false) {
  const port = await freePort();
  const bin = typstFolder(scratch, slow);
  const lout = path.join(sourceDir, 'tools/lout/bin');
  const service = spawn(binary, ['-b', `127.0.0.1:${port}`], {
    env: { ...process.env, PATH: `${bin}:${lout}:/usr/bin:/bin`, TMPDIR: tmp },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  service.stderr.on('data', (chunk) => { log += chunk; });
  const deadline = Date.now() + 60000;
  while (!(await canConnect(port))) {
    if (service.exitCode !== null || Date.now() > deadline) {
      throw new Error('the service did not start: ' + log);
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  // The lines of the service's own start and stop are not the requests'.
  const lifecycle = /^\S+ \S+ (listening on |shutting down: waiting up to |stopped$)/;
  const requestLog = () => log.split('\n').filter((l) => l && !lifecycle.test(l))
    .map((l) => l + '\n').join('');
  return { port, service, log: requestLog };
}

async function stopService({ service }) {
  service.kill('SIGTERM');
  await new Promise((r) => service.on('exit', r));
}

// The text of a downloaded PDF (pdftotext, blanks collapsed), or its bytes
// as text when it is a stand-in's.
function pdfText(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.subarray(0, 13).toString() === '%PDF-1.7 fake') return bytes.toString();
  const run = spawnSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' });
  check(run.status === 0, 'pdftotext ' + run.stderr);
  return run.stdout.replace(/\s+/g, ' ');
}

// Submits the form and waits for the download; returns it.
async function submitForDownload(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.click('button[type=submit]'),
  ]);
  return download;
}

async function checkPage(page) {
  const shape = await page.evaluate(() => {
    const form = document.getElementById('form');
    const rows = [...form.querySelectorAll(':scope > div.row')];
    const boxes = [...form.querySelectorAll('input[type=checkbox]')];
    const rules = [...document.styleSheets[0].cssRules].map((r) => r.cssText);
    return {
      doctype: document.doctype !== null,
      title: document.querySelector('title') !== null,
      heading: document.querySelector('h1').textContent,
      action: form.getAttribute('action'),
      method: form.getAttribute('method'),
      enctype: form.getAttribute('enctype'),
      rows: rows.map((row) => row.children[0].textContent),
      boxes: boxes.map((b) => [b.name, b.id, b.checked, b.hasAttribute('value')]),
      lists: [...form.querySelectorAll('select')].map(
        (s) => [s.name, s.id, s.getAttribute('hx-get'), s.getAttribute('hx-trigger')]),
      date: form.querySelector('input[type=date]').name,
      file: [form.querySelector('input[type=file]').name,
             form.querySelector('input[type=file]').id],
      button: form.querySelector('button[type=submit]').textContent,
      rules: rules.length,
      firstWidth: getComputedStyle(rows[0].children[0]).width,
    };
  });
  const want = {
    doctype: false,
    title: false,
    heading: 'Resume renderer',
    action: '/render',
    method: 'post',
    enctype: 'multipart/form-data',
    rows: ['Output', 'Style', 'Header font', 'Body font', 'Paper', 'Language',
           'Options', 'Two-column styles: include',
           'Show no experience earlier than...', 'Submit JSON'],
    boxes: [['limit', 'limit', true, false],
            ['pagenumber', 'pagenumber', true, false],
            ['omitomits', 'omitomits', true, false],
            ['showmilitary', 'showmilitary', true, false],
            ['summarize', 'summarize', true, false],
            ['markup', 'markup', false, false],
            ['includeskills', 'includeskills', true, false],
            ['includeinterests', 'includeinterests', true, false],
            ['includeachievements', 'includeachievements', true, false],
            ['includereferences', 'includereferences', false, false]],
    lists: [['output', 'output', '/outputs', 'load'],
            ['style', 'style', '/styles', 'load'],
            ['headerfont', 'headerfont', '/fonts', 'load'],
            ['bodyfont', 'bodyfont', '/fonts', 'load'],
            ['paper', 'paper', null, null],
            ['lang', 'lang', null, null]],
    date: 'limitdate',
    file: ['file', ''],
    button: 'Render',
    rules: 3,
    firstWidth: '240px',  // 15em of the 16px default font
  };
  check(JSON.stringify(shape) === JSON.stringify(want),
    'page shape\n got: ' + JSON.stringify(shape) + '\nwant: ' + JSON.stringify(want));
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vitae-browser-'));
  const tmp = fs.mkdtempSync(path.join(scratch, 'tmp-'));
  const slowTmp = fs.mkdtempSync(path.join(scratch, 'tmp-'));
  const files = fs.mkdtempSync(path.join(scratch, 'files-'));
  const ann = path.join(files, 'ann.json');
  fs.copyFileSync(path.join(sourceDir, 'examples/resume.json'), ann);
  const bad = path.join(files, 'bad.json');
  fs.writeFileSync(bad, '{\n  "basics": { "name": "Ann" ]\n}\n');
  const service = await startService(scratch, tmp);
  const slow = await startService(scratch, slowTmp, true);
  const loutInstalled = fs.existsSync(path.join(sourceDir, 'tools/lout/bin/lout'));
  const browser = await launch(chromiumPath);
  const { port } = service;
  try {
    const page = await browser.newPage({ acceptDownloads: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    await checkPage(page);

    // htmx replaces the placeholders with the service's lists.
    await page.waitForFunction(() =>
      document.querySelector('#output option').value === 'Typst' &&
      document.querySelector('#style option').value !== '' &&
      document.querySelector('#headerfont option').value !== 'serif' &&
      document.querySelector('#bodyfont option').value !== 'serif');
    const lists = await page.evaluate(() => ['output', 'style', 'headerfont', 'bodyfont'].map(
      (id) => [...document.getElementById(id).options].map((o) => o.value)));
    const fonts = await (await fetch(`http://127.0.0.1:${port}/fonts`)).text();
    const fontNames = [...fonts.matchAll(/<option value="([^"]*)">/g)].map((m) => m[1]);
    check(JSON.stringify(lists[0]) === JSON.stringify(['Typst', 'Lout', 'HTML', 'Markdown']),
      'output list ' + lists[0]);
    check(JSON.stringify(lists[1]) === JSON.stringify(['default', 'modern', 'twocol', 'twocolcomp']),
      'style list ' + lists[1]);
    check(await page.inputValue('#style') === 'default', 'the service\'s own style is selected');
    check(fontNames.length > 0 && JSON.stringify(lists[2]) === JSON.stringify(fontNames) &&
          JSON.stringify(lists[3]) === JSON.stringify(fontNames), 'font lists ' + lists[2]);
    if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

    // The page's defaults (every box ticked, no date): the whole history.
    await page.setInputFiles('input[name=file]', ann);
    const first = await submitForDownload(page);
    check(first.suggestedFilename() === 'ann.pdf', 'file name ' + first.suggestedFilename());
    const firstPath = await first.path();
    check(fs.readFileSync(firstPath).subarray(0, 5).toString() === '%PDF-', 'answer starts with %PDF-');
    const text = pdfText(firstPath);
    check(text.includes('Northbank'), 'the oldest position is in the work history');
    check(!text.includes('Additional Experience'), 'nothing is folded away: ' + text.slice(0, 400));
    await page.waitForFunction(() => document.getElementById('status').textContent ===
      'Done: ann.pdf was downloaded.');
    console.log(`received a PDF of ${fs.statSync(firstPath).size} bytes`);

    // Each Output choice.
    const outputs = [['Markdown', 'ann.md', '# '], ['HTML', 'ann.html', '<'],
      ['Lout', loutInstalled ? 'ann.pdf' : 'ann.lout', loutInstalled ? '%PDF-' : '@'],
      ['Typst', 'ann.pdf', '%PDF-']];
    for (const [output, name, start] of outputs) {
      await page.selectOption('#output', output);
      const download = await submitForDownload(page);
      check(download.suggestedFilename() === name, output + ' gives ' + download.suggestedFilename());
      const bytes = fs.readFileSync(await download.path()).toString('latin1');
      check(bytes.startsWith(start), output + ' starts with ' + JSON.stringify(bytes.slice(0, 20)));
    }

    // A style of the list, with its include switches.
    await page.selectOption('#style', 'twocol');
    const twocol = pdfText(await (await submitForDownload(page)).path());
    check(/skills/i.test(twocol), 'the two-column résumé lists the skills');
    await page.selectOption('#style', 'default');

    // Mark-up in a field prints as written, unless the box asks for it to act.
    const marked = path.join(files, 'marked.json');
    fs.writeFileSync(marked, JSON.stringify({ basics: { name: '*Bold* Name #1' } }));
    await page.setInputFiles('input[name=file]', marked);
    const plain = pdfText(await (await submitForDownload(page)).path());
    check(plain.includes('*BOLD* NAME #1'), 'name as written, got: ' + plain);
    await page.check('#markup');
    const acting = pdfText(await (await submitForDownload(page)).path());
    check(!acting.includes('*BOLD*') && acting.includes('BOLD NAME'),
      'name with its mark-up acting, got: ' + acting);
    await page.uncheck('#markup');

    // A bad file is explained beside the form.
    await page.setInputFiles('input[name=file]', bad);
    await page.click('button[type=submit]');
    await page.waitForFunction(() => document.getElementById('status').className === 'error');
    const message = await page.textContent('#status');
    check(message.startsWith('The file bad.json is not a résumé this service can read: ') &&
          /line 2, column \d+/.test(message), 'message ' + message);
    check(!(await page.isDisabled('button[type=submit]')), 'the button is live again');
    check(page.url() === `http://127.0.0.1:${port}/`, 'the page stays ' + page.url());

    // While a slow PDF is made the button rests and the page says so.
    const slowPage = await browser.newPage({ acceptDownloads: true });
    await slowPage.goto(`http://127.0.0.1:${slow.port}/`);
    await slowPage.waitForFunction(() => document.querySelector('#output option').value === 'Typst');
    await slowPage.setInputFiles('input[name=file]', ann);
    const slowDownload = slowPage.waitForEvent('download', { timeout: 60000 });
    await slowPage.click('button[type=submit]');
    check(await slowPage.isDisabled('button[type=submit]'), 'the button rests while the PDF is made');
    const busy = await slowPage.textContent('#status');
    check(busy === 'Making your document, please wait...', 'indicator ' + busy);
    check((await slowDownload).suggestedFilename() === 'ann.pdf', 'the slow PDF arrives');
    await slowPage.waitForFunction(() => !document.querySelector('button[type=submit]').disabled);
  } finally {
    await browser.close();
    await stopService(service);
    await stopService(slow);
  }
  for (const folder of [tmp, slowTmp]) {
    const left = fs.readdirSync(folder);
    check(left.length === 0, 'temporary folder empty, holds ' + left);
  }
  check(slow.log() === '', 'no log lines, got ' + slow.log());
  const lines = service.log().trim().split('\n');
  check(lines.length === 1 && / error unmarshalling: /.test(lines[0]),
    'one log line, for the bad file; got ' + service.log());
  fs.rmSync(scratch, { recursive: true, force: true });
}

report(main);
