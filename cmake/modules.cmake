# The stub's modules outside the cabinet engine. In every subsystem folder,
# <folder>/*.cpp is portable code (no Windows header; built in both builds
# and tested natively under the sanitizers) and <folder>/win32/*.cpp is the
# Win32 side, built only in the Windows build.
set(pendrel_subsystems driver install actions finish checks ui)

set(core_sources)
set(win32_sources)
foreach(folder ${pendrel_subsystems})
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER found EXCLUDE REGEX "/driver/main\\.cpp$")
  list(APPEND core_sources ${found})
  file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/win32/*.cpp)
  list(APPEND win32_sources ${found})
endforeach()
# The cabinet engine's portable files are pendrel_cabinet; its Win32 side
# (payload resources and volumes) joins the other Win32 modules.
file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cabinet/win32/*.cpp)
list(APPEND win32_sources ${found})

# pendrel_core: portable logic (setup data, settings, parsers, text rules).
if(core_sources)
  add_library(pendrel_core STATIC ${core_sources})
else()
  add_library(pendrel_core INTERFACE)
endif()
if(core_sources)
  pendrel_target(pendrel_core)
  target_link_libraries(pendrel_core PUBLIC pendrel_cabinet)
else()
  target_include_directories(pendrel_core INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(pendrel_core INTERFACE pendrel_cabinet)
endif()

# pendrel_win32: the Win32 side of the stub, linked into the stub and into
# the Windows-side tests.
if(CMAKE_CROSSCOMPILING)
  if(win32_sources)
    add_library(pendrel_win32 STATIC ${win32_sources})
    pendrel_target(pendrel_win32)
    target_link_libraries(pendrel_win32 PUBLIC pendrel_core user32 gdi32 advapi32 shell32 ole32 oleaut32)
  else()
    add_library(pendrel_win32 INTERFACE)
    target_link_libraries(pendrel_win32 INTERFACE pendrel_core)
  endif()
endif()
