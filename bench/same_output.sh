#!/usr/bin/env bash
# Runs two builds of Vitae on the same inputs and reports every run whose
# standard output, standard error or exit status differ between them.
#
#   bench/same_output.sh OLD NEW      (each a build folder or a vitae program)
#
# The inputs are the example, the test résumés (tests/testdata, which the
# golden files are made from), the documents bench/compare.sh and
# bench/make_resume.py generate (the longest also broken near its end), and
# broken documents (syntax errors of every kind, a bad date, a wrong kind,
# keys that fill nothing, characters Lout cannot print). Each is run
# in every output kind, in every style, with each set of options below,
# from a file and (once) from standard input; runs with -o also compare the
# file written. Prints one line per differing run and a count; exits 0 when
# every run is the same, 1 when any differs. Works in a scratch folder of its
# own, removed at the end. Needs node and python3 for the generated
# documents (each is skipped, with a line saying so, when missing).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

program_of() {  # build folder or program -> the program's absolute path
  local path=$1
  [ -d "$path" ] && path=$path/vitae
  [ -e "$path" ] && path=$(cd "$(dirname "$path")" && pwd)/$(basename "$path")
  echo "$path"
}
[ $# -eq 2 ] || { echo "usage: bench/same_output.sh OLD NEW" >&2; exit 2; }
old=$(program_of "$1")
new=$(program_of "$2")
for p in "$old" "$new"; do
  [ -x "$p" ] || { echo "same_output: no program $p" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vitae-same.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
inputs=("$repo"/examples/resume.json "$repo"/tests/testdata/*.json
        "$repo"/tests/testdata/jsonresume/sample.resume.json)

# Generated documents, as the benchmarks make them.
if command -v node >/dev/null; then
  for n in 10 200 2000 20000; do
    node "$repo/bench/generate_resume.js" "$n" > "$scratch/compare-$n.json"
    inputs+=("$scratch/compare-$n.json")
  done
  # The longest broken near its end: a syntax error in its last lines, and
  # a value of the wrong kind there with a syntax error after it.
  sed 's/"reference": "Dana/"reference": Dana/' "$scratch/compare-20000.json" \
    > "$scratch/compare-20000-broken.json"
  sed -e 's/"fluency": "Native"/"fluency": 1/' \
      -e 's/"reference": "Dana/"reference": "Dana\\q/' \
      "$scratch/compare-20000.json" > "$scratch/compare-20000-kind-then-escape.json"
  inputs+=("$scratch"/compare-20000-broken.json
           "$scratch"/compare-20000-kind-then-escape.json)
else
  echo "same_output: node is missing, the compare.sh documents are left out" >&2
fi
if command -v python3 >/dev/null; then
  for n in 10 2000; do
    python3 "$repo/bench/make_resume.py" "$n" > "$scratch/make-$n.json"
    inputs+=("$scratch/make-$n.json")
  done
else
  echo "same_output: python3 is missing, make_resume.py's documents are left out" >&2
fi

# Broken and unusual documents, which exercise the failures and the notes.
printf '{"basics": {"name": "Ann"}, "work": [' > "$scratch/broken-cut.json"
printf '{"basics": {"name": "Ann",}}' > "$scratch/broken-comma.json"
printf '{"work": [{"company": "A", "startDate": "2024-09-31"}]}' \
  > "$scratch/broken-date.json"
printf '{"work": [{"company": "A", "omit": "yes"}]}' > "$scratch/broken-kind.json"
printf '[1, 2]' > "$scratch/broken-top.json"
printf '' > "$scratch/broken-empty.json"
printf '\xef\xbb\xbf{"basics": {"name": "Bom"}}' > "$scratch/bom.json"
printf '{"basics": {"name": "Ann\\u0000\\ud800 \xff"}}' > "$scratch/odd-bytes.json"
cat > "$scratch/unknown-keys.json" <<'EOF'
{"$schema": "x", "meta": {}, "basics": {"nmae": "Ann", "emial": "a@b.c",
 "profiles": [{"network": "LinkedIn", "username": "ann"}]},
 "work": [{"compnay": "A", "name": "B", "startdate": "2020-01",
           "highlights": ["x", null, "y"], "extra": {"a": 1}},
          {"company": "C", "position": "P", "startDate": "2019",
           "endDate": "present", "description": "d"}],
 "skills": [{"name": "S", "keywords": ["a", 1, true, null, {"k": [1]}]}],
 "interests": [{"name": "Wildlife", "keywords": ["Ferrets"]}, "Plain"],
 "work": [{"company": "Later"}], "unknownTop": 1, "WORK": null}
EOF
cat > "$scratch/unprintable.json" <<'EOF'
{"basics": {"name": "北京 José € ’quoted” — α ≤ → ∞ ™ 😀",
  "summary": "一二三四五六七八九十壹貳參"},
 "work": [{"company": "Zoë & Co €", "position": "C# / .NET <1% R&D $5",
   "startDate": "2020-01-01", "highlights": ["★ one", "two ✓", "ąčęėįšųūž"]}]}
EOF
# Syntax errors of every kind, each where the reader stands when it finds
# it, and a value of the wrong kind before a syntax error, which comes
# first.
syntax_errors=(
  '{"basics": {"name": "A\\q"}}'
  '{"basics": {"name": "A\tB"}}'
  '{"basics": {"name": "A\\u12"}}'
  '{"basics": {"name": "\\udc00\001"}}'
  '{"basics": {"name": "A'
  '{"skills": [{"keywords": [1.]}]}'
  '{"skills": [{"keywords": [-]}]}'
  '{"interests": [1e400]}'
  '{"interests": [1e-400, 2]}'
  '{"work": [{"omit": tru}]}'
  '{"basics": {name: "A"}}'
  '{"basics" {"name": "A"}}'
  '{"work": [{} {}]}'
  '{"basics": {"name": "A" "label": "B"}}'
  '{"basics": {"name": "A",}}'
  '{"basics": {}} x'
  '{"basics": {}}{}'
  '{"basics": {"name": "A"}, \xff}'
  '\xef\x80\x80{}'
  '\xff{"basics": {}}'
  '{"basics": {"name": "A"}}\000'
  '{"work": [{"omit": "yes"}], "interests": [1 2]}'
  '{\n  "basics": {\n    "name": "A",\n    "label": x\n  }\n}'
  '/* comment */ {}'
  ' '
)
for i in "${!syntax_errors[@]}"; do
  # shellcheck disable=SC2059
  printf "${syntax_errors[$i]}" > "$scratch/syntax-$i.json"
done
printf '{"interests": %s' "$(printf '%.0s[' {1..1001})" > "$scratch/syntax-depth.json"
inputs+=("$scratch"/syntax-*.json)
inputs+=("$scratch"/broken-*.json "$scratch"/bom.json "$scratch"/odd-bytes.json
         "$scratch"/unknown-keys.json "$scratch"/unprintable.json
         "$scratch"/no-such-file.json)

kinds=("" "-t" "-m" "-H")
styles=(default twocol twocolcomp modern nosuchstyle)
option_sets=(
  ""
  "-r"
  "-show-dates"
  "-show-dates -years-only=false"
  "-limit-history 2014-01-01"
  "-limit-history 2014-01-01 -show-dates -years-only=false"
  "-limit-history 2099-01-01"
  "-markup"
  "-p=false"
  "-include-references -include-interests -include-achievements -include-skills"
  "-lang de -paper a4 -today 2024-05-01 -show-dates"
  "-lang fr -today 2024-05-01"
  "-lang es -include-references -years-only=false -show-dates"
  "-today 2024-02-30"
  "-limit-history 2014-13-01"
)
# The generated documents are long: a few option sets suffice for them.
long_option_sets=("" "-r" "-show-dates -years-only=false"
                  "-limit-history 2014-01-01")

compared=0
differing=0
stdin=/dev/null  # what each run reads as its standard input
run_one() {  # program, output prefix, arguments...
  local program=$1 prefix=$2
  shift 2
  local status=0
  (cd "$scratch" && "$program" "$@" < "$stdin" > "$prefix.out" 2> "$prefix.err") ||
    status=$?
  echo "$status" > "$prefix.status"
  # The program's own path shows in its usage text; compare it as a name.
  sed -i "s#$program#vitae#g" "$prefix.out" "$prefix.err"
}
compare_run() {  # description, arguments...
  local description=$1
  shift
  run_one "$old" "$scratch/old" "$@"
  run_one "$new" "$scratch/new" "$@"
  compared=$((compared + 1))
  local part
  for part in out err status; do
    if ! cmp -s "$scratch/old.$part" "$scratch/new.$part"; then
      echo "differs ($part): $description"
      differing=$((differing + 1))
      return
    fi
  done
}

for input in "${inputs[@]}"; do
  sets=("${option_sets[@]}")
  case "$(basename "$input")" in
    compare-*|make-2000*) sets=("${long_option_sets[@]}") ;;
    # A document that does not read fails alike whatever the options.
    syntax-*) sets=("" "-r" "-limit-history 2014-01-01") ;;
  esac
  for kind in "${kinds[@]}"; do
    for style in "${styles[@]}"; do
      for options in "${sets[@]}"; do
        # shellcheck disable=SC2086
        compare_run "vitae $kind -style $style $options $(basename "$input")" \
          $kind -style "$style" $options "$input"
      done
    done
  done
done

# Standard input, -o to a file, help and malformed options.
example=$repo/examples/resume.json
stdin=$example
for kind in "${kinds[@]}"; do
  # shellcheck disable=SC2086
  compare_run "vitae $kind < resume.json" $kind
done
stdin=/dev/null
for file in out.typ out.md out.lout; do
  for program in old new; do
    p=$old
    [ $program = new ] && p=$new
    (cd "$scratch" && "$p" -t -o "$file" "$example" > /dev/null 2>&1 || true)
    mv "$scratch/$file" "$scratch/$program-$file" 2>/dev/null || : > "$scratch/$program-$file"
  done
  compared=$((compared + 1))
  if ! cmp -s "$scratch/old-$file" "$scratch/new-$file"; then
    echo "differs (file): vitae -t -o $file resume.json"
    differing=$((differing + 1))
  fi
done
# (No -b: the service would start, and what it says depends on the
# typesetters found beside each program.)
for args in "-h" "-help" "--style" "-nosuchflag" "-p=maybe" "-style" \
            "-t -m" "-o"; do
  # shellcheck disable=SC2086
  compare_run "vitae $args" $args "$example"
done

echo "same_output: $compared runs compared, $differing differ"
[ "$differing" -eq 0 ]
