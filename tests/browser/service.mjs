// Starts and stops the web service for a browser test: vitae -b on a free
// loopback port, with the project's typst (or a stand-in when it is not
// installed; with `slow`, one that takes a few seconds) and lout on PATH
// and a TMPDIR of the test's own. The log it keeps leaves out the
// service's own start and stop lines.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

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
function typstFolder(sourceDir, scratch, slow) {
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

export async function startService(binary, sourceDir, scratch, tmp, slow = false) {
  const port = await freePort();
  const bin = typstFolder(sourceDir, scratch, slow);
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

export async function stopService({ service }) {
  service.kill('SIGTERM');
  await new Promise((r) => service.on('exit', r));
}

