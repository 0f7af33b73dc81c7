#!/usr/bin/env bash
# The Windows programs as a user runs them, under wine: archives made with
# telbrix.exe and with the Linux telbrix, self-extractors generated with
# pakmak32.exe and with the Linux pakmak32 around the Windows stub, listed,
# tested and extracted (below a target and to their original places on a
# drive letter mapped for the test), encrypted, damaged, bare and signed;
# long paths, files above 2 GiB and 4 GiB; the import tables and headers of
# the three programs. With OTHER_WINDOWS_BIN (the programs of the other
# architecture) self-extractors cross: this generator with the other stub.
#
# Usage: wine_e2e.sh [--static] WINDOWS_BIN LINUX_BIN WORK_DIR [OTHER_WINDOWS_BIN]
# WINEPREFIX must name a prefix made beforehand (see scripts/test-windows.sh).
# --static checks what can be checked without running the Windows programs
# (headers, size, imports, the stub embedded by the Linux pakmak32), for a
# machine whose wine cannot run them (32-bit programs on a kernel without
# 32-bit support).
set -uo pipefail
static=0
if [ "${1:-}" = --static ]; then
  static=1
  shift
fi
# wine as started by scripts/wine/wine (the loader that runs here).
export PATH="$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine:$PATH"

win_bin=$(cd "$1" && pwd)
linux_bin=$(cd "$2" && pwd)
work=$3
other_bin=""
[ -n "${4:-}" ] && other_bin=$(cd "$4" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Names with umlauts pass through wine in the locale's character set.
export LC_ALL=C.UTF-8

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
check() { # check NAME COMMAND...: the command must succeed
  local name=$1
  shift
  if ! "$@"; then fail "$name"; fi
}
expect_status() { # expect_status NAME WANTED ACTUAL
  if [ "$2" != "$3" ]; then
    fail "$1: exit status $3, expected $2 (see $work/out.txt, $work/err.txt)"
    # What the program said, in the log itself: the work folder of a CI run
    # is gone when the log is read.
    head -n 5 "$work/err.txt" 2>/dev/null | sed 's/^/    err: /' >&2
  fi
}
contains() { grep -qF -- "$2" "$1"; }

# The programs' headers, size and imports, and the stub that the installed
# Linux pakmak32 embeds with --platform: checked without running them.
static_checks() {
  # --- Headers: the architecture, the large-address-aware flag for 32-bit ---------
  for exe in pakmak32.exe pakrun32.exe telbrix.exe; do
    x86_64-w64-mingw32-objdump -p "$win_bin/$exe" >"$work/headers.txt"
    if [ "$platform" = windows ]; then
      check "$exe is a 32-bit program" contains "$work/headers.txt" "file format pei-i386"
      check "$exe is large address aware" contains "$work/headers.txt" "large address aware"
    else
      check "$exe is a 64-bit program" contains "$work/headers.txt" "file format pei-x86-64"
    fi
  done
  # The stub, which every self-extractor carries: at most 256 KiB for
  # 64-bit (257,536 bytes when this bound was set) and 300 KiB for 32-bit
  # (297,984 bytes; its aim of 256 KiB is not reached, see bench/README.md,
  # "Stub sizes"). Checked on the file alone, so for a 32-bit build that
  # cannot run here too.
  stub_size=$(stat -c %s "$win_bin/pakrun32.exe")
  if [ "$platform" = windows ]; then stub_bound=$((300 * 1024)); else stub_bound=$((256 * 1024)); fi
  [ "$stub_size" -le $stub_bound ] || fail "pakrun32.exe is $stub_size bytes, more than its bound of $stub_bound"

  # --- Import tables: nothing but the DLLs every Windows has -------------------
  for exe in pakmak32.exe pakrun32.exe telbrix.exe; do
    x86_64-w64-mingw32-objdump -p "$win_bin/$exe" | sed -n 's/^\s*DLL Name: //p' >"$work/dlls.txt"
    while read -r dll; do
      case "${dll,,}" in
      kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | comctl32.dll | \
        comdlg32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | uxtheme.dll | shlwapi.dll) ;;
      *) fail "$exe imports $dll, which not every Windows has" ;;
      esac
    done <"$work/dlls.txt"
  done
  mkdir -p "$work/inst/bin" "$work/inst/lib/telbrix/$platform" "$work/static-src"
  cp "$linux_bin/pakmak32" "$work/inst/bin/"
  cp "$linux_bin/pakrun32.exe" "$work/inst/lib/telbrix/"
  cp "$win_bin/pakrun32.exe" "$work/inst/lib/telbrix/$platform/"
  printf 'static\n' >"$work/static-src/a.txt"
  TELBRIX_DRIVES="Q=$work" "$linux_bin/telbrix" backup -o "$work/static-arc/TELBX.001" "$work/static-src" >/dev/null 2>&1 ||
    fail "Linux telbrix backup (static checks)"
  "$work/inst/bin/pakmak32" --platform "$platform" --archive "$work/static-arc/TELBX.001" \
    --output "$work/static-setup.exe" >/dev/null 2>&1 || fail "Linux pakmak32 --platform $platform (static checks)"
  cmp -s "$win_bin/pakrun32.exe" <(head -c "$(stat -c %s "$win_bin/pakrun32.exe")" "$work/static-setup.exe") ||
    fail "pakmak32 --platform $platform did not embed the Windows stub"
  rm -rf "$work/inst" "$work/static-src" "$work/static-arc" "$work/static-setup.exe"
}

case "$(x86_64-w64-mingw32-objdump -f "$win_bin/pakrun32.exe")" in
*pei-x86-64*) platform=windows-x64 ;;
*) platform=windows ;;
esac
if [ $static = 1 ]; then
  static_checks
  if ((failures)); then
    echo "wine end-to-end (static checks): $failures failure(s); files in $work" >&2
    exit 1
  fi
  echo "wine end-to-end: static checks of $win_bin passed (the programs were not run)"
  exit 0
fi

# Drive Q: is the work directory, so that stored paths are Q:\... and the
# original locations lie inside the test's own folder.
ln -sfn "$work" "$WINEPREFIX/dosdevices/q:"
trap 'rm -f "$WINEPREFIX/dosdevices/q:"' EXIT

# Runs a Windows program under wine with the output in files (wine passes
# only the low byte of the exit status). The temporary directory is the
# test's own.
status=0
run() {
  TMP="${RUN_TMP:-Q:\tmp}" wine "$@" >"$work/out.txt" 2>"$work/err.txt" </dev/null
  status=$?
}
mkdir -p "$work/tmp"

# The files to archive: text, a name with umlauts, a folder, and a larger
# binary file (half random, half repetitive, so compressed blocks and
# stored blocks both occur).
src="$work/src"
mkdir -p "$src/docs/Grüße" "$src/data"
printf 'hello from telbrix\r\n' >"$src/hello.txt"
printf 'Umlaute: äöü ß\n' >"$src/docs/Grüße/Übersicht.txt"
head -c 60000 /dev/urandom >"$src/data/big.bin"
yes 'repetitive line of text' | head -c 90000 >>"$src/data/big.bin"
touch -d '2024-05-17 10:20:30' "$src/hello.txt"

same_tree() { diff -r "$1" "$2" >/dev/null; }

# --- Archives and self-extractors made by the Windows programs ------------
mkdir -p "$work/arc"
run "$win_bin/telbrix.exe" backup --compress -o 'Q:\arc\TELBX.001' 'Q:\src'
expect_status "telbrix.exe backup" 0 "$status"
run "$win_bin/pakmak32.exe" --archive 'Q:\arc\TELBX.001' --output 'Q:\setup.exe' \
  --title 'Hello setup' --comment 'Grüße from the example'
expect_status "pakmak32.exe generates" 0 "$status"

run "$work/setup.exe" --info
expect_status "--info" 0 "$status"
check "--info shows the title" contains "$work/out.txt" "Hello setup"
check "--info shows the comment in UTF-8" contains "$work/out.txt" "Grüße from the example"

run "$work/setup.exe" --list
expect_status "--list" 0 "$status"
check "--list names the umlaut file" contains "$work/out.txt" 'Q:\src\docs\Grüße\Übersicht.txt'
check "--list names the big file" contains "$work/out.txt" 'Q:\src\data\big.bin'
check "--list shows the file's date-time" contains "$work/out.txt" "2024-05-17 10:20:30"

run "$work/setup.exe" --test
expect_status "--test" 0 "$status"
[ -z "$(ls -A "$work/tmp")" ] || fail "--test writes into the temporary folder"

# Below a target: every file keeps its path after the target's levels.
run "$work/setup.exe" --target 'Q:\out\' --yes
expect_status "--target --yes" 0 "$status"
check "extracted below the target" same_tree "$src" "$work/out"
[ -z "$(ls -A "$work/tmp")" ] || fail "extraction writes into the temporary folder"
# The archive is read in place: a temporary folder that does not exist is
# no reason to stop.
RUN_TMP='Q:\no-such-folder' run "$work/setup.exe" --test
expect_status "--test without a temporary folder" 0 "$status"
[ "$(stat -c %Y "$work/out/hello.txt")" = "$(stat -c %Y "$src/hello.txt")" ] ||
  fail "the file's date-time is not restored"

# I/O errors name their cause: a file in the way of a folder, a missing folder.
printf 'x' >"$work/afile"
run "$work/setup.exe" --target 'Q:\afile\out\' --yes
expect_status "extraction below a file: skipped and named" 8 "$status"
check "the file in the way is named" contains "$work/err.txt" 'Q:\afile is a file, not a folder'
run "$win_bin/pakmak32.exe" --archive 'Q:\arc\TELBX.001' --output 'Q:\nodir\sub\s.exe'
[ "$status" != 0 ] || fail "pakmak32 into a missing folder: exit status 0"
check "the missing folder is named" contains "$work/err.txt" 'the folder Q:\nodir does not exist'
rm -f "$work/afile"

# Overwrite rules: without --yes and without a terminal an existing file is
# kept, the kept files are counted and the status says so (8); with --yes it
# is replaced.
printf 'changed\n' >"$work/out/hello.txt"
run "$work/setup.exe" --target 'Q:\out\'
expect_status "--target without --yes" 8 "$status"
check "an existing file is kept without --yes" contains "$work/out/hello.txt" "changed"
check "the kept files are counted" contains "$work/err.txt" "files kept: they exist"
run "$work/setup.exe" --target 'Q:\out\' --yes
check "an existing file is replaced with --yes" same_tree "$src" "$work/out"

# Original locations: the stored paths on drive Q:.
mv "$src" "$work/reference"
run "$work/setup.exe" --yes
expect_status "original locations" 0 "$status"
check "extracted to the original locations" same_tree "$work/reference" "$src"
check "the final message" contains "$work/out.txt" "Data extracted completly"

# A damaged byte in the big file's data: the check value says so (6), or
# the record sequence breaks (3).
cp "$work/setup.exe" "$work/damaged.exe"
size=$(stat -c %s "$work/damaged.exe")
# The byte is flipped, not set: random data holds the set value now and then.
at=$((size - 4 - 40000))
byte=$(od -An -tu1 -j "$at" -N1 "$work/damaged.exe" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 0x5a)))" | dd of="$work/damaged.exe" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$work/setup.exe" "$work/damaged.exe" && fail "the damaged copy is not damaged"
run "$work/damaged.exe" --test
[ "$status" = 6 ] || [ "$status" = 3 ] || fail "damaged archive: exit status $status, expected 6 or 3"

# The bare stub holds no archive: 4.
run "$win_bin/pakrun32.exe" --info
expect_status "bare stub" 4 "$status"
check "bare stub says so" contains "$work/err.txt" "This is only a stub"

# Cut short (a download that stopped): more than the stub program, no
# trailer: incomplete or damaged, 9.
stub_size=$(stat -c %s "$win_bin/pakrun32.exe")
head -c $(( (stub_size + $(stat -c %s "$work/setup.exe")) / 2 )) "$work/setup.exe" >"$work/cut.exe"
run "$work/cut.exe" --info
expect_status "cut self-extractor" 9 "$status"
check "the cut self-extractor says so" contains "$work/err.txt" "incomplete or damaged"

# An encrypted archive needs its key.
run "$win_bin/telbrix.exe" backup --key 'example-key-42' -o 'Q:\enc\TELBX.001' 'Q:\src\hello.txt'
expect_status "encrypted backup" 0 "$status"
run "$win_bin/pakmak32.exe" --archive 'Q:\enc\TELBX.001' --output 'Q:\enc.exe'
expect_status "encrypted self-extractor generated" 0 "$status"
run "$work/enc.exe" --test
expect_status "encrypted without key" 6 "$status"
run "$work/enc.exe" --target 'Q:\encout\' --yes --key 'example-key-42'
expect_status "encrypted with key" 0 "$status"
check "encrypted archive extracted" cmp -s "$work/encout/hello.txt" "$src/hello.txt"

# --- Across platforms -------------------------------------------------------
# An archive of the Linux telbrix restores under wine, and one of
# telbrix.exe on Linux, to identical files.
export TELBRIX_DRIVES="Q=$work"
"$linux_bin/telbrix" backup --compress -o "$work/linux/TELBX.001" "$src" >/dev/null 2>&1 ||
  fail "Linux telbrix backup"
run "$win_bin/telbrix.exe" restore --to 'Q:\from-linux\' 'Q:\linux\TELBX.001'
expect_status "telbrix.exe restores a Linux archive" 0 "$status"
check "Linux archive restored under wine" same_tree "$src" "$work/from-linux"
"$linux_bin/telbrix" restore --to "$work/from-windows" "$work/arc/TELBX.001" >/dev/null 2>&1 ||
  fail "Linux telbrix restores a Windows archive"
check "Windows archive restored on Linux" same_tree "$src" "$work/from-windows/src"

# A self-extractor generated on Linux around the Windows stub.
"$linux_bin/pakmak32" --archive "$work/linux/TELBX.001" --output "$work/linux-setup.exe" \
  --stub "$win_bin/pakrun32.exe" >/dev/null 2>&1 || fail "Linux pakmak32 with the Windows stub"
run "$work/linux-setup.exe" --target 'Q:\linux-out\' --yes
expect_status "Linux-made self-extractor under wine" 0 "$status"
check "Linux-made self-extractor extracted" same_tree "$src" "$work/linux-out"

# The Linux pakmak32 as installed (bin/ and lib/telbrix/ beside it) makes a
# Windows self-extractor with --platform: the stub from lib/telbrix/windows/
# (windows-x64/ for the 64-bit one).
mkdir -p "$work/inst/bin" "$work/inst/lib/telbrix/$platform"
cp "$linux_bin/pakmak32" "$work/inst/bin/"
cp "$linux_bin/pakrun32.exe" "$work/inst/lib/telbrix/"
cp "$win_bin/pakrun32.exe" "$work/inst/lib/telbrix/$platform/"
"$work/inst/bin/pakmak32" --platform "$platform" --archive "$work/linux/TELBX.001" \
  --output "$work/platform-setup.exe" >/dev/null 2>&1 || fail "Linux pakmak32 --platform $platform"
cmp -s "$win_bin/pakrun32.exe" <(head -c "$(stat -c %s "$win_bin/pakrun32.exe")" "$work/platform-setup.exe") ||
  fail "pakmak32 --platform $platform did not embed the Windows stub"
run "$work/platform-setup.exe" --target 'Q:\platform-out\' --yes
expect_status "--platform $platform self-extractor under wine" 0 "$status"
check "--platform $platform self-extractor extracted" same_tree "$src" "$work/platform-out"
rm -rf "$work/inst/lib/telbrix/$platform"
"$work/inst/bin/pakmak32" --platform "$platform" --archive "$work/linux/TELBX.001" \
  --output "$work/none.exe" >/dev/null 2>"$work/err.txt" && fail "--platform without its stub: exit status 0"
check "a missing platform stub is named" contains "$work/err.txt" "no stub for $platform"

# Names that Linux can hold and Windows cannot: a device name (also with an
# extension, COM0 and LPT0 too), a trailing dot and a trailing blank are
# skipped and named; the other files of the archive are restored, and the
# status says that files were skipped (8). (A name with ":" never gets into a
# Linux backup: backup names and leaves it out; stored streams are refused by
# the Windows back end's name check, backend_test.)
odd="$work/odd"
mkdir -p "$odd"
for name in 'aux.c' 'CON' 'nul.txt' 'COM1.log' 'COM0' 'lpt0.txt' 'trailing.' 'blank ' 'fine.txt'; do
  printf '%s\n' "$name" >"$odd/$name"
done
"$linux_bin/telbrix" backup -o "$work/oddarc/TELBX.001" "$odd" >/dev/null 2>&1 || fail "Linux backup of odd names"
run "$win_bin/telbrix.exe" restore --to 'Q:\odd-out\' 'Q:\oddarc\TELBX.001'
expect_status "odd names restore" 8 "$status"
check "the ordinary name is restored" cmp -s "$odd/fine.txt" "$work/odd-out/fine.txt"
for name in 'aux.c' 'CON' 'nul.txt' 'COM1.log' 'COM0' 'lpt0.txt' 'trailing.' 'blank '; do
  check "$name is named as skipped" contains "$work/err.txt" "skipped"
  check "$name is named" contains "$work/err.txt" "$name"
done
[ "$(ls "$work/odd-out")" = "fine.txt" ] || fail "odd names: more than fine.txt written: $(ls "$work/odd-out")"
unset TELBRIX_DRIVES


# --- Signed self-extractor ---------------------------------------------------
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 2 -subj /CN=Test >/dev/null 2>&1 || fail "openssl makes a test certificate"
osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -in "$work/setup.exe" \
  -out "$work/signed.exe" >/dev/null 2>&1 || fail "osslsigncode sign"
osslsigncode verify -CAfile "$work/cert.pem" "$work/signed.exe" >"$work/verify.txt" 2>&1
check "the signature verifies" contains "$work/verify.txt" "Succeeded"
run "$work/signed.exe" --list
expect_status "signed --list" 0 "$status"
check "signed --list names the file" contains "$work/out.txt" 'Q:\src\hello.txt'
run "$work/signed.exe" --test
expect_status "signed --test" 0 "$status"
run "$work/signed.exe" --target 'Q:\signed-out\' --yes
expect_status "signed extraction" 0 "$status"
check "signed self-extractor extracted" same_tree "$src" "$work/signed-out"
head -c $(( $(stat -c %s "$work/signed.exe") - 100 )) "$work/signed.exe" >"$work/signed-cut.exe"
run "$work/signed-cut.exe" --list
expect_status "signed, then cut" 9 "$status"

# --- Across architectures ------------------------------------------------------
# This generator around the other architecture's stub; the self-extractor is
# that stub's, byte for byte at its start, and extracts the same files.
if [ -n "$other_bin" ]; then
  run "$win_bin/pakmak32.exe" --archive 'Q:\arc\TELBX.001' --output 'Q:\cross.exe' \
    --stub "Z:${other_bin//\//\\}\\pakrun32.exe"
  expect_status "pakmak32.exe with the other architecture's stub" 0 "$status"
  cmp -s "$other_bin/pakrun32.exe" <(head -c "$(stat -c %s "$other_bin/pakrun32.exe")" "$work/cross.exe") ||
    fail "the crossed self-extractor does not begin with the other stub"
  run "$work/cross.exe" --target 'Q:\cross-out\' --yes
  expect_status "crossed self-extractor" 0 "$status"
  check "crossed self-extractor extracted" same_tree "$src" "$work/cross-out"
fi

# --- Long paths and large files ---------------------------------------------------
# A target near the longest one --target takes (255 characters), so that
# restored paths are longer than 260 characters (the back end adds the
# \\?\ prefix).
deep='Q:\long'
for i in $(seq 1 9); do deep="$deep\\folder-with-a-long-name-$i"; done
run "$work/setup.exe" --target "$deep\\" --yes
expect_status "extraction below a path of ${#deep} characters" 0 "$status"
deep_host="$work/long/$(cd "$work/long" && find . -mindepth 9 -maxdepth 9 -type d | head -1)"
# A stored path with fewer levels than the target keeps its whole path below
# it: the umlaut file lands at the target (241 characters) + 29 characters.
check "files below the long path" same_tree "$src" "$deep_host/src"
[ ${#deep} -ge 240 ] || fail "the long path test's target is only ${#deep} characters"
rm -rf "$work/long"

# Files above 2 GiB and 4 GiB (sparse): their sizes are read whole, so a
# backup of them is refused as more than an archive counts (never stored
# with a size cut to 32 bits), and a restore that overwrites one leaves the
# archived file, not the old length.
mkdir -p "$work/large"
truncate -s 2500M "$work/large/above-2g.bin"
truncate -s 4200M "$work/large/above-4g.bin"
for f in above-2g.bin above-4g.bin; do
  run "$win_bin/telbrix.exe" backup -o "Q:\\large-arc-$f\\TELBX.001" "Q:\\large\\$f"
  [ "$status" != 0 ] || fail "backup of $f: exit status 0"
  check "backup of $f names the bound" contains "$work/err.txt" "2 GiB"
done
mkdir -p "$work/big-out"
truncate -s 4200M "$work/big-out/hello.txt"
run "$win_bin/telbrix.exe" restore --overwrite --flat --to 'Q:\big-out\' 'Q:\arc\TELBX.001'
expect_status "restore over a 4 GiB file" 0 "$status"
check "the 4 GiB file is replaced by the archived one" cmp -s "$src/hello.txt" "$work/big-out/hello.txt"
rm -rf "$work/large" "$work/big-out"

static_checks

if ((failures)); then
  echo "wine end-to-end: $failures failure(s); files in $work" >&2
  exit 1
fi
echo "wine end-to-end: all passed"
