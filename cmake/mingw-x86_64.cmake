# Cross build for 64-bit Windows with MinGW-w64 (posix thread model, static
# runtime): only the test programs that must run as 64-bit processes
# (tests/win64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PENDREL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${PENDREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PENDREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${PENDREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PENDREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
