# Shared compile settings for every target of the tree.

# pendrel_target(<target>): high warnings, treated as errors so they stay clean.
function(pendrel_target target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wformat=2 -Wundef
                         -Wno-missing-field-initializers -Werror)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# pendrel_test_target(<target>): as pendrel_target, for test programs and
# benchmarks. GCC 12 reports false -Wrestrict / -Warray-bounds / -Wstringop-*
# findings inside libstdc++'s inlined string and vector code at -O2 and above
# (GCC bugs 105329, 105651); test code uses those containers freely, so the
# four stay off there. GCC also reports GoogleTest's own macros: an
# EXPECT_* after an unbraced "if" as a dangling else (the macro's else is
# closed off, which clang sees), and the "info" parameter of a test-name
# function given to INSTANTIATE_TEST_SUITE_P as shadowing the parameter of
# the function the macro wraps it in; -Wdangling-else and -Wshadow stay off
# for GCC there, and clang still checks both in the test code. Product code
# keeps all of them.
function(pendrel_test_target target)
  pendrel_target(${target})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-dangling-else -Wno-shadow)
  endif()
endfunction()

# pendrel_tool_targets(<target>...): the tools and their libraries use
# std::string and std::vector freely too; at -O3 GCC 12 reports the same
# false -Wrestrict inside libstdc++'s inlined string code there ("[" + text,
# GCC bug 105329), and false -Warray-bounds / -Wstringop-overflow inside
# vector::insert (GCC bug 105651), so those stay off for GCC in these targets.
function(pendrel_tool_targets)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
    endforeach()
  endif()
endfunction()

# pendrel_discover_tests(<target>): the GoogleTest cases of a test program as
# CTest tests, found when the tests run. Native programs get the label
# "native"; Windows programs run under Wine, get the label "windows" and the
# prefix "win32.", and need the rig (fixture "wine"), so that the rig's
# teardown waits for them. Each property takes one value here: a list value
# would be split into further property names on its way through discovery.
function(pendrel_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 TEST_PREFIX "win32."
                         PROPERTIES LABELS windows FIXTURES_REQUIRED wine)
  else()
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS native)
  endif()
endfunction()

# pendrel_stub_code(<target>): the stub's own code in the Windows build
# (the stub and its libraries pendrel_cabinet, pendrel_core, pendrel_win32).
# Every package carries the stub, so its size is download size: no
# exception tables and no RTTI (the code uses neither), one section per
# function and per object so that the link drops what nothing calls, and
# code optimised for size. The C++ library's heavy parts and the MinGW
# printf family stay out of the stub's code (texts are formatted by
# base/text_format.h); the stub.runtime_parts test reads the link map. Files whose speed matters take
# pendrel_fast_code. The native build keeps its own flags: there the same
# libraries serve the tools and the sanitizer runs.
#
# Release objects also carry their intermediate code (-flto
# -ffat-lto-objects), for the link-time optimisation of the stub's own
# link (pendrel_stub_link). Every other program linking these libraries
# (the Windows-side tests, the hosts, pendrel-pack.exe) links their
# machine code: it gets -fno-lto, since GCC's linker plugin would
# otherwise optimise any link whose objects carry intermediate code, with
# the test programs' exceptions and RTTI mixed into the stub's code.
# PENDREL_STUB_LTO=OFF builds the stub without it, for a link map that
# credits the code to its own object files.
option(PENDREL_STUB_LTO "Link-time optimisation of the stub (Release)" ON)
function(pendrel_stub_code target)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  # The stub runs one thread: function-local statics need no guard.
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
                         -fno-threadsafe-statics -ffunction-sections -fdata-sections
                         $<$<CONFIG:Release,MinSizeRel>:-Os>)
  if(PENDREL_STUB_LTO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-flto -ffat-lto-objects>)
    get_target_property(kind ${target} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      target_link_options(${target} INTERFACE
        $<$<AND:$<CONFIG:Release,MinSizeRel>,$<NOT:$<BOOL:$<TARGET_PROPERTY:PENDREL_STUB_LINK>>>>:-fno-lto>)
    endif()
  endif()
endfunction()

# pendrel_stub_link(<target> <library>...): a program linked as the stub
# is, with link-time optimisation across its own code and the stub's
# libraries it links: the stub itself, and the decoder benchmark that times
# the decoders as the stub carries them. The link-time compile puts the code into one section and one unit:
# it drops what nothing calls itself, and sections per function or object
# would only add padding (and put the zero-filled run state into the file,
# see pendrel_win32). The symbols the code takes from the system's
# libraries are named up front (cmake/stub-link-symbols.py says why).
function(pendrel_stub_link target)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  # The unwind tables of the runtime's helpers (64-bit division, strnlen)
  # are dropped: without exceptions no unwinder reads them, and their
  # section would take a file block and a page of its own.
  target_link_options(${target} PRIVATE -Wl,-T,${PROJECT_SOURCE_DIR}/cmake/no-unwind-tables.ld)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/no-unwind-tables.ld)
  if(NOT PENDREL_STUB_LTO)
    return()
  endif()
  set_property(TARGET ${target} PROPERTY PENDREL_STUB_LINK ON)
  set(symbols ${CMAKE_CURRENT_BINARY_DIR}/${target}-system-symbols.rsp)
  set(inputs)
  foreach(library ${ARGN})
    list(APPEND inputs $<TARGET_FILE:${library}>)
  endforeach()
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${PENDREL_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/stub-link-symbols.py ${symbols} ${CMAKE_NM}
            $<TARGET_OBJECTS:${target}> ${inputs}
    VERBATIM)
  # The link-time code keeps the stack 4-byte aligned, all that 32-bit
  # Windows promises and all that code without SSE needs: GCC's default of
  # 16 costs frames their rounding (544 bytes of code). Given at compile
  # time as well, the flag made the code larger.
  target_link_options(${target} PRIVATE
    $<$<CONFIG:Release,MinSizeRel>:-flto -flto-partition=one -Os -mpreferred-stack-boundary=2 @${symbols}>)
endfunction()

# pendrel_fast_code(<files>...): files of stub code kept at full speed
# (the decoders, their bit reader, Huffman tables and copy loop, MD5) in a
# build that optimises the rest for size. They stay out of the link-time
# optimisation: their machine code is the same as without it. (GCC would
# keep their -O2 per function, but joined with the rest at link time MSZIP
# and LZX decoded 3-9% slower, for 80 bytes less.)
function(pendrel_fast_code)
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS $<$<CONFIG:Release,MinSizeRel>:-O2 -fno-lto>)
endfunction()
