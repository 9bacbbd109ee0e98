# The stub's modules outside the cabinet engine. In every module folder,
# <folder>/*.cpp is portable code (no Windows header; built in both builds
# and tested natively under the sanitizers) and <folder>/win32/*.cpp is the
# Win32 side, built only in the Windows build. driver/win32/main.cpp is the stub's
# entry point and belongs to the stub alone, as uninstall/win32/main.cpp does
# to the uninstaller.
set(pendrel_modules base ui checks payload install actions finish uninstall wizard driver)

set(core_sources)
set(win32_sources)
foreach(folder ${pendrel_modules})
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND core_sources ${found})
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/win32/*.cpp)
  list(FILTER found EXCLUDE REGEX "/(driver|uninstall)/win32/main\\.cpp$")
  list(APPEND win32_sources ${found})
endforeach()

# pendrel_core: portable logic (setup data, settings, parsers, text rules).
add_library(pendrel_core STATIC ${core_sources})
pendrel_target(pendrel_core)
pendrel_stub_code(pendrel_core)
target_link_libraries(pendrel_core PUBLIC pendrel_cabinet)

# pendrel_win32: the Win32 side of the stub, linked into the stub and into
# the Windows-side tests.
if(CMAKE_CROSSCOMPILING)
  add_library(pendrel_win32 STATIC ${win32_sources})
  pendrel_target(pendrel_win32)
  pendrel_stub_code(pendrel_win32)
  # The run state is mostly zero-filled buffers, all of them used. With one
  # section per object, GCC's PE target puts zero-filled objects into
  # .data$<name> sections, which take their room in the file (about 12 KB
  # here); in one .bss they take none.
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/base/win32/run_state.cpp ${PROJECT_SOURCE_DIR}/base/win32/run_log.cpp
               APPEND PROPERTY COMPILE_OPTIONS -fno-data-sections)
  target_link_libraries(pendrel_win32 PUBLIC pendrel_core user32 gdi32 advapi32 shell32 ole32 oleaut32)
endif()
