// The resident compiler behind bin/typst: node daemon.js SOCKET [IDLE
// [PROCESSES]], IDLE being the quiet period in seconds (by default two
// minutes) and PROCESSES the most compiling processes (by default one per
// processor but one, two to four).
//
// Listens on the Unix socket SOCKET (in a private folder that bin/typst has
// made, mode 0700) and runs each command line it receives in one of a few
// compiling processes (lib/worker.js), each with the fonts loaded once.
// Requests beyond the number of processes wait their turn, in order, but
// for two rules: a large document (a source's folder over 256 KiB) may take
// all processes but one, so that ordinary documents are never stuck behind
// large ones, and while several clients wait, none holds more than its
// share of the processes. A compile whose memory grows past its limit, or
// whose process is stopped, is ended with its process alone and answered
// so; a process that has compiled many documents is replaced by a fresh
// one. The daemon ends on its own after a quiet period, or as soon as it is
// idle once SOCKET no longer names its socket (another daemon has taken the
// name).
'use strict';

const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const {spawn} = require('child_process');
const {parseRequest, encodeAnswer} = require('./protocol');

const kMaxWorkers = 4;
const kDefaultIdleSeconds = 120;
const kCheckMs = 1000;
// How often the memory and state of the compiling processes are read.
const kWatchMs = 50;
// A compiler's memory grows by about a megabyte with each document it has
// compiled, whatever is evicted from its caches: each process is replaced
// after this many compiles.
const kCompilesPerWorker = 100;
const kLargeBytes = 256 << 10;
// The memory a compile may add to its process unless the client says.
const kDefaultMemory = 512 << 20;
// The exit status that tells bin/typst's caller the compiler failed, not
// the document.
const kBrokenStatus = 70;

const socketPath = process.argv[2];
const idleSeconds = process.argv.length > 3 ? Number(process.argv[3]) :
                                              kDefaultIdleSeconds;
// At least two, so that one is always left for ordinary documents.
const maxWorkers = process.argv.length > 4 ? Number(process.argv[4]) :
    Math.max(2, Math.min(kMaxWorkers, os.availableParallelism() - 1));
if (!socketPath || !(idleSeconds > 0) || !(maxWorkers >= 2)) {
  process.stderr.write('usage: node daemon.js SOCKET [IDLE [PROCESSES]]\n');
  process.exit(2);
}
const folder = path.dirname(socketPath);
// util-linux's setpriv, which starts each compiling process so that it is
// killed when the daemon dies, however it dies: its memory limit dies with
// the daemon's watch. Without it, a process ends when its compile does.
const reaper = ['/usr/bin/setpriv', '/bin/setpriv'].find((file) => {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
});

const queue = [];    // jobs waiting for a process, oldest first
const running = [];  // jobs being compiled
const idle = [];     // processes ready for work
let started = 0;     // processes started and not yet ended
let starting = 0;    // processes still loading their compiler
let everReady = false;
let busy = 0;        // requests received and not yet answered
let lastActivity = Date.now();
let ownIdentity = null;  // the socket file's identity once we listen

function log(message) {
  process.stderr.write(`${new Date().toISOString()} ${message}\n`);
}

// A compiling process goes Loading -> Idle <-> Compiling, and from any of
// them to Ending once it is killed (its exit answers its job, if any).
const State = {Loading: 'loading', Idle: 'idle', Compiling: 'compiling',
               Ending: 'ending'};

// Starts a compiling process; `replacing`, when given, is a process that
// has compiled enough and is ended once the new one is ready.
function startWorker(replacing = null) {
  const script = path.join(__dirname, 'worker.js');
  const worker = spawn(reaper ? reaper : process.execPath,
                       reaper ? ['--pdeathsig', 'KILL', process.execPath,
                                 script, folder] :
                                [script, folder], {
    serialization: 'advanced',
    stdio: ['ignore', 'ignore', 'inherit', 'ipc'],
  });
  worker.state = State.Loading;
  worker.job = null;
  worker.compiles = 0;
  worker.replacement = null;  // the process that takes over from this one
  worker.retire = false;      // to be ended once its compile is answered
  started++;
  starting++;
  worker.on('message', (message) => {
    if (worker.state === State.Ending) return;
    if (message === 'ready') {
      worker.state = State.Idle;
      everReady = true;
      starting--;
      if (replacing) retire(replacing);
    } else {
      const job = worker.job;
      worker.job = null;
      finish(job, message);
      worker.compiles++;
      worker.state = State.Idle;
    }
    if (worker.retire) return end(worker, null);
    if (worker.compiles >= kCompilesPerWorker && !worker.replacement) {
      worker.replacement = startWorker(worker);
    }
    idle.push(worker);
    dispatch();
  });
  worker.on('error', (e) => log(`compiler process failed: ${e.message}`));
  worker.on('exit', (code, signal) => {
    started--;
    if (worker.state === State.Loading) starting--;
    // A process that never got its compiler going will not do better on a
    // second try: without any the daemon ends, and bin/typst falls back to
    // compiling in a process of its own.
    if (!everReady) {
      log('a compiler process could not start');
      process.exit(1);
    }
    fs.rmSync(path.join(folder, `root-${process.pid}-${worker.pid}`),
              {recursive: true, force: true});
    const at = idle.indexOf(worker);
    if (at >= 0) idle.splice(at, 1);
    if (worker.job) {
      finish(worker.job, worker.endAnswer || {
        status: 1, stdout: '',
        stderr: `error: the compiler stopped (${signal || `exit ${code}`})\n`,
      });
      worker.job = null;
    }
    dispatch();
  });
  return worker;
}

// Kills a process; its job, if any, is answered with `answer`.
function end(worker, answer) {
  if (worker.state === State.Ending) return;
  worker.state = State.Ending;
  worker.endAnswer = answer;
  const at = idle.indexOf(worker);
  if (at >= 0) idle.splice(at, 1);
  worker.kill('SIGKILL');
}

// Ends a process whose replacement is ready: now when it is idle, else
// after its compile.
function retire(worker) {
  if (worker.state === State.Idle) end(worker, null);
  else worker.retire = true;
}

function finish(job, answer) {
  const at = running.indexOf(job);
  if (at >= 0) running.splice(at, 1);
  job.reply(answer);
}

// Whether `job` may start now: large documents leave a process to the
// others, and no client takes more than its share while others wait.
function mayStart(job) {
  if (job.large &&
      running.filter((other) => other.large).length >= maxWorkers - 1) {
    return false;
  }
  const clients = new Set([...running, ...queue].map((other) => other.client));
  const share = Math.max(1, Math.floor(maxWorkers / clients.size));
  return running.filter((other) => other.client === job.client).length < share;
}

// Hands waiting requests to idle processes. A process is added, up to the
// cap, when requests wait that the processes already loading will not
// take.
function dispatch() {
  while (idle.length > 0) {
    const next = queue.findIndex(mayStart);
    if (next < 0) break;
    const [job] = queue.splice(next, 1);
    const worker = idle.shift();
    worker.state = State.Compiling;
    worker.job = job;
    job.worker = worker;
    job.baseline = residentBytes(worker.pid);
    running.push(job);
    const {files, ...request} = job.request;
    worker.send({request, files});
  }
  if (queue.length > starting && started < maxWorkers) startWorker();
}

// The resident memory of process `pid` in bytes and whether it is
// stopped, from /proc; null when it cannot be read.
function processStatus(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/status`, 'latin1');
  } catch {
    return null;
  }
  const rss = /^VmRSS:\s+(\d+) kB/m.exec(text);
  const state = /^State:\s+(\S)/m.exec(text);
  return {
    bytes: rss ? Number(rss[1]) * 1024 : 0,
    stopped: state !== null && (state[1] === 'T' || state[1] === 't'),
  };
}

function residentBytes(pid) {
  const status = processStatus(pid);
  return status ? status.bytes : 0;
}

function mebibytes(bytes) {
  return `${Math.round(bytes / (1 << 20))} MiB`;
}

// Ends the compiles that have grown past their memory limit and the
// processes that have been stopped.
function watch() {
  for (const job of [...running]) {
    const worker = job.worker;
    const status = processStatus(worker.pid);
    if (!status || worker.state !== State.Compiling) continue;
    if (status.stopped) {
      log(`compiler process ${worker.pid} was stopped: it is replaced`);
      end(worker, {status: kBrokenStatus, stdout: '',
                   stderr: 'error: the compiler stopped answering; it has ' +
                       'been replaced\n'});
    } else if (status.bytes - job.baseline > job.memory) {
      log(`a compile passed its memory limit of ${mebibytes(job.memory)} ` +
          `(it had added ${mebibytes(status.bytes - job.baseline)})`);
      end(worker, {status: 1, stdout: '',
                   stderr: 'error: the document needs more memory than ' +
                       `the limit of ${mebibytes(job.memory)}; its ` +
                       'compile was ended\n'});
    }
  }
  for (const worker of [...idle]) {
    const status = processStatus(worker.pid);
    if (status && status.stopped) end(worker, null);
  }
}

// Gives up a request whose client has gone: a waiting one leaves the
// queue, a running one's process is ended (a document may compute for
// hours) and its exit lets another process start.
function abandon(job) {
  if (job.done) return;
  const at = queue.indexOf(job);
  if (at >= 0) {
    queue.splice(at, 1);
    job.done = true;
    busy--;
    return;
  }
  if (job.worker) end(job.worker, null);
}

function serve(connection) {
  const chunks = [];
  let received = 0;
  let taken = false;
  connection.on('error', () => {});
  connection.on('data', (chunk) => {
    if (taken) return;
    chunks.push(chunk);
    received += chunk.length;
    if (received < 4) return;
    if (chunks[0].length < 4) chunks.splice(0, chunks.length, Buffer.concat(chunks));
    let request;
    try {
      // Joined once whole; until then the head alone is checked.
      const whole = received >= 4 + chunks[0].readUInt32LE(0);
      request = parseRequest(whole ? Buffer.concat(chunks) : chunks[0]);
      if (!whole) return;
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
      large: request.bytes > kLargeBytes,
      memory: request.memory > 0 ? request.memory : kDefaultMemory,
      client: request.client,
      worker: null,
      baseline: 0,
      done: false,
      reply: (answer) => {
        if (job.done) return;
        job.done = true;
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

// Removes the compiling processes' root folders: this daemon's, or (at the
// start) those that daemons killed before they could left behind.
function removeRootFolders(whose = (pid) => pid === process.pid) {
  for (const name of fs.readdirSync(folder)) {
    const match = /^root-(\d+)-/.exec(name);
    if (match && whose(Number(match[1]))) {
      fs.rmSync(path.join(folder, name), {recursive: true, force: true});
    }
  }
}

process.on('exit', () => removeRootFolders());
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.on(signal, () => process.exit(0));
}
removeRootFolders((pid) => pid !== process.pid && !isAlive(pid));

fs.rmSync(socketPath, {force: true});
// Half-open, so that an answer can still be written after the client's
// end (which abandons the compile; see serve).
const server = net.createServer({allowHalfOpen: true}, serve);
server.listen(socketPath, () => {
  fs.chmodSync(socketPath, 0o600);
  const mine = socketIdentity();
  ownIdentity = mine;
  fs.writeFileSync(`${socketPath}.pid`, `${process.pid}\n`);
  startWorker();
  setInterval(watch, kWatchMs).unref();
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
