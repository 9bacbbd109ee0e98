# The native tree built with GCC, as the README's commands build it without
# CC=clang: no sanitizers, no Windows build, warnings as errors. Run by the
# CTest tests build.gcc* with
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... [-DBUILD_TYPE=...] [-DTARGETS=a;b] -P gcc_build.cmake
# BUILD_TYPE empty: the tree's default; TARGETS empty: every native target.
# The tree stays in BINARY_DIR, so later runs build only what changed.
find_program(gcc gcc REQUIRED)
find_program(gxx g++ REQUIRED)
if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  set(type_arg "")
  if(BUILD_TYPE)
    set(type_arg -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_C_COMPILER=${gcc}
            -DCMAKE_CXX_COMPILER=${gxx} -DPENDREL_SANITIZE=OFF -DPENDREL_WINDOWS=OFF ${type_arg}
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "configuring the GCC tree failed (${result})")
  endif()
endif()
set(target_args "")
if(TARGETS)
  set(target_args --target ${TARGETS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} ${target_args} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the native tree with GCC failed (${result})")
endif()
