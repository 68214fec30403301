// The positional parameter lists that reformatted screens give the scripts
// they start, checked against the script's parameters and turned into its
// argument text; and the replacement in the texts they speak.
#include <gtest/gtest.h>

#include <string>

#include "client/runtime/script_parameters.h"
#include "platform/ui/messagebox.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::ScriptBuilder;

// Runs parameter lists through Start_script_with_parameters and folds both outcomes, the argument
// text or the message box's text, into one string, so that a table row needs a single expected
// value. SetUp drops earlier message boxes because Build counts those of its own call. The second
// test gives Replace_in_text a buffer of 16 units and checks the returned length together with the
// text.
class ScriptParametersTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::ui::ResetMessageBoxes();
  }
  // The argument text, or "refused: " and the box's text.
  static std::string Build(const QX_Macro* script, const char* arguments, const char* parameters) {
    std::string output;
    const int built = Start_script_with_parameters(script, arguments, parameters, &output);
    const auto boxes = qx::ui::TakeMessageBoxes();
    if (built) {
      EXPECT_TRUE(boxes.empty()) << parameters;
      return output;
    }
    EXPECT_EQ(boxes.size(), 1u) << parameters;
    // EXPECT_EQ does not leave the function, so an empty list has to return here before boxes[0]
    // is read.
    if (boxes.empty()) return "refused";
    EXPECT_EQ(boxes[0].caption, u"Scripting Error");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONSTOP);
    std::string text;
    // Narrowing each UTF-16 unit to a char keeps ASCII text whole, which is enough for the
    // expected messages.
    for (char16_t c : boxes[0].text) text += static_cast<char>(c);
    return "refused: " + text;
  }
};

TEST_F(ScriptParametersTest, ValuesAreCheckedByTypeAndBecomeNamedItems) {
  ScriptBuilder script("Pay");
  // The type character picks the check: '"' takes decimal or 0x integers, '!' takes text and '$'
  // takes yes/no words. The refusals number the parameters from 1 in the order they are added
  // here.
  script.Parameter('"', "amount");
  script.Parameter('!', "note");
  script.Parameter('$', "ok");
  struct Case {
    const char* arguments;
    const char* parameters;
    std::string expected;
  };
  // The second value alone has 4300 characters, the first length that is refused. The string is
  // declared ahead of the table because its row keeps just the c_str() pointer.
  const std::string tooLong = "1," + std::string(4300, 'x');
  const Case cases[] = {
      {nullptr, "12,'a,b',Y", "amount=\"12\", note=\"a,b\", ok=\"Y\""},
      {"fixed=1", "  -5 , \"say \"  , no ", "fixed=1, amount=\"-5\", note=\"say \", ok=\"no\""},
      {nullptr, "0x1F,'say \"hi\"'", "amount=\"0x1F\", note='say \"hi\"'"},
      {nullptr, ",,t", "ok=\"t\""},  // an empty value leaves its parameter out
      {"only", "", "only"},
      {"only", nullptr, "only"},
      {nullptr, "0x1G", "refused: Parameter 1 for script \"Pay\" is not a valid hexadecimal number."},
      {nullptr, "0x", "refused: Parameter 1 for script \"Pay\" is not a valid hexadecimal number."},
      {nullptr, "5-", "refused: Parameter 1 for script \"Pay\" is not a valid integer."},
      {nullptr, "-", "refused: Parameter 1 for script \"Pay\" is not a valid integer."},
      {nullptr, "1,x,maybe", "refused: Parameter 3 for script \"Pay\" must be TRUE, FALSE, YES, or NO."},
      {nullptr, "1,2,T,4", "refused: There are more than 3 parameters for script \"Pay\"."},
      {nullptr, "'open", "refused: Parameter 1 for script \"Pay\" has an invalid value format."},
      {nullptr, "1,'a' b", "refused: Parameter 2 for script \"Pay\" has an invalid value format."},
      // Mended: a value with both kinds of quote has no quoting that keeps it whole.
      {nullptr, "1,it's \"so\"", "refused: Parameter 2 for script \"Pay\" has an invalid value format."},
      {nullptr, tooLong.c_str(),
       "refused: Parameter 2 for script \"Pay\" must be less than 4300 characters long."},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(script.get(), c.arguments, c.parameters), c.expected) << c.parameters;
}

TEST_F(ScriptParametersTest, ReplacingGrowsTheTextWithinItsBuffer) {
  WCHAR out[16];
  // The result counts units without the terminator: 4 + 2 + 2 + 2 + 1 = 11.
  EXPECT_EQ(Replace_in_text(out, 16, "Say #R#, #R#?", -1, u"#R#", u"42"), 11);
  EXPECT_EQ(std::u16string(out), u"Say 42, 42?");
  // Four replacements need 16 units, but the terminator takes one of the 16, so the last "abcd"
  // loses its d.
  EXPECT_EQ(Replace_in_text(out, 16, "#R##R##R##R#", -1, u"#R#", u"abcd"), 15) << "cut, never past the buffer";
  EXPECT_EQ(std::u16string(out), u"abcdabcdabcdabc");
  // The length is in bytes: three letters, two bytes for the accented one and a blank make 6,
  // which become 5 units. The marker after them is not read.
  EXPECT_EQ(Replace_in_text(out, 16, "caf\xC3\xA9 #r#", 6, u"#R#", u"x"), 5) << "UTF-8 up to the length given";
  EXPECT_EQ(std::u16string(out), u"caf\u00e9 ");
  // A marker cut short by the end of the text is copied as it stands.
  EXPECT_EQ(Replace_in_text(out, 16, "#R", -1, u"#R#", u"x"), 2);
  EXPECT_EQ(std::u16string(out), u"#R");
}

}  // namespace
