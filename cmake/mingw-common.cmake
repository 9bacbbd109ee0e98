# The part of the MinGW-w64 toolchain files that does not depend on the
# target: the compilers of PENDREL_MINGW_PREFIX (posix thread model), the
# search roots and the static runtime. Included by mingw-i686.cmake and
# mingw-x86_64.cmake after they set the processor and the prefix.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER   ${PENDREL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PENDREL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER  ${PENDREL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PENDREL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every Windows program of the tree is linked statically: nothing but system
# DLLs may be needed beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
