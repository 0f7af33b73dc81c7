# Cross build for 64-bit Windows with Debian's mingw-w64 (the -posix variant,
# which has std::thread and std::mutex). Use with
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# Tests built this way run under wine (CMAKE_CROSSCOMPILING_EMULATOR).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TELBRIX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TELBRIX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TELBRIX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TELBRIX_MINGW_PREFIX}-windres)
set(CMAKE_AR ${TELBRIX_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TELBRIX_MINGW_PREFIX}-ranlib CACHE FILEPATH "")

# Headers and libraries come from the cross environment only; programs
# (the emulator, code generators) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TELBRIX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs the .exe tests through wine; the script that runs them sets
# WINEPREFIX and friends (scripts/build-windows.sh).
find_program(TELBRIX_WINE wine)
if(TELBRIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELBRIX_WINE})
endif()
