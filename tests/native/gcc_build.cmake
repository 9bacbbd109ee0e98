# The native tree built with GCC, as the README's commands build it without
# CC=clang: no sanitizers, no Windows build, every native target, warnings as
# errors. Run by the CTest test build.gcc with
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -P gcc_build.cmake
# The tree stays in BINARY_DIR, so later runs build only what changed.
find_program(gcc gcc REQUIRED)
find_program(gxx g++ REQUIRED)
if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DCMAKE_C_COMPILER=${gcc}
            -DCMAKE_CXX_COMPILER=${gxx} -DPENDREL_SANITIZE=OFF -DPENDREL_WINDOWS=OFF
    RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "configuring the GCC tree failed (${result})")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the native tree with GCC failed (${result})")
endif()
