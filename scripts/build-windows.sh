#!/usr/bin/env bash
# Cross-builds the Windows programs on Linux with mingw-w64: 32-bit (x86)
# into build-windows-x86/bin/ and 64-bit (x86-64) into build-windows/bin/
# (pakmak32.exe, pakrun32.exe, telbrix.exe, statically linked, stripped).
# TELBRIX_WINDOWS_ARCHS="x86" (or "x64") builds one of them alone.
# Installs the Debian packages it needs when they are missing (the
# compilers, wine with its 32-bit half to run the tests; for the windows
# Xvfb, wine's fonts, the X libraries wine's display driver loads,
# ImageMagick for screenshots and xdotool to look at windows by hand;
# osslsigncode for signed self-extractors).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32 mingw-w64-tools
          binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 wine wine64 wine32:i386 fonts-wine xvfb libxrender1 libxrandr2 libxi6 libxcursor1 libxinerama1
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
  # wine32 (which runs the 32-bit programs) comes from the i386 half of the
  # archive.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
  fi
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
for arch in ${TELBRIX_WINDOWS_ARCHS:-x86 x64}; do
  # The presets windows-x86 and windows-x64 of CMakePresets.json.
  case $arch in
  x86) dir=build-windows-x86 ;;
  x64) dir=build-windows ;;
  *) echo "build-windows: unknown architecture $arch (x86, x64)" >&2; exit 2 ;;
  esac
  cmake --preset "windows-$arch" "${launcher[@]}" "$@" >/dev/null
  cmake --build --preset "windows-$arch" -j"$(nproc)"
  echo "build-windows: $dir/bin/pakrun32.exe is $(stat -c %s "$dir/bin/pakrun32.exe") bytes"
done
