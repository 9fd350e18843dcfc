// Opens the modern style's HTML page in headless Chromium at a phone's and
// at a desktop's width: the page makes no request beyond itself, nothing
// runs off the side, the entry heads stack on the phone and sit beside
// their dates on the desktop, and the print stylesheet takes the paper
// size. Usage:
//   node modern_page_test.mjs <vitae binary> <source dir> [screenshot dir]
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

import { check, chromiumOrSkip, launch, report } from './harness.mjs';

const [binary, sourceDir, shots] = process.argv.slice(2);
const chromiumPath = chromiumOrSkip();

// The page vitae writes for the fixture that fills every section.
function writePage(scratch, options) {
  const html = execFileSync(binary, [
    '-H', '-style', 'modern', '-show-dates', '-years-only=false',
    '-include-references', '-today', '2024-06-15', ...options,
    path.join(sourceDir, 'tests/testdata/modern_full.json'),
  ]);
  const file = path.join(scratch, 'resume.html');
  fs.writeFileSync(file, html);
  return file;
}

async function checkWidth(browser, file, viewport, name) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  check(requests.length === 1 && requests[0] === pathToFileURL(file).href,
    `${name}: only the page itself is requested, got ${requests}`);
  const shape = await page.evaluate(() => {
    const head = document.querySelector('article.position .head');
    const title = head.querySelector('h3, h4').getBoundingClientRect();
    const when = head.querySelector('.when').getBoundingClientRect();
    return {
      overflow: document.documentElement.scrollWidth - window.innerWidth,
      name: document.querySelector('header h1').textContent,
      sections: [...document.querySelectorAll('main > section > h2')]
        .map((h) => h.textContent),
      bodyFont: parseFloat(getComputedStyle(document.body).fontSize),
      whenBelowTitle: when.top >= title.bottom - 1,
      visible: [...document.querySelectorAll('main > section')]
        .every((s) => s.getBoundingClientRect().height > 0),
    };
  });
  check(shape.overflow <= 0, `${name}: runs ${shape.overflow}px off the side`);
  check(shape.name === 'Ana Beltrán', `${name}: name ${shape.name}`);
  check(JSON.stringify(shape.sections) === JSON.stringify([
    'Profile', 'Experience', 'Military service', 'Volunteering', 'Education',
    'Awards', 'Certificates', 'Publications', 'Projects', 'Achievements',
    'Skills', 'Languages', 'Interests', 'References']),
    `${name}: sections ${shape.sections}`);
  check(shape.visible, `${name}: every section has a height`);
  check(shape.bodyFont >= 15, `${name}: body text of ${shape.bodyFont}px`);
  const phone = viewport.width < 600;
  check(shape.whenBelowTitle === phone,
    `${name}: dates ${phone ? 'below' : 'beside'} the title`);
  if (shots) {
    await page.screenshot({ path: path.join(shots, `modern-${name}.png`),
      fullPage: true });
  }
  await context.close();
}

// Printing takes the paper size the page was written for.
async function checkPrint(browser, file, paper, want) {
  const page = await browser.newPage();
  await page.goto(pathToFileURL(file).href, { waitUntil: 'load' });
  await page.emulateMedia({ media: 'print' });
  const pdf = await page.pdf({ preferCSSPageSize: true });
  const box = /\/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)\s*\]/
    .exec(pdf.toString('latin1'));
  check(box !== null, `${paper}: the PDF names its page size`);
  const size = [Math.round(box[1]), Math.round(box[2])];
  check(size[0] === want[0] && size[1] === want[1],
    `${paper}: printed on ${size}, want ${want}`);
  await page.close();
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vitae-modern-'));
  const browser = await launch(chromiumPath);
  try {
    const file = writePage(scratch, []);
    await checkWidth(browser, file, { width: 375, height: 740 }, 'phone');
    await checkWidth(browser, file, { width: 1280, height: 900 }, 'desktop');
    await checkPrint(browser, file, 'letter', [612, 792]);
    await checkPrint(browser, writePage(scratch, ['-paper', 'a4']), 'a4',
      [595, 842]);
  } finally {
    await browser.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

report(main);
