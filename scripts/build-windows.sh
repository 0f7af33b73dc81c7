#!/usr/bin/env bash
# Cross-builds the Windows programs on Linux with mingw-w64 into
# build-windows/bin/ (pakmak32.exe, pakrun32.exe, telbrix.exe: x86-64,
# statically linked, stripped). Installs the Debian packages it needs when
# they are missing (the compiler, wine to run the tests; for the windows
# Xvfb, wine's fonts, the X libraries wine's display driver loads,
# ImageMagick for screenshots and xdotool to look at windows by hand;
# osslsigncode for signed self-extractors).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
          wine wine64 fonts-wine xvfb libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1
          libxcomposite1 libxfixes3 imagemagick xdotool osslsigncode openssl googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "build-windows: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTELBRIX_WERROR=ON -DTELBRIX_TESTS=ON "${launcher[@]}" "$@" >/dev/null
cmake --build build-windows -j"$(nproc)"
