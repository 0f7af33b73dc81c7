#!/usr/bin/env bash
# Makes a self-extractor from the bundled example folder examples/hello and
# runs it: archive the folder with telbrix, generate the self-extractor with
# pakmak32, show its settings, extract it below a fresh folder, and compare
# what it restored with the example.
#
# Builds first (scripts/build.sh, programs in build/bin). With TELBRIX_BIN set
# to a folder of built programs, uses those and skips the build.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

if [ -n "${TELBRIX_BIN:-}" ]; then
  bin=$(cd "$TELBRIX_BIN" && pwd)
else
  bash scripts/build.sh
  bin="$repo/build/bin"
fi

work="$repo/build/demo"
rm -rf "$work"
mkdir -p "$work"

step() { printf '\n== %s\n' "$*"; }
show() {
  printf '$'
  printf ' %q' "$@"
  printf '\n'
  "$@"
}

# Archives keep Windows paths. Drive C: stands for the examples folder here,
# so the files given by their full path are stored as C:\hello\... (see
# TELBRIX_DRIVES in the README).
export TELBRIX_DRIVES="C=$repo/examples"

step "Archive the example folder"
show "$bin/telbrix" backup --compress -o "$work/TELBX.001" "$repo/examples/hello"
show "$bin/telbrix" list "$work/TELBX.001"

step "Generate the self-extractor"
show "$bin/pakmak32" --archive "$work/TELBX.001" --output "$work/hello-sfx.exe" \
  --title "Hello example" \
  --comment $'The bundled example folder examples/hello.\nIt is restored below the folder you choose.'
ls -l "$bin/pakrun32.exe" "$work/hello-sfx.exe"

step "Its settings"
show "$work/hello-sfx.exe" --info

step "Extract below a fresh folder"
out="$work/extracted"
show "$work/hello-sfx.exe" --target "$out" --yes

step "What it restored"
(cd "$out" && find . -type f | sort)
if diff -r "$out/hello" examples/hello; then
  echo "identical to examples/hello"
fi
echo
echo "Everything is in $work; run $work/hello-sfx.exe without options for its window."
