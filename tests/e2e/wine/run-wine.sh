#!/bin/bash
# Runs one Windows program under Wine in a throw-away prefix with its own X display:
#
#   run-wine.sh [--template DIR] [--drive L=DIR]... [--cwd DIR] [--wait] [--keep] -- PROGRAM [ARGS...]
#
# PROGRAM and ARGS are Windows paths and words, e.g. 't:\driver.exe' 'start' 't:\orx-sfx.exe'.
# Each --drive maps drive letter L to a Linux folder. The prefix has no Z: drive (Wine's usual
# view of the whole Linux file system), so a faulty program can reach only C: (the prefix) and
# the mapped drives. The program starts in --cwd (a Linux folder inside a mapped drive), else in
# C:\. The exit status is the program's, modulo 256 as Wine passes it on. --wait lets every
# program the first one started finish too (at most 30 s) before the prefix is stopped.
#
# Steps: make the template if needed (make-template.sh), start a private Xvfb (-displayfd picks
# a free display, so parallel runs never clash), clone the template, run the program, stop the
# prefix's wineserver and Xvfb, delete the clone. Timings go to stderr in one line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
template=$(realpath -m "$here/../../../build/wine-template")
drives=()
keep=0
wait_all=0
cwd=
while [ $# -gt 0 ]; do
  case "$1" in
    --template) template=$(realpath -m "$2"); shift 2 ;;
    --drive) drives+=("$2"); shift 2 ;;
    --cwd) cwd=$(realpath "$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    --wait) wait_all=1; shift ;;
    --) shift; break ;;
    *) echo "run-wine: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: run-wine.sh [--template DIR] [--drive L=DIR]... [--cwd DIR] [--keep] -- PROGRAM [ARGS...]" >&2; exit 2; }

now() { date +%s.%N; }
t0=$(now)
"$here/make-template.sh" "$template"
t1=$(now)

# The clone lives beside the template: the hard links of the clone need the same file system.
runs="$(dirname "$template")/wine-runs"
mkdir -p "$runs"
run=$(mktemp -d "$runs/run.XXXXXX")
xpid=
cleanup() {
  if [ -d "$run/prefix" ]; then WINEPREFIX="$run/prefix" wineserver -k 2>/dev/null || true; fi
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  if [ "$keep" = 1 ]; then echo "run-wine: kept $run" >&2; else rm -rf "$run"; fi
}
trap cleanup EXIT
trap "exit 143" TERM INT HUP  # a killed run still stops its wineserver and Xvfb

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$run/display" 2>/dev/null &
xpid=$!
"$here/clone-prefix.sh" "$template" "$run/prefix"
for _ in $(seq 1000); do [ -s "$run/display" ] && break; sleep 0.01; done
[ -s "$run/display" ] || { echo "run-wine: Xvfb did not start" >&2; exit 2; }
t2=$(now)

export WINEPREFIX="$run/prefix" WINEDEBUG=-all DISPLAY=":$(cat "$run/display")"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d"
export TZ="${TZ:-UTC}"
rm -f "$WINEPREFIX/dosdevices/z:"
for d in "${drives[@]}"; do
  letter=$(printf '%s' "${d%%=*}" | tr 'A-Z' 'a-z')
  ln -sfn "$(realpath "${d#*=}")" "$WINEPREFIX/dosdevices/$letter:"
done

# Wine can start in a folder only if a drive shows it.
cd "${cwd:-$WINEPREFIX/drive_c}"
# Two lines survive WINEDEBUG=-all (a denied volume query, a crash report); they are noise here.
set +e
wine "$@" 2> >(grep -v -e 'Read access denied for device' -e 'starting debugger' >&2) | tr -d '\r'
rc=${PIPESTATUS[0]}
[ "$wait_all" = 1 ] && timeout 30 wineserver -w
set -e
t3=$(now)
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
echo "run-wine: exit $rc; template $(secs "$t0" "$t1") s, clone+Xvfb $(secs "$t1" "$t2") s," \
     "run $(secs "$t2" "$t3") s" >&2
exit "$rc"
