#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (in build-fuzz/): the
# library each one drives is instrumented for coverage as much as the
# harness, and everything runs under the address and undefined-behaviour
# sanitizers. Then runs each named target (default: every fuzz/*_fuzz.cc)
# for a bounded time over a copy of its seed corpus
# fuzz/corpus/<name without _fuzz>/ and the repository files that
# fuzz/<name>.seeds lists, with the dictionary fuzz/<name>.dict and the
# libFuzzer flags of fuzz/<name>.flags (one a line) when there are. Prints
# each target's coverage at the start and at the end. Fails when a target
# finds a crash; the crashing input is left in build-fuzz/artifacts/.
#   FUZZ_SECONDS   time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-60}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do
    name=$(basename "$source" .cc)
    targets+=("$name")
  done
fi

# Lines of a file of the target's, without blank lines and comments.
lines_of() {
  if [ -f "$1" ]; then grep -v -E '^[[:space:]]*(#|$)' "$1" || true; fi
}

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVITAE_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

mkdir -p "$build/artifacts"
for target in "${targets[@]}"; do
  seeds="fuzz/corpus/${target%_fuzz}"
  work="$build/corpus-$target"
  mkdir -p "$work"
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$work"/ 2>/dev/null || true; fi
  while read -r pattern; do
    [ -n "$pattern" ] || continue
    for file in $pattern; do
      # Named after their path, so that seeds of one name do not collide.
      if [ -f "$file" ]; then cp "$file" "$work/seed_${file//\//_}"; fi
    done
  done < <(lines_of "fuzz/$target.seeds")
  flags=(-max_len=4096)
  if [ -f "fuzz/$target.dict" ]; then flags+=(-dict="fuzz/$target.dict"); fi
  while read -r flag; do
    [ -n "$flag" ] && flags+=("$flag")
  done < <(lines_of "fuzz/$target.flags")
  echo "fuzz: running $target for ${seconds}s"
  log="$build/$target.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${flags[@]}" \
      -artifact_prefix="$build/artifacts/$target-" "$work" >"$log" 2>&1 ||
    status=$?
  grep -E '\s(INITED|DONE)\s|^(Done|stat::)|ERROR|SUMMARY|^artifact' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $target failed (status $status); see $build/artifacts/" >&2
    exit 1
  fi
done
echo "fuzz: no failures"
