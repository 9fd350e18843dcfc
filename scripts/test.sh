#!/usr/bin/env bash
# Sets up the machine, builds everything, runs every test, then fuzzes the
# template engine for a bounded time on a sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DVITAE_WERROR=ON >/dev/null
cmake --build build
export PATH="$PWD/tools/typst/bin:$PATH"
(cd build && ctest --output-on-failure -j "$(nproc)")
if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh template_fuzz decode_fuzz yaml_decode_fuzz
fi
