// One compiling thread of the resident compiler. It loads the fonts once
// into its own compiler and runs the command lines the daemon hands it, one
// at a time.
//
// The compiler's root is a folder of this thread's own in the daemon's
// private folder, which holds a copy of the regular files of the source's
// folder during each compile: the compiler resolves every path below it,
// so a document reads the files of its own folder and nothing else, not
// even what a symbolic link placed there names.
'use strict';

const fs = require('fs');
const path = require('path');
const {parentPort, workerData, threadId} = require('worker_threads');
const {run, newCompiler} = require('./command');

const kEvictAfter = 10;  // compiles a cached item may go unused
// The name every main file is compiled under, so that the compiler can
// reuse what it made of the last one.
const kMainName = '.vitae-typst-main.typ';

// Regular files of a source's folder copied for one compile, at most.
const kMaxCopiedBytes = 256 << 20;

class ResidentCompilers {
  constructor(folder) {
    this.root = path.join(folder, `root-${process.pid}-${threadId}`);
    this.empty();
    this.compiler = newCompiler(this.root);
  }
  empty() {
    fs.rmSync(this.root, {recursive: true, force: true});
    fs.mkdirSync(this.root, {mode: 0o700});
  }
  // Copies the regular files of `folder`, not what links there name.
  fillFrom(folder) {
    let copied = 0;
    for (const entry of fs.readdirSync(folder, {withFileTypes: true})) {
      if (!entry.isFile()) continue;
      const from = path.join(folder, entry.name);
      const fd = fs.openSync(from, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
      try {
        const bytes = fs.readFileSync(fd);
        copied += bytes.length;
        if (copied > kMaxCopiedBytes) {
          throw new Error(`the source's folder holds more than ${kMaxCopiedBytes >> 20} MiB`);
        }
        fs.writeFileSync(path.join(this.root, entry.name), bytes, {mode: 0o600});
      } finally {
        fs.closeSync(fd);
      }
    }
  }
  acquire(root) {
    this.empty();
    this.fillFrom(root);
    return {compiler: this.compiler, workspace: this.root, mainName: kMainName};
  }
  release() {
    this.empty();
    this.compiler.evictCache(kEvictAfter);
  }
  forText() {
    return this.compiler;
  }
}

// The daemon removes the folder when the thread has ended.
const compilers = new ResidentCompilers(workerData.folder);
parentPort.on('message', (request) => {
  const answer = run(request.argv, {...request, compilers});
  parentPort.postMessage(answer);
});
parentPort.postMessage('ready');
