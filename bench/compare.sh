#!/usr/bin/env bash
# Times Vitae side by side with `cat` and two programs of the same kind from
# npm, on generated résumés, and prints one table of medians and peak memory.
#
#   bench/compare.sh [POSITIONS...]     (by default 10 200 2000 20000)
#
# For each size one hyperfine run times `cat` on the file, each output kind
# of Vitae (Lout, Typst, Markdown, HTML), `resumed` with
# jsonresume-theme-even and `resume-cli` with jsonresume-theme-elegant (both
# writing HTML); the peak resident memory of each is taken from one further
# run under GNU time. A last hyperfine run times the example's PDF through
# the web service (POST /render), beside `curl` on a static page of the same
# service, the one-shot `vitae -t -o example.pdf`, tools/typst on the
# example's Typst text, and the same compile in a Node process of its own.
#
# The peers are installed from npm into a scratch folder outside the
# repository (COMPARE_DIR, by default $TMPDIR/vitae-compare); VITAE names the
# program (by default build/vitae); MIN_RUNS is hyperfine's --min-runs
# (default 5). Needs hyperfine, GNU time, curl and node (scripts/setup.sh
# installs them) and a build of Vitae.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
vitae=${VITAE:-$repo/build/vitae}
scratch=${COMPARE_DIR:-${TMPDIR:-/tmp}/vitae-compare}
min_runs=${MIN_RUNS:-5}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 200 2000 20000)

for tool in hyperfine curl node npm /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "compare: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$vitae" ] || { echo "compare: no $vitae (build first, or set VITAE)" >&2; exit 1; }
case "$scratch" in
  "$repo"|"$repo"/*) echo "compare: COMPARE_DIR must lie outside the repository" >&2; exit 1;;
esac
mkdir -p "$scratch"

# The peers, pinned. resume-cli 3.1.2 is the newest release whose
# dependencies can all still be installed; its PDF export (puppeteer) is not
# used, so no browser is downloaded.
install_peer() {  # folder, packages...
  local folder=$scratch/$1
  shift
  if [ ! -f "$folder/.installed" ]; then
    echo "compare: installing $* into $folder" >&2
    mkdir -p "$folder"
    (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROMIUM_DOWNLOAD=1 \
      npm install --no-audit --no-fund --loglevel=error "$@" >&2)
    touch "$folder/.installed"
  fi
}
install_peer resumed resumed@6.1.0 jsonresume-theme-even@0.26.1
install_peer resume-cli resume-cli@3.1.2 jsonresume-theme-elegant@1.16.1

names=(cat "vitae (Lout)" "vitae -t (Typst)" "vitae -m (Markdown)"
       "vitae -H (HTML)" "resumed + theme-even" "resume-cli + theme-elegant")
commands_for() {  # file: one command per line, in the order of names
  local file=$1
  printf '%s\n' \
    "cat $file" \
    "$vitae $file" \
    "$vitae -t $file" \
    "$vitae -m $file" \
    "$vitae -H $file" \
    "env -C $scratch/resumed node_modules/.bin/resumed render $file --theme jsonresume-theme-even --output $scratch/even.html" \
    "env -C $scratch/resume-cli node_modules/.bin/resume export $scratch/elegant.html --resume $file --theme elegant --format html"
}

# Peak resident memory of one run, in KiB.
peak_kib() {
  # shellcheck disable=SC2086
  /usr/bin/time -f '%M' -o "$scratch/time.txt" $1 >/dev/null 2>&1
  cat "$scratch/time.txt"
}

results=$scratch/results.tsv
: > "$results"
for n in "${sizes[@]}"; do
  file=$scratch/resume-$n.json
  node "$repo/bench/generate_resume.js" "$n" > "$file"
  mapfile -t commands < <(commands_for "$file")
  args=()
  for i in "${!names[@]}"; do args+=(-n "${names[$i]}" "${commands[$i]}"); done
  echo "compare: $n positions ($(wc -c < "$file") bytes)" >&2
  hyperfine -N --style basic --warmup 1 --min-runs "$min_runs" \
    --export-json "$scratch/hyperfine-$n.json" "${args[@]}" >&2
  for i in "${!names[@]}"; do
    printf '%s\t%s\t%s\n' "$n" "${names[$i]}" "$(peak_kib "${commands[$i]}")" >> "$results"
  done
done

# The example's PDF through the service, started with tools/typst on PATH.
export PATH="$repo/tools/typst/bin:$PATH"
port=$(( 20000 + RANDOM % 20000 ))
"$vitae" -b "127.0.0.1:$port" 2> "$scratch/service.log" &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/outputs" && break
  sleep 0.1
done
example=$repo/examples/resume.json
"$vitae" -t "$example" > "$scratch/example.typ"
url="http://127.0.0.1:$port"
echo "compare: the example's PDF" >&2
hyperfine -N --style basic --warmup 3 --min-runs 20 \
  --export-json "$scratch/hyperfine-pdf.json" \
  -n "curl GET /outputs" "curl -s -o /dev/null $url/outputs" \
  -n "curl POST /render (PDF)" "curl -s -f -o $scratch/example.pdf -F file=@$example $url/render" \
  -n "vitae -t -o example.pdf" "$vitae -t -o $scratch/example-cli.pdf $example" \
  -n "tools/typst compile" "typst compile $scratch/example.typ $scratch/example-typst.pdf" \
  -n "one Node process per compile" "node $repo/tools/typst/lib/direct.js compile $scratch/example.typ $scratch/example-node.pdf" >&2
kill "$service" 2>/dev/null || true
wait "$service" 2>/dev/null || true
head -c 5 "$scratch/example.pdf" | grep -q '%PDF-' || { echo "compare: the service sent no PDF" >&2; exit 1; }

node - "$scratch" "$results" "${sizes[@]}" <<'JS'
const fs = require('fs');
const [scratch, results, ...sizes] = process.argv.slice(2);
const peak = {};
for (const line of fs.readFileSync(results, 'utf8').split('\n')) {
  const [n, name, kib] = line.split('\t');
  if (name) peak[`${n}\t${name}`] = Number(kib);
}
const ms = (seconds) => {
  const m = seconds * 1000;
  return m >= 100 ? m.toFixed(0) : m >= 10 ? m.toFixed(1) : m.toFixed(2);
};
const mb = (kib) => (kib / 1024).toFixed(kib < 10240 ? 1 : 0);
const rows = new Map();
for (const n of sizes) {
  const run = JSON.parse(fs.readFileSync(`${scratch}/hyperfine-${n}.json`));
  for (const r of run.results) {
    if (!rows.has(r.command)) rows.set(r.command, []);
    rows.get(r.command).push(`${ms(r.median)} ms, ${mb(peak[`${n}\t${r.command}`])} MB`);
  }
}
const sizeText = (n) => Number(n).toLocaleString('en-US');
console.log(`| median, peak memory | ${sizes.map(sizeText).join(' | ')} |`);
console.log(`|---|${sizes.map(() => '---').join('|')}|`);
for (const [name, cells] of rows) console.log(`| ${name} | ${cells.join(' | ')} |`);
console.log('\nsizes are positions; input files:', sizes.map((n) =>
  `${sizeText(n)}: ${(fs.statSync(`${scratch}/resume-${n}.json`).size / 1024).toFixed(0)} KiB`).join(', '));
const pdf = JSON.parse(fs.readFileSync(`${scratch}/hyperfine-pdf.json`));
console.log('\n| the example\'s PDF | median | min | max |');
console.log('|---|---|---|---|');
for (const r of pdf.results) {
  console.log(`| ${r.command} | ${ms(r.median)} ms | ${ms(r.min)} ms | ${ms(r.max)} ms |`);
}
JS
