/*
 * Checks the reading of service and COM rows, from single numbers up to whole command lines. The
 * number and mapping tests fix how a numeric field becomes a Windows service code, and the
 * parse_service_item tests show the same defaults in complete rows. split_com_item separates a
 * path from its 64-bit flag, and the command builders put such a path into a quoted line for the
 * server itself or for regsvr32. Rows are parsed from mutable strings, as the functions take a
 * char*.
 */
#include "actions/service_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "actions/row_text.h"

namespace {

TEST(RowNumber, BlanksSignAndStopAtNonDigit) {
  // Numbers out of range stop at the int32_t limits, unlike parse_registry_dword, which wraps.
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},       {"  7x", 7}, {"-3", -3}, {"+4", 4}, {"", 0}, {"x1", 0}, {" \t2", 2},
      {"99999999999", INT32_MAX},   {"-99999999999", INT32_MIN}, {"1 2", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_row_number(c.text), c.value) << c.text;
}

TEST(ServiceFields, MappingWithDefaults) {
  // {type, interactive, mapped}; 4 and -1 are type fields outside the list.
  constexpr uint32_t own = service_own_process, share = service_share_process,
                     interactive = service_interactive_process;
  // A nonzero interactive field, 5 as well as 1, adds the flag to the two process types but not to
  // the drivers. A type outside the list counts as own process.
  const struct {
    int32_t type, interactive;
    uint32_t mapped;
  } types[] = {
      {service_field_own_process, 0, own},
      {service_field_own_process, 1, own | interactive},
      {service_field_share_process, 0, share},
      {service_field_share_process, 5, share | interactive},
      {service_field_kernel_driver, 0, service_kernel_driver},
      {service_field_kernel_driver, 1, service_kernel_driver},
      {service_field_file_system_driver, 1, service_file_system_driver},
      {4, 0, own},
      {-1, 1, own | interactive},
  };
  for (const auto& t : types)
    EXPECT_EQ(service_type_from_field(t.type, t.interactive), t.mapped) << t.type << "/" << t.interactive;
  // Start accepts 0 to 4 and error 0 to 3, which is why 4 is kept as a start but becomes
  // service_error_ignore as an error.
  const struct {
    int32_t field;
    uint32_t start, error;
  } others[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, service_error_ignore},
                {7, service_auto_start, service_error_ignore}, {9, service_auto_start, service_error_ignore},
                {-1, service_auto_start, service_error_ignore}};
  for (const auto& o : others) {
    EXPECT_EQ(service_start_from_field(o.field), o.start) << o.field;
    EXPECT_EQ(service_error_from_field(o.field), o.error) << o.field;
  }
}

TEST(ServiceItem, FieldsAccountDefaultsAndReplace) {
  // The fields are path, name, display name, account, password, type, start, interactive, error
  // and replace. Type 1 is the shared process, and the interactive 1 adds its flag.
  std::string item = "C:\\App\\svc.exe;Svc;My Service;.\\user;secret;1;3;1;2;1;";
  ServiceDefinition d;
  ASSERT_EQ(parse_service_item(item.data(), &d), 1);
  EXPECT_STREQ(d.binary_path, "C:\\App\\svc.exe");
  EXPECT_STREQ(d.service_name, "Svc");
  EXPECT_STREQ(d.display_name, "My Service");
  EXPECT_STREQ(d.account, ".\\user");
  EXPECT_STREQ(d.password, "secret");
  EXPECT_EQ(d.service_type, service_share_process | service_interactive_process);
  EXPECT_EQ(d.start_type, 3u);
  EXPECT_EQ(d.error_control, 2u);
  EXPECT_EQ(d.replace, 1);

  // Empty account and password are none; start 7 is auto; error 9 ignore;
  // a replace field without its ';' is not read.
  item = "C:\\s.exe;S;D;;;0;7;0;9;1";
  ASSERT_EQ(parse_service_item(item.data(), &d), 1);
  // d held the first item's account before this parse, so the null also shows that nothing is left
  // over from an earlier item.
  EXPECT_EQ(d.account, nullptr);
  EXPECT_EQ(d.password, nullptr);
  EXPECT_EQ(d.start_type, service_auto_start);
  EXPECT_EQ(d.error_control, service_error_ignore);
  EXPECT_EQ(d.replace, 0);

  // A kernel driver never gets the interactive flag.
  item = "C:\\d.sys;D;D;;;2;1;1;1;";
  ASSERT_EQ(parse_service_item(item.data(), &d), 1);
  EXPECT_EQ(d.service_type, service_kernel_driver);
  EXPECT_EQ(d.replace, 0);
}

TEST(ServiceItem, MissingSeparatorIsRefused) {
  // The first nine fields need their ';': the first item has all nine values, but the last is not
  // closed. The tenth, replace, may be missing.
  const char* items[] = {"C:\\s.exe;S;D;;;0;2;0;1", "C:\\s.exe;S;D;;;0", "C:\\s.exe", ""};
  for (const char* text : items) {
    std::string item = text;
    ServiceDefinition d;
    EXPECT_EQ(parse_service_item(item.data(), &d), 0) << text;
  }
}

TEST(ComItem, SplitAtLastSeparator) {
  // Cutting at the last ';' keeps the one inside "C:\a;b\x.dll". The flag is 1 when the text after
  // the cut starts with a capital 'Y'; without a ';' the whole item is the path.
  const struct {
    const char* item;
    const char* path;
    int is_64bit;
  } cases[] = {
      {"C:\\App\\ctl.ocx;N", "C:\\App\\ctl.ocx", 0}, {"C:\\App\\x64.dll;Y", "C:\\App\\x64.dll", 1},
      {"C:\\a;b\\x.dll;Yes", "C:\\a;b\\x.dll", 1},   {"C:\\App\\plain.dll", "C:\\App\\plain.dll", 0},
      {"C:\\App\\x.dll;", "C:\\App\\x.dll", 0},      {"C:\\App\\x.dll;y", "C:\\App\\x.dll", 0},
  };
  for (const auto& c : cases) {
    std::string item = c.item;
    int is_64bit = -1;
    split_com_item(item.data(), &is_64bit);
    EXPECT_STREQ(item.c_str(), c.path) << c.item;
    EXPECT_EQ(is_64bit, c.is_64bit) << c.item;
  }
}

TEST(ComItem, CommandLines) {
  char out[300];
  ASSERT_EQ(com_server_program_command("C:\\App\\server.exe", out, sizeof out), 1);
  EXPECT_STREQ(out, "\"C:\\App\\server.exe\" /REGSERVER");
  ASSERT_EQ(regsvr32_command("C:\\windows\\system32", "C:\\App\\x64.dll", out, sizeof out), 1);
  EXPECT_STREQ(out, "\"C:\\windows\\system32\\regsvr32.exe\" /s \"C:\\App\\x64.dll\"");
  ASSERT_EQ(regsvr32_command("C:\\", "C:\\x.dll", out, sizeof out), 1);
  EXPECT_STREQ(out, "\"C:\\regsvr32.exe\" /s \"C:\\x.dll\"");
  std::string long_path(300, 'p');
  // out still holds the previous command, so the empty string checked next shows that a refusal
  // clears it.
  EXPECT_EQ(com_server_program_command(long_path.c_str(), out, sizeof out), 0);
  EXPECT_STREQ(out, "");

  EXPECT_TRUE(path_ends_with_exe("C:\\App\\Server.EXE"));
  EXPECT_TRUE(path_ends_with_exe("a.exe"));
  EXPECT_FALSE(path_ends_with_exe("exe"));
  EXPECT_FALSE(path_ends_with_exe("C:\\App\\ctl.ocx"));
  EXPECT_FALSE(path_ends_with_exe("C:\\App\\x.exe.dll"));
}

}  // namespace
