# Cross-builds the Qt-free core, its tests and loopwise-cli.exe for 64-bit Windows with Debian's
# mingw-w64 (the posix thread model, for std::thread and std::mutex). The programs are linked
# statically, so a bare loopwise-cli.exe runs on any Windows machine; the tests run under wine
# when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOOPWISE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOOPWISE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOOPWISE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LOOPWISE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LOOPWISE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 is not on PATH; `wine` finds it for a 64-bit program.
find_program(LOOPWISE_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(LOOPWISE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LOOPWISE_WINE})
endif()

# No Qt for Windows here: the window's build is described in the README.
set(LOOPWISE_BUILD_APP OFF CACHE BOOL "" FORCE)
set(LOOPWISE_CLI_PDF OFF CACHE BOOL "" FORCE)

