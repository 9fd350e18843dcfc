#!/usr/bin/env bash
# Tries the Debian package on a fresh Debian 12: debootstrap makes a
# minimal system in a scratch folder, apt installs build/vitae_*.deb into
# it with everything it depends on, the installed vitae prints its version
# and typesets the example with Typst, Lout and the modern style, then apt
# purges it and the trial checks that no file of it is left. Needs root and
# Debian's mirror; the host's own system is not touched (the chroot's
# mounts live in a mount namespace of their own). Takes a few minutes.
# Usage: scripts/package-trial.sh [path/to/vitae_*.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/vitae_*.deb 2>/dev/null | head -1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "package-trial: no package; make it with: cmake --build build --target package" >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  echo "package-trial: needs debootstrap (apt-get install debootstrap)" >&2
  exit 2
}

scratch=$(mktemp -d)
root=$scratch/root
cleanup() {
  # The resident typst compiler a run inside started.
  for pid in $(pgrep -f -- /usr/lib/vitae/typst/lib/ 2>/dev/null); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "$pid" 2>/dev/null
  done
  rm -rf "$scratch"
}
trap cleanup EXIT

echo "package-trial: debootstrap bookworm"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian \
  >"$scratch/debootstrap.log" 2>&1 || { tail -20 "$scratch/debootstrap.log" >&2; exit 1; }
cp "$deb" "$root/tmp/vitae.deb"
cp examples/resume.json "$root/tmp/resume.json"
(cd "$root" && find . -xdev ! -path './tmp/*' ! -path './var/*' | sort) >"$scratch/before"

inside() {
  unshare -m --propagation private sh -c '
    mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
    mount -t tmpfs tmpfs "$1/run" && shift && exec chroot "$@"' sh "$root" "$root" \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/bash -euo pipefail -c "$1"
}

echo "package-trial: apt install ./vitae.deb"
inside 'apt-get update -qq && apt-get install -y -qq /tmp/vitae.deb >/tmp/apt.log 2>&1 ||
        { tail -20 /tmp/apt.log; exit 1; }'
inside 'vitae -version
        cd /tmp
        for run in "-t -o cv.pdf" "-o resume.pdf" "-t -style modern -o modern.pdf"; do
          vitae $run resume.json 2>/dev/null
          pdf=${run##* }
          [ "$(head -c 5 "$pdf")" = "%PDF-" ] || { echo "no PDF from vitae $run"; exit 1; }
          echo "vitae $run: ok"
        done'

echo "package-trial: apt purge vitae"
inside 'apt-get purge -y -qq vitae >/dev/null && apt-get autoremove --purge -y -qq >/dev/null'
(cd "$root" && find . -xdev ! -path './tmp/*' ! -path './var/*' | sort) >"$scratch/after"
left=$(comm -13 "$scratch/before" "$scratch/after" | grep -i vitae || true)
if [ -n "$left" ]; then
  echo "package-trial: left after the purge:" >&2
  echo "$left" >&2
  exit 1
fi
echo "package-trial: installed, ran and purged on a fresh Debian 12; nothing of it left"
