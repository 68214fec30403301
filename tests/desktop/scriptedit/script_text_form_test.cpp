// The script text form: every build message with the line that gives it,
// the statements' edge cases, the indentation of written lines, the
// encodings, and round trips of the model's scripts through the text.
#include "desktop/scriptedit/script_text_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/windows.h"
#include "shared/script/action_table.h"
#include "shared/script/script_text.h"
#include "tests/shared/script/round_trip_scripts.h"
#include "tests/shared/script/script_builder.h"
#include "tests/support/desktop_test.h"

namespace qx::test {
namespace {

// Each 16-bit unit is written low byte first, so the euro sign, U+20AC, becomes the bytes AC 20.
// The string may hold zero bytes, since every ASCII letter has one as its high half, so it has to
// be handled by its size and not as a C string.
std::string Utf16le(const std::u16string& text, bool mark = true) {
  std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// The UTF-8 mark in front decides how the bytes are read: without it they would be taken as ANSI,
// as the encodings test below does on purpose. The name t.qxt is what the build puts in front of
// its messages. A build with errors gives a null ScriptPtr.
ScriptPtr Build(const std::string& text) {
  return ScriptPtr(Build_script_text_bytes("\xEF\xBB\xBF" + text, u"t.qxt"));
}

// Reads the messages that the latest build left in Script_text_build(). The next build replaces
// them, so call this before building anything else.
std::string Messages() {
  std::string all;
  for (const std::u16string& message : Script_text_build().messages) all += NarrowUtf8(message) + "\n";
  return all;
}

// Gives an empty string when the build left no message, so a comparison fails in the ordinary way
// instead of calling front() on an empty list.
std::string First_message() {
  const auto& messages = Script_text_build().messages;
  return messages.empty() ? std::string() : NarrowUtf8(messages.front());
}

// Lines 1 to 4 declare s, n and b; the case's line is line 5.
const char kHead[] = "Script( T )\r\nString( s )\r\nNumber( n )\r\nBoolean( b )\r\n";

// One line of script text and the message it must cause. Numbers from 2000 up are errors and must
// give no script; those below are warnings.
struct MessageCase {
  unsigned number;
  std::string line;
  std::string message;  // exact; empty: only the prefix "t.qxt(5) : error QX<n>: " is checked
};

// Wraps TRUE from the inside out: a depth of 2 gives b = Boolean_Not( Boolean_Not( TRUE ) ). The
// limit is tested from both sides, with 31 levels building in the edge cases and 32 giving QX2038
// here.
std::string Nested_nots(int depth) {
  std::string text = "TRUE";
  for (int i = 0; i < depth; ++i) text = "Boolean_Not( " + text + " )";
  return "b = " + text;
}

TEST(ScriptTextForm, EachMessageNumberComesFromItsLineWordForWord) {
  // The lines lean on the variables of kHead. Number( S ) collides with the string s because names
  // are compared without regard to case. The line for 2001 has 1048577 characters, one more than
  // the limit. The messages 1004 and 2039 name the file without a line.
  const std::vector<MessageCase> cases = {
      {1001, "s = \"C:\\temp\"",
       "t.qxt(5) : warning QX1001: You should use two backslash characters (\"\\\\\") to represent a single "
       "backslash character: s = \"C:\\temp\""},
      {1002, "b = Boolean_And( b )",
       "t.qxt(5) : warning QX1002: action(Boolean_And): not enough parameter values(1); there must be at least 2: "
       "b = Boolean_And( b )"},
      {1004, "n = Number_Divide( n, 0 )", "t.qxt : warning QX1004: Action 5: Division by 0 is not allowed."},
      {2001, std::string((1u << 20) + 1, 'x'),
       "t.qxt(5) : error QX2001: text line is too many characters; limit is 1048576"},
      {2002, "Script( Again )", "t.qxt(5) : error QX2002: keyword Script already used: Script( Again )"},
      {2004, "String x", "t.qxt(5) : error QX2004: missing '(' after keyword 'String': String x"},
      {2005, "String( )", "t.qxt(5) : error QX2005: missing parameter for keyword 'String': String( )"},
      {2006, "String( v, maybe )",
       "t.qxt(5) : error QX2006: second parameter for keyword 'String' must be True or False: String( v, maybe )"},
      {2007, "Profile( Host", "t.qxt(5) : error QX2007: missing ')' after parameter to keyword 'Profile': Profile( Host"},
      {2008, "Profile( Host ) x",
       "t.qxt(5) : error QX2008: extra character(s) after parameter for keyword 'Profile': Profile( Host ) x"},
      {2009, "Number( S )",
       "t.qxt(5) : error QX2009: The variable name 'S' is already in use by a string variable: Number( S )"},
      {2010, "Boolean( N )",
       "t.qxt(5) : error QX2010: The variable name 'N' is already in use by a number variable: Boolean( N )"},
      {2011, "String( B )",
       "t.qxt(5) : error QX2011: The variable name 'B' is already in use by a boolean variable: String( B )"},
      {2012, "Activate( Sometimes )",
       "t.qxt(5) : error QX2012: invalid activation method 'Sometimes': Activate( Sometimes )"},
      {2013, "Re\x01turn", "t.qxt(5) : error QX2013: non-printable character (0x1) is not allowed, at column 3: Re\x01turn"},
      {2014, "=x", "t.qxt(5) : error QX2014: invalid character '=' at the beginning of the line: =x"},
      {2015, "Activate( On_Key, , Alt )",
       "t.qxt(5) : error QX2015: parameter cannot be empty: Activate( On_Key, , Alt )"},
      {2016, "Activate( From_Menu, Connection )",
       "t.qxt(5) : error QX2016: too many parameters; maximum is 1 for From_Menu: Activate( From_Menu, Connection )"},
      {2017, "Activate( On_Key, 0, Alt )",
       "t.qxt(5) : error QX2017: invalid key value (0 = 0); must be 1-0xFFFF: Activate( On_Key, 0, Alt )"},
      {2018, "Activate( On_Key, 53, Meta )",
       "t.qxt(5) : error QX2018: invalid key modifier (Meta); must be \"None\" or \"Alt\" or \"Ctrl\" or \"Shift\": "
       "Activate( On_Key, 53, Meta )"},
      {2019, "Goto there", "t.qxt(5) : error QX2019: missing ':' after keyword 'Goto': Goto there"},
      {2020, "Get_Time now", "t.qxt(5) : error QX2020: extra characters after keyword 'Get_Time': Get_Time now"},
      {2021, "String( Goto )",
       "t.qxt(5) : error QX2021: the value 'Goto' is an action, which is not allowed in the script text editor.: "
       "String( Goto )"},
      {2022, "s x", "t.qxt(5) : error QX2022: missing '=' after variable 's': s x"},
      {2023, "s =", "t.qxt(5) : error QX2023: missing assignment for variable 's': s ="},
      {2024, "s = @", "t.qxt(5) : error QX2024: invalid assignment for variable 's': s = @"},
      {2025, "Frobnicate( 1 )", "t.qxt(5) : error QX2025: unknown action 'Frobnicate': Frobnicate( 1 )"},
      {2026, "s = Get_Time",
       "t.qxt(5) : error QX2026: variable 's' type 'String' is not the same as the action 'Get_Time' return type "
       "'Number': s = Get_Time"},
      {2027, "s = n",
       "t.qxt(5) : error QX2027: variable 's' type 'String' is not the same as the variable 'n' type 'Number': s = n"},
      {2028, "s = 5",
       "t.qxt(5) : error QX2028: variable 's' type 'String' is not the same as the assignment '5' type 'Number': s = 5"},
      {2029, "Message( \"abc, 1 )",
       "t.qxt(5) : error QX2029: action(Message) parameter 1: no closing quote found in string(\"abc, 1 )): "
       "Message( \"abc, 1 )"},
      {2030, "Goto: a(b", "t.qxt(5) : error QX2030: the label(a(b) cannot be an action: Goto: a(b"},
      {2031, "Get_Time()", "t.qxt(5) : error QX2031: action(Get_Time): unexpected-character ')': Get_Time()"},
      {2032, "Message( \"a\" )",
       "t.qxt(5) : error QX2032: action(Message): not enough parameter values(1); there must be 2: Message( \"a\" )"},
      {2038, Nested_nots(32), ""},
      {2039, "Goto: nowhere", "t.qxt : error QX2039: Goto action Label \"nowhere\" not specified."},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.number);
    ScriptPtr script = Build(std::string(kHead) + c.line + "\r\nReturn\r\n");
    // A warning says nothing here about whether a script came out; only the errors are held to a
    // null result.
    if (c.number >= 2000) {
      EXPECT_EQ(script, nullptr);
    }
    // Only the first message is compared, so a case may cause further ones without failing.
    const std::string first = First_message();
    if (!c.message.empty()) {
      EXPECT_EQ(first, c.message);
    } else {
      const std::string kind = c.number >= 2000 ? "error" : "warning";
      // Searching backwards from position 0 can match only at the very start, so this tests the
      // prefix, for example "t.qxt(5) : error QX2038: ".
      EXPECT_EQ(first.rfind("t.qxt(5) : " + kind + " QX" + std::to_string(c.number) + ": ", 0), 0u) << Messages();
    }
  }
}

TEST(ScriptTextForm, FileMessagesNameTheFileAndNoLine) {
  EXPECT_EQ(Build_script_text_bytes("\xFE\xFF", u"big.qxt"), nullptr);
  EXPECT_EQ(First_message(), "big.qxt(0) : error QX2034: File is too small; bytes: 2.");
  // The length of 6 is needed because the bytes contain zeros. Without it the string would end
  // after the two bytes of the mark, and the build would say "too small" again instead of naming
  // the encoding.
  EXPECT_EQ(Build_script_text_bytes(std::string("\xFE\xFF\0S\0c", 6), u"big.qxt"), nullptr);
  EXPECT_EQ(First_message(), "big.qxt(0) : error QX2035: File encoding not supported: Unicode big endian.");
  // One message and not two: the build before this one left its own, and a new build starts with
  // an empty list.
  EXPECT_EQ(Script_text_build().messages.size(), 1u);
  EXPECT_EQ(Build(std::string("String( s )\r\nScript( Late )\r\nReturn\r\n")), nullptr);
  EXPECT_EQ(First_message(),
            "t.qxt(1) : error QX2003: keyword Script must be the first statement: String( s )");
}

// The three faulty lines stand at 2, 3 and 4, and the build goes on after each of them. The third
// has a name longer than the message can hold.
TEST(ScriptTextForm, EveryFailedLineIsReportedAndTheDetailIsCut) {
  const std::string longName(1200, 'q');
  ScriptPtr script = Build("Script( T )\r\nString x\r\nFrobnicate\r\n" + longName + "\r\nReturn\r\n");
  EXPECT_EQ(script, nullptr);
  const auto& messages = Script_text_build().messages;
  // An assertion that ends the test, since the lines below index the list up to 2.
  ASSERT_EQ(messages.size(), 3u) << Messages();
  EXPECT_NE(NarrowUtf8(messages[0]).find("t.qxt(2)"), std::string::npos);
  EXPECT_NE(NarrowUtf8(messages[1]).find("t.qxt(3)"), std::string::npos);
  // A line of 1200 characters is one line now; the message text and the
  // line's detail stop at 1000 characters each.
  const std::string third = NarrowUtf8(messages[2]);
  // The words "unknown action '" take 16 characters, so 984 letters of the name fit before the cut
  // at 1000. The closing quote and the colon are lost with the rest, and the first 1000 letters of
  // the line follow directly.
  EXPECT_EQ(third, "t.qxt(4) : error QX2025: " + ("unknown action '" + longName).substr(0, 1000) + std::string(1000, 'q'));
}

// A piece of script text with whether it must build and, where the result matters, a look into the
// built actions.
struct EdgeCase {
  const char* what;
  std::string lines;  // after Script( T ) and the declarations
  bool builds;
  // May be null for cases that only ask whether the text builds. It is called with a built script
  // only, so it need not test its argument.
  std::function<void(const QX_Macro*)> check;
};

TEST(ScriptTextForm, StatementEdgeCases) {
  const std::vector<EdgeCase> cases = {
      {"Return with a semicolon", "Return;", true,
       [](const QX_Macro* s) { EXPECT_EQ(s->actions->code, static_cast<uint32_t>(ACTION_RETURN)); }},
      {"Return with blanks and a line of blanks", "    \r\nReturn   ", true,
       [](const QX_Macro* s) {
         // A line holding nothing but blanks is kept as an action of its own, so it stands before
         // the Return in the list.
         EXPECT_EQ(s->actions->code, static_cast<uint32_t>(ACTION_BLANK_LINE));
         EXPECT_EQ(s->actions->next->code, static_cast<uint32_t>(ACTION_RETURN));
       }},
      {"n = Get_Time", "n = Get_Time\r\nReturn", true,
       [](const QX_Macro* s) {
         // The assignment makes no action of its own: Get_Time, code 92, is the statement, and its
         // assigned field points at the variable that takes the result.
         EXPECT_EQ(s->actions->code, 92u);
         ASSERT_NE(s->actions->assigned, nullptr);
         EXPECT_STREQ(s->actions->assigned->name, "n");
       }},
      {"a variable named Str", "String( Str )\r\nReturn", true, nullptr},
      {"a variable named string", "String( string )\r\nReturn", true, nullptr},
      {"a variable named String", "String( String )\r\nReturn", false, nullptr},
      {"a Parameter with a blank before its parenthesis", "Parameter ( String, p )\r\nReturn", false, nullptr},
      {"On_Key 53 Alt", "Activate( On_Key, 53, Alt )\r\nReturn", true,
       [](const QX_Macro* s) {
         // The key is read as hexadecimal although it has no 0x in front: 53 becomes 0x53, which
         // is 83 in decimal. Alt is stored as the number 18.
         EXPECT_EQ(s->hotKey, 0x53);
         EXPECT_EQ(s->hotKeyModifier, 18);
       }},
      {"Boolean_And with one value", "b = Boolean_And( b )\r\nReturn", true,
       [](const QX_Macro* s) {
         // The text gives one value, and the build fills the other four places with the constant
         // TRUE, which leaves the result of an And unchanged. The same line causes warning QX1002
         // in the message test, yet a script is still built.
         for (int i = 1; i < 5; ++i) {
           EXPECT_EQ(s->actions->values[i].valueKind, static_cast<uint32_t>(VALUE_CONSTANT_BOOLEAN));
           EXPECT_EQ(s->actions->values[i].payload.boolean, 1);
         }
       }},
      {"escaped and plain backslashes", "s = \"\\41 C:\\temp \\\\\"\r\nReturn", true,
       [](const QX_Macro* s) { EXPECT_STREQ(s->actions->values[0].payload.text, "A C:\\temp \\"); }},
      {"a = b = Action", "String( t )\r\ns = t = String_Upper( \"x\" )\r\nReturn", true,
       [](const QX_Macro* s) {
         // A chain of two assignments nests: the outer action sets s, and its value is the
         // String_Upper action, which itself assigns to t.
         EXPECT_EQ(s->actions->code, static_cast<uint32_t>(ACTION_STRING_SET));
         EXPECT_STREQ(s->actions->assigned->name, "s");
         const QX_Macro_Action* nested = s->actions->values[0].payload.action;
         ASSERT_NE(nested, nullptr);
         EXPECT_STREQ(nested->assigned->name, "t");
       }},
      {"a key pressed by name", "Keypress_Key( \"5250\", \"Field Exit\" )\r\nReturn", true,
       [](const QX_Macro* s) {
         // The two names are turned into one number with 7 in its top byte. The cast to unsigned
         // comes before the shift so that a high bit cannot be carried down as a sign.
         EXPECT_EQ(static_cast<uint32_t>(s->actions->values[0].payload.number) >> 24, 7u);
         EXPECT_EQ(s->actions->values[0].numberFlag, 1);
       }},
      {"nesting to the limit", Nested_nots(31) + "\r\nReturn", true, nullptr},
      {"a script named script", "", false, nullptr},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // This case needs a first statement of its own. After kHead, which already has Script( T ), a
    // second Script would fail as a repeated keyword and the name would never be put to the test.
    // The case is found by its text in what, so the two strings must stay the same.
    const std::string head = std::string(c.what) == "a script named script" ? "Script( script )\r\nReturn\r\n"
                                                                             : std::string(kHead);
    ScriptPtr script = Build(head + c.lines + "\r\n");
    EXPECT_EQ(script != nullptr, c.builds) << Messages();
    // A case that failed to build has been reported by the line above; the test for null keeps the
    // check from following a null pointer.
    if (script && c.check) c.check(script.get());
  }
}

// The script is put together as actions and not read from text, so only the writer is at work
// here.
TEST(ScriptTextForm, WrittenLinesAreIndentedByTheirBlocks) {
  ScriptBuilder s("Blocks");
  const uint32_t codes[] = {ACTION_IF, 92, ACTION_ELSE, ACTION_WHILE, ACTION_BREAK, ACTION_END_WHILE, ACTION_END_IF,
                            ACTION_SWITCH, ACTION_CASE, ACTION_BREAK, ACTION_DEFAULT, ACTION_BREAK, ACTION_END_SWITCH,
                            ACTION_LABEL, ACTION_BLANK_LINE, ACTION_RETURN};
  // Only the actions whose written form needs a value get one. Code 92 is the Get_Time seen in the
  // expected text.
  for (uint32_t code : codes) {
    QX_Macro_Action* action = s.Action(code);
    if (code == ACTION_IF || code == ACTION_WHILE) Set_boolean(action->values[0], true);
    if (code == ACTION_SWITCH || code == ACTION_CASE) Set_number(action->values[0], 1);
    if (code == ACTION_LABEL) Set_text(action->values[0], "here");
  }
  const std::string text = NarrowUtf8(Script_text_of(s.get()));
  // Statements start at four blanks and each open block adds four, so the Break in the While in
  // the Else stands at twelve. Case and Default stand level with their Switch and only their
  // statements go deeper. A Label starts at the left edge, and a blank line is written with no
  // blanks at all.
  EXPECT_EQ(text,
            "Script( Blocks )\r\n"
            "    If( TRUE )\r\n"
            "        Get_Time\r\n"
            "    Else\r\n"
            "        While( TRUE )\r\n"
            "            Break\r\n"
            "        End_While\r\n"
            "    End_If\r\n"
            "    Switch( 1 )\r\n"
            "    Case( 1 )\r\n"
            "        Break\r\n"
            "    Default\r\n"
            "        Break\r\n"
            "    End_Switch\r\n"
            "Label: here\r\n"
            "\r\n"
            "    Return\r\n");
}

// What the text form cannot say: a *_Set action without a variable
// (every constant, nesting to the limit: nesting itself is read in the
// edge cases), and one name in two variable lists.
bool Has_text_form(const std::string& name) {
  // Cases are matched by their exact names in kRoundTrips. One that is renamed there comes back
  // into the round trip and fails, so change both together.
  return name != "an action code past the table" && name != "every constant" && name != "nesting to the limit" &&
         name != "hosts, parameters and persistent variables";
}

TEST(ScriptTextForm, ModelScriptsReadBackEqualThroughTheText) {
  for (const RoundTripCase& c : kRoundTrips) {
    if (!Has_text_form(c.name)) continue;
    SCOPED_TRACE(c.name);
    ScriptBuilder script("Round trip");
    c.build(script);
    Mark_parameter_variables(script.get());
    // A positional value that is a variable is passed both ways in the
    // text form.
    for (QX_Macro_Action* a = script->actions; a; a = a->next)
      for (QX_Macro_Exchange* e = a->exchanges; e; e = e->next)
        if (e->positional && (e->value.valueKind & VALUE_SOURCE_VARIABLE)) e->returnFlag = 1;
    // Written only after the two adjustments above, so that the text and the comparison below
    // start from the same script.
    const std::u16string text = Script_text_of(script.get());
    ScriptPtr read(Build_script_text_bytes(Utf16le(text), u"r.qxt", false));
    if (!read) {
      // The failure is recorded and the loop goes on, so one script that cannot be read does not
      // hide the results of those after it.
      ADD_FAILURE() << Messages() << NarrowUtf8(text);
      continue;
    }
    EXPECT_TRUE(Scripts_equal(read.get(), script.get())) << NarrowUtf8(text);
    // Writing the script that was read must give the same text again, so a second trip changes
    // nothing.
    EXPECT_EQ(Script_text_of(read.get()), text);
  }
}

// Both texts are filled up to kScriptTextMax. The first is the harder one, because its characters
// grow to three each and the written line is about three times as long as the stored text.
TEST(ScriptTextForm, LongTextsAreWrittenWholeAndReadBack) {
  ScriptBuilder script("Long");
  QX_Macro_Variable* s = script.String("s");
  QX_Macro_Action* set = script.Action(ACTION_STRING_SET);
  set->assigned = s;
  Set_text(set->values[0], std::string(kScriptTextMax, '\x01').c_str());  // three characters each when written
  Set_text(script.Action(ACTION_COMMENT)->values[0], std::string(kScriptTextMax, 'c').c_str());
  script.Action(ACTION_RETURN);
  const std::u16string text = Script_text_of(script.get());
  // Neither text contains a dot, so three in a row could only come from a writer that shortened
  // one of them.
  EXPECT_EQ(text.find(u"..."), std::u16string::npos);
  ScriptPtr read(Build_script_text_bytes(Utf16le(text), u"l.qxt"));
  ASSERT_NE(read, nullptr) << Messages();
  EXPECT_TRUE(Scripts_equal(read.get(), script.get()));
}

// For the tests that use files. A plain name such as out.qxt given to the script functions and the
// host path under CurrentFolder() lead to the same file.
class ScriptTextFiles : public DesktopTest {};

TEST_F(ScriptTextFiles, TheWriterMakesUtf16WithItsMarkAndEveryEncodingBuildsTheSame) {
  ScriptBuilder script("Caf\xC3\xA9");
  // Codes 19 and 4 are written as Keypress_String and Return, as the expected text below shows.
  // The model holds its texts as UTF-8, with two bytes for each accented letter.
  Set_text(script.Action(19)->values[0], "na\xC3\xAFve");
  script.Action(4);
  ASSERT_EQ(Write_script_text(script.get(), u"out.qxt"), 1);
  const std::string bytes = ReadHostFile(CurrentFolder() + "/out.qxt");
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(bytes, Utf16le(u"Script( Caf\u00e9 )\r\n    Keypress_String( \"na\u00efve\" )\r\n    Return\r\n"));
  ScriptPtr read(Build_script_text(u"out.qxt"));
  ASSERT_NE(read, nullptr) << Messages();
  EXPECT_TRUE(Scripts_equal(read.get(), script.get()));

  // There is no mark here, and each accented letter is one byte: E9 where the model has C3 A9. The
  // build must convert them, or the comparison with the model's script fails.
  const std::string ansi = "Script( Caf\xE9 )\r\nKeypress_String( \"na\xEFve\" )\r\nReturn\r\n";
  ScriptPtr fromAnsi(Build_script_text_bytes(ansi, u"a.qxt"));
  ASSERT_NE(fromAnsi, nullptr) << Messages();
  EXPECT_TRUE(Scripts_equal(fromAnsi.get(), script.get()));
}

TEST_F(ScriptTextFiles, AMissingFileAndAFullDiskAreReported) {
  EXPECT_EQ(Build_script_text(u"missing.qxt"), nullptr);
  // 0x2 is the Windows error code for a file that was not found.
  EXPECT_EQ(First_message(), "missing.qxt(0) : error QX2033: Could not open file, error: 0x2.");
  ScriptBuilder script("Full");
  script.Action(4);
  // Ten bytes are too few even for the first statement in UTF-16. The limit stays in force until
  // it is set again, so the write is checked with EXPECT, which lets the test go on to the line
  // that lifts it.
  qx::fs::SetWriteLimit(10);
  EXPECT_EQ(Write_script_text(script.get(), u"full.qxt"), 0);
  qx::fs::SetWriteLimit(-1);
  EXPECT_EQ(First_message().rfind("full.qxt(0) : error QX2036: Could not write to file (", 0), 0u) << First_message();
}

TEST(ScriptTextForm, TheSeedTextsInTheirThreeEncodingsBuild) {
  for (const char* name : {"sign_on_utf8.qxt", "sign_on_utf16.qxt", "ansi.qxt"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(QX_SOURCE_DIR) + "/tests/fuzz/corpus/qxt/" + name;
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string bytes;
    char buffer[4096];
    // Appended by count, since the UTF-16 seed has zero bytes that would end a C string early.
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, read);
    std::fclose(file);
    ScriptPtr script(Build_script_text_bytes(bytes, u"seed.qxt"));
    EXPECT_NE(script, nullptr) << Messages();
  }
}

// A host command's standard output; `ok` false when it could not run or
// failed.
std::string Host_output(const std::string& command, bool* ok) {
  std::string out;
  // The shell drops the error output, so a missing program does not clutter the test log. popen
  // succeeds even then, because the shell itself starts; the failure only shows in the exit status
  // that pclose returns. Each call sets ok anew, so it has to be looked at before the next one.
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) {
    *ok = false;
    return out;
  }
  char buffer[4096];
  for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, read);
  *ok = pclose(pipe) == 0;
  return out;
}

TEST_F(ScriptTextFiles, IconvAndFileReadTheWriterAndIconvsEncodingsBuildOneScript) {
  bool ok = true;
  Host_output("iconv --version", &ok);
  // A missing program fails the test and does not skip it, so the check cannot drop out unnoticed.
  if (!ok) GTEST_FAIL() << "iconv is not installed (it comes with libc-bin)";
  Host_output("file --version", &ok);
  if (!ok) GTEST_FAIL() << "file is not installed (apt-get install file)";
  // The euro sign is what tells the encodings apart: one byte, 80, in code page 1252, three in
  // UTF-8, and AC 20 in UTF-16LE. The text is laid out just as the writer does it, with
  // declarations at the left edge and statements four blanks in, because the last comparison
  // expects it back byte for byte.
  const std::string text =
      "Script( Caf\xC3\xA9 )\r\nString( s )\r\n    s = \"\xE2\x82\xAC 5 na\xC3\xAFve\"\r\n    Return\r\n";
  WriteHostFile(CurrentFolder() + "/plain.txt", text);
  const std::string plain = CurrentFolder() + "/plain.txt";
  // The inputs, each made by iconv from the one text.
  WriteHostFile(CurrentFolder() + "/utf8.qxt", "\xEF\xBB\xBF" + Host_output("iconv -f UTF-8 -t UTF-8 " + plain, &ok));
  ASSERT_TRUE(ok);
  WriteHostFile(CurrentFolder() + "/ansi.qxt", Host_output("iconv -f UTF-8 -t CP1252 " + plain, &ok));
  ASSERT_TRUE(ok);
  // The mark is added by hand, since iconv writes none when the byte order is part of the
  // encoding's name.
  WriteHostFile(CurrentFolder() + "/wide.qxt", "\xFF\xFE" + Host_output("iconv -f UTF-8 -t UTF-16LE " + plain, &ok));
  ASSERT_TRUE(ok);
  ScriptPtr first(Build_script_text(u"utf8.qxt"));
  ASSERT_NE(first, nullptr) << Messages();
  // The UTF-8 script is the measure for the other two, so one wrong conversion shows up as a
  // difference here.
  for (const char16_t* name : {u"ansi.qxt", u"wide.qxt"}) {
    ScriptPtr other(Build_script_text(name));
    ASSERT_NE(other, nullptr) << NarrowUtf8(name) << Messages();
    EXPECT_TRUE(Scripts_equal(first.get(), other.get())) << NarrowUtf8(name);
  }
  // What the writer makes, as the two programs read it.
  ASSERT_EQ(Write_script_text(first.get(), u"written.qxt"), 1);
  const std::string written = CurrentFolder() + "/written.qxt";
  const std::string kind = Host_output("file -b " + written, &ok);
  EXPECT_NE(kind.find("UTF-16"), std::string::npos) << kind;
  EXPECT_NE(kind.find("little-endian"), std::string::npos) << kind;
  // Named without a byte order, UTF-16 makes iconv take the order from the mark and leave the mark
  // out of its output, which can then equal the plain text.
  EXPECT_EQ(Host_output("iconv -f UTF-16 -t UTF-8 " + written, &ok), text);
  EXPECT_TRUE(ok);
}

TEST(ScriptTextForm, TheHelpTableHasOneRowPerNumber) {
  const BuildMessageHelp* table = Build_message_help_table();
  // Each number must be greater than the one before it, which rules out duplicates as well as rows
  // out of order.
  for (int i = 1; i < kBuildMessageHelpCount; ++i) EXPECT_LT(table[i - 1].number, table[i].number);
  const BuildMessageHelp* row = Find_build_message_help(2003);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->description), u"The keyword \"Script\" must be the first statement in a script.");
  EXPECT_EQ(std::u16string(row->howToFix), u"Move all statements before \"Script\" to after \"Script\".");
  row = Find_build_message_help(2035);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::u16string(row->example), u"");
  // A number without a row gives null, so callers must test the result before they use it.
  EXPECT_EQ(Find_build_message_help(3000), nullptr);
}

// The Error Help shows a script with the error and the same script mended
// for every message a line of script text can cause (not the ones about
// files, memory, characters that cannot be shown, or other scripts and
// host profiles): the first builds with that message, the second without
// any.
TEST(ScriptTextForm, EveryHelpExampleShowsItsMessageAndItsMendBuildsClean) {
  const BuildMessageHelp* table = Build_message_help_table();
  // A new message without an example must be added here, or the two assertions below end the test
  // at its row.
  const std::set<unsigned> withoutExamples = {1003, 1005, 1006, 1007, 2001, 2013, 2014, 2033,
                                              2034, 2035, 2036, 2037, 2038};
  for (int i = 0; i < kBuildMessageHelpCount; ++i) {
    const BuildMessageHelp& row = table[i];
    SCOPED_TRACE(row.number);
    const std::u16string example(row.example), fixed(row.fixedExample);
    if (withoutExamples.count(row.number)) continue;
    ASSERT_FALSE(example.empty());
    ASSERT_FALSE(fixed.empty());
    // The examples are stored without a last line end, so one is added. The result is not tested
    // for null, because an example of a warning still builds.
    ScriptPtr wrong(Build_script_text_bytes("\xEF\xBB\xBF" + NarrowUtf8(example) + "\r\n", u"t.qxt"));
    // Looks through all messages, as an example may cause others too. This has to come before the
    // next build, which replaces the list. The colon after the number keeps the match to the whole
    // number.
    EXPECT_NE(Messages().find("QX" + std::to_string(row.number) + ":"), std::string::npos) << Messages();
    ScriptPtr right(Build_script_text_bytes("\xEF\xBB\xBF" + NarrowUtf8(fixed) + "\r\n", u"t.qxt"));
    EXPECT_NE(right, nullptr) << Messages();
    EXPECT_EQ(Messages(), "");
  }
}

}  // namespace
}  // namespace qx::test
