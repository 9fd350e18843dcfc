// The resident compiler behind bin/typst: node daemon.js SOCKET [IDLE],
// IDLE being the quiet period in seconds (by default two minutes).
//
// Listens on the Unix socket SOCKET (in a private folder that bin/typst has
// made, mode 0700) and runs each command line it receives on one of a few
// worker threads, each with the fonts loaded once. Requests beyond the
// number of threads wait their turn. The daemon ends on its own after a
// quiet period, or as soon as it is idle once SOCKET no longer names its
// socket (another daemon has taken the name). It starts with one thread
// and adds threads, up to a few, while requests wait; a thread that has
// compiled many documents is replaced by a fresh one.
'use strict';

const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const {Worker} = require('worker_threads');
const {parseRequest, encodeAnswer} = require('./protocol');

const kMaxThreads = 4;
const kDefaultIdleSeconds = 120;
const kCheckMs = 1000;
// A compiler's memory grows by about a megabyte with each document it has
// compiled, whatever is evicted from its caches, and is given back only
// when its thread ends: each thread is replaced after this many compiles.
const kCompilesPerThread = 100;
// How long an abandoned compile's thread may take to end.
const kAbandonMs = 1000;

const socketPath = process.argv[2];
const idleSeconds = process.argv.length > 3 ? Number(process.argv[3]) :
                                              kDefaultIdleSeconds;
if (!socketPath || !(idleSeconds > 0)) {
  process.stderr.write('usage: node daemon.js SOCKET [IDLE]\n');
  process.exit(2);
}
const folder = path.dirname(socketPath);
// At least two, so that one is always left for ordinary documents.
const threads = Math.max(2, Math.min(kMaxThreads, os.availableParallelism() - 1));
// A source larger than this is a large document: large ones compile on all
// threads but one, so that they wait in line rather than hold up the
// ordinary ones behind them.
const kLargeBytes = 256 << 10;

const queue = [];     // requests waiting for a thread: {request, reply}
const running = [];   // requests a thread compiles
const idle = [];      // threads ready for work
let started = 0;      // threads started and not yet ended
let starting = 0;     // threads still loading their compiler
let busy = 0;         // requests received and not yet answered
let lastActivity = Date.now();
let ownIdentity = null;  // the socket file's identity once we listen

function log(message) {
  process.stderr.write(`${new Date().toISOString()} ${message}\n`);
}

// Starts a compiling thread; `replacing`, when given, is a thread that
// has compiled enough and is ended once the new one is ready.
function startThread(replacing = null) {
  const worker = new Worker(path.join(__dirname, 'worker.js'),
                            {workerData: {folder}});
  const link = path.join(folder, `root-${process.pid}-${worker.threadId}`);
  worker.job = null;
  worker.ready = false;
  worker.compiles = 0;
  worker.retiring = false;  // a replacement is on its way
  worker.retired = false;   // to be ended when it is idle
  started++;
  starting++;
  worker.on('message', (message) => {
    if (message === 'ready') {
      worker.ready = true;
      starting--;
      if (replacing) retire(replacing);
    } else {
      // An abandoned compile's thread is on its way out (see abandon).
      if (worker.abandoned) return;
      const job = worker.job;
      worker.job = null;
      job.reply(message);
      worker.compiles++;
    }
    if (worker.retired) {
      worker.terminate();
      return;
    }
    if (worker.compiles >= kCompilesPerThread && !worker.retiring) {
      worker.retiring = true;
      startThread(worker);
    }
    idle.push(worker);
    dispatch();
  });
  worker.on('error', (e) => log(`compiler thread failed: ${e.stack || e}`));
  worker.on('exit', () => {
    worker.exited = true;
    // A thread that never got its compiler going will not do better on a
    // second try: without threads the daemon ends, and bin/typst falls back
    // to compiling in a process of its own.
    if (!worker.ready) {
      log('a compiler thread could not start');
      process.exit(1);
    }
    started--;
    fs.rmSync(link, {recursive: true, force: true});
    const at = idle.indexOf(worker);
    if (at >= 0) idle.splice(at, 1);
    if (worker.job) {
      worker.job.reply(
          {status: 1, stdout: '', stderr: 'error: the compiler stopped\n'});
      worker.job = null;
    }
    dispatch();
  });
  return worker;
}

// Ends a thread whose replacement is ready: now when it is idle, else
// after its compile.
function retire(worker) {
  worker.retired = true;
  const at = idle.indexOf(worker);
  if (at >= 0) {
    idle.splice(at, 1);
    worker.terminate();
  }
}

// Gives up a request whose client has gone: a waiting one leaves the
// queue, a running one's thread is ended (a document may compute for hours)
// and its exit handler answers the job and lets another thread start.
function abandon(job) {
  if (job.done) return;
  const at = queue.indexOf(job);
  if (at >= 0) {
    queue.splice(at, 1);
    job.done = true;
    busy--;
    return;
  }
  if (job.worker) {
    const worker = job.worker;
    worker.abandoned = true;
    worker.terminate();
    // A compile deep in the compiler's native code does not notice: when
    // the thread has not ended soon, the daemon ends with it, and the
    // clients still waiting ask a daemon they start afresh.
    setTimeout(() => {
      if (worker.exited) return;
      log('an abandoned compile would not stop: the daemon ends');
      if (socketIdentity() === ownIdentity) {
        fs.rmSync(socketPath, {force: true});
        fs.rmSync(`${socketPath}.pid`, {force: true});
      }
      removeRootLinks();
      // process.exit() would wait for the thread that will not stop.
      process.kill(process.pid, 'SIGKILL');
    }, kAbandonMs).unref();
  }
}

// Hands waiting requests to idle threads. A thread is added, up to the cap,
// when requests wait that the threads already loading will not take.
function dispatch() {
  while (idle.length > 0) {
    const runningLarge = running.filter((job) => job.large).length;
    const next = queue.findIndex(
        (job) => !job.large || runningLarge < threads - 1);
    if (next < 0) break;
    const worker = idle.shift();
    const [job] = queue.splice(next, 1);
    worker.job = job;
    job.worker = worker;
    running.push(job);
    worker.postMessage(job.request);
  }
  if (queue.length > starting && started < threads) startThread();
}

// Whether the request compiles a large source.
function isLarge(request) {
  const [command, source] = request.argv;
  if ((command !== 'compile' && command !== 'c') || !source) return false;
  try {
    return fs.statSync(path.resolve(request.cwd, source)).size > kLargeBytes;
  } catch {
    return false;
  }
}

function serve(connection) {
  let received = Buffer.alloc(0);
  let taken = false;
  connection.on('error', () => {});
  connection.on('data', (chunk) => {
    if (taken) return;
    received = Buffer.concat([received, chunk]);
    let request;
    try {
      request = parseRequest(received);
    } catch (e) {
      connection.destroy();
      return;
    }
    if (!request) return;
    taken = true;
    busy++;
    lastActivity = Date.now();
    const job = {
      request,
      large: isLarge(request),
      worker: null,
      done: false,
      reply: (answer) => {
        if (job.done) return;
        job.done = true;
        const at = running.indexOf(job);
        if (at >= 0) running.splice(at, 1);
        busy--;
        lastActivity = Date.now();
        if (!connection.destroyed) connection.end(encodeAnswer(answer));
      },
    };
    // bin/typst keeps its side open until it has the answer: an end before
    // that means it has gone.
    connection.on('end', () => abandon(job));
    connection.on('close', () => abandon(job));
    queue.push(job);
    dispatch();
  });
}

// The socket file's identity, to notice when it stops being ours.
function socketIdentity() {
  try {
    const stat = fs.statSync(socketPath);
    return `${stat.dev}:${stat.ino}`;
  } catch {
    return null;
  }
}

// Whether process `pid` still runs (a zombie does not).
function isAlive(pid) {
  let stat;
  try {
    stat = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
  } catch (e) {
    return e.code !== 'ENOENT';
  }
  const state = stat.slice(stat.lastIndexOf(')') + 2)[0];
  return state !== 'Z' && state !== 'X';
}

// Removes the compiling threads' root folders: this daemon's, or (at the
// start) those that daemons killed before they could left behind.
function removeRootLinks(whose = (pid) => pid === process.pid) {
  for (const name of fs.readdirSync(folder)) {
    const match = /^root-(\d+)-/.exec(name);
    if (match && whose(Number(match[1]))) {
      fs.rmSync(path.join(folder, name), {recursive: true, force: true});
    }
  }
}

process.on('exit', () => removeRootLinks());
removeRootLinks((pid) => pid !== process.pid && !isAlive(pid));

fs.rmSync(socketPath, {force: true});
// Half-open, so that an answer can still be written after the client's
// end (which abandons the compile; see serve).
const server = net.createServer({allowHalfOpen: true}, serve);
server.listen(socketPath, () => {
  fs.chmodSync(socketPath, 0o600);
  const mine = socketIdentity();
  ownIdentity = mine;
  fs.writeFileSync(`${socketPath}.pid`, `${process.pid}\n`);
  startThread();
  setInterval(() => {
    if (busy > 0) return;
    const replaced = socketIdentity() !== mine;
    if (!replaced && Date.now() - lastActivity < idleSeconds * 1000) return;
    if (!replaced) {
      fs.rmSync(socketPath, {force: true});
      fs.rmSync(`${socketPath}.pid`, {force: true});
    }
    process.exit(0);
  }, kCheckMs).unref();
});
server.on('error', (e) => {
  log(`listening on ${socketPath} failed: ${e.message}`);
  process.exit(1);
});
