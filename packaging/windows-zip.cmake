# Writes the Windows zip: the tools, the stub (and the uninstaller when it is
# built) side by side, so that pendrel-pack.exe finds its stub beside it
# wherever the zip is unpacked, with the docs and the samples.
#
#   cmake -DWINDOWS_DIR=build/windows -DSOURCE_DIR=. -DVERSION=0.1.0
#         -DOUTPUT=pendrel-0.1.0-win32.zip [-DSTRIP=i686-w64-mingw32-strip]
#         -P packaging/windows-zip.cmake
foreach(variable WINDOWS_DIR SOURCE_DIR VERSION OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows-zip.cmake: ${variable} is not given")
  endif()
endforeach()

set(top pendrel-${VERSION}-win32)
get_filename_component(OUTPUT ${OUTPUT} ABSOLUTE)
set(stage ${OUTPUT}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/${top})

set(programs ${WINDOWS_DIR}/builder/pendrel-pack.exe ${WINDOWS_DIR}/tools/pendrel-cab.exe
    ${WINDOWS_DIR}/driver/pendrel-stub.exe)
if(EXISTS ${WINDOWS_DIR}/driver/pendrel-uninstall.exe)
  list(APPEND programs ${WINDOWS_DIR}/driver/pendrel-uninstall.exe)
endif()
foreach(program ${programs})
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "windows-zip.cmake: ${program} is not built")
  endif()
  file(COPY ${program} DESTINATION ${stage}/${top})
endforeach()
# The tools carry their symbols from the build; the stub is shipped as built.
if(STRIP)
  foreach(tool pendrel-pack.exe pendrel-cab.exe)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${stage}/${top}/${tool} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()

file(COPY ${SOURCE_DIR}/README.md DESTINATION ${stage}/${top})
file(COPY_FILE ${SOURCE_DIR}/packaging/copyright ${stage}/${top}/COPYRIGHT.txt)
file(GLOB docs ${SOURCE_DIR}/docs/*.md)
file(COPY ${docs} DESTINATION ${stage}/${top}/docs)
file(COPY ${SOURCE_DIR}/samples/ DESTINATION ${stage}/${top}/examples)

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${OUTPUT} --format=zip ${top}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "windows-zip.cmake: wrote ${OUTPUT}")
