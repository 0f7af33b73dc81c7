#!/usr/bin/env bash
# The C library's share of a static program that calls what the stub calls:
# a C program referencing every C-library function the stub's objects use
# (their undefined symbols) and what the C++ library's threads, allocation and
# exceptions use, linked statically against glibc and, when musl-gcc is
# installed (Debian: musl-tools), against musl; beside an empty main for each.
#   bench/tools/libc_share.sh [BUILD_DIR]    (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Our objects' undefined symbols, without the C++ library's, the compiler
# run-time's and the stack protector's.
nm -u --format=posix "$build"/stub/libstub_lib.a "$build"/restore/librestore.a "$build"/sfx/libsfx.a \
  "$build"/codecs/libcodecs.a "$build"/common/libcommon.a "$build"/platform/libplatform.a \
  "$build"/stub/CMakeFiles/pakrun32.dir/app/pakrun32.cpp.o 2>/dev/null |
  awk '{print $1}' | grep -v -e '^_Z' -e '^__cxa' -e '^_Unwind' -e '^__gxx' -e ':$' -e '^__dso' \
    -e '^__stack_chk' -e '^__tls_get_addr' -e '^__cpu_' -e '^_GLOBAL' -e '^gnu_dev_' -e '^statx$' \
    -e '^environ$' -e '^stderr$' -e '^stdout$' >symbols
printf '%s\n' pthread_create pthread_join pthread_cond_wait pthread_cond_signal pthread_cond_broadcast \
  malloc calloc realloc aligned_alloc strerror sysconf nanosleep fopen fclose fwrite >>symbols
sort -u -o symbols symbols
{
  while read -r s; do echo "extern char $s[];"; done <symbols
  echo "void* volatile refs[] = {"
  while read -r s; do echo "  $s,"; done <symbols
  echo "};"
  echo "int main(void) { return refs[0] == 0; }"
} >uses.c
echo 'int main(void) { return 0; }' >empty.c
flags=(-Os -w -static -s -ffunction-sections -fdata-sections -Wl,--gc-sections)
printf '%-8s %12s %12s   (%s C-library functions)\n' "library" "empty main" "stub's calls" "$(wc -l <symbols)"
for cc in gcc musl-gcc; do
  command -v "$cc" >/dev/null || { echo "$cc: not installed"; continue; }
  "$cc" "${flags[@]}" empty.c -o empty-"$cc"
  "$cc" "${flags[@]}" uses.c -o uses-"$cc" -lm
  printf '%-8s %12s %12s\n' "$cc" "$(stat -c %s empty-"$cc")" "$(stat -c %s uses-"$cc")"
done
