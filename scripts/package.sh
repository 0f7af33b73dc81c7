#!/usr/bin/env bash
# Makes the packages: build/packages/telbrix_<version>_<arch>.deb from the
# Linux build, and, when the Windows build (build-windows/, made by
# scripts/build-windows.sh) exists, build-windows/packages/telbrix-<version>-win64.zip
# with the three programs, the README and the licence.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
(cd build && cpack -G DEB)
ls build/packages/*.deb
if [ -f build-windows/CPackConfig.cmake ]; then
  cmake --build build-windows -j"$(nproc)"
  (cd build-windows && cpack -G ZIP)
  ls build-windows/packages/*.zip
else
  echo "package: no build-windows/ (scripts/build-windows.sh makes it): no Windows zip"
fi
