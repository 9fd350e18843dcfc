// The messages between bin/typst and the resident compiler, one exchange
// per connection.
//
// Request:  a 32-bit little-endian byte count, then that many bytes of
//           NUL-terminated strings: the protocol version "1", the client's
//           working folder, "SOURCE_DATE_EPOCH=<value>" or "" when unset,
//           then the command-line arguments.
// Answer:   three 32-bit little-endian numbers (exit status, length of the
//           standard output text, length of the standard error text), then
//           the two texts. The daemon closes the connection after it.
'use strict';

const kVersion = '1';
// A request larger than this is not a command line.
const kMaxRequest = 1 << 20;

// Reads a request from the bytes received so far: {argv, cwd, env} when
// complete, null when more bytes are needed. Throws on a malformed one.
function parseRequest(bytes) {
  if (bytes.length < 4) return null;
  const length = bytes.readUInt32LE(0);
  if (length > kMaxRequest) throw new Error('request too large');
  if (bytes.length < 4 + length) return null;
  if (bytes.length > 4 + length) throw new Error('bytes after the request');
  const body = bytes.subarray(4, 4 + length);
  if (length === 0 || body[length - 1] !== 0) {
    throw new Error('unterminated request');
  }
  const strings = body.subarray(0, length - 1).toString('utf8').split('\0');
  if (strings.length < 3 || strings[0] !== kVersion) {
    throw new Error('unknown protocol version');
  }
  const env = {};
  const epoch = strings[2];
  if (epoch.startsWith('SOURCE_DATE_EPOCH=')) {
    env.SOURCE_DATE_EPOCH = epoch.slice('SOURCE_DATE_EPOCH='.length);
  }
  return {cwd: strings[1], env, argv: strings.slice(3)};
}

function encodeAnswer({status, stdout, stderr}) {
  const out = Buffer.from(stdout, 'utf8');
  const err = Buffer.from(stderr, 'utf8');
  const head = Buffer.alloc(12);
  head.writeUInt32LE(status >>> 0, 0);
  head.writeUInt32LE(out.length, 4);
  head.writeUInt32LE(err.length, 8);
  return Buffer.concat([head, out, err]);
}

module.exports = {parseRequest, encodeAnswer};
