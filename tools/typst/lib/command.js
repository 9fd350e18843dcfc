// The typst command's sub-commands, shared by the one-process form
// (lib/direct.js) and the resident compiler (lib/daemon.js):
//
//   typst compile SRC [OUT]  typesets SRC into the PDF file OUT (by default
//                            SRC with the ending .pdf), or into one SVG
//                            image of every page when OUT ends in .svg
//                            (a preview for browsers). The root of the
//                            compile is SRC's folder: files outside it
//                            cannot be read. Exit 0 with OUT written, or 1
//                            with the diagnostics on standard error and OUT
//                            left alone.
//   typst fonts              prints the font families the compiler can use,
//                            one per line, sorted, each once.
//   typst --version          prints the version of the compiler package.
//
// Fonts come from the system folders and the Atkinson Hyperlegible package.
// SOURCE_DATE_EPOCH, when set, fixes the PDF's creation date.
//
// run() never writes to the process's own streams: it answers the status and
// the text meant for standard output and standard error, so that one
// resident process can serve many commands.
'use strict';

const fs = require('fs');
const path = require('path');
const {NodeCompiler} = require('@myriaddreamin/typst-ts-node-compiler');
const {fontDirs, candidateFamilies} = require('./fonts');

const kUsage = `usage: typst compile SRC [OUT]
       typst fonts
       typst --version
`;

class UsageError extends Error {}

function newCompiler(root) {
  return NodeCompiler.create({
    workspace: root,
    fontArgs: [{fontPaths: fontDirs()}],
  });
}

// A compiler whose root is the given folder, made afresh for each call.
// The resident compiler supplies its own, which keeps the fonts loaded.
class FreshCompilers {
  // {compiler, workspace, mainName}: the compiler, the folder name it knows
  // the root by (the same folder; the resident compiler's is an alias), and
  // the name to give the main file (none: its own).
  acquire(root) {
    return {compiler: newCompiler(root), workspace: root};
  }
  release() {}
  // A compiler for sources given as text, which read no files.
  forText() {
    return newCompiler(process.cwd());
  }
}

// How one compile names its files: the compiler knows the root as
// `workspace` and the main file as `main`; the user knows them as `root`
// and `source`. For a fresh compiler the names are the same.
class Names {
  constructor({workspace, root, main, source, real}) {
    Object.assign(this, {workspace, root, main, source, real});
  }
  // The user's name of a file the compiler names `file`.
  file(file) {
    if (file === this.main) return this.source;
    if (file.startsWith(this.workspace + '/')) {
      return this.root + file.slice(this.workspace.length);
    }
    return file;
  }
  // The text with the compiler's names replaced by the user's.
  text(text) {
    if (typeof text !== 'string') return text;
    return text.split(this.main).join(this.source)
        .split(this.workspace).join(this.root);
  }
}

// One diagnostic in the compiler's own layout: severity and message, then
// the place and the source line with the span underlined.
function formatDiagnostic(diagnostic, names) {
  const severity = diagnostic.severity === 1 ? 'error' : 'warning';
  let text = `${severity}: ${names.text(diagnostic.message)}\n`;
  const range = diagnostic.range;
  if (!diagnostic.path || !range) return text;
  const file = names.file(diagnostic.path);
  const shown = path.relative(names.root, file) || file;
  const line = range.start.line;
  const column = range.start.character;
  text += `  ┌─ ${shown}:${line + 1}:${column + 1}\n`;
  let source;
  try {
    // The copy the compiler read: the user's file may be out of its reach.
    const read = diagnostic.path === names.main ? names.real : diagnostic.path;
    source = fs.readFileSync(read, 'utf8').split('\n')[line];
  } catch {
    return text;
  }
  if (source === undefined) return text;
  const number = String(line + 1);
  const pad = ' '.repeat(number.length);
  const width = range.end.line === line ?
      Math.max(1, range.end.character - column) : 1;
  text += `${pad} │\n${number} │ ${source}\n`;
  text += `${pad} │ ${' '.repeat(column)}${'^'.repeat(width)}\n`;
  for (const hint of diagnostic.hints || []) text += `  = hint: ${hint}\n`;
  return text;
}

function diagnosticsText(compiler, error, names) {
  let diagnostics = [];
  try {
    diagnostics = compiler.fetchDiagnostics(error);
  } catch {
    diagnostics = error.shortDiagnostics || [];
  }
  if (diagnostics.length === 0) {
    return `error: compilation failed (${error.kind})\n`;
  }
  return diagnostics.map(
      (d) => formatDiagnostic(d, names) + '\n').join('');
}

function pdfOptions(env) {
  const epoch = env.SOURCE_DATE_EPOCH;
  if (epoch === undefined || !/^\d+$/.test(epoch)) return {};
  return {creationTimestamp: Number(epoch)};
}

// Writes beside the target first, so that OUT appears only when whole.
function writeWhole(out, bytes) {
  const temp = `${out}.tmp`;
  try {
    fs.writeFileSync(temp, bytes);
    fs.renameSync(temp, out);
  } catch (e) {
    fs.rmSync(temp, {force: true});
    throw e;
  }
}

function compile(args, context, answer) {
  if (args.length < 1 || args.length > 2) throw new UsageError();
  const source = path.resolve(context.cwd, args[0]);
  const out = args.length === 2 ? path.resolve(context.cwd, args[1]) :
      source.replace(/\.typ$/, '') + '.pdf';
  if (!context.sourceChecked &&
      (!fs.existsSync(source) || !fs.statSync(source).isFile())) {
    answer.stderr += `error: input file not found (searched at ${source})\n`;
    return 1;
  }
  const root = path.dirname(source);
  const {compiler, workspace, mainName} = context.compilers.acquire(root);
  const real = path.join(workspace, path.basename(source));
  // The compiler is handed the main file's text (a compiler that is used
  // again reads every file afresh, but places its diagnostics by what it
  // last read of the main file otherwise), under `mainName` when it asks
  // for one: it compiles a file it has seen before much faster than a new
  // one, and the service's sources all have new names.
  let main = real;
  let shadowed = false;
  try {
    const text = fs.readFileSync(real);
    if (mainName) main = path.join(workspace, mainName);
    compiler.mapShadow(main, text);
    shadowed = true;
  } catch {
    // The compiler reports what is wrong with the file.
  }
  const names = new Names({workspace, root, main, source, real});
  try {
    const result = compiler.compile({mainFilePath: main, resetRead: true});
    const warnings = result.takeWarnings();
    if (warnings) {
      answer.stderr += diagnosticsText(compiler, warnings, names);
    }
    const error = result.takeError();
    if (error || !result.result) {
      if (error) {
        answer.stderr += diagnosticsText(compiler, error, names);
      }
      return 1;
    }
    const svg = out.endsWith('.svg');
    const format = svg ? 'SVG' : 'PDF';
    let bytes;
    try {
      bytes = svg ? compiler.plainSvg(result.result) :
          compiler.pdf(result.result, pdfOptions(context.env));
    } catch (e) {
      answer.stderr += `error: exporting the ${format.toLowerCase()} ` +
          `failed: ${names.text(e.message)}\n`;
      return 1;
    }
    if (context.deliver) {
      context.deliver(Buffer.from(bytes));
      return 0;
    }
    try {
      writeWhole(out, bytes);
    } catch (e) {
      answer.stderr += `error: failed to write ${format} file (${e.message})\n`;
      return 1;
    }
    return 0;
  } finally {
    if (shadowed) compiler.unmapShadow(main);
    context.compilers.release(compiler);
  }
}

// A string literal of the compiler's language.
function typstString(text) {
  return '"' + text.replace(/[\\"]/g, (c) => '\\' + c) + '"';
}

// The candidate names are checked against the compiler: a document sets a
// word in each family, and the names it warns about are dropped, so that
// every name printed is one that a document can ask for.
function fontList(compiler) {
  const families = [...candidateFamilies(fontDirs())].sort();
  const lines = families.map(
      (family) => `#text(font: ${typstString(family)}, fallback: false)[a]`);
  const result = compiler.compile({mainFileContent: lines.join('\n') + '\n'});
  const unknown = new Set();
  const prefix = 'unknown font family: ';
  for (const taken of [result.takeWarnings(), result.takeError()]) {
    if (!taken) continue;
    for (const diagnostic of compiler.fetchDiagnostics(taken)) {
      if (diagnostic.message.startsWith(prefix)) {
        unknown.add(diagnostic.message.slice(prefix.length));
      }
    }
  }
  const known = families.filter((f) => !unknown.has(f.toLowerCase()));
  return known.map((f) => f + '\n').join('');
}

// A compiler knows the fonts it was made with and no others, so the list
// is made once for each source of compilers.
function fonts(args, context, answer) {
  if (args.length !== 0) throw new UsageError();
  const compilers = context.compilers;
  if (compilers.fontList === undefined) {
    compilers.fontList = fontList(compilers.forText());
  }
  answer.stdout += compilers.fontList;
  return 0;
}

function version(answer) {
  const manifest =
      require('@myriaddreamin/typst-ts-node-compiler/package.json');
  answer.stdout += `typst-ts-node-compiler ${manifest.version}\n`;
  return 0;
}

// Runs one command line (without the program name). `context` holds the
// caller's working folder (cwd), its environment (env), where compilers
// come from (compilers; FreshCompilers when absent) and, for the resident
// compiler, what takes the document instead of OUT (deliver, called with
// its bytes) and whether the source is known to be there (sourceChecked).
// Answers {status, stdout, stderr}.
function run(argv, context) {
  context = {compilers: new FreshCompilers(), ...context};
  const answer = {status: 0, stdout: '', stderr: ''};
  const [command, ...args] = argv;
  try {
    switch (command) {
      case 'compile':
      case 'c':
        answer.status = compile(args, context, answer);
        break;
      case 'fonts':
        answer.status = fonts(args, context, answer);
        break;
      case '--version':
      case '-V':
        answer.status = version(answer);
        break;
      case '--help':
      case '-h':
        answer.stdout += kUsage;
        break;
      default:
        throw new UsageError();
    }
  } catch (e) {
    if (e instanceof UsageError) {
      answer.stderr += kUsage;
      answer.status = 2;
    } else {
      answer.stderr += `error: ${e.message}\n`;
      answer.status = 1;
    }
  }
  return answer;
}

module.exports = {run, newCompiler};
