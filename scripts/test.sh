#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; then builds
# the tests again with the address and undefined-behaviour sanitizers and
# runs them with leak checks on, and the service tests with the thread
# sanitizer; then fuzzes every fuzz target (the template engine, the résumé
# decoder, the HTTP request reader) for a bounded time on a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DVITAE_WERROR=ON >/dev/null
cmake --build build
export PATH="$PWD/tools/typst/bin:$PATH"
(cd build && ctest --output-on-failure -j "$(nproc)")

# The sanitizers' run-time cannot be linked statically, so the one-shot
# program is linked dynamically here. Left out, since what it measures is
# the sanitizers' allocator rather than ours: the service's memory while it
# refuses a large upload.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DVITAE_WERROR=ON \
  -DVITAE_STATIC=OFF "-DCMAKE_CXX_FLAGS=$sanitizers -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-asan
not_under_sanitizers='^ServiceLimitsTest\.AGigabyteUploadIsRefusedBeforeItIsRead$'
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)" -E "$not_under_sanitizers")

# The web service under the thread sanitizer: the programs that the service
# tests start, and those tests (less the one that measures memory).
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DVITAE_WERROR=ON \
  -DVITAE_STATIC=OFF "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  >/dev/null
cmake --build build-tsan --target vitae vitae-server vitae_service_tests
(cd build-tsan &&
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/../scripts/tsan.supp" \
    ctest --output-on-failure -j "$(nproc)" \
      -R '^(ServiceLimitsTest|ServiceLoadTest|BalancerTest)\.' \
      -E '^ServiceLimitsTest\.AGigabyteUploadIsRefusedBeforeItIsRead$')

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh
fi
