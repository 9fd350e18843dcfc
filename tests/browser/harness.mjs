// What the browser tests share: finding Debian's Chromium (a test exits 77,
// skipped, without it), starting it headless, starting the service on a
// free port, checks that throw, and the ending that prints the outcome and
// sets the exit status.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';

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

// A free TCP port on the loopback address.
export function freePort() {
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

// Starts `vitae -b` on a free loopback port with the environment `env` and
// waits until it accepts connections. Returns {port, service, log()}.
export async function startVitaeService(binary, env, args = []) {
  const port = await freePort();
  const service = spawn(binary, ['-b', `127.0.0.1:${port}`, ...args], {
    env, stdio: ['ignore', 'ignore', 'pipe'],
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

export async function stopVitaeService({ service }) {
  service.kill('SIGTERM');
  await new Promise((r) => service.on('exit', r));
}
