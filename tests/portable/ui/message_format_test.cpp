// Message formatting: only the expected placeholder is replaced, nothing else
// of a package text is interpreted, and long results are cut inside the
// buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/message_format.h"

namespace {

// Both inputs are raw pointers because null is a case of its own: a null argument leaves the text
// as it stands, a null text gives an empty result.
struct ArgumentCase {
  const char* text;
  const char* argument;
  const char* expected;
};

TEST(MessageFormat, ArgumentReplacesOnlyTheFirstPercentS) {
  const ArgumentCase cases[] = {
      {"%s has not been setup. Are you sure you want to exit?", "Example",
       "Example has not been setup. Are you sure you want to exit?"},
      {"No placeholder here.", "Example", "No placeholder here."},
      {"%s and %s", "A", "A and %s"},                  // a second one has no argument
      {"%d%x%n %s %p", "A", "%d%x%n A %p"},            // other directives are copied
      {"100%% sure, %s", "A", "100% sure, A"},         // "%%" is one '%'
      {"%%s stays", "A", "%s stays"},                  // and never starts a placeholder
      {"%%%s", "A", "%A"},
      {"%%%%", "A", "%%"},
      {"5%% of %s%%", "A", "5% of A%"},
      {"ends with %", "A", "ends with %"},
      {"%s!", "%s%n", "%s%n!"},                        // the argument is not re-read
      {"%s", "", ""},
      {"no argument: %s", nullptr, "no argument: %s"}, // nothing to insert
      {"100%% and %s", nullptr, "100%% and %s"},       // nor anything formatted
      {nullptr, "A", ""},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    char out[message_text_capacity];
    size_t length = format_with_argument(out, sizeof(out), c.text, c.argument);
    EXPECT_STREQ(out, c.expected);
    // The returned length counts the characters written and leaves out the terminating NUL.
    EXPECT_EQ(length, std::string(c.expected).size());
  }
}

// The number is held unsigned even for "%d". The placeholder decides how its 32 bits are read:
// 4294967295 prints as itself under "%u" and as -1 under "%d".
struct NumberCase {
  const char* text;
  uint32_t number;
  const char* expected;
};

TEST(MessageFormat, NumberReplacesTheFirstPercentUOrPercentD) {
  const NumberCase cases[] = {
      {"Setup has internal error %u. Please contact your software provider for help.", 201,
       "Setup has internal error 201. Please contact your software provider for help."},
      {"Please insert Volume Number %d into the removable drive.", 3,
       "Please insert Volume Number 3 into the removable drive."},
      {"%u", 0, "0"},
      {"%u", 4294967295u, "4294967295"},
      {"%d", 4294967295u, "-1"},
      {"%d", 0x80000000u, "-2147483648"},
      {"%d then %u", 7, "7 then %u"},
      {"%s %x %u", 9, "%s %x 9"},
      {"%% %u", 9, "% 9"},
      {"%%u %u", 9, "%u 9"},
      {"100%% done", 9, "100% done"},  // formatted even without a number in it
      {"%lu %5u", 9, "%lu %5u"},  // only the bare forms are placeholders
      {"no number", 9, "no number"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Number texts have a buffer size of their own, shorter than the one for argument texts.
    char out[message_number_capacity];
    format_with_number(out, sizeof(out), c.text, c.number);
    EXPECT_STREQ(out, c.expected);
  }
}

// The buffer sits between guard bytes that must stay untouched.
struct Guarded {
  char before[16];
  char out[message_text_capacity];
  char after[16];
};

void fill_guards(Guarded* g) {
  memset(g->before, 0x5a, sizeof(g->before));
  // The buffer itself is filled as well, so no stray zero byte can pass for a terminator that the
  // formatter failed to write.
  memset(g->out, 0x5a, sizeof(g->out));
  memset(g->after, 0x5a, sizeof(g->after));
}

void expect_guards(const Guarded& g) {
  // 0x5a is below 0x80, so the comparison holds whether char is signed or unsigned.
  for (char c : g.before) EXPECT_EQ(c, 0x5a);
  for (char c : g.after) EXPECT_EQ(c, 0x5a);
}

TEST(MessageFormat, LongResultsAreCutInsideTheBuffer) {
  const std::string long_text(2000, 'a');
  // With room for 599 characters, 595 letters leave four places, so of "bcdefghij" only "bcde"
  // arrives.
  const std::string near_end = std::string(595, 'a') + "%s";
  // Here 596 letters leave three places. The number 4294967295 is cut like any other text, to
  // "429", and is not dropped or replaced.
  const std::string number_end = std::string(596, 'a') + "%u";
  struct {
    const char* name;
    std::string expected;
    // The lambdas capture nothing, so they convert to this plain function pointer, and whatever a
    // case needs must come in through the parameters or be built inside it.
    size_t (*run)(char*, size_t, const std::string&, const std::string&);
    // This is a reference to one of the strings declared above the array, which must therefore
    // outlive the cases.
    const std::string& text;
  } cases[] = {
      {"plain text", std::string(599, 'a'),
       [](char* o, size_t n, const std::string& t, const std::string&) {
         return format_with_argument(o, n, t.c_str(), "x");
       },
       long_text},
      {"argument at the end", std::string(595, 'a') + "bcde",
       [](char* o, size_t n, const std::string& t, const std::string&) {
         return format_with_argument(o, n, t.c_str(), "bcdefghij");
       },
       near_end},
      {"long argument", std::string(599, 'z'),
       [](char* o, size_t n, const std::string&, const std::string&) {
         // The string must be a named local: the pointer from c_str() has to stay valid until the
         // formatter returns.
         std::string argument(5000, 'z');
         return format_with_argument(o, n, "%s tail", argument.c_str());
       },
       long_text},
      {"digits at the end", std::string(596, 'a') + "429",
       [](char* o, size_t n, const std::string& t, const std::string&) {
         return format_with_number(o, n, t.c_str(), 4294967295u);
       },
       number_end},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Guarded g;
    fill_guards(&g);
    size_t length = c.run(g.out, sizeof(g.out), c.text, "");
    // A cut result reports what was really stored, capacity minus one, and not the length the
    // whole text would have had, as snprintf would.
    EXPECT_EQ(length, message_text_capacity - 1);
    EXPECT_EQ(std::string(g.out), c.expected);
    expect_guards(g);
  }
}

TEST(MessageFormat, TinyBuffers) {
  // One byte has room for the terminator only, so the result is an empty string of length 0.
  char one[1] = {'x'};
  EXPECT_EQ(format_with_argument(one, sizeof(one), "%s text", "A"), 0u);
  EXPECT_EQ(one[0], '\0');
  char untouched = 'x';
  // With size 0 not even a terminator may be written, so the byte must keep its 'x'.
  EXPECT_EQ(format_with_number(&untouched, 0, "%u", 5), 0u);
  EXPECT_EQ(untouched, 'x');
  // A null buffer gives 0 even when the size claims there is room.
  EXPECT_EQ(format_with_number(nullptr, 10, "%u", 5), 0u);
}

}  // namespace
