# What both Windows toolchain files share; they set TELBRIX_MINGW_PREFIX and
# CMAKE_SYSTEM_PROCESSOR before including this file.
set(CMAKE_SYSTEM_NAME Windows)

# The compilers of the win32 thread model: their C++ library synchronises
# through Win32 itself, so no POSIX-threads emulation (winpthread, some
# 28 KB) is linked into the programs. That model has no std::thread,
# std::mutex or std::condition_variable; the programs use the platform's
# (platform/thread.h).

set(CMAKE_C_COMPILER ${TELBRIX_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TELBRIX_MINGW_PREFIX}-g++-win32)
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

# CTest runs the .exe tests through wine, started by scripts/wine/wine
# (which picks the wine loader that runs on this machine); the script that
# runs them sets WINEPREFIX and friends (scripts/test-windows.sh).
find_program(TELBRIX_WINE_RUNNER wine HINTS ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine NO_DEFAULT_PATH)
if(NOT TELBRIX_WINE_RUNNER)
  find_program(TELBRIX_WINE_RUNNER wine)
endif()
if(TELBRIX_WINE_RUNNER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TELBRIX_WINE_RUNNER})
endif()
