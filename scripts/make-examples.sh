#!/usr/bin/env bash
# Renders the bundled example résumé, examples/resume.json, into each
# output kind and writes the results beside it under examples/. Builds
# vitae first. Run it again after changing a template, and commit the
# outputs with the template change.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target vitae >/dev/null
vitae=build/vitae
input=examples/resume.json

# --- Lout, Markdown and HTML ------------------------------------------------
"$vitae" "$input" > examples/resume.lout
"$vitae" -r "$input" > examples/references.lout
"$vitae" -m "$input" > examples/resume.md
"$vitae" -H "$input" > examples/resume.html
# --- end of Lout, Markdown and HTML -----------------------------------------
