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
# The modern style shows dates in words; ongoing periods are counted to a
# fixed day so that the examples stay the same from one run to the next.
modern=(-style modern -today 2026-12-01)
"$vitae" "${modern[@]}" "$input" > examples/resume-modern.lout
"$vitae" -r "${modern[@]}" "$input" > examples/references-modern.lout
"$vitae" -m "${modern[@]}" "$input" > examples/resume-modern.md
"$vitae" -H "${modern[@]}" "$input" > examples/resume-modern.html
# --- end of Lout, Markdown and HTML -----------------------------------------

# --- Typst --------------------------------------------------------------------
# Each Typst output is typeset into a PDF beside it with tools/typst (set up
# by scripts/setup.sh), and the first page of each résumé becomes a small
# picture under docs/. To add one, add a line: the file name under
# examples/, a "|", then the vitae options that make it.
typst_outputs=(
  "resume-default.typ|-t"
  "resume-twocol.typ|-t -style twocol"
  "resume-twocolcomp.typ|-t -style twocolcomp"
  "references.typ|-t -r"
  "resume-modern.typ|-t -style modern -today 2026-12-01"
  "references-modern.typ|-t -r -style modern -today 2026-12-01"
)
# The PDFs carry a creation date; taking it from the input keeps them the
# same from one run to the next.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct -- "$input" 2>/dev/null || true)"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-0}"
mkdir -p docs
for entry in "${typst_outputs[@]}"; do
  file="examples/${entry%%|*}"
  read -r -a options <<<"${entry#*|}"
  "$vitae" "${options[@]}" "$input" > "$file"
  tools/typst/bin/typst compile "$file" "${file%.typ}.pdf"
  case "$file" in
    examples/resume-*)
      pdftoppm -png -r 50 -f 1 -l 1 -singlefile "${file%.typ}.pdf" \
        "docs/$(basename "${file%.typ}")"
      ;;
  esac
done
# --- end of Typst -------------------------------------------------------------
