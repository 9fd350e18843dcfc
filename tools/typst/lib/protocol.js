// The messages between bin/typst and the resident compiler, one exchange
// per connection.
//
// Request:  a 32-bit little-endian byte count, then that many bytes:
//           NUL-terminated strings: the protocol version "2", the client's
//           working folder, "SOURCE_DATE_EPOCH=<value>" or "", the memory a
//           compile may add to its compiler in bytes or "" (the default),
//           the name of whom the client compiles for or "", the number of
//           command-line arguments and the arguments; then the number of
//           files, and for each its name and its size in bytes
//           (NUL-terminated strings) followed by its bytes. The files are
//           the regular files of the source's folder, which the compile
//           sees in place of that folder.
// Answer:   four 32-bit little-endian numbers (exit status, length of the
//           standard output text, of the standard error text and of the
//           PDF), then the three. The daemon closes the connection after it.
'use strict';

const kVersion = '2';
// A request larger than this is not a command line with its files.
const kMaxRequest = 512 << 20;

// Reads a request from the bytes received so far: {cwd, env, memory,
// client, argv, files, bytes} when complete (memory 0 when not given,
// bytes the files' total size), null when more bytes are needed. Throws on
// a malformed one.
function parseRequest(bytes) {
  if (bytes.length < 4) return null;
  const length = bytes.readUInt32LE(0);
  if (length > kMaxRequest) throw new Error('request too large');
  if (bytes.length < 4 + length) return null;
  if (bytes.length > 4 + length) throw new Error('bytes after the request');
  const body = bytes.subarray(4, 4 + length);
  let at = 0;
  const string = () => {
    const end = body.indexOf(0, at);
    if (end < 0) throw new Error('unterminated request');
    const text = body.subarray(at, end).toString('utf8');
    at = end + 1;
    return text;
  };
  const count = () => {
    const text = string();
    if (!/^\d{1,10}$/.test(text)) throw new Error('malformed count');
    return Number(text);
  };
  if (string() !== kVersion) throw new Error('unknown protocol version');
  const cwd = string();
  const env = {};
  const epoch = string();
  if (epoch.startsWith('SOURCE_DATE_EPOCH=')) {
    env.SOURCE_DATE_EPOCH = epoch.slice('SOURCE_DATE_EPOCH='.length);
  }
  const memoryText = string();
  const memory = /^\d{1,15}$/.test(memoryText) ? Number(memoryText) : 0;
  const client = string();
  const argv = [];
  for (let n = count(); n > 0; n--) argv.push(string());
  const files = [];
  let total = 0;
  for (let n = count(); n > 0; n--) {
    const name = string();
    const size = count();
    if (at + size > body.length) throw new Error('truncated file');
    files.push({name, bytes: body.subarray(at, at + size)});
    at += size;
    total += size;
  }
  if (at !== body.length) throw new Error('bytes after the files');
  return {cwd, env, memory, client, argv, files, bytes: total};
}

function encodeAnswer({status, stdout, stderr, pdf}) {
  const out = Buffer.from(stdout, 'utf8');
  const err = Buffer.from(stderr, 'utf8');
  const document = pdf ? Buffer.from(pdf.buffer, pdf.byteOffset, pdf.length) :
                         Buffer.alloc(0);
  const head = Buffer.alloc(16);
  head.writeUInt32LE(status >>> 0, 0);
  head.writeUInt32LE(out.length, 4);
  head.writeUInt32LE(err.length, 8);
  head.writeUInt32LE(document.length, 12);
  return Buffer.concat([head, out, err, document]);
}

module.exports = {parseRequest, encodeAnswer};
