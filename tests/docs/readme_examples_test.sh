#!/usr/bin/env bash
# The README's examples run as written in a new shell: with the default
# PATH of a fresh login (no tools/typst or tools/lout on it), from a scratch
# folder that holds the build and the examples as the source tree does.
# Each command must succeed without a "panic:", and what it writes must be
# there: a PDF for -o *.pdf, a non-empty file for "> file". The web service
# line (-b) serves until stopped; it is left out here.
# Usage: readme_examples_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$build_dir" "$scratch/build"
ln -s "$source_dir/examples" "$scratch/examples"

# The sh block that follows the line "Examples:".
commands=$(awk '/^Examples:/ { armed = 1; next }
                armed && /^```sh/ { inside = 1; next }
                inside && /^```/ { exit }
                inside { print }' "$source_dir/README.md")
if [ -z "$commands" ]; then
  echo "FAIL: no examples block found in README.md" >&2
  exit 1
fi

failures=0
ran=0
while IFS= read -r line; do
  command=${line%%#*}          # without its comment
  command=${command%"${command##*[![:space:]]}"}
  [ -n "$command" ] || continue
  case $command in *" -b "*) continue ;; esac
  ran=$((ran + 1))
  rm -f "$scratch"/*.pdf "$scratch"/*.lout "$scratch"/*.typ "$scratch"/*.md \
        "$scratch"/*.html
  status=0
  (cd "$scratch" &&
   env -i HOME="$scratch" LANG=C.UTF-8 \
       PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
       ${XDG_RUNTIME_DIR:+XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"} \
       timeout 120 bash -c "$command" >"$scratch/.out" 2>"$scratch/.err") ||
    status=$?
  problem=
  if [ "$status" -ne 0 ]; then
    problem="exit status $status"
  elif grep -q '^panic:' "$scratch/.err"; then
    problem="panic on standard error"
  fi
  if [ -z "$problem" ] && [[ $command =~ -o\ ([^ ]+\.pdf) ]]; then
    pdf="$scratch/${BASH_REMATCH[1]}"
    [ "$(head -c 5 "$pdf" 2>/dev/null)" = "%PDF-" ] || problem="no PDF in ${BASH_REMATCH[1]}"
  fi
  if [ -z "$problem" ] && [[ $command =~ \>\ ([^ ]+)$ ]]; then
    [ -s "$scratch/${BASH_REMATCH[1]}" ] || problem="${BASH_REMATCH[1]} is empty"
  fi
  if [ -z "$problem" ] && [[ ! $command =~ \> ]] && [[ ! $command =~ -o\  ]]; then
    [ -s "$scratch/.out" ] || problem="nothing on standard output"
  fi
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "FAIL: $command: $problem" >&2
    sed 's/^/  stderr: /' "$scratch/.err" | head -5 >&2
  else
    echo "ok: $command"
  fi
done <<<"$commands"

if [ "$ran" -lt 5 ]; then
  echo "FAIL: only $ran example commands found" >&2
  exit 1
fi
[ "$failures" -eq 0 ]
