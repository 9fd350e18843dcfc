#!/usr/bin/env bash
# Sets up the machine, builds vitae and renders the bundled example résumé
# to standard output (Lout by default; extra arguments are passed to vitae,
# for example -t for Typst).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vitae >&2
exec build/vitae "$@" examples/resume.json
