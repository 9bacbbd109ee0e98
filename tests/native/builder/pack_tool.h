// The pendrel-pack under test and the small Windows program the command
// tests pack onto (built when MinGW is there).
#pragma once

#include <string>

inline const std::string pack = PENDREL_PACK_TOOL;

#if defined(PENDREL_TINY_EXE)
inline const std::string stub = PENDREL_TINY_EXE;
#define NEED_STUB() (void)0
#else
inline const std::string stub;
#define NEED_STUB() GTEST_SKIP() << "MinGW is not installed: no stub program"
#endif
