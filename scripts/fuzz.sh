#!/usr/bin/env bash
# Builds the fuzz targets with clang, libFuzzer and the address and
# undefined-behaviour sanitizers (in build-fuzz/), then runs each named
# target (default: template_fuzz) for a bounded time over a copy of its seed
# corpus fuzz/corpus/<name without _fuzz>/ and the repository files that
# fuzz/<name>.seeds lists, with the dictionary fuzz/<name>.dict when there
# is one. Fails when a target finds a crash; the crashing input is left in
# build-fuzz/artifacts/.
#   FUZZ_SECONDS   time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(template_fuzz); fi

# The longest input a target is given: decode_fuzz must see whole résumés
# (the example is about 6 KB, a generated 10-position one about 10 KB).
max_len() {
  case "$1" in
    decode_fuzz) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVITAE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/${target%_fuzz}"
  work="$build/corpus-$target"
  mkdir -p "$work"
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$work"/ 2>/dev/null || true; fi
  if [ -f "fuzz/$target.seeds" ]; then
    while read -r pattern; do
      case "$pattern" in '' | '#'*) continue ;; esac
      for file in $pattern; do
        # Named after their path, so that seeds of one name do not collide.
        if [ -f "$file" ]; then cp "$file" "$work/seed_${file//\//_}"; fi
      done
    done <"fuzz/$target.seeds"
  fi
  dict=()
  if [ -f "fuzz/$target.dict" ]; then dict=(-dict="fuzz/$target.dict"); fi
  echo "fuzz: running $target for ${seconds}s"
  log="$build/$target.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len="$(max_len "$target")" -print_final_stats=1 "${dict[@]}" \
      -artifact_prefix="$build/artifacts/$target-" "$work" >"$log" 2>&1 ||
    status=$?
  grep -E '^(Done|stat::)|ERROR|SUMMARY|^artifact' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target failed (status $status); see $build/artifacts/" >&2
    exit 1
  fi
done
echo "fuzz: no failures"
