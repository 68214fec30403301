// Screen actions on a session's real screen: the script message laid out
// in the view's message box (double-wide characters with their marker
// cells), the cursor clamped to the screen, screen text read and cut at
// whole characters, and the search of rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/script/script_executor.h"
#include "client/script/script_instance.h"
#include "client/script/script_log.h"
#include "client/script/script_state.h"
#include "client/runtime/session.h"
#include "client/shell/view_access.h"
#include "client/shell/view_window.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/shared/script/script_builder.h"

namespace {

using namespace qx::test;

enum Code : uint32_t {
  kSetCursorPosition = 22, kMessage = 23, kSearchScreen = 56, kGetScreenText = 59, kGetScreenTextLength = 60,
  kGetScreenTextColumns = 61, kGetPositionColumn = 89, kGetPositionRow = 90, kGetNumFields = 111,
  kGetFieldIndex = 112, kGetFieldIndexRowText = 113, kGetFieldRow = 115, kGetFieldColumn = 116,
  kGetFieldLength = 117,
};

struct Arg {
  bool text;
  std::string string;
  int number;
};
Arg S(std::string text) { return {true, std::move(text), 0}; }
Arg N(int number) { return {false, {}, number}; }

class ScreenActionsTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    StartSession(EMULATION_VTHP, kTerminalTypeVt220);
    script_ = std::make_unique<ScriptBuilder>("Screen");
    instance_ = Create_script_instance(0, script_->get());
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    Free_script_instance(instance_, true);
    g_dwScriptMessageTimeout = 0;
    HostViewTest::TearDown();
  }
  ScriptEvaluatedValue Run(uint32_t code, const std::vector<Arg>& args) {
    QX_Macro_Action* action = New_script_action();
    action->code = code;
    for (size_t i = 0; i < args.size(); ++i) {
      if (args[i].text) Set_text(action->values[i], args[i].string.c_str());
      else Set_number(action->values[i], args[i].number);
    }
    QX_Macro_Action* next = nullptr;
    ScriptEvaluatedValue value{};
    EXPECT_EQ(Execute_script_action(instance_, action, &next, &value, 0, 0, 0), 0) << code;
    Free_script_action(action, true);
    return value;
  }
  std::string Text(uint32_t code, const std::vector<Arg>& args) { return Run(code, args).text; }
  std::u16string Box() {
    const WCHAR* text = view_->GetMessageText();
    return text ? std::u16string(text) : std::u16string();
  }
  static std::u16string Line(std::u16string text) {
    text.resize(20, u' ');
    return text;
  }

  std::unique_ptr<ScriptBuilder> script_;
  QX_Macro_Instance* instance_ = nullptr;
};

TEST_F(ScreenActionsTest, TheMessageIsLaidOutInLinesOfTwentyCells) {
  int visible = 0;
  Get_screen_window(nullptr, nullptr, &visible, nullptr);
  ASSERT_GE(visible / 20, 2) << "the test view shows " << visible << " columns";
  struct Case {
    const char* text;
    std::vector<std::u16string> lines;
  } cases[] = {
      // 30 characters: 20, then 10.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", {u"ABCDEFGHIJKLMNOPQRST", u"UVWXYZ1234"}},
      // A double-wide character takes two cells (its marker shows blank);
      // cell by cell, one may be split at the end of a line.
      {"ABCDEFGHIJKLMNOPQRS\xE4\xB8\xAD" "Z", {u"ABCDEFGHIJKLMNOPQRS\u4E2D", u" Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Run(kMessage, {S(c.text), N(5)});
    std::u16string expected;
    for (const std::u16string& line : c.lines) expected += Line(line);
    EXPECT_EQ(Box(), expected);
  }
  // Within 3600 s the message goes at its time; else when the scripts end.
  Run(kMessage, {S("x"), N(3600)});
  EXPECT_NE(g_dwScriptMessageTimeout, kScriptMessageUntilIdle);
  Run(kMessage, {S("x"), N(3601)});
  EXPECT_EQ(g_dwScriptMessageTimeout, kScriptMessageUntilIdle);
  Run(kMessage, {S("x"), N(0)});
  EXPECT_EQ(g_dwScriptMessageTimeout, kScriptMessageUntilIdle);
}

// The rows that end a row of the message box break between words; a word
// longer than a line is cut, never between a wide character and its marker.
TEST_F(ScreenActionsTest, TheLastLineOfABoxRowBreaksAtWords) {
  int visible = 0;
  Get_screen_window(nullptr, nullptr, &visible, nullptr);
  const int perRow = visible / 20;
  if (perRow < 2 || perRow > 5) GTEST_FAIL() << "the test view shows " << visible << " columns";
  // Fill the lines before the breaking one cell by cell.
  const std::string before(static_cast<size_t>(20 * (perRow - 1)), '.');
  std::u16string filled;
  for (int i = 0; i < perRow - 1; ++i) filled += Line(u"...................." );
  Run(kMessage, {S(before + "one two three four five"), N(5)});
  EXPECT_EQ(Box(), filled + Line(u"one two three four") + Line(u"five"));
  // A word longer than the line: cut at the room left, one cell earlier
  // before a wide character's marker.
  Run(kMessage, {S(before + "abcdefghijklmnopqrs\xE4\xB8\xAD" "xyz"), N(5)});
  EXPECT_EQ(Box(), filled + Line(u"abcdefghijklmnopqrs") + Line(u"\u4E2D xyz"));
}

TEST_F(ScreenActionsTest, TheCursorIsClampedToTheScreen) {
  struct Case {
    int row, column, shownRow, shownColumn;
  } cases[] = {{0, 200, 1, 80}, {-5, 0, 1, 1}, {24, 80, 24, 80}, {99, 3, 24, 3}, {2, 5, 2, 5}};
  for (const Case& c : cases) {
    Run(kSetCursorPosition, {N(c.row), N(c.column)});
    EXPECT_EQ(Run(kGetPositionRow, {}).number, c.shownRow) << c.row << "," << c.column;
    EXPECT_EQ(Run(kGetPositionColumn, {}).number, c.shownColumn) << c.row << "," << c.column;
  }
}

TEST_F(ScreenActionsTest, ScreenTextIsReadCutAndSearched) {
  Host("\x1b[2J\x1b[1;1HHello World\x1b[3;75Hend of");
  Display();
  EXPECT_EQ(Text(kGetScreenText, {N(1), N(7)}), "World" + std::string(69, ' '));
  EXPECT_EQ(Text(kGetScreenText, {N(0), N(-4)}), "Hello World" + std::string(69, ' '));
  EXPECT_EQ(Text(kGetScreenText, {N(25), N(1)}), "");
  EXPECT_EQ(Text(kGetScreenText, {N(1), N(81)}), "");
  EXPECT_EQ(Text(kGetScreenTextLength, {N(1), N(1), N(5)}), "Hello");
  EXPECT_EQ(Text(kGetScreenTextLength, {N(1), N(1), N(-1)}).size(), 80u);
  EXPECT_EQ(Text(kGetScreenTextColumns, {N(1), N(1), N(0)}), "");
  EXPECT_EQ(Text(kGetScreenTextColumns, {N(3), N(75), N(20)}), "end of");
  EXPECT_EQ(Text(kGetScreenTextColumns, {N(1), N(7), N(3)}), "Wor");
  struct Case {
    const char* text;
    int top, bottom;
    bool ignoreCase, found;
  } cases[] = {
      {"World", 1, 24, false, true}, {"world", 1, 24, false, false}, {"world", 1, 24, true, true},
      {"end of", 2, 0, false, true}, {"Hello", 2, 24, false, false}, {"", 5, 5, false, true},
      {"end", 1, 2, false, false},
  };
  for (const Case& c : cases) {
    QX_Macro_Action* action = New_script_action();
    action->code = kSearchScreen;
    Set_text(action->values[0], c.text);
    Set_number(action->values[1], c.top);
    Set_number(action->values[2], c.bottom);
    Set_boolean(action->values[3], c.ignoreCase);
    QX_Macro_Action* next = nullptr;
    ScriptEvaluatedValue value{};
    EXPECT_EQ(Execute_script_action(instance_, action, &next, &value, 0, 0, 0), 0);
    EXPECT_EQ(value.boolean != 0, c.found) << c.text << " " << c.top << "-" << c.bottom;
    Free_script_action(action, true);
  }
}

// A cut by bytes never ends inside a character.
TEST_F(ScreenActionsTest, AByteCutKeepsWholeCharacters) {
  Host("\x1b[1;1Ha\xe9\xe9z");
  Display();
  const std::string whole = Text(kGetScreenText, {N(1), N(1)});
  ASSERT_EQ(whole.substr(0, 6), "a\xC3\xA9\xC3\xA9z") << whole;
  EXPECT_EQ(Text(kGetScreenTextLength, {N(1), N(1), N(2)}), "a");
  EXPECT_EQ(Text(kGetScreenTextLength, {N(1), N(1), N(4)}), "a\xC3\xA9");
  EXPECT_EQ(Text(kGetScreenTextLength, {N(1), N(1), N(5)}), "a\xC3\xA9\xC3\xA9");
}

// The 5250 field layout of the recorded sign-on screen, by field index.
TEST_F(ScreenActionsTest, FieldActionsReadTheFieldsOfA5250Screen) {
  StartSession(EMULATION_5250, kTerminalType5250);
  ReplayFlow("tn5250/login.yml", true, 4);
  Display();
  ASSERT_NE(Row(5).find("User"), std::string::npos) << View_rows(*view_);
  const int fields = Run(kGetNumFields, {}).number;
  ASSERT_GE(fields, 2);
  // The user field: after "User" on its row.
  QX_Macro_Action* action = New_script_action();
  action->code = kGetFieldIndexRowText;
  Set_text(action->values[0], "user");
  Set_boolean(action->values[1], true);
  Set_boolean(action->values[2], true);
  QX_Macro_Action* next = nullptr;
  ScriptEvaluatedValue value{};
  EXPECT_EQ(Execute_script_action(instance_, action, &next, &value, 0, 0, 0), 0);
  Free_script_action(action, true);
  const int user = value.number;
  ASSERT_GE(user, 0);
  ASSERT_LT(user, fields);
  const int row = Run(kGetFieldRow, {N(user)}).number;
  const int column = Run(kGetFieldColumn, {N(user)}).number;
  EXPECT_EQ(row, 6);
  EXPECT_GT(column, 40);
  EXPECT_GT(Run(kGetFieldLength, {N(user)}).number, 0);
  EXPECT_EQ(Run(kGetFieldIndex, {N(row), N(column)}).number, user);
  EXPECT_EQ(Run(kGetFieldRow, {N(fields + 5)}).number, 0) << "a field that is not there";
}

}  // namespace
