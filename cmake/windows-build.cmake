# The Windows build is a second configuration of the same tree, cross-compiled
# with MinGW-w64 and driven from the native build so that one build and one
# ctest run cover both.
include(ExternalProject)

set(PENDREL_WINDOWS_DIR "${CMAKE_BINARY_DIR}/windows")
set(PENDREL_STUB "${PENDREL_WINDOWS_DIR}/driver/pendrel-stub.exe")

ExternalProject_Add(windows_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${PENDREL_WINDOWS_DIR}"
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DPENDREL_RIG_DIR=${PENDREL_RIG_DIR}
    -DPENDREL_CORPUS_DIR=${PENDREL_CORPUS_DIR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  USES_TERMINAL_CONFIGURE ON)

# The 64-bit test programs (tests/win64), cross-compiled for x86-64, for
# the tests of the 32-bit stub meeting 64-bit programs under WOW64.
set(PENDREL_WINDOWS64_DIR "${CMAKE_BINARY_DIR}/windows64")
ExternalProject_Add(windows64_build
  SOURCE_DIR "${PROJECT_SOURCE_DIR}/tests/win64"
  BINARY_DIR "${PENDREL_WINDOWS64_DIR}"
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON
  USES_TERMINAL_CONFIGURE ON)

# ctest in the native build also runs the Windows build's tests.
file(WRITE "${CMAKE_BINARY_DIR}/windows-tests.cmake"
     "if(EXISTS \"${PENDREL_WINDOWS_DIR}/CTestTestfile.cmake\")\n  subdirs(\"${PENDREL_WINDOWS_DIR}\")\nendif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_BINARY_DIR}/windows-tests.cmake")
