#!/usr/bin/env bash
# Installs everything the project needs on Debian 12: build tools, libraries,
# test tools, fonts, and the npm packages behind tools/typst. Idempotent:
# when everything is already there it only checks, and returns quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libmicrohttpd-dev libfmt-dev
  golang-go
  nodejs npm
  fonts-noto-core fonts-noto-color-emoji fontconfig poppler-utils
  cmark python3-html5lib
  chromium wrk
  hyperfine time curl
)

missing=()
for package in "${packages[@]}"; do
  # A nodejs package from outside Debian carries its own npm, and Debian's
  # npm package then cannot be installed beside it.
  if [ "$package" = npm ] && command -v npm >/dev/null; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The typst command and its fonts (npm packages, pinned by the lock file).
if [ -f tools/typst/package.json ]; then
  if [ ! -d tools/typst/node_modules ] || [ tools/typst/package-lock.json -nt tools/typst/node_modules ]; then
    echo "setup: installing tools/typst"
    (cd tools/typst && npm ci --no-audit --no-fund --loglevel=error)
    touch tools/typst/node_modules
  fi
  # bin/typst, the small client of the resident compiler; replaced in one
  # step, since a running service may be starting it meanwhile.
  if [ ! -x tools/typst/bin/typst ] || [ tools/typst/src/client.c -nt tools/typst/bin/typst ]; then
    echo "setup: building tools/typst/bin/typst"
    mkdir -p tools/typst/bin
    cc -O2 -Wall -Wextra -o tools/typst/bin/typst.new tools/typst/src/client.c
    mv tools/typst/bin/typst.new tools/typst/bin/typst
  fi
fi

# The browser test's driver (playwright-core, pinned by the lock file); the
# browser itself is Debian's chromium above.
if [ -f tests/browser/package.json ]; then
  if [ ! -d tests/browser/node_modules ] || [ tests/browser/package-lock.json -nt tests/browser/node_modules ]; then
    echo "setup: installing tests/browser"
    (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
    touch tests/browser/node_modules
  fi
fi
