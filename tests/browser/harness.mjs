// What the browser tests share: finding Debian's Chromium (a test exits 77,
// skipped, without it), starting it headless, checks that throw, and the
// ending that prints the outcome and sets the exit status.
import { chromium } from 'playwright-core';
import fs from 'node:fs';

// The Chromium binary; exits the test as skipped when there is none.
export function chromiumOrSkip() {
  const found = ['/usr/bin/chromium', '/usr/bin/chromium-browser']
    .find((p) => fs.existsSync(p));
  if (!found) {
    console.log('chromium is not installed: skipped');
    process.exit(77);
  }
  return found;
}

// Headless Chromium. Playwright runs it without its sandbox unless asked;
// the sandbox stays on except for root, where Chromium refuses to start
// with it.
export function launch(executablePath) {
  return chromium.launch({
    executablePath,
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
  });
}

export function check(condition, what) {
  if (!condition) throw new Error('check failed: ' + what);
}

// Runs the test's main function and reports as the other tests do.
export function report(main) {
  main().then(() => {
    console.log('1 passed, 0 failed');
  }, (error) => {
    console.error(error.stack || String(error));
    console.log('0 passed, 1 failed');
    process.exit(1);
  });
}
