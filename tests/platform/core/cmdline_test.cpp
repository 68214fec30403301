/*
 * Checks how a command line is split into words and how the recorded line reaches a program. Argv
 * turns the result of CommandLineToArgvW into a vector, so that a table row can compare it whole.
 * Besides quoting and backslashes, the tests cover an empty or null line, a missing count and the
 * argument text that follows the program's word.
 */
#include "platform/core/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/fs/fs.h"

namespace {

// Copies the words out so that the block can be freed here. A failed call gives an empty vector,
// which no row of the table expects.
std::vector<std::u16string> Argv(const char16_t* line) {
  int count = -1;
  LPWSTR* argv = CommandLineToArgvW(line, &count);
  std::vector<std::u16string> words;
  if (!argv) return words;
  for (int i = 0; i < count; ++i) words.emplace_back(argv[i]);
  // The array ends with a null pointer that `count` leaves out.
  EXPECT_EQ(argv[count], nullptr);
  LocalFree(argv);
  return words;
}

TEST(CommandLine, SplitsAsWindowsProgramsDo) {
  struct Case {
    const char16_t* line;
    std::vector<std::u16string> argv;
  } cases[] = {
      {u"drovel.exe /DEF:termcfg.bin S:5250 hostcfg.bin",
       {u"drovel.exe", u"/DEF:termcfg.bin", u"S:5250", u"hostcfg.bin"}},
      {u"  a   b\t\tc  ", {u"", u"a", u"b", u"c"}},  // leading blank: an empty program word
      {u"\"C:\\Program Files\\q.exe\" x", {u"C:\\Program Files\\q.exe", u"x"}},
      {u"p \"two words\" three", {u"p", u"two words", u"three"}},
      {u"p a\"b c\"d", {u"p", u"ab cd"}},                     // quotes inside a word
      {u"p \"\"", {u"p", u""}},                                // an empty argument
      {u"p \"say \"\"hi\"\"\"", {u"p", u"say \"hi\""}},        // "" inside quotes
      {u"p a\\\\b c\\d", {u"p", u"a\\\\b", u"c\\d"}},           // backslashes alone are literal
      {u"p a\\\"b", {u"p", u"a\"b"}},                          // 1 backslash: literal quote
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},                  // 2: one backslash, quote groups
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},                    // 3: one backslash and a quote
      {u"p \"C:\\dir\\\\\" x", {u"p", u"C:\\dir\\", u"x"}},    // a folder ending in a backslash
      {u"p \"unbalanced  to end", {u"p", u"unbalanced  to end"}},
      {u"\"unbalanced program", {u"unbalanced program"}},
      {u"\"C:\\a\\\" b", {u"C:\\a\\", u"b"}},  // the program's word takes backslashes as they are
  };
  // The row's own line is the failure message, narrowed because gtest prints narrow text.
  for (const Case& c : cases) EXPECT_EQ(Argv(c.line), c.argv) << qx::NarrowUtf8(c.line);
}

TEST(CommandLine, AnEmptyLineIsTheProgramItself) {
  WCHAR self[MAX_PATH];
  // The call returns the length of the path, which sizes the string.
  std::u16string name(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
  EXPECT_EQ(Argv(u""), std::vector<std::u16string>{name});
  EXPECT_EQ(Argv(nullptr), std::vector<std::u16string>{name});
  EXPECT_EQ(CommandLineToArgvW(u"x", nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CommandLine, GetCommandLineIsTheRecordedLineAndWinMainGetsTheRest) {
  // Has to come first, since GetCommandLineW returns the line recorded here.
  qx::platform::SetCommandLine(u"\"my tool.exe\"   -ExitCode \"script 1\"");
  EXPECT_EQ(std::u16string(GetCommandLineW()), u"\"my tool.exe\"   -ExitCode \"script 1\"");
  // The three blanks after the program's word go, but the quotes stay: this is raw text, not yet
  // split.
  EXPECT_EQ(qx::platform::ArgumentsOf(GetCommandLineW()), u"-ExitCode \"script 1\"");
  EXPECT_EQ(qx::platform::ArgumentsOf(u"tool"), u"");
}

}  // namespace
