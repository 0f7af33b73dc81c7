#!/usr/bin/env bash
# Configures and builds into build/ (programs in build/bin/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTELBRIX_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
# Every self-extractor carries the stub: its size, for the log.
if [ -f build/bin/pakrun32.exe ]; then
  echo "build: build/bin/pakrun32.exe is $(stat -c %s build/bin/pakrun32.exe) bytes (static, stripped)"
fi
