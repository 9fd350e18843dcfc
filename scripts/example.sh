#!/usr/bin/env bash
# Sets up the machine, builds vitae and typesets the bundled example résumé
# into build/resume.pdf: the Lout résumé by default; extra arguments are
# passed to vitae, for example -t for the Typst résumé.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vitae >&2
# No PATH changes: vitae finds tools/typst and tools/lout from its build.
build/vitae -o build/resume.pdf "$@" examples/resume.json
echo "example: wrote build/resume.pdf" >&2
