#!/usr/bin/env bash
# Installs everything the project needs on Debian 12: build tools, libraries,
# test tools, fonts, the npm packages behind tools/typst, and Lout built
# from the vendored source into tools/lout. Idempotent:
# when everything is already there it only checks, and returns quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libfmt-dev libyaml-dev
  golang-go
  nodejs npm
  fonts-noto-core fonts-noto-color-emoji fonts-wqy-microhei fontconfig poppler-utils
  cmark python3-html5lib ghostscript zlib1g-dev
  chromium wrk hyperfine nginx
  time curl bubblewrap
  systemd man-db zsh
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
  client_stale=
  for source in tools/typst/src/*.c tools/typst/src/*.h; do
    if [ "$source" -nt tools/typst/bin/typst ]; then client_stale=1; fi
  done
  if [ ! -x tools/typst/bin/typst ] || [ -n "$client_stale" ]; then
    echo "setup: building tools/typst/bin/typst"
    mkdir -p tools/typst/bin
    cc -O2 -Wall -Wextra -o tools/typst/bin/typst.new tools/typst/src/client.c tools/typst/src/confine.c tools/typst/src/request.c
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

# Lout, built from the vendored source into tools/lout. The library path is
# compiled into the binary, so the stamp records the source's checksum and
# the prefix; a build from the same tarball at the same place is skipped.
lout_tarball=third_party/lout/lout-3.43.tar.gz
if [ -f "$lout_tarball" ]; then
  lout_prefix="$PWD/tools/lout"
  lout_fixes="latin2-glyphs latin2-added-letters advance-widths line-4096 euro"  # the fixes below; a change rebuilds
  lout_stamp="$(sha256sum "$lout_tarball" | cut -d' ' -f1) $lout_prefix $lout_fixes"
  if [ ! -x tools/lout/bin/lout ] || [ "$(cat tools/lout/.stamp 2>/dev/null)" != "$lout_stamp" ]; then
    echo "setup: building tools/lout"
    lout_build="$(mktemp -d)"
    trap 'rm -rf "$lout_build"' EXIT
    tar -xzf "$lout_tarball" -C "$lout_build"
    # Lout ends each word at the ink of its last letter rather than at the
    # letter's width, so the blank after "1", "}" or "]" comes out narrower
    # than the others and text extraction loses it ("1Jahr", "{a}and").
    # Words end at their letters' widths here, as in other typesetters.
    lout_metrics="$lout_build/lout-3.43/z37.c"
    sed -i 's/fnt\[ch\]\.last_adjust = (urx==0 || wx==0 || fixed_pitch) ? 0 : urx - wx;/fnt[ch].last_adjust = 0;/' "$lout_metrics"
    ! grep -q 'urx - wx;' "$lout_metrics" ||
      { echo "setup: could not patch Lout's word widths" >&2; exit 1; }
    # Lout reads lines of at most 2047 bytes, and a field that carries
    # mark-up is written on the line it came on, with each Latin-2 letter
    # some 50 bytes long. Lines of 4095 bytes are as far as Lout's record
    # of the column reaches (12 bits), and twice what they were.
    sed -i 's/^#define MAX_LINE        2048$/#define MAX_LINE        4096/' "$lout_build/lout-3.43/externs.h"
    grep -q '^#define MAX_LINE        4096$' "$lout_build/lout-3.43/externs.h" ||
      { echo "setup: could not patch Lout's line length" >&2; exit 1; }
    rm -rf tools/lout
    lout_make=(make -C "$lout_build/lout-3.43" PREFIX="$lout_prefix" USELOC=0
               PDF_COMPRESSION=1 ZLIB=-lz ZLIBPATH=)
    "${lout_make[@]}" -j"$(( $(nproc) < 6 ? $(nproc) : 6 ))" lout prg2lout >"$lout_build/log" 2>&1 &&
      "${lout_make[@]}" install >>"$lout_build/log" 2>&1 ||
      { cat "$lout_build/log" >&2; echo "setup: building Lout failed" >&2; exit 1; }
    # Lout's Latin-2 fonts. Their extra metrics build letters such as ą, ž
    # and ů from a letter and an accent drawn over it, which text
    # extraction reads back as the two ("z" and "ˇ"), and ď, ľ and ť from a
    # letter and an apostrophe. The fonts the PostScript interpreter uses
    # (the URW base 35) hold every Latin-2 letter as one glyph, so the
    # composites go and each letter is drawn by its own name, measured by
    # its extra metrics or, failing those, by its letter without the
    # accent. The mapping names ő, ű and ţ (small and capital) and the low
    # single quote otherwise than the fonts do, and ű and ţ printed
    # nothing; they take the names the fonts and text extraction know
    # (ohungarumlaut, tcommaaccent, ...). Times Italic's extra metrics give
    # seven letters the widths of the upright face; without them the
    # italic letters' own widths are used.
    lout_lib=tools/lout/share/lout-3.43/lib
    sed -i '/^StartBuildComposites/,/^EndBuildComposites/d' "$lout_lib"/font/*+
    sed -i -e 's/\bOdblacute\b/Ohungarumlaut/g; s/\bodblacute\b/ohungarumlaut/g' \
      -e 's/\bUdblacute\b/Uhungarumlaut/g; s/\budblacute\b/uhungarumlaut/g' \
      -e 's/\bTcedilla\b/Tcommaaccent/g; s/\btcedilla\b/tcommaaccent/g' \
      -e 's/\bquotesinglebase\b/quotesinglbase/g' "$lout_lib"/maps/LtLatin2.LCM
    sed -i '/ N \(Aogonek\|aogonek\|Sacute\|Zacute\|Zdotaccent\|zacute\|zdotaccent\) ;/d' \
      "$lout_lib"/font/Ti-It+
    # Latin-2 leaves out the Lithuanian ė, į, ų and ū and the Romanian ș
    # and ț with the comma below, which the fonts hold too. They take the
    # mapping's unused codes and six codes whose accent it holds again
    # further up, so Lout prints them through the same fonts.
    sed -i -e 's/^127\t177\t.*/127\t177\tEdotaccent\tLC edotaccent;\tUA E;\tAC dotaccent;/' \
      -e 's/^131\t203\t.*/131\t203\tedotaccent\tUC Edotaccent;\tUA e;\tAC dotaccent;/' \
      -e 's/^132\t204\t.*/132\t204\tIogonek\tLC iogonek;\tUA I;\tAC ogonek;/' \
      -e 's/^146\t222\tacute$/146\t222\tiogonek\tUC Iogonek;\tUA i;\tAC ogonek;/' \
      -e 's/^150\t226\tbreve$/150\t226\tUogonek\tLC uogonek;\tUA U;\tAC ogonek;/' \
      -e 's/^151\t227\tdotaccent$/151\t227\tuogonek\tUC Uogonek;\tUA u;\tAC ogonek;/' \
      -e 's/^152\t230\tdieresis$/152\t230\tUmacron\tLC umacron;\tUA U;\tAC macron;/' \
      -e 's/^153\t231\t.*/153\t231\tumacron\tUC Umacron;\tUA u;\tAC macron;/' \
      -e 's/^155\t233\tcedilla$/155\t233\tScommaaccent\tLC scommaaccent;\tUA S;/' \
      -e 's/^156\t234\t.*/156\t234\tscommaaccent\tUC Scommaaccent;\tUA s;/' \
      -e 's/^157\t235\t.*/157\t235\tuni021A\tLC uni021B;\tUA T;/' \
      -e 's/^158\t236\togonek$/158\t236\tuni021B\tUC uni021A;\tUA t;/' \
      "$lout_lib"/maps/LtLatin2.LCM
    # Likewise the Latvian ā ē ģ ī ķ ļ ņ and the Turkish ğ and İ, in codes
    # below the blank, which the Lout escape never writes as bytes (it
    # writes control characters as blanks): they print by name only.
    sed -i -e 's/^001\t001\t-none-$/001\t001\tGbreve\tLC gbreve;\tUA G;\tAC breve;/' \
      -e 's/^002\t002\t-none-$/002\t002\tgbreve\tUC Gbreve;\tUA g;\tAC breve;/' \
      -e 's/^003\t003\t-none-$/003\t003\tIdotaccent\tLC i;\tUA I;\tAC dotaccent;/' \
      -e 's/^004\t004\t-none-$/004\t004\tAmacron\tLC amacron;\tUA A;\tAC macron;/' \
      -e 's/^005\t005\t-none-$/005\t005\tamacron\tUC Amacron;\tUA a;\tAC macron;/' \
      -e 's/^006\t006\t-none-$/006\t006\tEmacron\tLC emacron;\tUA E;\tAC macron;/' \
      -e 's/^007\t007\t-none-$/007\t007\temacron\tUC Emacron;\tUA e;\tAC macron;/' \
      -e 's/^008\t010\t-none-$/008\t010\tGcommaaccent\tLC gcommaaccent;\tUA G;/' \
      -e 's/^011\t013\t-none-$/011\t013\tgcommaaccent\tUC Gcommaaccent;\tUA g;/' \
      -e 's/^014\t016\t-none-$/014\t016\tImacron\tLC imacron;\tUA I;\tAC macron;/' \
      -e 's/^015\t017\t-none-$/015\t017\timacron\tUC Imacron;\tUA dotlessi;\tAC macron;/' \
      -e 's/^016\t020\t-none-$/016\t020\tKcommaaccent\tLC kcommaaccent;\tUA K;/' \
      -e 's/^017\t021\t-none-$/017\t021\tkcommaaccent\tUC Kcommaaccent;\tUA k;/' \
      -e 's/^018\t022\t-none-$/018\t022\tLcommaaccent\tLC lcommaaccent;\tUA L;/' \
      -e 's/^019\t023\t-none-$/019\t023\tlcommaaccent\tUC Lcommaaccent;\tUA l;/' \
      -e 's/^020\t024\t-none-$/020\t024\tNcommaaccent\tLC ncommaaccent;\tUA N;/' \
      -e 's/^021\t025\t-none-$/021\t025\tncommaaccent\tUC Ncommaaccent;\tUA n;/' \
      "$lout_lib"/maps/LtLatin2.LCM
    [ "$(grep -c -P '^\d+\t\d+\t(Edotaccent|edotaccent|Iogonek|iogonek|Uogonek|uogonek|Umacron|umacron|Scommaaccent|scommaaccent|uni021A|uni021B|Gbreve|gbreve|Idotaccent|[AEI]macron|[aei]macron|[GKLN]commaaccent|[gkln]commaaccent)\t' \
      "$lout_lib"/maps/LtLatin2.LCM)" = 29 ] &&
    ! grep -q '^CC \|dblacute\|[Tt]cedilla' "$lout_lib"/font/*+ "$lout_lib"/maps/LtLatin2.LCM ||
      { echo "setup: could not patch Lout's Latin-2 fonts" >&2; exit 1; }
    # The euro sign: the fonts the PostScript interpreter draws from hold
    # it, Lout's metrics of them do not. Each of Lout's Latin-1 fonts that
    # is drawn from a URW font takes that font's width and box of the sign
    # (Lout's other metrics stay as they are), and the Latin-1 mapping a
    # code for it.
    fontmap=$(ls /usr/share/ghostscript/*/Resource/Init/Fontmap.GS 2>/dev/null | head -n 1)
    urw=/usr/share/fonts/type1/urw-base35
    [ -n "$fontmap" ] && [ -f "$urw/NimbusRoman-Regular.afm" ] ||
      { echo "setup: ghostscript's font map or the URW fonts are missing" >&2; exit 1; }
    awk '$1 == "@Name" { name = $3 } $1 == "@Metrics" { print name, $3 }' \
      "$lout_lib"/data/fontdefs.ld | sort -u |
      while read -r name metrics; do
        # The font's name, followed through the interpreter's aliases.
        for _ in 1 2 3 4; do
          alias=$(awk -v from="/$name" '$1 == from && $2 ~ /^\// { print substr($2, 2); exit }' "$fontmap")
          [ -n "$alias" ] || break
          name=$alias
        done
        [ -f "$urw/$name.afm" ] || continue
        euro=$(grep -m 1 ' N Euro ;' "$urw/$name.afm" | sed 's/^C [-0-9]* ;/C -1 ;/') || continue
        grep -q ' N Euro ;' "$lout_lib/font/$metrics" ||
          sed -i "/^EndCharMetrics/i $euro" "$lout_lib/font/$metrics"
      done
    sed -i 's/^153\t231\t-none-$/153\t231\tEuro/' "$lout_lib"/maps/LtLatin1.LCM
    grep -q ' N Euro ;' "$lout_lib"/font/Ti-Rm && grep -q ' N Euro ;' "$lout_lib"/font/He-Bd &&
      grep -q -P '^153\t231\tEuro$' "$lout_lib"/maps/LtLatin1.LCM ||
      { echo "setup: could not give Lout's fonts the euro sign" >&2; exit 1; }
    echo "$lout_stamp" > tools/lout/.stamp
  fi
fi
