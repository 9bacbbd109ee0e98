// The two tools as the tests' sanitizer build has them and as users get them.
#pragma once

#include <string>

#include "tests/native/builder/test_util.h"

struct Tool {
  const char* name;
  std::string tested;  // built with the sanitizers, like every test program
  std::string user;    // the optimised build of build/bin
};

inline const Tool tools[] = {
    {"pendrel-pack", PENDREL_PACK_TOOL, PENDREL_USER_PACK_TOOL},
    {"pendrel-cab", PENDREL_CAB_TOOL, PENDREL_USER_CAB_TOOL},
};
