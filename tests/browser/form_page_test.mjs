// The form page as a person meets it, in headless Chromium at a phone's and
// at a desktop's width: a title and a viewport, nothing running off the
// side, the file picker first, every control named by a label and driven
// through it, choices the style does not use greyed out, dates that show
// in what is downloaded, text fonts only, a failure in an alert, and no
// serious or critical finding of axe-core. Usage:
//   node form_page_test.mjs <vitae binary> <source dir> [screenshot dir]
// Exits 0 on success, 1 on failure and 77 when Chromium is not installed.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

import { check, chromiumOrSkip, launch, report } from './harness.mjs';
import { startService, stopService } from './service.mjs';

const [binary, sourceDir, shots] = process.argv.slice(2);
const chromiumPath = chromiumOrSkip();
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Every control of the form and the label that names it.
const kLabels = [
  ['file', 'Résumé file (JSON)'],
  ['style', 'Style'],
  ['output', 'Output'],
  ['showdates', 'Show the dates of each position (else their length)'],
  ['dateformat', 'Date format'],
  ['limit', 'Limit the work history to the date below'],
  ['limitdate', 'Show no work that ended before'],
  ['summarize', 'Summarize the work left out'],
  ['omitomits', 'Leave out items marked "omit"'],
  ['showmilitary', 'Show military service'],
  ['paper', 'Paper'],
  ['lang', 'Language'],
  ['headerfont', 'Heading font'],
  ['bodyfont', 'Body font'],
  ['pagenumber', 'Number the pages'],
  ['markup', 'Let mark-up in the fields act (such as *bold* for Typst), rather than print it as written'],
  ['includeskills', 'Skills'],
  ['includeinterests', 'Interests'],
  ['includeachievements', 'Achievements'],
  ['includereferences', 'References'],
];

async function loaded(page, port) {
  await page.goto(`http://127.0.0.1:${port}/`);
  await page.waitForFunction(() =>
    document.querySelectorAll('#output option').length === 4 &&
    document.querySelector('#style option').dataset.kinds !== undefined &&
    document.querySelectorAll('#bodyfont option').length > 1);
}

// The findings of axe-core on the page, as "impact rule: help (n nodes)".
async function axeFindings(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() => window.axe.run(document));
  return result.violations.map((v) =>
    `${v.impact} ${v.id}: ${v.help} (${v.nodes.length} nodes)`);
}

async function checkWidth(browser, port, width) {
  const page = await browser.newPage({ viewport: { width, height: 900 } });
  await loaded(page, port);
  const facts = await page.evaluate(() => ({
    title: document.title,
    viewport: document.querySelector('meta[name=viewport]')?.content,
    lang: document.documentElement.lang,
    overflow: document.documentElement.scrollWidth - window.innerWidth,
    first: document.querySelector('#form').elements[0].id,
    unlabelled: [...document.querySelectorAll('#form input, #form select')]
      .filter((c) => c.labels.length === 0).map((c) => c.id),
  }));
  check(facts.title === 'Résumé renderer', 'title ' + facts.title);
  check(facts.viewport === 'width=device-width, initial-scale=1', 'viewport ' + facts.viewport);
  check(facts.lang === 'en', 'lang ' + facts.lang);
  check(facts.overflow <= 0, `${width} px: runs ${facts.overflow} px off the side`);
  check(facts.first === 'file', 'the file picker comes first, not ' + facts.first);
  check(facts.unlabelled.length === 0, 'controls without a label: ' + facts.unlabelled);
  // On a phone the controls take the width; on a desktop two sit side by side.
  const boxes = await page.evaluate(() => ['style', 'output', 'file'].map((id) =>
    document.getElementById(id).getBoundingClientRect().toJSON()));
  if (width < 500) {
    check(boxes[1].top > boxes[0].bottom, 'style and output stack on a phone');
  } else {
    check(Math.abs(boxes[1].top - boxes[0].top) < 2, 'style and output side by side');
  }
  const findings = await axeFindings(page);
  console.log(`axe at ${width} px: ${findings.length ? findings.join('; ') : 'no findings'}`);
  const grave = findings.filter((f) => /^(serious|critical) /.test(f));
  check(grave.length === 0, 'serious or critical findings: ' + grave.join('; '));
  if (shots) await page.screenshot({ path: path.join(shots, `form_page_${width}.png`), fullPage: true });
  await page.close();
}

// Each control is reached by its label, and clicking a checkbox's label
// text ticks it.
async function checkLabels(page) {
  for (const [id, label] of kLabels) {
    const found = await page.getByLabel(label, { exact: true }).getAttribute('id');
    check(found === id, `label "${label}" names #${found}, not #${id}`);
  }
  await page.getByLabel('Style', { exact: true }).selectOption('default');
  await page.getByLabel('Output', { exact: true }).selectOption('Typst');
  for (const id of ['showdates', 'limit', 'summarize', 'omitomits', 'showmilitary',
    'pagenumber', 'markup']) {
    const before = await page.isChecked('#' + id);
    await page.click(`label[for=${id}]`);
    check(await page.isChecked('#' + id) === !before, 'clicking the label of #' + id + ' ticks it');
    await page.click(`label[for=${id}]`);
  }
}

// What the chosen style and output use is live, the rest greyed out.
async function checkWhatApplies(page) {
  const state = () => page.evaluate(() => ({
    outputs: [...document.querySelectorAll('#output option')]
      .filter((o) => !o.disabled).map((o) => o.value),
    off: [...document.querySelectorAll('#form [data-field]')]
      .filter((c) => c.disabled).map((c) => c.id),
  }));
  const style = page.getByLabel('Style', { exact: true });
  const output = page.getByLabel('Output', { exact: true });
  await style.selectOption('twocol');
  let got = await state();
  check(JSON.stringify(got.outputs) === '["Typst"]', 'twocol has Typst only: ' + got.outputs);
  check(!got.off.includes('includeskills'), 'twocol includes skills on request');
  check(!got.off.includes('paper') && got.off.includes('lang'), 'twocol takes the paper, in English only: ' + got.off);
  await style.selectOption('modern');
  await output.selectOption('Typst');
  got = await state();
  check(!got.off.includes('paper') && !got.off.includes('lang'), 'modern takes paper and language: ' + got.off);
  check(got.off.includes('includeskills'), 'modern prints skills whenever there are some');
  await style.selectOption('default');
  await output.selectOption('Markdown');
  got = await state();
  check(JSON.stringify(got.outputs) === '["Typst","Lout","HTML","Markdown"]', 'default has every kind');
  check(!got.off.includes('dateformat'), 'the Markdown résumé prints dates in the chosen format');
  check(got.off.includes('headerfont') && got.off.includes('showdates'),
    'Markdown has no fonts, and always shows dates: ' + got.off);
  await output.selectOption('Typst');
  await page.getByLabel('Show the dates of each position (else their length)').uncheck();
  got = await state();
  check(got.off.includes('dateformat'), 'no format for dates that do not show');
  await page.getByLabel('Show the dates of each position (else their length)').check();
  got = await state();
  check(!got.off.includes('dateformat') && !got.off.includes('headerfont'), 'Typst dates and fonts');
  await page.getByLabel('Limit the work history to the date below').uncheck();
  check(await page.isDisabled('#limitdate'), 'no date to limit to without a limit');
  await page.getByLabel('Limit the work history to the date below').check();
}

async function download(page) {
  const [file] = await Promise.all([
    page.waitForEvent('download', { timeout: 120000 }),
    page.getByRole('button', { name: 'Render' }).click(),
  ]);
  return fs.readFileSync(await file.path(), 'utf8');
}

// Downloads print their dates, in the format chosen.
async function checkDates(page, resume) {
  await page.getByLabel('Résumé file (JSON)').setInputFiles(resume);
  await page.getByLabel('Style', { exact: true }).selectOption('default');
  await page.getByLabel('Output', { exact: true }).selectOption('Markdown');
  await page.getByLabel('Date format').selectOption({ label: 'Year only (2021)' });
  const years = await download(page);
  check(/\*2018 - Current\*/.test(years), 'Markdown with years: ' + years.slice(0, 300));
  await page.getByLabel('Date format').selectOption({ label: 'Month and year (03/2021)' });
  const months = await download(page);
  check(/\*06\/2018 - Current\*/.test(months), 'Markdown with months: ' + months.slice(0, 300));
  check(!/\* - /.test(months), 'no empty date');
}

async function checkLists(page) {
  const lists = await page.evaluate(() => ({
    outputs: [...document.querySelectorAll('#output option')].map((o) => o.textContent),
    fonts: [...document.querySelectorAll('#headerfont option')].map((o) => o.value),
    body: document.getElementById('bodyfont').value,
  }));
  check(JSON.stringify(lists.outputs.slice(0, 1)) === '["Typst (PDF)"]' &&
        lists.outputs[2] === 'HTML (web page)' && lists.outputs[3] === 'Markdown (text)',
    'outputs say what they give: ' + lists.outputs);
  const odd = lists.fonts.filter((f) => /Emoji|Math|Music|Symbol|Adlam|Cuneiform/.test(f));
  check(odd.length === 0, 'no fonts for other things than Latin text: ' + odd);
  check(lists.fonts.length > 0 && lists.fonts.length < 40, lists.fonts.length + ' fonts');
  console.log('fonts: ' + lists.fonts.join(', '));
  check(lists.body === 'Noto Sans' || !lists.fonts.includes('Noto Sans'), 'body font ' + lists.body);
}

// A failure shows in the alert, styled as one, and the status is empty.
async function checkFailure(page, bad) {
  await page.getByLabel('Résumé file (JSON)').setInputFiles(bad);
  await page.getByRole('button', { name: 'Render' }).click();
  const alert = page.getByRole('alert');
  await alert.filter({ hasText: 'bad.json' }).waitFor();
  const look = await page.evaluate(() => {
    const error = document.getElementById('error');
    const style = getComputedStyle(error);
    return { text: error.textContent, status: document.getElementById('status').textContent,
             background: style.backgroundColor, display: style.display };
  });
  check(look.text.startsWith('The file bad.json is not a résumé this service can read: '),
    'alert ' + look.text);
  check(look.status === '', 'status ' + look.status);
  check(look.display !== 'none' && look.background !== 'rgba(0, 0, 0, 0)', 'styled alert');
  if (shots) await page.screenshot({ path: path.join(shots, 'form_page_error.png'), fullPage: true });
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vitae-form-'));
  const tmp = fs.mkdtempSync(path.join(scratch, 'tmp-'));
  const resume = path.join(scratch, 'ann.json');
  fs.copyFileSync(path.join(sourceDir, 'examples/resume.json'), resume);
  const bad = path.join(scratch, 'bad.json');
  fs.writeFileSync(bad, '{"basics": ');
  const service = await startService(binary, sourceDir, scratch, tmp);
  const browser = await launch(chromiumPath);
  try {
    for (const width of [375, 1280]) await checkWidth(browser, service.port, width);
    const page = await browser.newPage({ acceptDownloads: true });
    await loaded(page, service.port);
    await checkLists(page);
    await checkLabels(page);
    await checkWhatApplies(page);
    await checkDates(page, resume);
    await checkFailure(page, bad);
  } finally {
    await browser.close();
    await stopService(service);
  }
  fs.rmSync(scratch, { recursive: true, force: true });
}

report(main);
