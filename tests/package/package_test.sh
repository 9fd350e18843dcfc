#!/usr/bin/env bash
# The Debian package, from its making to its removal: CPack builds it into a
# scratch folder; its dependencies resolve on a Debian 12 that has nothing
# installed (apt's simulation); dpkg installs it into a scratch root; the
# installed programs run from there with the default PATH of a fresh
# login: -version, a Typst and a Lout PDF of the example, the manual page,
# the web service started with its unit's command line and settings
# (without systemd) answering a PDF, then draining on SIGTERM; the units
# pass systemd-analyze verify and the nginx example nginx -t; then dpkg
# purges the package and nothing of it is left. Nothing is written outside
# the scratch folder. Also checks that `cmake --install --prefix` gives a
# working install anywhere.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)

scratch=$(mktemp -d)
root=$scratch/root          # the scratch root dpkg installs into
work=$scratch/work          # where the installed programs run
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then kill -KILL "$service_pid" 2>/dev/null || true; fi
  # The resident typst compilers started from the scratch installs.
  for pid in $(pgrep -f -- "$scratch/" 2>/dev/null); do
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -p "$work" "$scratch/xdg" && chmod 700 "$scratch/xdg"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
# Runs a command as a new login shell would: the default PATH, no tools.
fresh() {
  env -i HOME="$work" LANG=C.UTF-8 XDG_RUNTIME_DIR="$scratch/xdg" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

# ---- making it ----
(cd "$build_dir" && timeout 600 cpack -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb=$(ls "$scratch"/pkg/vitae_*.deb)
ok "built $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"

# One version: the program's and the package's.
version=$("$build_dir/vitae" -version | head -1 | cut -d' ' -f2)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(basename "$deb")" = "vitae_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "package file name $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in nodejs ghostscript fonts-noto-core libc6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" = /etc/default/vitae ] ||
  fail "/etc/default/vitae is not a conffile"

# Its dependencies resolve on a system where nothing is installed yet.
if [ -n "$(apt-cache policy nodejs 2>/dev/null | grep 'Candidate: [0-9]')" ]; then
  : >"$scratch/empty-status"
  if apt-get -s -o Debug::NoLocking=1 -o Dir::State::status="$scratch/empty-status" \
       install "$deb" >"$scratch/apt.log" 2>&1 &&
     grep -q '^Inst nodejs ' "$scratch/apt.log"; then
    ok "apt resolves its $(grep -c '^Inst' "$scratch/apt.log") packages on an empty system"
  else
    tail -5 "$scratch/apt.log" >&2
    fail "apt cannot install it on an empty system"
  fi
else
  echo "note: apt has no package lists; the resolution of the dependencies is not checked"
fi

# ---- installing it ----
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
: >"$root/var/lib/dpkg/status"
in_root=(dpkg --root="$root" --admindir="$root/var/lib/dpkg"
         --log="$root/var/log/dpkg.log" --force-script-chrootless)
"${in_root[@]}" --force-depends -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; echo "FAIL: dpkg -i" >&2; exit 1; }
for file in usr/bin/vitae usr/bin/vitae-server usr/lib/vitae/typst/bin/typst \
            usr/lib/vitae/lout/bin/lout usr/lib/vitae/lout/libexec/lout \
            usr/lib/vitae/lout/lib/include/doc usr/share/man/man1/vitae.1.gz \
            usr/share/man/man1/vitae-server.1.gz \
            usr/share/bash-completion/completions/vitae \
            usr/share/zsh/vendor-completions/_vitae \
            usr/lib/systemd/system/vitae.service \
            usr/lib/systemd/system/vitae@.service etc/default/vitae \
            usr/share/doc/vitae/copyright usr/share/doc/vitae/vitae.conf; do
  [ -e "$root/$file" ] || fail "the package has no /$file"
done
touch "$scratch/installed"
sleep 1  # what the runs below write must be newer than this mark

# ---- running it ----
bin=$root/usr/bin
tools=$root/usr/lib/vitae
report=$(cd "$work" && fresh "$bin/vitae" -version)
expected="vitae $version
typst   $tools/typst/bin/typst"
[[ $report == "$expected"* ]] || fail "-version says: $report"
grep -q "^lout    $tools/lout/bin/lout (Basser Lout Version" <<<"$report" ||
  fail "-version finds no installed lout: $report"
ok "vitae -version: $(tr '\n' ';' <<<"$report")"

# The installed Lout reads its library where the install put it.
lout_says=$(fresh "$tools/lout/bin/lout" -V 2>&1)
grep -q "^System include directory: *$tools/lout/lib/include$" <<<"$lout_says" ||
  fail "the installed lout reads its library elsewhere: $(grep System <<<"$lout_says")"

example=$source_dir/examples/resume.json
for run in "-t -o cv.pdf" "-o resume.pdf"; do
  pdf=${run##* }
  # shellcheck disable=SC2086
  if (cd "$work" && fresh timeout 120 "$bin/vitae" $run "$example") 2>"$scratch/err" &&
     [ "$(head -c 5 "$work/$pdf")" = "%PDF-" ]; then
    ok "vitae $run"
  else
    fail "vitae $run: $(cat "$scratch/err")"
  fi
done

# The manual page reads without a warning.
man_out=$(fresh env MANWIDTH=80 MANPAGER=cat man --warnings -l \
            "$root/usr/share/man/man1/vitae.1.gz" 2>"$scratch/man.err") || fail "man -l failed"
[ ! -s "$scratch/man.err" ] || fail "man -l warns: $(head -3 "$scratch/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS STYLES "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -q "^$section" <<<"$man_out" || fail "the manual page has no $section"
done
grep -q "^ *-version$" <<<"$man_out" || fail "the manual page lists no -version"
ok "man -l vitae.1.gz ($(wc -l <<<"$man_out") lines)"

# The installed bash completion completes vitae's options.
completed=$(cd "$work" && fresh bash --norc --noprofile -c \
  ". $root/usr/share/bash-completion/completions/vitae; COMP_WORDS=(vitae -vers); COMP_CWORD=1; _vitae; echo \"\${COMPREPLY[*]}\"")
[ "$completed" = "-version" ] || fail "bash completion of -vers gives: $completed"

# The service, started as its unit starts it: the unit's ExecStart with
# the variables of its EnvironmentFile and Environment lines, the unit's
# paths taken inside the scratch root, and %t (the runtime folder) in the
# scratch folder. Only the address is changed, to a free loopback port.
# Where this test runs as root it also confines the service roughly as the
# unit does: another user (nobody, as DynamicUser gives one), no new
# privileges and no capabilities, a read-only system, a private /tmp, and
# nothing writable but its runtime folder; the service confines its
# typesetters with bubblewrap inside that.
unit=$root/usr/lib/systemd/system/vitae.service
unit_value() { sed -n "s/^$1=//p" "$unit"; }
exec_start=$(unit_value ExecStart)
env_file=$(unit_value EnvironmentFile)
[ "$env_file" = /etc/default/vitae ] || fail "the unit reads $env_file"
[[ $exec_start == /usr/bin/vitae\ * ]] || fail "the unit starts $exec_start"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
sed "s/^VITAE_ADDRESS=.*/VITAE_ADDRESS=127.0.0.1:$port/" "$root$env_file" >"$scratch/settings"
unit_environment=$(unit_value Environment | sed "s|%t|$scratch/run|g")
mkdir -p -m 700 "$scratch/run/vitae"
confine=()
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null && command -v bwrap >/dev/null &&
   setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs \
     bwrap --ro-bind / / --proc /proc --dev /dev true 2>/dev/null; then
  chmod 755 "$scratch" "$scratch/run"
  chown 65534:65534 "$scratch/run/vitae"
  confine=(setpriv --reuid=65534 --regid=65534 --clear-groups --no-new-privs
           --inh-caps=-all --bounding-set=-all
           bwrap --die-with-parent --ro-bind / / --dev /dev --proc /proc
           --tmpfs /tmp --ro-bind "$root" "$root"
           --bind "$scratch/run/vitae" "$scratch/run/vitae" --chdir / --)
else
  echo "note: the service runs unconfined here (this needs root, setpriv and bwrap)"
fi
(
  cd "$work"
  set -a
  . "$scratch/settings"
  eval "$unit_environment"
  set +a
  # systemd splits $VITAE_OPTIONS into words and keeps ${VITAE_ADDRESS}
  # one word, as the shell does here.
  eval "exec \"\${confine[@]}\" env -i PATH=/usr/bin:/bin \
        XDG_RUNTIME_DIR=\"\$XDG_RUNTIME_DIR\" $root${exec_start}"
) 2>"$scratch/service.log" &
service_pid=$!
healthy=
for _ in $(seq 1 100); do
  if curl -sf --max-time 2 "http://127.0.0.1:$port/healthz" >/dev/null 2>&1; then
    healthy=1
    break
  fi
  sleep 0.2
done
if [ -z "$healthy" ]; then
  fail "the service did not answer: $(cat "$scratch/service.log")"
else
  for output in Typst Lout; do
    status=$(curl -s --max-time 60 -o "$work/served.pdf" -w '%{http_code}' \
               -F output=$output -F "file=@$example;type=application/json" \
               "http://127.0.0.1:$port/render")
    if [ "$status" = 200 ] && [ "$(head -c 5 "$work/served.pdf")" = "%PDF-" ]; then
      ok "the service started by the unit's command line${confine:+, confined,} answers a $output PDF"
    else
      fail "POST /render of $output answered $status: $(head -c 300 "$work/served.pdf")"
    fi
  done
fi
# The drain: SIGTERM to the service itself (below bubblewrap when confined).
service=$service_pid
if [ ${#confine[@]} -gt 0 ]; then service=$(pgrep -P "$service_pid" | head -1); fi
kill -TERM "${service:-$service_pid}"
timeout 60 tail --pid="${service:-$service_pid}" -f /dev/null ||
  fail "the service did not end on SIGTERM"
service_status=0
wait "$service_pid" || service_status=$?
service_pid=
[ "$service_status" -eq 0 ] || fail "the service ended with $service_status on SIGTERM: $(tail -3 "$scratch/service.log")"

# The units verify; their paths point into the scratch root here, since the
# programs are not installed on this machine itself.
mkdir -p "$scratch/units"
for name in vitae.service vitae@.service; do
  sed -e "s|/usr/bin/vitae|$root/usr/bin/vitae|" -e "s|/etc/default/vitae|$root/etc/default/vitae|" \
      "$root/usr/lib/systemd/system/$name" >"$scratch/units/$name"
done
cp "$scratch/units/vitae@.service" "$scratch/units/vitae@8081.service"
if command -v systemd-analyze >/dev/null; then
  for name in vitae.service vitae@8081.service; do
    if systemd-analyze verify --man=no "$scratch/units/$name" >"$scratch/verify.log" 2>&1; then
      ok "systemd-analyze verify $name"
    else
      fail "systemd-analyze verify $name: $(cat "$scratch/verify.log")"
    fi
  done
  # The hardening stays where it is: exposure 3.1 ("OK") when written.
  systemd-analyze security --offline=yes --threshold=35 "$scratch/units/vitae.service" \
    >"$scratch/security.log" 2>&1 ||
    fail "the unit's exposure grew: $(tail -1 "$scratch/security.log")"
else
  echo "note: systemd-analyze is not installed; the units are not verified"
fi

# The nginx example is a valid site.
if command -v nginx >/dev/null; then
  mkdir -p "$scratch/nginx/logs"
  cat >"$scratch/nginx/nginx.conf" <<EOF
pid $scratch/nginx/nginx.pid;
error_log $scratch/nginx/logs/error.log;
events {}
http {
  access_log off;
  client_body_temp_path $scratch/nginx/body;
  proxy_temp_path $scratch/nginx/proxy;
  fastcgi_temp_path $scratch/nginx/fastcgi;
  uwsgi_temp_path $scratch/nginx/uwsgi;
  scgi_temp_path $scratch/nginx/scgi;
  include $root/usr/share/doc/vitae/vitae.conf;
}
EOF
  nginx -t -q -p "$scratch/nginx" -c "$scratch/nginx/nginx.conf" 2>"$scratch/nginx.log" ||
    fail "nginx -t: $(cat "$scratch/nginx.log")"
fi

# The runs wrote nothing into the install.
changed=$(find "$root" -newer "$scratch/installed" ! -path "$root/var/*" | head -5)
[ -z "$changed" ] || fail "running it changed the install: $changed"

# ---- removing it ----
"${in_root[@]}" --purge vitae >"$scratch/dpkg.log" 2>&1 ||
  { cat "$scratch/dpkg.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path './var/lib*' ! -path './var/log*')
if [ -z "$left" ]; then
  ok "purged, nothing left"
else
  fail "left after the purge: $(head -5 <<<"$left")"
fi

# ---- cmake --install, anywhere ----
prefix=$scratch/prefix
if cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  relocated=$(cd "$work" && fresh "$prefix/bin/vitae" -version)
  grep -q "^typst   $prefix/lib/vitae/typst/bin/typst" <<<"$relocated" ||
    fail "cmake --install: -version says $relocated"
  [ -f "$prefix/etc/default/vitae" ] || fail "cmake --install: no etc/default/vitae"
  grep -q "^ExecStart=$prefix/bin/vitae " "$prefix/lib/systemd/system/vitae.service" ||
    fail "cmake --install: the unit does not start $prefix/bin/vitae"
else
  tail -5 "$scratch/install.log" >&2
  fail "cmake --install --prefix"
fi

[ "$failures" -eq 0 ]
