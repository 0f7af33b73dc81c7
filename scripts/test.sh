#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: the format
# check (scripts/format.sh --check), the normal build (build/), then the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/). Both include the replays of the fuzz corpora. Between them
# the Windows programs are built and tested under wine (scripts/test-windows.sh).
# TELBRIX_SKIP_SANITIZE=1 runs the normal suite alone; TELBRIX_SKIP_WINDOWS=1
# leaves out the Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/format.sh --check
bash scripts/build.sh
ctest --preset release -j"$(nproc)"

# The Windows programs: cross-built with mingw-w64 into build-windows/ and
# tested under wine. TELBRIX_SKIP_WINDOWS=1 leaves them out.
if [ "${TELBRIX_SKIP_WINDOWS:-0}" != 1 ]; then
  echo "test: Windows build under wine (build-windows)"
  bash scripts/test-windows.sh
fi

if [ "${TELBRIX_SKIP_SANITIZE:-0}" != 1 ]; then
  echo "test: sanitizer build (build-asan)"
  cmake --preset sanitizers >/dev/null
  cmake --build --preset sanitizers -j"$(nproc)"
  # The preset sets ASAN_OPTIONS (leaks detected, abort on error) and
  # UBSAN_OPTIONS (stack traces, halt on error).
  ctest --preset sanitizers -j"$(nproc)"
fi
