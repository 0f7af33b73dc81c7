#!/usr/bin/env bash
# The windows of pakrun32.exe and pakmak32.exe under wine, worked through
# window messages by gui_driver.exe on a virtual X display (Xvfb):
#   bash tests/win32/gui_test.sh [BUILD_DIR]        (default build-windows)
# BUILD_DIR/bin holds pakrun32.exe, pakmak32.exe, telbrix.exe and
# gui_driver.exe. Uses the wine prefix in $WINEPREFIX, else BUILD_DIR/wine
# (made when missing), and a display of its own.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build-windows}")
bin=$build/bin
for f in pakrun32.exe pakmak32.exe telbrix.exe gui_driver.exe; do
  [ -f "$bin/$f" ] || { echo "gui_test: $bin/$f is missing" >&2; exit 1; }
done

# wine as started by scripts/wine/wine (the loader that runs here).
export PATH="$PWD/scripts/wine:$PATH"
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

# A display of our own: the first free number from 90 up.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
work=$(mktemp -d "$build/gui-test.XXXXXX")
cleanup() {
  # The prefix's programs end before their display does.
  timeout 30 wineserver -w >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# Programs of the prefix that run without this display (a wine desktop
# started by a test without one) end first.
wineserver -w >/dev/null 2>&1 || true

win() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }
# Damages FILE: the first byte of the last place that holds TEXT is changed.
flip_byte() {
  local at
  at=$(grep -obUaF "$2" "$1" | tail -1 | cut -d: -f1)
  printf 'X' | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}
driver() { wine "$(win "$bin/gui_driver.exe")" "$@" >"$work/driver.log" 2>&1 || { cat "$work/driver.log"; return 1; }; cat "$work/driver.log"; }
failures=0
check() { # NAME COMMAND...: runs a case, counts a failure
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}
same() { cmp -s "$1" "$2" || { echo "  $1 differs from $2"; return 1; }; }

# --- Fixtures ------------------------------------------------------------------
mkdir -p "$work/src/DATA"
for f in A B C D; do printf 'contents of %s, %s\r\n' "$f" "$(printf '%0200d' 0)" >"$work/src/DATA/$f.TXT"; done
cp -r "$work/src" "$work/expect"
wine "$(win "$bin/telbrix.exe")" backup -o "$(win "$work/TELBX.001")" "$(win "$work/src/DATA")" >/dev/null
title="Demo-Installation für TELBRIX"
comment="Hello there"
gen() { wine "$(win "$bin/pakmak32.exe")" --archive "$(win "$work/TELBX.001")" --output "$(win "$work/$1")" "${@:2}" >/dev/null; }
gen original.exe --title "$title" --comment "$comment"
gen prompt.exe --title "$title" --comment "$comment" --restore-to "$(win "$work/out")" --prompt-user

# --- The self-extractor's window -------------------------------------------------
# Title, comment and "Original locations"; Start restores the files to their
# archived places, "Data extracted completly", OK, closed with status 0.
rm -rf "$work/src"
extract_original() {
  driver extractor "$(win "$work/original.exe")" "$title" "$comment" "Original locations" &&
    same "$work/src/DATA/A.TXT" "$work/expect/DATA/A.TXT" && same "$work/src/DATA/D.TXT" "$work/expect/DATA/D.TXT"
}
check "extractor: settings shown, Start restores to the original locations" extract_original

# The overwrite question: Yes restores A, No keeps B, All restores C and D
# without asking for D.
overwrite() {
  for f in A B C D; do echo old >"$work/src/DATA/$f.TXT"; done
  driver overwrite "$(win "$work/original.exe")" "$title" YNA &&
    same "$work/src/DATA/A.TXT" "$work/expect/DATA/A.TXT" &&
    [ "$(cat "$work/src/DATA/B.TXT")" = old ] &&
    same "$work/src/DATA/C.TXT" "$work/expect/DATA/C.TXT" &&
    same "$work/src/DATA/D.TXT" "$work/expect/DATA/D.TXT"
}
check "extractor: overwrite question answered Yes, No and All" overwrite

# Change destination: Cancel keeps it, OK takes the new directory, and the
# files land below it (and not below the stored one).
change() {
  driver change "$(win "$work/prompt.exe")" "$title" "$(win "$work/moved")" &&
    same "$work/moved/DATA/A.TXT" "$work/expect/DATA/A.TXT" && [ ! -e "$work/out" ]
}
check "extractor: change destination through the input box" change

# A bare stub says so and ends with status 4.
check "extractor: a bare stub says so and closes" driver bare "$(win "$bin/pakrun32.exe")"

# A damaged data block: the error box, and the window ends with status 6.
damaged() {
  # Below a destination that no other case fills: no overwrite question
  # comes before the damaged block.
  cp "$work/prompt.exe" "$work/damaged.exe"
  flip_byte "$work/damaged.exe" "contents of B"
  driver damaged "$(win "$work/damaged.exe")" "$title" \
    "Check value mismatch: the archive is damaged or encrypted. Extraction stopped. An encrypted archive is extracted with the option --key KEY" 6
}
check "extractor: a damaged archive shows its error and exits with its status" damaged

# --- The generator's wizard -------------------------------------------------------
# Archive through the open dialog, output through the save dialog, options set,
# Start: the same bytes as the command line writes with the same options.
wizard() {
  driver wizard "$(win "$bin/pakmak32.exe")" "$(win "$work/TELBX.001")" "$(win "$work/wizard.exe")" \
    "$title" "$comment" "$(win "$work/out")" &&
    same "$work/wizard.exe" "$work/prompt.exe"
}
check "wizard: through the file dialogs to a self-extractor identical to the command line's" wizard

if [ "$failures" -ne 0 ]; then
  echo "gui_test: $failures case(s) failed"
  exit 1
fi
echo "gui_test: every case passed"
