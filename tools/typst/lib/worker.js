// One compiling thread of the resident compiler. It loads the fonts once
// into its own compiler and runs the command lines the daemon hands it, one
// at a time.
//
// The compiler's root is a symbolic link of this thread's own in the
// daemon's private folder, pointed at the source's folder before each
// compile: the compiler resolves every path below that link, so a document
// reads files of its own folder and of nothing above it, exactly as with a
// compiler made for that folder.
'use strict';

const fs = require('fs');
const path = require('path');
const {parentPort, workerData, threadId} = require('worker_threads');
const {run, newCompiler} = require('./command');

const kEvictAfter = 10;  // compiles a cached item may go unused
// The name every main file is compiled under, so that the compiler can
// reuse what it made of the last one.
const kMainName = '.vitae-typst-main.typ';

class ResidentCompilers {
  constructor(folder) {
    this.link = path.join(folder, `root-${process.pid}-${threadId}`);
    this.empty = path.join(folder, 'empty');
    fs.mkdirSync(this.empty, {recursive: true, mode: 0o700});
    this.pointAt(this.empty);
    this.compiler = newCompiler(this.link);
  }
  // Replaces the link in one step, so that it always names some folder.
  pointAt(root) {
    const next = `${this.link}.next`;
    fs.rmSync(next, {force: true});
    fs.symlinkSync(root, next);
    fs.renameSync(next, this.link);
  }
  acquire(root) {
    this.pointAt(root);
    return {compiler: this.compiler, workspace: this.link, mainName: kMainName};
  }
  release() {
    this.pointAt(this.empty);
    this.compiler.evictCache(kEvictAfter);
  }
  forText() {
    return this.compiler;
  }
}

// The daemon removes the link when the thread has ended.
const compilers = new ResidentCompilers(workerData.folder);
parentPort.on('message', (request) => {
  const answer = run(request.argv, {...request, compilers});
  parentPort.postMessage(answer);
});
parentPort.postMessage('ready');
