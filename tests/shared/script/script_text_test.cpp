// The text forms of scripts: escapes, the inline forms of values and
// actions in a list box and in an output text, expanded lines with their
// labels, indents and item data, the list fillers with the indentation of
// the action list, selection and centring, and the horizontal extent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "shared/script/action_table.h"
#include "shared/script/script_text.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/device_test.h"

namespace {

using namespace qx::test;


// Returns the escaped text and checks that the count handed back is the position of the
// terminator, so it excludes the terminator itself. The default capacity is well above the 12897
// characters that the longest text can grow to, so only cases that pass their own capacity test
// the cut.
std::u16string Escape(const char* text, bool doubleQuotes, bool raw, int capacity = 20000) {
  // The filler makes a missing terminator visible: the cell at the returned count would hold '#'
  // instead of zero.
  std::vector<WCHAR> out(static_cast<size_t>(capacity), u'#');
  const int written = Escape_script_text(text, out.data(), capacity, doubleQuotes, raw);
  EXPECT_EQ(out[static_cast<size_t>(written)], 0);
  return out.data();
}

// The buffer has one cell more than the formatter is told about. That cell must still hold '#'
// afterwards, which catches a terminator written one past the room. The returned count must equal
// the length of the text, also when the text was cut.
std::u16string Inline(const QX_Macro_Action* action, bool display, int room = kActionLineSize) {
  std::vector<WCHAR> out(static_cast<size_t>(room) + 1, u'#');
  const int written = Format_action_inline(action, out.data(), room, display);
  EXPECT_EQ(out[static_cast<size_t>(room)], u'#');  // nothing past the room
  EXPECT_EQ(static_cast<size_t>(written), std::u16string(out.data()).size());
  return out.data();
}

// With display true this gives the list box form, with false the output text form. The forms
// differ in the quotes inside a string: the output form doubles them.
std::u16string Value(const QX_Macro_Value* value, bool display) {
  WCHAR out[kValueTextSize];
  Format_value_inline(value, out, kValueTextSize, display);
  return out;
}

TEST(ScriptTextEscape, RewritesBackslashesControlBytesAndQuotes) {
  struct Case {
    const char* text;
    bool doubleQuotes, raw;
    std::u16string escaped;
  } cases[] = {
      {"a\tb\\c\"d", false, false, u"a\\09b\\\\c\"d"},
      {"a\tb\\c\"d", true, false, u"a\\09b\\\\c\"\"d"},
      {"a\\b", false, true, u"a\\b"},
      {"\x7F\x01\x1F ~", false, false, u"\\7F\\01\\1F ~"},
      {"caf\xC3\xA9 \xE2\x82\xAC", false, false, u"caf\u00e9 \u20ac"},
      {"bad \xFF byte", false, false, u"bad ? byte"},
      {"", true, false, u""},
  };
  // The table shows the rules apart: bytes below 0x20 and 0x7F become a backslash and two hex
  // digits, a backslash is doubled unless raw is set, a quote is doubled only on request, and
  // UTF-8 is decoded, with '?' for a byte that is not valid. The tilde, just below 0x7F, stays as
  // it is.
  for (const Case& c : cases) EXPECT_EQ(Escape(c.text, c.doubleQuotes, c.raw), c.escaped) << c.text;
  // A rewrite or a character goes whole or not at all.
  EXPECT_EQ(Escape("\t\t", false, false, 6), u"\\09");
  // Two letters and the terminator fill the three cells, so the euro sign is left out entirely. In
  // the case before, two rewrites need 3 + 3 + 1 = 7 cells and only 6 are given, so just one is
  // written.
  EXPECT_EQ(Escape("ab\xE2\x82\xAC", false, false, 3), u"ab");
  // Each quote becomes two, so both would need 4 + 1 = 5 cells. With 4, the first pair is kept and
  // the second quote is dropped.
  EXPECT_EQ(Escape("\"\"", true, false, 4), u"\"\"");
  // The longest script text of control bytes grows to exactly 12897.
  const std::string controls(kScriptTextMax, '\x01');
  // Each control byte takes three characters, so 4299 bytes give 3 * 4299 = 12897.
  EXPECT_EQ(Escape(controls.c_str(), false, false).size(), static_cast<size_t>(kEscapedTextMax));
  // With the capacity equal to the text length, the terminator takes the last cell and leaves
  // 12896. The last rewrite no longer fits whole, so the result is three characters shorter,
  // 12894, and not one.
  EXPECT_EQ(Escape(controls.c_str(), false, false, kEscapedTextMax).size(), static_cast<size_t>(kEscapedTextMax - 3));
  const std::string more(kScriptTextMax + 10, '\x01');
  // The ten extra bytes would fit into 20000 cells, so what cuts the text here is the limit on the
  // script text and not the capacity.
  EXPECT_EQ(Escape(more.c_str(), false, false).size(), static_cast<size_t>(kEscapedTextMax));
}

TEST(ScriptTextInline, ValuesInEitherForm) {
  ScriptBuilder b("S");
  QX_Macro_Value v{};
  v.kind = SCRIPT_NODE_VALUE;
  struct Case {
    // The setters are stored and not run while the table is built, because all cases share the one
    // value v and each would overwrite the one before.
    std::function<void()> set;
    std::u16string display, output;
  } cases[] = {
      {[&] { Set_text(v, "say \"hi\"\\"); }, u"\"say \"hi\"\\\\\"", u"\"say \"\"hi\"\"\\\\\""},
      {[&] { Clear_script_value(&v); v.valueKind = VALUE_CONSTANT_STRING; }, u"<Invalid String>", u"<Invalid String>"},
      {[&] { Set_number(v, 255, 1); }, u"0xFF", u"0xFF"},
      {[&] { Set_number(v, 5, 1); }, u"0x05", u"0x05"},
      {[&] { Set_number(v, -1, 1); }, u"0xFFFFFFFF", u"0xFFFFFFFF"},
      {[&] { Set_number(v, -5); }, u"-5", u"-5"},
      {[&] { Set_boolean(v, true); }, u"TRUE", u"TRUE"},
      {[&] { Set_boolean(v, false); }, u"FALSE", u"FALSE"},
      {[&] { Set_variable(v, b.String("caf\xC3\xA9")); }, u"caf\u00e9", u"caf\u00e9"},
      {[&] { Clear_script_value(&v); v.valueKind = VALUE_BOOLEAN_VARIABLE; }, u"<Invalid Variable>",
       u"<Invalid Variable>"},
      {[&] { Set_text(Set_nested(v, kActionStringLength)->values[0], "a\"b"); }, u"String_Length( \"a\"b\" )",
       u"String_Length( \"a\"\"b\" )"},
      {[&] { Clear_script_value(&v); v.valueKind = VALUE_NUMBER_ACTION; }, u"<Invalid Action>", u"<Invalid Action>"},
      {[&] { Clear_script_value(&v); v.valueKind = 0x88; }, u"<Invalid Value Type 136>", u"<Invalid Value Type 136>"},
  };
  // The third argument of Set_number selects hexadecimal, which has at least two digits (5 gives
  // 0x05) and shows a negative number as its 32-bit pattern (-1 gives 0xFFFFFFFF). An unknown
  // value kind is reported in decimal, so 0x88 reads as 136.
  for (const Case& c : cases) {
    // Must run directly before the two checks, since it puts this case's content into the shared
    // value.
    c.set();
    EXPECT_EQ(Value(&v, true), c.display);
    EXPECT_EQ(Value(&v, false), c.output);
  }
  Clear_script_value(&v);
  EXPECT_EQ(Value(nullptr, true), u"<Invalid Value>");
}

TEST(ScriptTextInline, ActionsInAListBoxAndInAnOutputText) {
  ScriptBuilder b("S");
  QX_Macro_Variable* s = b.String("s");
  QX_Macro_Variable* n = b.Number("n");
  QX_Macro_Variable* x = b.Boolean("x");
  QX_Macro_Variable* y = b.Boolean("y");
  // Makes an action that belongs to no script, so the loop at the end of the test has to free it.
  // The variables it refers to come from the builder.
  const auto action = [&](uint32_t code, QX_Macro_Variable* assigned = nullptr) {
    QX_Macro_Action* a = New_script_action();
    a->code = code;
    a->assigned = assigned;
    return a;
  };
  // Fills the operands from small codes: -1 is the variable x, another negative number is y, 0 is
  // FALSE and any other number is TRUE. The cases give all five operands, since a TRUE in And and
  // a FALSE in Or count as spare only when they follow the operands in use.
  const auto and_or = [&](uint32_t code, std::initializer_list<int> operands) {
    QX_Macro_Action* a = action(code);
    int i = 0;
    for (int operand : operands) {
      if (operand < 0) Set_variable(a->values[i], operand == -1 ? x : y);
      else Set_boolean(a->values[i], operand != 0);
      ++i;
    }
    return a;
  };
  struct Case {
    const char* what;
    QX_Macro_Action* action;
    std::u16string display, output;
  } cases[] = {
      {"String_Set shows the variable and the constant",
       [&] {
         QX_Macro_Action* a = action(ACTION_STRING_SET, s);
         // Three characters: a tab, a backslash and a quote. The tab becomes \09 and the backslash
         // is doubled in both forms, while the quote is doubled only in the output text.
         Set_text(a->values[0], "\t\\\"");
         return a;
       }(),
       u"s = \"\\09\\\\\"\"", u"s = \"\\09\\\\\"\"\""},
      {"spare And operands", and_or(ACTION_BOOLEAN_AND, {-1, 1, 1, 1, 1}), u"x", u"Boolean_And( x )"},
      {"And of two", and_or(ACTION_BOOLEAN_AND, {-1, -2, 1, 1, 1}), u"x AND y", u"Boolean_And( x, y )"},
      {"Or of two", and_or(ACTION_BOOLEAN_OR, {-1, -2, 0, 0, 0}), u"x OR y", u"Boolean_Or( x, y )"},
      {"a FALSE in And is an operand", and_or(ACTION_BOOLEAN_AND, {-1, 0, 1, 1, 1}), u"x AND FALSE",
       u"Boolean_And( x, FALSE )"},
      {"a TRUE in Or is an operand", and_or(ACTION_BOOLEAN_OR, {-1, 1, 0, 0, 0}), u"x OR TRUE", u"Boolean_Or( x, TRUE )"},
      {"Comment raw, quotes never doubled",
       [&] {
         QX_Macro_Action* a = action(ACTION_COMMENT);
         // The inline comment keeps its single backslash. The expanded line of a comment does not:
         // there the backslash is doubled, as the list box test further down shows.
         Set_text(a->values[0], "a\\b \"q\"");
         return a;
       }(),
       u"Comment: a\\b \"q\"", u"Comment: a\\b \"q\""},
      {"Goto doubles quotes outside a list",
       [&] {
         QX_Macro_Action* a = action(ACTION_GOTO);
         // The label stands without surrounding quotes, yet it is escaped like a string: the
         // backslash is doubled in both forms, the quote only in the output text.
         Set_text(a->values[0], "a\"b\\");
         return a;
       }(),
       u"Goto: a\"b\\\\", u"Goto: a\"\"b\\\\"},
      {"hexadecimal and negative",
       [&] {
         QX_Macro_Action* a = action(kActionNumberPlus, n);
         Set_number(a->values[0], 255, 1);
         Set_number(a->values[1], -5);
         return a;
       }(),
       u"n = Number_Plus( 0xFF, -5 )", u"n = Number_Plus( 0xFF, -5 )"},
      {"nested",
       [&] {
         QX_Macro_Action* a = action(kActionNumberPlus, n);
         Set_number(a->values[0], 1);
         // Set_nested turns the second value into an action and returns that action, so its own
         // first value can be set in the same expression.
         Set_variable(Set_nested(a->values[1], kActionStringLength)->values[0], s);
         return a;
       }(),
       u"n = Number_Plus( 1, String_Length( s ) )", u"n = Number_Plus( 1, String_Length( s ) )"},
      {"Return without a value", action(ACTION_RETURN), u"Return", u"Return"},
      {"Return with one",
       [&] {
         QX_Macro_Action* a = action(ACTION_RETURN);
         Set_variable(a->values[0], n);
         return a;
       }(),
       u"Return( n )", u"Return( n )"},
      {"no arguments", action(kActionGetTime, n), u"n = Get_Time", u"n = Get_Time"},
      {"a blank line", action(ACTION_BLANK_LINE), u"", u""},
      {"Call with positional entries only",
       [&] {
         QX_Macro_Action* a = action(ACTION_CALL);
         Set_text(a->values[0], "Sub");
         Set_variable(Add_exchange(a, nullptr, true)->value, n);
         // The only entry with a name. The expected text has n and "t" but no 3, so a named entry
         // is skipped without leaving a gap between the positional ones.
         Set_number(Add_exchange(a, "named", false)->value, 3);
         Set_text(Add_exchange(a, nullptr, false)->value, "t");
         return a;
       }(),
       u"Call( \"Sub\", n, \"t\" )", u"Call( \"Sub\", n, \"t\" )"},
      {"Speech_From_Text without settings",
       [&] {
         QX_Macro_Action* a = action(ACTION_SPEECH_FROM_TEXT);
         Set_text(a->values[0], "hi");
         Set_boolean(a->values[1], true);
         // With this value empty the line ends after the second argument, with no empty string and
         // no trailing comma.
         Set_text(a->values[2], "");
         return a;
       }(),
       u"Speech_From_Text( \"hi\", TRUE )", u"Speech_From_Text( \"hi\", TRUE )"},
      {"String_Combine of two",
       [&] {
         QX_Macro_Action* a = action(ACTION_STRING_COMBINE, s);
         Set_text(a->values[0], "a");
         Set_variable(a->values[1], s);
         // Empty strings are the spare operands of String_Combine, as TRUE is for And and FALSE
         // for Or, and they are left out of the line.
         for (int i = 2; i < 5; ++i) Set_text(a->values[i], "");
         return a;
       }(),
       u"s = String_Combine( \"a\", s )", u"s = String_Combine( \"a\", s )"},
      {"an unknown code", action(183), u"<Invalid Action>", u"<Invalid Action>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Inline(c.action, true), c.display);
    EXPECT_EQ(Inline(c.action, false), c.output);
    // The actions were made while the table was built, outside the script builder, so each is
    // freed once here after both forms are checked.
    Free_script_action(c.action, true);
  }
  EXPECT_EQ(Inline(nullptr, true), u"<Invalid Action>");
}

// The top byte of the number chooses the emulation, and the key's name depends on it: the same low
// part 0x18 reads "Enter/Send" for 5250 and 3270 but "Enter" for VT100. A key unknown to a valid
// emulation and an unknown emulation give different messages. 0x0000FFFF, which lacks the
// 0x00010000 bit the others have, is shown as a plain decimal number.
TEST(ScriptTextInline, NamedKeysByEmulation) {
  QX_Macro_Action* key = New_script_action();
  key->code = ACTION_KEYPRESS_KEY;
  struct Case {
    uint32_t number;
    std::u16string text;
  } cases[] = {
      {0x00010018, u"Keypress_Key( \"5250\", \"Enter/Send\" )"},
      {0x09010018, u"Keypress_Key( \"5250\", \"Enter/Send\" )"},
      {0x11010018, u"Keypress_Key( \"3270\", \"Enter/Send\" )"},
      {0x15010018, u"Keypress_Key( \"VT100\", \"Enter\" )"},
      {0x13010070, u"Keypress_Key( \"VT220\", \"Ctrl-\\\" )"},
      {0x12010010, u"Keypress_Key( \"HP\", \"Clear Display\" )"},
      {0x1A010074, u"Keypress_Key( \"WEB\", \"Browser Back\" )"},
      {0x1A01003B, u"Keypress_Key( \"WEB\", <Invalid Key> )"},
      {0x1B010018, u"Keypress_Key( <Invalid Emulation>, <Invalid> )"},
      {0xFF010018, u"Keypress_Key( <Invalid Emulation>, <Invalid> )"},
      {0x0000FFFF, u"Keypress_Key( 65535 )"},
  };
  for (const Case& c : cases) {
    // The cast keeps the bits, so 0xFF010018 is stored as a negative number and its top byte must
    // still be read as 0xFF.
    Set_number(key->values[0], static_cast<int32_t>(c.number));
    EXPECT_EQ(Inline(key, true), c.text) << std::hex << c.number;
  }
  Free_script_action(key, true);
}

TEST(ScriptTextInline, LongTextsEndInDotsOneShortOfTheirRoom) {
  const std::string controls(kScriptTextMax, '\x02');
  QX_Macro_Action* set = New_script_action();
  set->code = ACTION_STRING_SET;
  // No variable is assigned, so the line starts with the quoted value itself and has no "name = "
  // in front.
  Set_text(set->values[0], controls.c_str());
  // The whole value fits its work buffer: quotes and 12897 characters.
  EXPECT_EQ(Value(&set->values[0], true).size(), static_cast<size_t>(kEscapedTextMax + 2));
  // An action line does not: it ends in "..." at 4999 characters.
  const std::u16string line = Inline(set, true);
  // An ASSERT, because the substr calls below rely on the length; a shorter line would make the
  // start position of the last one wrong or out of range.
  ASSERT_EQ(line.size(), static_cast<size_t>(kActionLineSize - 1));
  EXPECT_EQ(line.substr(0, 7), u"\"\\02\\02");
  EXPECT_EQ(line.substr(line.size() - 3), u"...");
  // Room for 10 means 9 characters and a terminator: one quote, five characters of the value and
  // three dots. Unlike the escape function, the line may be cut inside a rewrite, here after "\0".
  EXPECT_EQ(Inline(set, false, 10), u"\"\\02\\0...");
  // Two characters are all that fit, so even the dots are cut.
  EXPECT_EQ(Inline(set, false, 3), u"..");
  // An output text takes what its room holds.
  WCHAR output[50] = u"x";
  // The formatter appends to what the buffer already holds and returns -1, as there is no list
  // line to report. The "x", 48 characters of the line and the terminator make up the 50 cells,
  // and this cut leaves no dots.
  EXPECT_EQ(Format_action_text(set, nullptr, 0, false, nullptr, output, 50), -1);
  EXPECT_EQ(std::u16string(output), u"x" + line.substr(0, 48));
  Free_script_action(set, true);

  // Each item takes the room left; what does not fit is dropped.
  QX_Macro_Action* combine = New_script_action();
  combine->code = ACTION_STRING_COMBINE;
  for (int i = 0; i < 5; ++i) Set_text(combine->values[i], "abcdef");
  // The opening takes 16 characters, each string 8 and each separator 2: 16 + 8 + 2 + 8 + 2 = 36.
  // The dots bring it to 39, and the terminator fills the room of 40.
  EXPECT_EQ(Inline(combine, false, 40), u"String_Combine( \"abcdef\", \"abcdef\", ...");
  Free_script_action(combine, true);
}

TEST(ScriptTextInline, NestingPastTheLimitStopsWithDots) {
  QX_Macro_Action* top = New_script_action();
  top->code = ACTION_BOOLEAN_SET;
  QX_Macro_Action* at = top;
  // Goes down one level at a time, as Set_nested returns the new inner action. The chain is five
  // deeper than the limit, so the formatter has to stop before its end.
  for (int i = 0; i < kScriptNestingLimit + 5; ++i) at = Set_nested(at->values[0], ACTION_BOOLEAN_SET + 1);
  std::u16string expected = u"";
  for (int i = 0; i < kScriptNestingLimit; ++i) expected += u"Boolean_Not( ";
  expected += u"...";
  // The dots replace only what lies too deep. Each level already opened still gets its closing
  // bracket, so the brackets stay balanced. The outermost action shows just its value and adds no
  // bracket.
  for (int i = 0; i < kScriptNestingLimit; ++i) expected += u" )";
  EXPECT_EQ(Inline(top, true), expected);
  Free_script_action(top, true);
}

// A list box with a font of fixed metrics.
class ScriptTextList : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    InitCommonControls();
    LOGFONTW log{};
    // A negative height asks for the height of the characters and not of the whole cell.
    log.lfHeight = -12;
    // Eleven letters and the terminator make the 12.
    std::char_traits<char16_t>::copy(log.lfFaceName, u"Courier New", 12);
    font_ = CreateFontIndirectW(&log);
    // Comes after the font is made, because Make_list sends the font to the new window.
    list_ = Make_list(0);
  }
  // The windows go first, since they still use the font that is deleted after them.
  void TearDown() override {
    for (HWND list : lists_) DestroyWindow(list);
    DeleteObject(font_);
    DeviceTest::TearDown();
  }
  // Makes a list box without a parent and records it, so that TearDown destroys it. LBS_SORT is
  // not among the styles, so lines stay in the order they are added, which the index checks rely
  // on. A test passes further styles for another kind of selection.
  HWND Make_list(DWORD style) {
    HWND list = CreateWindowExW(0, WC_LISTBOX, u"", WS_POPUP | WS_VSCROLL | WS_HSCROLL | style, 0, 0, 300,
                                10 * 14 + 2, nullptr, nullptr, nullptr, nullptr);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
    lists_.push_back(list);
    return list;
  }
  std::vector<std::u16string> Lines(HWND list) const {
    std::vector<std::u16string> lines;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      // LB_GETTEXTLEN does not count the terminator, but LB_GETTEXT writes one, hence the extra
      // cell.
      std::vector<WCHAR> text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, i, 0)) + 1);
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      lines.push_back(text.data());
    }
    return lines;
  }
  LPARAM Data(HWND list, int line) const { return SendMessageW(list, LB_GETITEMDATA, line, 0); }
  std::vector<std::u16string> Lines() const { return Lines(list_); }

  HFONT font_ = nullptr;
  HWND list_ = nullptr;
  std::vector<HWND> lists_;
};

// Turns a record's address into the form of item data, so that the checks compare identity: the
// line must point at that very record and not at an equal one.
template <class T>
LPARAM Of(const T* record) {
  return reinterpret_cast<LPARAM>(record);
}

TEST_F(ScriptTextList, ExpandedLinesWithTheirLabelsIndentsAndRecords) {
  ScriptBuilder b("S");
  QX_Macro_Variable* s = b.String("s");
  QX_Macro_Variable* n = b.Number("n");
  QX_Macro_Action* plus = b.Action(kActionNumberPlus);
  plus->assigned = n;
  Set_number(plus->values[0], 1);
  QX_Macro_Action* length = Set_nested(plus->values[1], kActionStringLength);
  Set_variable(length->values[0], s);
  QX_Macro_Action* call = b.Action(ACTION_CALL);
  Set_text(call->values[0], "Sub");
  // An entry without a name gets no line of its own in the expanded call, but it still counts: the
  // named entry added after it is labelled 4.2.
  Set_variable(Add_exchange(call, nullptr, false)->value, s);
  QX_Macro_Exchange* named = Add_exchange(call, "back", true);
  Set_variable(named->value, n);
  QX_Macro_Action* key = b.Action(ACTION_KEYPRESS_KEY);
  Set_number(key->values[0], 0x00010018);
  QX_Macro_Action* comment = b.Action(ACTION_COMMENT);
  Set_text(comment->values[0], "a\\b");
  QX_Macro_Action* both = b.Action(ACTION_BOOLEAN_AND);
  Set_variable(both->values[0], b.Boolean("x"));
  Set_boolean(both->values[1], true);
  // The FALSE is a real operand of And, while the TRUE values around it are spare. The heading
  // therefore reads Test1 AND Test3, and the lines keep the operand's own number, 7.1 and then
  // 7.3.
  Set_boolean(both->values[2], false);
  Set_boolean(both->values[3], true);
  Set_boolean(both->values[4], true);
  QX_Macro_Action* last = b.Action(kActionMessage);
  Set_text(last->values[0], "m");
  Set_number(last->values[1], 2);

  // The result is the index of the action's own line, not of the last line added. This action
  // takes five lines (heading, two values, nested action and its value), so the next one returns
  // 5. The label comes first, then a tab, then four spaces for each level of indent.
  EXPECT_EQ(Format_action_text(plus, u"3", 1, true, list_, nullptr, 0), 0);
  EXPECT_EQ(Format_action_text(call, u"4", 0, true, list_, nullptr, 0), 5);
  EXPECT_EQ(Format_action_text(key, u"5", 0, true, list_, nullptr, 0), 9);
  EXPECT_EQ(Format_action_text(comment, u"6", 0, true, list_, nullptr, 0), 11);
  EXPECT_EQ(Format_action_text(both, u"7", 0, true, list_, nullptr, 0), 12);
  EXPECT_EQ(Format_action_text(last, u"8", 0, true, list_, nullptr, 0), 15);
  const std::vector<std::u16string> expected = {
      u"3\t    n = Number_Plus( Number1, Number2 )",
      u"3.1\t            Number1 -> 1",
      u"3.2\t            Number2 -> Action: ",
      u"3.2.1\t                String_Length( String )",
      u"3.2.1.1\t                    String -> Variable: s",
      u"4\tCall( Script, Optional 1, Optional 2, Optional 3, Optional 4 )",
      u"4.6\t        Script -> \"Sub\"",
      u"4.2\t    back  <-->  Value:",
      u"4.2.1\t        Value -> Variable: n",
      u"5\tKeypress_Key( Key )",
      u"5.1\t        Key -> \"Enter/Send\"",
      u"6\tComment: a\\\\b",
      u"7\t( Test1 AND Test3 )",
      u"7.1\t        Test1 -> Variable: x",
      u"7.3\t        Test3 -> FALSE",
      u"8\tMessage( Message, Timeout (Seconds) )",
      u"8.1\t    Message -> \"m\"",
      u"8.2\t    Timeout (Seconds) -> 2",
  };
  EXPECT_EQ(Lines(), expected);
  const LPARAM data[] = {Of(plus), Of(&plus->values[0]), Of(&plus->values[1]), Of(length), Of(&length->values[0]),
                         Of(call), Of(&call->values[0]), Of(named), Of(&named->value), Of(key), Of(&key->values[0]),
                         Of(comment), Of(both), Of(&both->values[0]), Of(&both->values[2]), Of(last)};
  // A value line carries the value, a nested action's line the inner action and an entry's line
  // the exchange, so a selected line leads straight to the part it shows. The two value lines of
  // the last action are not covered.
  for (size_t i = 0; i < std::size(data); ++i) EXPECT_EQ(Data(list_, static_cast<int>(i)), data[i]) << i;

  // In an output text the lines follow one another with line breaks, and
  // the texts are written, not displayed.
  WCHAR output[400] = {};
  EXPECT_EQ(Format_action_text(plus, nullptr, 0, true, nullptr, output, 400), -1);
  // Appended directly after the previous text. The expected string has "s" and "Boolean_And" side
  // by side, so the caller has to supply any break between two actions.
  EXPECT_EQ(Format_action_text(both, nullptr, 0, false, nullptr, output, 400), -1);
  EXPECT_EQ(std::u16string(output),
            u"n = Number_Plus( Number1, Number2 )\r\n        Number1 -> 1\r\n        Number2 -> Action: \r\n"
            u"            String_Length( String )\r\n                String -> Variable: s"
            u"Boolean_And( x, FALSE )");
}

TEST_F(ScriptTextList, EntryVariableParameterAndScriptLines) {
  ScriptBuilder b("Caf\xC3\xA9");
  QX_Macro_Variable* kept = b.String("kept", true);
  QX_Macro_Action* call = b.Action(ACTION_CALL);
  QX_Macro_Exchange* in = Add_exchange(call, "in", false);
  Set_text(in->value, "a\"b");
  QX_Macro_Exchange* out = Add_exchange(call, "out", true);
  Set_variable(out->value, kept);
  QX_Macro_Exchange* positional = Add_exchange(call, nullptr, false);
  QX_Macro_Exchange* foreign = Add_exchange(call, "x", false);
  // The entry has a name, so only its changed kind can make it invalid. It gets a line saying so,
  // whereas the entry without a name gets no line at all.
  foreign->kind = SCRIPT_NODE_PARAMETER;
  b.Parameter('"', "Count");
  b.Parameter('$', "Flag");

  EXPECT_EQ(Add_exchange_line(in, u"2.1", 1, false, list_, nullptr, 0), 0);
  EXPECT_EQ(Add_exchange_line(out, nullptr, 0, false, list_, nullptr, 0), 1);
  // Returns -1 and adds nothing, which is why the next line still gets index 2.
  EXPECT_EQ(Add_exchange_line(positional, nullptr, 0, false, list_, nullptr, 0), -1);
  EXPECT_EQ(Add_exchange_line(foreign, nullptr, 0, false, list_, nullptr, 0), 2);
  // The last argument decides whether " (Persistent)" is added; the next call shows the same
  // variable without it.
  EXPECT_EQ(Add_variable_line(kept, u"v", 1, list_, nullptr, 0, true), 3);
  EXPECT_EQ(Add_variable_line(kept, nullptr, 0, list_, nullptr, 0, false), 4);
  EXPECT_EQ(Add_variable_line(nullptr, nullptr, 0, list_, nullptr, 0, true), 5);
  EXPECT_EQ(Add_parameter_line(b->parameters, 1, list_), 6);
  EXPECT_EQ(Add_parameter_line(b->parameters->next, 2, list_), 7);
  EXPECT_EQ(Add_script_line(b.get(), nullptr, 0, list_), 8);
  EXPECT_EQ(Add_script_line(nullptr, u"9", 0, list_), 9);
  const std::vector<std::u16string> expected = {
      u"2.1\t    in  <---  \"a\"b\"",
      u"out  <-->  kept",
      u"<Invalid Optional>",
      u"v\t    kept (Persistent)",
      u"kept",
      u"<Invalid Variable>",
      u"1\tCount  (Number)",
      u"2\tFlag  (Boolean)",
      u"Caf\u00e9",
      u"9\t<Invalid Script>",
  };
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(Data(list_, 0), Of(in));
  EXPECT_EQ(Data(list_, 3), Of(kept));
  EXPECT_EQ(Data(list_, 6), Of(b->parameters));

  // In an output text an entry's label is its line break; quotes double.
  WCHAR output[100] = u"Call( \"Sub\" )";
  Add_exchange_line(in, u"\r\n", 1, false, nullptr, output, 100);
  // Expanded into an output text, the entry contributes only its value line, two levels in. The
  // label is written without the tab that follows it in a list box.
  Add_exchange_line(out, u"\r\n", 1, true, nullptr, output, 100);
  EXPECT_EQ(std::u16string(output),
            u"Call( \"Sub\" )\r\n    in  <---  \"a\"\"b\"\r\n        Value -> Variable: kept");
}

TEST_F(ScriptTextList, TheActionListIsNumberedAndIndentedByItsBlocks) {
  const uint32_t codes[] = {ACTION_COMMENT, ACTION_IF,      kActionMessageClear,     ACTION_ELSE,   kActionMessageClear,
                            ACTION_END_IF,  ACTION_LABEL,   ACTION_SWITCH,     ACTION_CASE,   kActionMessageClear,
                            ACTION_BREAK,   ACTION_CASE,    ACTION_SWITCH,     ACTION_CASE,   kActionMessageClear,
                            ACTION_BREAK,   ACTION_END_SWITCH, ACTION_BREAK,   ACTION_DEFAULT, kActionMessageClear,
                            ACTION_END_SWITCH, ACTION_BLANK_LINE, ACTION_WHILE, ACTION_IF_NOT, ACTION_BREAK,
                            ACTION_END_IF, ACTION_END_WHILE, ACTION_RETURN};
  // The base level is 1; labels and blank lines stand at 0 without changing the level of what
  // follows. Else, Case and Default stand level with the action that opened their block, and their
  // bodies one deeper. Break stays at the level of the body it is in, so the one right after the
  // inner End_Switch is at 2, inside the outer Case.
  const int indents[] = {1, 1, 2, 1, 2, 1, 0, 1, 1, 2, 2, 1, 2, 2, 3, 3, 2, 2, 1, 2, 1, 0, 1, 2, 3, 2, 1, 1};
  static_assert(std::size(codes) == std::size(indents));
  ScriptBuilder b("S");
  for (uint32_t code : codes) b.Action(code);
  Fill_action_list(list_, b.get(), false, nullptr, nullptr);
  const std::vector<std::u16string> lines = Lines();
  ASSERT_EQ(lines.size(), std::size(codes));
  QX_Macro_Action* action = b->actions;
  for (size_t i = 0; i < lines.size(); ++i, action = action->next) {
    SCOPED_TRACE(i + 1);
    const std::string number = std::to_string(i + 1);
    const std::u16string prefix = std::u16string(number.begin(), number.end()) + u"\t" +
                                  std::u16string(static_cast<size_t>(indents[i]) * 4, u' ');
    EXPECT_EQ(lines[i].substr(0, prefix.size()), prefix);
    // The prefix check alone would accept too deep an indent, so the next character must not be a
    // space. A line that ends at its prefix, as the blank line does, has no such character and 'x'
    // is used in its place.
    EXPECT_NE(lines[i].size() > prefix.size() ? lines[i][prefix.size()] : u'x', u' ');
    EXPECT_EQ(Data(list_, static_cast<int>(i)), Of(action));
  }
  EXPECT_EQ(lines[1], u"2\t    If( <Invalid Value Type 0> )");  // no test value given
  EXPECT_EQ(lines[21], u"22\t");

  // Past the nesting limit the indent stops growing.
  ActionIndenter indenter;
  for (int i = 0; i < 100; ++i) indenter.Next(ACTION_WHILE);
  // The indenter itself keeps counting: base level 1 and 100 open blocks give 101. The cap is
  // applied only when the line's text is made, so the matching end actions can still bring the
  // level back correctly.
  EXPECT_EQ(indenter.Next(kActionMessageClear), 101);
  ScriptBuilder deep("D");
  for (int i = 0; i < 40; ++i) deep.Action(ACTION_WHILE);
  Fill_action_list(list_, deep.get(), false, nullptr, nullptr);
  // The 40th While is at level 40, but its text has only the limit's worth of spaces.
  EXPECT_EQ(Lines().back(), u"40\t" + std::u16string(kScriptNestingLimit * 4, u' ') + u"While( <Invalid Value Type 0> )");
}

TEST_F(ScriptTextList, FillersSelectAndCentre) {
  ScriptBuilder b("S");
  std::vector<QX_Macro_Action*> actions;
  for (int i = 0; i < 40; ++i) actions.push_back(b.Action(kActionMessageClear));
  Fill_action_list(list_, b.get(), false, actions[9], actions[30]);
  EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 9);
  const auto height = static_cast<int>(SendMessageW(list_, LB_GETITEMHEIGHT, 0, 0));
  RECT client;
  GetClientRect(list_, &client);
  const int rows = client.bottom / height;
  ASSERT_GT(rows, 2);
  EXPECT_EQ(SendMessageW(list_, LB_GETTOPINDEX, 0, 0), 30 - rows / 2);
  Fill_action_list(list_, b.get(), false, nullptr, actions[1]);
  EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 0);  // none given: the first line
  EXPECT_EQ(SendMessageW(list_, LB_GETTOPINDEX, 0, 0), 0);

  // The script list is a multiple-selection list: the script is added to
  // the selection.
  HWND scripts = Make_list(LBS_EXTENDEDSEL);
  ScriptBuilder second("Second");
  b->next = second.get();
  Fill_script_list(scripts, b.get(), second.get(), nullptr);
  EXPECT_EQ(Lines(scripts), (std::vector<std::u16string>{u"S", u"Second"}));
  // Asked for each line with LB_GETSEL, because several lines can be selected in this kind of
  // list.
  EXPECT_EQ(SendMessageW(scripts, LB_GETSEL, 1, 0), 1);
  EXPECT_EQ(SendMessageW(scripts, LB_GETSEL, 0, 0), 0);
  // second is destroyed before b, in reverse order of declaration, so the link to it is taken out
  // first.
  b->next = nullptr;

  // Parameter variables stay out of the variable list; positional entries
  // out of the exchange list.
  b.Number("count")->parameter = 1;
  QX_Macro_Variable* total = b.Number("total", true);
  b.Parameter('"', "count");
  Fill_variable_list(list_, SCRIPT_NODE_NUMBER_VARIABLE, b.get(), total, nullptr);
  // Only the one line is left of the forty from before, so a filler empties the list first.
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"total (Persistent)"}));
  EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 0);
  Fill_parameter_list(list_, b.get(), nullptr, nullptr);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"1\tcount  (Number)"}));
  QX_Macro_Action* call = b.Action(ACTION_CALL);
  Add_exchange(call, nullptr, false);
  QX_Macro_Exchange* named = Add_exchange(call, "v", false);
  Set_number(named->value, 7);
  Fill_exchange_list(list_, call->exchanges, named, named);
  EXPECT_EQ(Lines(), (std::vector<std::u16string>{u"v  <---  7"}));
  EXPECT_EQ(SendMessageW(list_, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ScriptTextList, TheHorizontalExtentReachesTheWidestLine) {
  HDC dc = GetDC(list_);
  // Without this the text would be measured in the device context's default font and not in the
  // list's.
  SelectObject(dc, font_);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  const auto width = [&](const std::u16string& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  };
  const int average = metric.tmAveCharWidth;
  ASSERT_GT(average, 0);
  const std::u16string plain(60, u'x'), tabbed = u"1\tab";
  // Makes sure the font really is fixed-pitch, as the sums below count in average character
  // widths.
  EXPECT_EQ(width(plain), 60 * average);  // a fixed-pitch face
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(tabbed.c_str()));
  Set_list_horizontal_extent(list_);
  // A line with a tab is given 15 average widths on top of its measured width, a plain line only
  // one.
  EXPECT_EQ(SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0), width(tabbed) + 15 * average);
  SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(plain.c_str()));
  Set_list_horizontal_extent(list_);
  // The extent follows the widest line: 60 characters and one more width make 61, well beyond the
  // short line with the tab.
  EXPECT_EQ(SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0), 61 * average);
  ReleaseDC(list_, dc);
  // The list now scrolls sideways as far as that.
  SendMessageW(list_, WM_HSCROLL, SB_RIGHT, 0);
  RECT client;
  GetClientRect(list_, &client);
  // At the far right the scroll position is the extent less the visible width, so the end of the
  // widest line is in view.
  EXPECT_EQ(GetScrollPos(list_, SB_HORZ), 61 * average - client.right);
}

}  // namespace
