#!/usr/bin/env bash
# Builds the Windows programs, 32-bit (build-windows-x86/) and 64-bit
# (build-windows/), and tests each set under wine: the portable tests built
# for Windows (through CTest, which runs each .exe under wine) and the
# end-to-end script with the programs (crossing with the other set and with
# the Linux programs), then the two windows under Xvfb
# (tests/win32/gui_test.sh). Needs the Linux build in build/ for the tests
# across platforms (scripts/test.sh builds it first).
# TELBRIX_WINDOWS_ARCHS="x86" (or "x64") builds and tests one set alone.
#
# The wine prefix is made once per run inside build-windows/ (10-15 s); wine
# is kept from offering to install Mono and Gecko, which would wait for an
# answer forever. The prefix is 64-bit and runs the 32-bit programs too
# (with wine32 installed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh

archs=${TELBRIX_WINDOWS_ARCHS:-x86 x64}
build_of() { if [ "$1" = x86 ]; then echo build-windows-x86; else echo build-windows; fi; }

# wine as started by scripts/wine/wine (the loader that runs here).
export PATH="$PWD/scripts/wine:$PATH"
export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# wine turns Windows names into Unix names in the locale's character set;
# the tests' names with umlauts need UTF-8, also where the caller has no
# locale set (a CI job started with an empty environment).
export LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
echo "test-windows: making the wine prefix"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

# 32-bit programs need wine's 32-bit half and a kernel that runs 32-bit
# programs. Where the kernel cannot (no IA-32 emulation, as in some virtual
# machines), the 32-bit build is checked without running it (architecture,
# flags, size, what the packages carry) and that is said loudly.
runs32=1
if [[ " $archs " == *" x86 "* ]] && ! runs-32-bit; then
  runs32=0
  echo "test-windows: SKIPPED: this machine cannot run 32-bit programs (wine's 32-bit loader:" \
    "$(/usr/lib/wine/wine --version 2>&1 | head -1)); the 32-bit build is checked without running it" >&2
fi

status=0
for arch in $archs; do
  dir=$(build_of "$arch")
  other=""
  for o in $archs; do [ "$o" = "$arch" ] || other=$(build_of "$o")/bin; done
  if [ "$arch" = x86 ] && [ $runs32 = 0 ]; then
    bash tests/windows/wine_e2e.sh --static "$dir/bin" build/bin "$dir/e2e" || status=1
    continue
  fi
  # A self-extractor with the other architecture's stub runs only where
  # both run.
  [ $runs32 = 1 ] || other=""
  echo "test-windows: $arch ($dir)"
  ctest --test-dir "$dir" --output-on-failure || status=1
  bash tests/windows/wine_e2e.sh "$dir/bin" build/bin "$dir/e2e" $other || status=1
  # The windows, worked through window messages on a display of their own.
  bash tests/win32/gui_test.sh "$dir" || status=1
done
wineserver -k || true
exit $status
