// Drives the service's form page in headless Chromium: the page loads, the
// script fills the three lists, a résumé is chosen and submitted, and the
// browser receives a PDF. Usage:
//   node render_test.mjs <vitae binary> <source dir> [screenshot.png]
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import { chromium } from 'playwright-core';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const [binary, sourceDir, screenshot] = process.argv.slice(2);
const chromiumPath = ['/usr/bin/chromium', '/usr/bin/chromium-browser']
  .find((p) => fs.existsSync(p));
if (!chromiumPath) {
  console.log('chromium is not installed: skipped');
  process.exit(77);
}

function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}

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
// not installed.
function typstFolder(scratch) {
  const bin = fs.mkdtempSync(path.join(scratch, 'bin-'));
  const real = path.join(sourceDir, 'tools/typst/bin/typst');
  if (fs.existsSync(path.join(sourceDir, 'tools/typst/node_modules'))) {
    fs.symlinkSync(real, path.join(bin, 'typst'));
  } else {
    fs.writeFileSync(path.join(bin, 'typst'),
      '#!/bin/sh\n[ "$1" = fonts ] && { echo "Noto Sans"; echo "DejaVu Serif"; exit 0; }\n' +
      "printf '%%PDF-1.7 fake\\n' > \"$3\"\n", { mode: 0o755 });
  }
  return bin;
}

async function startService(scratch, tmp) {
  const port = await freePort();
  const bin = typstFolder(scratch);
  const service = spawn(binary, ['-b', `127.0.0.1:${port}`], {
    env: { ...process.env, PATH: `${bin}:/usr/bin:/bin`, TMPDIR: tmp },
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
  return { port, service, log: () => log };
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
    rows: ['Output', 'Header font', 'Body font', 'Options',
           'Show no experience earlier than...', 'Submit JSON'],
    boxes: [['limit', 'limit', true, false],
            ['pagenumber', 'pagenumber', true, false],
            ['omitomits', 'omitomits', true, false],
            ['showmilitary', 'showmilitary', true, false],
            ['summarize', 'summarize', true, false],
            ['markup', 'markup', false, false]],
    lists: [['output', 'output', '/outputs', 'load'],
            ['headerfont', 'headerfont', '/fonts', 'load'],
            ['bodyfont', 'bodyfont', '/fonts', 'load']],
    date: 'limitdate',
    file: ['file', ''],
    button: 'Render',
    rules: 3,
    firstWidth: '240px',  // 15em of the 16px default font
  };
  check(JSON.stringify(shape) === JSON.stringify(want),
    'page shape\n got: ' + JSON.stringify(shape) + '\nwant: ' + JSON.stringify(want));
}

// The text that pdftotext reads from a PDF, blanks collapsed.
function pdfText(pdf, scratch) {
  const file = path.join(scratch, 'answer.pdf');
  fs.writeFileSync(file, pdf);
  return execFileSync('pdftotext', ['-raw', file, '-']).toString().replace(/\s+/g, ' ');
}

// Submits the form with `resume` and returns the PDF that comes back.
async function submit(page, resume) {
  await page.setInputFiles('input[name=file]', resume);
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.click('button[type=submit]'),
  ]);
  return { pdf: fs.readFileSync(await download.path()), name: download.suggestedFilename() };
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vitae-browser-'));
  const tmp = fs.mkdtempSync(path.join(scratch, 'tmp-'));
  const { port, service, log } = await startService(scratch, tmp);
  // Playwright runs Chromium without its sandbox unless asked; the sandbox
  // stays on except for root, where Chromium refuses to start with it.
  const browser = await chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
  });
  try {
    const page = await browser.newPage({ acceptDownloads: true });
    await page.goto(`http://127.0.0.1:${port}/`);
    await checkPage(page);

    // htmx replaces the placeholders with the service's lists.
    await page.waitForFunction(() =>
      document.querySelector('#output option').value === 'Typst' &&
      document.querySelector('#headerfont option').value !== 'serif' &&
      document.querySelector('#bodyfont option').value !== 'serif');
    const lists = await page.evaluate(() => ['output', 'headerfont', 'bodyfont'].map(
      (id) => [...document.getElementById(id).options].map((o) => o.value)));
    const fonts = await (await fetch(`http://127.0.0.1:${port}/fonts`)).text();
    const fontNames = [...fonts.matchAll(/<option value="([^"]*)">/g)].map((m) => m[1]);
    check(JSON.stringify(lists[0]) === JSON.stringify(['Typst', 'Lout', 'HTML', 'Markdown']),
      'output list ' + lists[0]);
    check(fontNames.length > 0 && JSON.stringify(lists[1]) === JSON.stringify(fontNames) &&
          JSON.stringify(lists[2]) === JSON.stringify(fontNames), 'font lists ' + lists[1]);
    if (screenshot) await page.screenshot({ path: screenshot, fullPage: true });

    const { pdf, name } = await submit(page, path.join(sourceDir, 'examples/resume.json'));
    check(pdf.subarray(0, 5).toString() === '%PDF-', 'answer starts with %PDF-');
    // The service names the whole server-side path; browsers flatten it.
    check(/res_[0-9]+\.typ\.pdf$/.test(name), 'file name ' + name);
    console.log(`received a PDF of ${pdf.length} bytes`);

    // Mark-up in a field prints as written, unless the box asks for it to act.
    const marked = path.join(scratch, 'marked.json');
    fs.writeFileSync(marked, JSON.stringify({ basics: { name: '*Bold* Name #1' } }));
    const plain = pdfText((await submit(page, marked)).pdf, scratch);
    check(plain.includes('*BOLD* NAME #1'), 'name as written, got: ' + plain);
    await page.check('#markup');
    const acting = pdfText((await submit(page, marked)).pdf, scratch);
    check(!acting.includes('*BOLD*') && acting.includes('BOLD NAME'),
      'name with its mark-up acting, got: ' + acting);
  } finally {
    await browser.close();
    service.kill('SIGTERM');
    await new Promise((r) => service.on('exit', r));
  }
  const left = fs.readdirSync(tmp);
  check(left.length === 0, 'temporary folder empty, holds ' + left);
  check(log() === '', 'no log lines, got ' + log());
  fs.rmSync(scratch, { recursive: true, force: true });
}

main().then(() => {
  console.log('1 passed, 0 failed');
}, (error) => {
  console.error(error.stack || String(error));
  console.log('0 passed, 1 failed');
  process.exit(1);
});
