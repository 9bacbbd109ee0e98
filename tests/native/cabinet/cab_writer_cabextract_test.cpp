// Cabinets made by the writer, extracted by Debian's cabextract (a separate
// implementation, run as a process): every file must come back byte for byte.
#include <gtest/gtest.h>

#include "builder/cabwriter/cab_temp_folder.h"
#include "builder/cabwriter/cab_writer.h"
#include "tests/native/cabinet/cab_test_cases.h"
#include "tests/native/cabinet/cab_test_support.h"

namespace {

using cabtest::CabCase;

bool have_cabextract() {
  std::string log;
  return cabtest::run("cabextract --version", &log) == 0;
}

class CabextractReads : public ::testing::TestWithParam<CabCase> {};

TEST_P(CabextractReads, EveryFileComesBack) {
  if (!have_cabextract()) GTEST_SKIP() << "cabextract is not installed";
  CabDescription d;
  CabOptions o;
  GetParam().make(&d, &o);
  CabSet set;
  std::string dir;
  ASSERT_TRUE(cab_write_set_to_temp(d, o, "cabwriter", &dir, &set)) << set.error;
  ASSERT_EQ(set.cabinets.size(), 1u);
  EXPECT_EQ(cabtest::cabextract_test(set, dir), "");
  EXPECT_EQ(cabtest::cabextract_check(d, set, dir), "");
  cab_remove_folder(dir);
}

INSTANTIATE_TEST_SUITE_P(Cabinets, CabextractReads, ::testing::ValuesIn(cabtest::single_cabinet_cases()),
                         [](const ::testing::TestParamInfo<CabCase>& info) { return info.param.name; });

}  // namespace
