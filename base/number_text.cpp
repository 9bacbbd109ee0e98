#include "base/number_text.h"

namespace {

constexpr int most_decimals = 9;
// 20 digits, 6 commas, sign, point, 9 decimals and the NUL, with room to spare.
char number_text[48];

// The scaled value rounded half away from zero; a value too large for 64
// bits (or not a number) stays at the largest one.
uint64_t round_scaled(double magnitude) {
  constexpr double limit = 18446744073709549568.0;  // largest double below 2^64
  if (!(magnitude < limit)) return magnitude >= limit ? static_cast<uint64_t>(limit) : 0;
  uint64_t whole = static_cast<uint64_t>(magnitude);
  if (magnitude - static_cast<double>(whole) >= 0.5 && whole != UINT64_MAX) ++whole;
  return whole;
}

}  // namespace

const char* format_number(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > most_decimals) decimals = most_decimals;
  const bool negative = value < 0;
  double magnitude = negative ? -value : value;
  for (int i = 0; i < decimals; ++i) magnitude *= 10;
  uint64_t scaled = round_scaled(magnitude);

  // Digits from the right, the fraction first.
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + scaled % 10);
    scaled /= 10;
  } while (scaled != 0 && count < static_cast<int>(sizeof digits));
  while (count < decimals + 1) digits[count++] = '0';

  int length = 0;
  if (negative) {
    bool all_zero = true;
    for (int i = 0; i < count; ++i) all_zero = all_zero && digits[i] == '0';
    if (!all_zero) number_text[length++] = '-';
  }
  for (int i = count - 1; i >= decimals; --i) {
    number_text[length++] = digits[i];
    const int left = i - decimals;  // integer digits still to come
    if (left > 0 && left % 3 == 0) number_text[length++] = ',';
  }
  if (decimals > 0) {
    number_text[length++] = '.';
    for (int i = decimals - 1; i >= 0; --i) number_text[length++] = digits[i];
  }
  number_text[length] = '\0';
  return number_text;
}
