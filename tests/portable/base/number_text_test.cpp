/*
 * Checks the text form of numbers: digits grouped by commas, a fixed count of decimals, and a
 * bounded result for values no integer can hold.
 */
#include "base/number_text.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase {
  double value;
  int decimals;
  const char* text;
};

TEST(FormatNumber, GroupsDigitsAndRounds) {
  // Halves round away from zero. A value that rounds to zero loses its minus sign, and decimals
  // are held within 0 to 9, so 12 gives nine and -3 none.
  const NumberCase cases[] = {
      {1234567, 0, "1,234,567"},
      {999, 0, "999"},
      {1000, 0, "1,000"},
      {0.4, 0, "0"},
      {0.5, 0, "1"},
      {0, 0, "0"},
      {0, 2, "0.00"},
      {1234.5, 2, "1,234.50"},
      {0.25, 1, "0.3"},
      {0.05, 2, "0.05"},
      {-1234567, 0, "-1,234,567"},
      {-123, 0, "-123"},
      {-0.4, 0, "0"},
      {-0.5, 1, "-0.5"},
      {123456, 0, "123,456"},
      {12345678901234.0, 0, "12,345,678,901,234"},
      {7, 12, "7.000000000"},
      {7, -3, "7"},
  };
  for (const NumberCase& c : cases) EXPECT_STREQ(format_number(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(FormatNumber, HugeAndNonNumbersStayInTheBuffer) {
  // The value is capped at 2^64 - 2048, the largest double below 2^64.
  EXPECT_STREQ(format_number(1e300, 0), "18,446,744,073,709,549,568");
  EXPECT_STREQ(format_number(1e300, 9), "18,446,744,073.709549568");
  EXPECT_STREQ(format_number(0.0 / 0.0, 0), "0");
}

}  // namespace
