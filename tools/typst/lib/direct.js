// The typst command in one Node process: loads the compiler and the fonts,
// runs one command line and exits. bin/typst falls back to it when the
// resident compiler cannot be reached.
'use strict';

const {run} = require('./command');

const answer = run(process.argv.slice(2), {cwd: process.cwd(), env: process.env});
process.stdout.write(answer.stdout);
process.stderr.write(answer.stderr);
process.exitCode = answer.status;
