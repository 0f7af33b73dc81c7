#!/usr/bin/env bash
# Start-up of the Windows stubs under wine beside 7-Zip's console SFX on
# Linux (the nearest peer that runs here): the wall time from the start to
# the end of --info (7-Zip: its listing, `l`), and from the start to the
# window shown (the stub's window found by xdotool on a display of its own).
# Each stub gets the same small archive. Prints the median of RUNS runs.
#
# Usage: bench/startup_windows.sh STUB.exe... (e.g. build-windows-x86/bin/pakrun32.exe
#        build-windows/bin/pakrun32.exe); the Linux build in build/ makes the
#        archive and the self-extractors (pakmak32 --stub).
# Environment: RUNS (default 9), WINEPREFIX (default build-windows/wine).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-9}
# wine as started by scripts/wine/wine (the loader that runs here).
export PATH="$PWD/scripts/wine:$PATH"
export WINEPREFIX=${WINEPREFIX:-$PWD/build-windows/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

mkdir -p "$work/src"
for i in 1 2 3 4 5; do head -c 20000 /dev/urandom >"$work/src/file$i.bin"; done
build/bin/telbrix backup -o "$work/TELBX.001" "$work/src" >/dev/null
(cd "$work" && 7z a -sfx/usr/lib/p7zip/7zCon.sfx 7z-sfx.exe src >/dev/null)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# seconds CMD...: wall time of one run
seconds() {
  local t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 </dev/null || true
  echo "$EPOCHREALTIME - $t0" | bc -l
}
# window_seconds EXE TITLE: wall time until a window of that title exists
window_seconds() {
  local t0=$EPOCHREALTIME
  DISPLAY=":$display" wine "$1" >/dev/null 2>&1 &
  local pid=$!
  DISPLAY=":$display" timeout 30 xdotool search --sync --name "^$2\$" >/dev/null 2>&1 || echo "startup: no window $2 within 30 s" >&2
  local t1=$EPOCHREALTIME
  DISPLAY=":$display" xdotool search --name "^$2\$" windowclose >/dev/null 2>&1 || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$t1 - $t0" | bc -l
}

# wine's own start-up, for reference: the server kept running between runs,
# as on a desktop where Windows is already up.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true
printf '%-44s %12s %12s\n' "program" "--info (s)" "window (s)"
for stub in "$@"; do
  name=$(basename "$(dirname "$(dirname "$stub")")")/$(basename "$stub")
  exe="$work/$(echo "$name" | tr / -)"
  build/bin/pakmak32 --stub "$stub" --archive "$work/TELBX.001" --output "$exe" --title "Startup $RUNS" >/dev/null
  info=$(for _ in $(seq "$RUNS"); do seconds wine "$exe" --info; done | median)
  shown=$(for _ in $(seq "$RUNS"); do window_seconds "$exe" "Startup $RUNS"; done | median)
  printf '%-44s %12.3f %12.3f   (%s bytes)\n' "$name" "$info" "$shown" "$(stat -c %s "$stub")"
done
sfx=$(for _ in $(seq "$RUNS"); do seconds "$work/7z-sfx.exe" l; done | median)
printf '%-44s %12.3f %12s   (%s bytes)\n' "7-Zip 7zCon.sfx (Linux), l" "$sfx" "-" "$(stat -c %s /usr/lib/p7zip/7zCon.sfx)"
wine_alone=$(for _ in $(seq "$RUNS"); do seconds wine cmd /c exit; done | median)
printf '%-44s %12.3f\n' "wine cmd /c exit (wine's own start)" "$wine_alone"
