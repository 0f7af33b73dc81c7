#!/usr/bin/env bash
# Makes the packages:
# - build/packages/telbrix_<version>_<arch>.deb from the Linux build, with
#   the Windows stubs beside the Linux one (/usr/lib/telbrix/windows/ and
#   windows-x64/), so that `pakmak32 --platform windows` on Linux makes
#   Windows self-extractors; checked with lintian when it is installed;
# - build-windows-x86/packages/telbrix-<version>-win32.zip with the 32-bit
#   Windows programs (which every Windows runs), the 64-bit stub in
#   windows-x64\ and the Linux stub in linux\, the README, licence and
#   changelog.
# The Windows programs are built first (scripts/build-windows.sh, which
# installs mingw-w64 when missing). TELBRIX_SKIP_WINDOWS=1 makes the .deb
# with the Linux stub alone.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
stubs=()
if [ "${TELBRIX_SKIP_WINDOWS:-0}" != 1 ]; then
  bash scripts/build-windows.sh
  stubs=(-DTELBRIX_WINDOWS_STUB="$PWD/build-windows-x86/bin/pakrun32.exe"
         -DTELBRIX_WINDOWS_X64_STUB="$PWD/build-windows/bin/pakrun32.exe")
fi
cmake -S . -B build "${stubs[@]}" >/dev/null
(cd build && cpack -G DEB)
ls build/packages/*.deb
if command -v lintian >/dev/null; then
  lintian --fail-on error build/packages/telbrix_*.deb
fi
if [ "${TELBRIX_SKIP_WINDOWS:-0}" != 1 ]; then
  cmake -S . -B build-windows-x86 -DTELBRIX_LINUX_STUB="$PWD/build/bin/pakrun32.exe" \
    -DTELBRIX_WINDOWS_X64_STUB="$PWD/build-windows/bin/pakrun32.exe" >/dev/null
  (cd build-windows-x86 && cpack -G ZIP)
  ls build-windows-x86/packages/*.zip
fi
