#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build (build/), then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). Both include the replays of the fuzz corpora. Between them
# the Windows programs are built and tested under wine (scripts/test-windows.sh).
# TELBRIX_SKIP_SANITIZE=1 runs the normal suite alone; TELBRIX_SKIP_WINDOWS=1
# leaves out the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The Windows programs: cross-built with mingw-w64 into build-windows/ and
# tested under wine. TELBRIX_SKIP_WINDOWS=1 leaves them out.
if [ "${TELBRIX_SKIP_WINDOWS:-0}" != 1 ]; then
  echo "test: Windows build under wine (build-windows)"
  bash scripts/test-windows.sh
fi

if [ "${TELBRIX_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "test: sanitizer build (build-asan)"
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTELBRIX_SANITIZE=ON -DTELBRIX_WERROR=ON >/dev/null
  cmake --build build-asan -j"$(nproc)"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi
