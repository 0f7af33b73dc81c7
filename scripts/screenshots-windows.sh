#!/usr/bin/env bash
# Pictures of every window and box of the Windows programs, taken under wine
# on a virtual X display, into docs/screenshots/:
#   bash scripts/screenshots-windows.sh [BUILD_DIR]   (default build-windows-x86)
# gui_driver.exe walks the same cases as the tests inside a wine desktop
# (which draws the window frames); at each view it waits until the picture
# is taken (TELBRIX_SHOTS). The programs and files shown live on drive E:,
# mapped to an example folder of fixed content (E:\TELBRIX\ the programs
# and the archive, E:\DATA\DEMO\ the archived files), as on a user's
# machine: a rerun gives the same pictures, wherever the build folder is.
# The files lie three levels deep, as deep as the destinations the
# self-extractors name (C:\TELBRIX\DEMO\): a stored path with fewer levels
# than its destination is restored to its own place.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build-windows-x86}")
bin=$build/bin
out=$PWD/docs/screenshots
command -v import >/dev/null || { echo "screenshots: ImageMagick's import is needed (apt-get install imagemagick)" >&2; exit 1; }

# wine as started by scripts/wine/wine (the loader that runs here).
export PATH="$PWD/scripts/wine:$PATH"
export WINEPREFIX=${WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
# Wine draws the caption buttons with Marlett; a fresh prefix may not find
# its own copy.
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ ! -f "$fonts/marlett.ttf" ]; then
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
work=$(mktemp -d "$build/shots.XXXXXX")
destinations=()
cleanup() {
  # The prefix's programs end before their display does.
  timeout 30 wineserver -w >/dev/null 2>&1 || wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -f "$WINEPREFIX/dosdevices/e:"
  rm -rf "$work" "${destinations[@]}"
}
trap cleanup EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
wineserver -w >/dev/null 2>&1 || true
mkdir -p "$out" "$work/shots"

win() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }
# Damages FILE: the first byte of the last place that holds TEXT is changed.
flip_byte() {
  local at
  at=$(grep -obUaF "$2" "$1" | tail -1 | cut -d: -f1)
  printf 'X' | dd of="$1" bs=1 seek="$at" conv=notrunc status=none
}
export TELBRIX_SHOTS
TELBRIX_SHOTS=$(win "$work/shots")
width=720 height=540

# Runs the driver in a wine desktop and takes a picture at each view.
shoot() {
  wine explorer "/desktop=telbrix,${width}x${height}" "$(win "$driver_bin/gui_driver.exe")" "$@" >"$work/driver.log" 2>&1 &
  local pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for ready in "$work"/shots/*.ready; do
      [ -e "$ready" ] || continue
      local name
      name=$(basename "$ready" .ready)
      local file=${shots_out:-$out}/$name.png
      import -window root -crop "${width}x${height}+0+0" +repage "$file"
      # Cut to the windows, with a margin of the desktop's colour.
      local bg
      bg=$(convert "$file" -format '%[pixel:p{0,0}]' info:)
      # Without the date chunks ImageMagick adds, a picture that did not
      # change is the same file.
      convert "$file" -fuzz 1% -trim +repage -bordercolor "$bg" -border 12 \
        -define png:exclude-chunks=date,time "$file"
      echo "screenshots: $name.png"
      rm -f "$ready"
      touch "$work/shots/$name.done"
    done
    sleep 0.2
  done
  wait "$pid" || true
  grep -q '^PASS' "$work/driver.log" || { cat "$work/driver.log"; echo "screenshots: $1 did not pass" >&2; }
  rm -f "$work"/shots/*.done
}

# The destinations on C: start empty, also in a prefix used before (an
# existing file would bring the overwrite question into every case), and
# are removed afterwards.
destinations=("$WINEPREFIX/drive_c/TELBRIX" "$WINEPREFIX/drive_c/SOMEWHERE")
rm -rf "${destinations[@]}"

# The example drive E:.
example=$work/example
mkdir -p "$example/DATA/DEMO" "$example/TELBRIX"
ln -sfn "$example" "$WINEPREFIX/dosdevices/e:"
for f in A B; do printf 'contents of %s\r\n' "$f" >"$example/DATA/DEMO/$f.TXT"; done
touch -d '2024-05-17 10:20:30' "$example/DATA/DEMO/"*.TXT
cp "$bin/pakmak32.exe" "$bin/pakrun32.exe" "$bin/telbrix.exe" "$example/TELBRIX/"
driver_bin=$bin
bin=$example/TELBRIX
win() {
  case $(realpath -m "$1") in
  "$example"/*) local rel=${1#"$example"/}; echo "E:\\${rel//\//\\}" ;;
  *) echo "Z:$(realpath -m "$1" | tr / '\\')" ;;
  esac
}
wine "$(win "$bin/telbrix.exe")" backup -o 'E:\TELBRIX\TELBX.001' 'E:\DATA\DEMO' >/dev/null
title="Demo-Installation für TELBRIX"
comment=$'Welcome! This program installs the TELBRIX demo files.\r\nPress Start Extraction to begin.'
wine "$(win "$bin/pakmak32.exe")" --archive "$(win "$bin/TELBX.001")" --output "$(win "$bin/SETUP.EXE")" \
  --title "$title" --comment "$comment" --restore-to 'C:\TELBRIX\DEMO' --prompt-user >/dev/null
wine "$(win "$bin/pakmak32.exe")" --archive "$(win "$bin/TELBX.001")" --output "$(win "$bin/DAMAGED.EXE")" \
  --title "$title" --comment "$comment" --restore-to 'C:\TELBRIX\DAMAGED' >/dev/null
flip_byte "$bin/DAMAGED.EXE" "contents of B"

# Three cases end in the final box (extractor-done.png); the picture kept
# is the last one's, with the destination the self-extractor names.
shoot change "$(win "$bin/SETUP.EXE")" "$title" 'C:\SOMEWHERE\ELSE'
shoot extractor "$(win "$bin/SETUP.EXE")" "$title" "$comment" 'C:\TELBRIX\DEMO'
shoot overwrite "$(win "$bin/SETUP.EXE")" "$title" YA
shoot damaged "$(win "$bin/DAMAGED.EXE")" "$title" \
  "Check value mismatch: the archive is damaged or encrypted. Extraction stopped. An encrypted archive is extracted with the option --key KEY" 6
shoot bare "$(win "$bin/pakrun32.exe")"
shoot wizard "$(win "$bin/pakmak32.exe")" "$(win "$bin/TELBX.001")" "$(win "$bin/DEMO.EXE")" \
  "$title" "Hello there" 'C:\TELBRIX\DEMO'

# The wizard on a screen of 144 dpi (150 %): laid out again at that scale.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
wineserver -w
mkdir -p "$work/dpi"
shots_out=$work/dpi width=1000 height=740 shoot wizard "$(win "$bin/pakmak32.exe")" "$(win "$bin/TELBX.001")" \
  "$(win "$bin/DEMO144.EXE")" "$title" "Hello there" 'C:\TELBRIX\DEMO'
cp "$work/dpi/wizard-filled.png" "$out/wizard-144dpi.png"
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
wineserver -w
ls -la "$out"
