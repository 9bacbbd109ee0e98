# Cross build for 64-bit Windows with MinGW-w64 (posix thread model, static
# runtime): only the test programs that must run as 64-bit processes
# (tests/win64).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PENDREL_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
