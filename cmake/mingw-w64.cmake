# Cross build for 64-bit Windows (x86-64) with Debian's mingw-w64 (the -win32
# variant, see mingw-w64-common.cmake). Use with
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The 32-bit build has cmake/mingw-w64-x86.cmake. Tests built this way run
# under wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(TELBRIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
