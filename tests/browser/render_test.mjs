// Drives the service's form page in headless Chromium as a person would:
// the page loads and the script fills the lists; with the page's defaults
// a résumé comes back as a PDF holding its whole work history, named after
// the upload; each Output choice and a Style of the list give their
// documents; a bad file is explained on the page; and while a slow PDF is
// made the button rests and the page says so. Usage:
//   node render_test.mjs <vitae binary> <source dir> [screenshot.png]
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { check, chromiumOrSkip, launch, report } from './harness.mjs';
import { startService as startAService, stopService } from './service.mjs';

const [binary, sourceDir, screenshot] = process.argv.slice(2);
const chromiumPath = chromiumOrSkip();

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

// The form posts to /render the fields the service reads, the file first.
async function checkPage(page) {
  const shape = await page.evaluate(() => {
    const form = document.getElementById('form');
    return {
      action: form.getAttribute('action'),
      method: form.getAttribute('method'),
      enctype: form.getAttribute('enctype'),
      names: [...form.elements].filter((e) => e.name).map((e) => e.name),
    };
  });
  const want = {
    action: '/render',
    method: 'post',
    enctype: 'multipart/form-data',
    names: ['file', 'style', 'output', 'showdates', 'dateformat', 'limit',
            'limitdate', 'summarize', 'omitomits', 'showmilitary', 'paper',
            'lang', 'headerfont', 'bodyfont', 'pagenumber', 'markup',
            'includeskills', 'includeinterests', 'includeachievements',
            'includereferences'],
  };
  check(JSON.stringify(shape) === JSON.stringify(want),
    'page shape\n got: ' + JSON.stringify(shape) + '\nwant: ' + JSON.stringify(want));
}

const startService = (scratch, tmp, slow = false) =>
  startAService(binary, sourceDir, scratch, tmp, slow);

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
    const fonts = await (await fetch(`http://127.0.0.1:${port}/fonts`)).text();
    const fontNames = [...fonts.matchAll(/<option value="([^"]*)">/g)].map((m) => m[1]);
    await page.waitForFunction((count) =>
      document.querySelectorAll('#output option').length === 4 &&
      document.querySelector('#style option').value !== '' &&
      document.querySelectorAll('#headerfont option').length === count &&
      document.querySelectorAll('#bodyfont option').length === count, fontNames.length);
    const lists = await page.evaluate(() => ['output', 'style', 'headerfont', 'bodyfont'].map(
      (id) => [...document.getElementById(id).options].map((o) => o.value)));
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
    await page.waitForFunction(() => document.getElementById('error').textContent !== '');
    const message = await page.textContent('#error');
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
