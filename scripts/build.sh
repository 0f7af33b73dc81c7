#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/), with ccache
# where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The "release" preset of CMakePresets.json: Release, warnings as errors.
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j"$(nproc)"
# Every self-extractor carries the stub: its size, for the log.
if [ -f build/bin/pakrun32.exe ]; then
  echo "build: build/bin/pakrun32.exe is $(stat -c %s build/bin/pakrun32.exe) bytes (static, stripped)"
fi
