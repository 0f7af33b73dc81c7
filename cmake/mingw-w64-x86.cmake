# Cross build for 32-bit Windows (x86) with Debian's mingw-w64 (the -win32
# variant, as for 64-bit). Use with
#   cmake -S . -B build-windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86.cmake
# A 32-bit program runs on every Windows: 32-bit, 64-bit (WoW64) and ARM64
# (through its x86 emulation). Tests built this way run under wine, which
# needs its 32-bit half (wine32:i386) for them.
set(TELBRIX_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
