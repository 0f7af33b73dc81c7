#!/usr/bin/env bash
# Builds the Windows programs and tests them under wine: the portable tests
# built for Windows (through CTest, which runs each .exe under wine) and the
# end-to-end script with the programs, then the two windows under Xvfb
# (tests/win32/gui_test.sh). Needs the Linux build in build/ for
# the tests across platforms (scripts/test.sh builds it first).
#
# The wine prefix is made once per run inside build-windows/ (10-15 s); wine
# is kept from offering to install Mono and Gecko, which would wait for an
# answer forever.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh

export WINEPREFIX="$PWD/build-windows/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
echo "test-windows: making the wine prefix"
wineboot --init >/dev/null 2>&1 || true
wineserver -w

status=0
ctest --test-dir build-windows --output-on-failure || status=1
bash tests/windows/wine_e2e.sh build-windows/bin build/bin build-windows/e2e || status=1
# The windows, worked through window messages on a display of their own.
bash tests/win32/gui_test.sh build-windows || status=1
wineserver -k || true
exit $status
