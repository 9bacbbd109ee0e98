# Reads the stub's link map (-DMAP=...) and fails when the link took in a
# part of the runtime the stub must do without: the C++ library
# (strings, streams, containers, exception support), the unwinder, the
# POSIX thread library it drags in, or MinGW's own printf family with its
# floating point. The stub starts without the runtime's start-up code, so
# nothing may need what only that code would do: static constructors or
# destructors, thread-local data, the runtime's pseudo-relocations. Run by
# the test stub.runtime_parts.
file(STRINGS "${MAP}" members REGEX "(libstdc\\+\\+|libsupc\\+\\+|libgcc_eh|libpthread|libwinpthread)[^ ]*\\.a\\(|mingw_pformat|mingw_vsnprintf|mingw_snprintf|pseudo-reloc|tlssup|^ \\.(ctors|dtors|tls)[.$ ]|^ \\.CRT\\$X")
if(members)
  list(REMOVE_DUPLICATES members)
  list(JOIN members "\n" text)
  message(FATAL_ERROR "the stub links runtime parts it must do without:\n${text}")
endif()
message(STATUS "no C++ library, unwinder, thread library, MinGW printf or start-up work in ${MAP}")
