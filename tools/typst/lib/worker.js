// One compiling process of the resident compiler, started by the daemon
// as node worker.js FOLDER. It loads the fonts once into its own compiler
// and runs the command lines the daemon sends over the IPC channel, one at
// a time; the daemon ends it when a compile passes its memory limit, stops
// answering or is abandoned, so that no other compile is touched.
//
// A compile never reads the caller's folder: it is handed the regular
// files of the source's folder, which this process writes into a folder of
// its own (FOLDER/root-DAEMON-PID, emptied around each compile), and the
// PDF goes back in the answer. The compiler's root is that folder, so a
// document reads the files it was sent and nothing else.
'use strict';

const fs = require('fs');
const path = require('path');
const {run, newCompiler} = require('./command');

const kEvictAfter = 10;  // compiles a cached item may go unused
// The name every main file is compiled under, so that the compiler can
// reuse what it made of the last one.
const kMainName = '.vitae-typst-main.typ';

class ResidentCompilers {
  constructor(folder) {
    this.root = path.join(folder, `root-${process.ppid}-${process.pid}`);
    fs.rmSync(this.root, {recursive: true, force: true});
    fs.mkdirSync(this.root, {mode: 0o700});
    this.compiler = newCompiler(this.root);
  }
  // Empties the root and writes `files` ({name, bytes}) into it.
  fill(files) {
    for (const name of fs.readdirSync(this.root)) {
      fs.rmSync(path.join(this.root, name), {recursive: true, force: true});
    }
    for (const {name, bytes} of files) {
      if (name === '' || name.includes('/') || name === '.' || name === '..') {
        continue;
      }
      fs.writeFileSync(path.join(this.root, name), bytes, {mode: 0o600});
    }
  }
  acquire() {
    return {compiler: this.compiler, workspace: this.root, mainName: kMainName};
  }
  release() {
    this.compiler.evictCache(kEvictAfter);
  }
  forText() {
    return this.compiler;
  }
}

// The user's names of the files: the compile checks the source by them.
function sourceOf(request) {
  const [command, source] = request.argv;
  if ((command !== 'compile' && command !== 'c') || !source) return null;
  return path.resolve(request.cwd, source);
}

const compilers = new ResidentCompilers(process.argv[2]);
process.on('message', ({request, files}) => {
  let pdf = null;
  const answer = (() => {
    try {
      compilers.fill(files.map(({name, bytes}) => ({
        name,
        bytes: Buffer.from(bytes.buffer, bytes.byteOffset, bytes.length),
      })));
    } catch (e) {
      return {status: 1, stdout: '', stderr: `error: ${e.message}\n`};
    }
    const source = sourceOf(request);
    const sent = source && files.some((f) => f.name === path.basename(source));
    if (source && !sent) {
      return {status: 1, stdout: '',
              stderr: `error: input file not found (searched at ${source})\n`};
    }
    return run(request.argv, {
      cwd: request.cwd,
      env: request.env,
      compilers,
      sourceChecked: true,
      deliver: (bytes) => { pdf = bytes; },
    });
  })();
  try {
    compilers.fill([]);
  } catch {
    // The next compile empties it again.
  }
  process.send({...answer, pdf});
});
process.on('disconnect', () => process.exit(0));
process.send('ready');
