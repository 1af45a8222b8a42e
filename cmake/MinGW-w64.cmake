# Cross-builds for 64-bit Windows with Debian's MinGW-w64 GCC, posix thread model (std::thread and
# std::mutex come from winpthreads, linked statically below).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KORVALEN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KORVALEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KORVALEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KORVALEN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KORVALEN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KORVALEN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${KORVALEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run here under Wine (scripts/wine-run.sh picks the prefix and display).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)

# One .exe with nothing beside it: the C and C++ runtimes, winpthreads and libssp linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
