// The letter-template formatter, hexadecimal pairs and the request for the
// current-configuration screen.
#include <gtest/gtest.h>

#include <string>

#include "client/peripherals/runtime_functions.h"
#include "client/shell/app.h"
#include "client/shell/startup.h"
#include "platform/windows.h"
#include "tests/support/device_test.h"

namespace {

// The terminal identifier's letters: four address bytes, six MAC bytes,
// the session and the terminal identifier.
constexpr char kLetters[] = "abcdmnopqrst";
// Runs parallel to kLetters: the letter at index i is replaced by the text at index i, so s, at
// index 10, gives "2" and t gives "T7".
const char* const kTexts[] = {"10", "1", "2", "3", "a0", "a1", "a2", "a3", "a4", "a5", "2", "T7"};

// Fills the buffer with 0x7f first, so a byte that the formatter fails to clear after its text
// shows up. A completely filled buffer has no terminator, so the result is cut by the returned
// count.
std::string Format(const char* templateText, size_t size = 64) {
  std::string buffer(size, '\x7f');
  const size_t written = Format_letter_template(buffer.data(), size, templateText, kLetters, kTexts);
  EXPECT_LE(written, size);
  for (size_t i = written; i < size; ++i) EXPECT_EQ(buffer[i], '\0') << "cleared at " << i;
  return buffer.substr(0, written);
}

// Padding is zeros on the left. In "%05t" the leading 0 is simply part of the width 5, giving
// three zeros before "T7".
TEST(FormatLetterTemplate, Codes) {
  struct Case {
    const char* templateText;
    const char* expected;
  } cases[] = {
      {"TERM%3s", "TERM002"},          // padded to the width
      {"%1t", "T7"},                   // a width below the text's length writes it all
      {"%a.%b.%c.%d", "10.1.2.3"},
      {"%m%n-%r", "a0a1-a5"},
      {"100%%", "100%"},
      {"A%xB", "AB"},                  // an unknown letter writes nothing
      {"A%7xB", "AB"},
      {"%05t", "000T7"},
      {"END%", "END"},                 // the template ends inside a code
      {"END%12", "END"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.templateText), c.expected) << c.templateText;
}

TEST(FormatLetterTemplate, StopsWhenTheBufferIsFull) {
  // The cut may fall inside the padding: "TERM" leaves one byte, which takes the first zero of
  // "002".
  EXPECT_EQ(Format("TERM%3s", 5), "TERM0");
  EXPECT_EQ(Format("%9s", 4), "0000");
  EXPECT_EQ(Format("%999999999999999999s", 8), "00000000") << "a huge width is held, not overflowed";
  char one = 'x';
  EXPECT_EQ(Format_letter_template(&one, 0, "abc", kLetters, kTexts), 0u);
  EXPECT_EQ(one, 'x') << "no space at all writes nothing";
}

// A null text counts as empty, so a width of 2 still writes two zeros.
TEST(FormatLetterTemplate, MissingTextsWriteOnlyTheirPadding) {
  const char* texts[] = {nullptr};
  char buffer[8];
  EXPECT_EQ(Format_letter_template(buffer, sizeof buffer, "<%2a>", "a", texts), 4u);
  EXPECT_EQ(std::string(buffer), "<00>");
}

// Exactly two hexadecimal digits are read and anything after them is ignored, so "a0zz" is 10 * 16
// = 160. Leading spaces are not skipped. The error value -1 lies outside 0 to 255.
TEST(HexPairToByte, Table) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"7f", 127}, {"7F", 127}, {"00", 0}, {"ff", 255}, {"a0zz", 160},
               {"7G", -1},  {"G7", -1},  {"7", -1}, {"", -1},    {" 7", -1}};
  for (const Case& c : cases) EXPECT_EQ(Hex_pair_to_byte(c.text), c.value) << c.text;
  EXPECT_EQ(Hex_pair_to_byte(nullptr), -1);
}

class ShowCurrentConfigTest : public qx::test::DeviceTest {};

TEST_F(ShowCurrentConfigTest, PostsTheMenuCommandToTheMainWindow) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.lpszClassName = u"ShowCurrentConfigTest";
  RegisterClassW(&windowClass);
  HWND window = CreateWindowW(u"ShowCurrentConfigTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  const HWND saved = g_hMainWnd;
  g_hMainWnd = window;
  Show_current_config(1);
  MSG message{};
  // PeekMessageW returns at once when nothing was posted, where GetMessageW would wait forever.
  ASSERT_TRUE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, UINT(WM_COMMAND));
  EXPECT_EQ(message.wParam, WPARAM(kCmdCurrentConfig));
  // Restored before the window is destroyed, so the global does not keep a dead handle for later
  // tests.
  g_hMainWnd = saved;
  DestroyWindow(window);
}

}  // namespace
