// Drives the service's editor page in headless Chromium as a person would,
// at a phone's width and a desktop's: every control found by its label; the
// example loaded and previewed; a typed change previewed again, with one
// render at a time and the preview's scroll position kept; a syntax error
// shown with its line and column while the last good preview stays; the
// download holding the text as typed; no request leaving the service.
// Usage:
//   node editor_test.mjs <vitae binary> <source dir> <screenshot prefix>
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { check, chromiumOrSkip, launch, report } from './harness.mjs';
import { startService, stopService } from './service.mjs';

const [binary, sourceDir, screenshots] = process.argv.slice(2);
const chromiumPath = chromiumOrSkip();

function pdfText(file) {
  const run = spawnSync('pdftotext', ['-raw', file, '-'], { encoding: 'utf8' });
  check(run.status === 0, 'pdftotext ' + run.stderr);
  return run.stdout.replace(/\s+/g, ' ');
}

// The object URL of the preview's image once it differs from `before`.
async function nextPreview(page, before) {
  await page.waitForFunction((old) => {
    const img = document.querySelector('#preview img');
    return img && img.src !== old && img.complete && img.naturalWidth > 0;
  }, before, { timeout: 60000 });
  return page.evaluate(() => document.querySelector('#preview img').src);
}

async function checkWidth(browser, base, width, height, scratch) {
  const page = await browser.newPage({ viewport: { width, height } });
  const foreign = [];
  let inFlight = 0;
  let mostInFlight = 0;
  let renders = 0;
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(base) && !url.startsWith('blob:') && !url.startsWith('data:')) {
      foreign.push(url);
    }
    if (url === base + '/render') {
      renders += 1;
      inFlight += 1;
      mostInFlight = Math.max(mostInFlight, inFlight);
    }
  });
  const settled = (request) => { if (request.url() === base + '/render') inFlight -= 1; };
  page.on('requestfinished', settled);
  page.on('requestfailed', settled);

  await page.goto(base + '/edit');
  check(await page.title() !== '', 'the page has a title');
  const text = page.getByLabel('Résumé (JSON)');
  for (const label of ['Open a file', 'Style', 'Output', 'Paper', 'Language']) {
    check(await page.getByLabel(label, { exact: true }).count() === 1,
      `one control is labelled "${label}"`);
  }
  await page.getByLabel('Output', { exact: true }).selectOption('Typst');
  await page.getByLabel('Paper', { exact: true }).selectOption('a4');

  await page.getByRole('button', { name: 'Load the example' }).click();
  const first = await nextPreview(page, '');
  const example = await text.inputValue();
  check(example.includes('Dana Whitfield'), 'the example fills the editor');

  // Side by side on a desktop, the preview under the text on a phone.
  const [source, shown] = await Promise.all(
    [text.boundingBox(), page.locator('#preview').boundingBox()]);
  if (width >= 900) {
    check(shown.x >= source.x + source.width - 1, 'preview beside the text');
  } else {
    check(shown.y >= source.y + source.height - 1, 'preview below the text');
  }
  await page.screenshot({ path: `${screenshots}-${width}.png`, fullPage: true });

  // Typing: keys a moment apart make one render, once typing stops.
  await page.evaluate(() => { document.getElementById('preview').scrollTop = 200; });
  const kept = await page.evaluate(() => document.getElementById('preview').scrollTop);
  const before = renders;
  const at = example.indexOf('Dana Whitfield') + 'Dana'.length;
  await text.evaluate((area, offset) => {
    area.focus();
    area.setSelectionRange(offset, offset);
  }, at);
  await page.keyboard.type(' Q.', { delay: 60 });
  const typingEnded = Date.now();
  const typed = example.replace('Dana Whitfield', 'Dana Q. Whitfield');
  check(await text.inputValue() === typed, 'the keys reach the text');
  const second = await nextPreview(page, first);
  const latency = Date.now() - typingEnded;
  check(renders - before === 1, `one render after typing stops (${renders - before})`);
  const scroll = await page.evaluate(() => document.getElementById('preview').scrollTop);
  check(Math.abs(scroll - kept) <= 1, `the preview keeps its place (${kept} → ${scroll})`);

  // Text typed while a render is on its way waits for it.
  for (let i = 0; i < 4; i++) {
    await text.fill(typed.replace('Senior', 'Senior'.repeat(i + 1)));
    await page.waitForTimeout(450);
  }
  await nextPreview(page, second);
  // Quiet: nothing on its way for longer than the pause before a render.
  let quietSince = Date.now();
  while (Date.now() - quietSince < 1000) {
    if (inFlight > 0) quietSince = Date.now();
    await page.waitForTimeout(50);
  }
  const third = await page.evaluate(() => document.querySelector('#preview img').src);
  check(mostInFlight === 1, `one render on its way at a time (${mostInFlight})`);

  // A syntax error: its place is shown, and the last good pages stay.
  const broken = typed.replace('"label":', '"label"');
  await text.fill(broken);
  const problem = page.getByRole('alert');
  await problem.filter({ hasText: /line \d+, column \d+/ }).waitFor({ timeout: 60000 });
  const message = await problem.textContent();
  const shownNow = await page.evaluate(() => document.querySelector('#preview img').src);
  check(shownNow === third, 'the last good preview stays in view');
  const place = /line (\d+), column (\d+)/.exec(message);
  await page.getByRole('button', { name: /^Go to line/ }).click();
  const caret = await text.evaluate((area) => {
    const before = area.value.slice(0, area.selectionStart).split('\n');
    return [before.length, before[before.length - 1].length + 1];
  });
  check(caret[0] === Number(place[1]), `the caret goes to line ${place[1]} (${caret})`);
  await page.screenshot({ path: `${screenshots}-${width}-error.png`, fullPage: true });

  // Mended again, then downloaded: the download holds what was typed.
  await text.fill(typed);
  await nextPreview(page, third);
  check((await page.locator('#problem').textContent()) === '', 'the problem goes once mended');
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: 60000 }),
    page.getByRole('button', { name: 'Download' }).click(),
  ]);
  const saved = path.join(scratch, `download-${width}.pdf`);
  await download.saveAs(saved);
  check(download.suggestedFilename() === 'resume.pdf', download.suggestedFilename());
  const downloaded = pdfText(saved);
  check(downloaded.toLowerCase().includes('dana q. whitfield'), 'the download is the current text: ' + downloaded.slice(0, 200));
  check(foreign.length === 0, 'no request leaves the service: ' + foreign.join(' '));
  await page.close();
  return latency;
}

report(async () => {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vitae-editor-'));
  const tmp = fs.mkdtempSync(path.join(scratch, 'tmp-'));
  const service = await startService(binary, sourceDir, scratch, tmp);
  const browser = await launch(chromiumPath);
  try {
    const base = `http://127.0.0.1:${service.port}`;
    for (const [width, height] of [[1280, 800], [375, 740]]) {
      const latency = await checkWidth(browser, base, width, height, scratch);
      console.log(`${width} px: end of typing to new preview ${latency} ms`);
    }
  } catch (error) {
    console.error(service.log());
    throw error;
  } finally {
    await browser.close();
    await stopService(service);
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
