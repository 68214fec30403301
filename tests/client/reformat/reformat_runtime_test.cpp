// The reformatting runtime on recorded host screens: REFORMAT.BIN loaded
// from the working folder, screens recognised after display updates in
// file order, left and entered, their layouts shown on the view with taps
// mapped to the host cursor, field values written into host fields, and
// reloads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/emulation/screen5250.h"
#include "client/emulation/session3270.h"
#include "client/reformat/reformat_runtime.h"
#include "client/reformat/screen_actions.h"
#include "client/script/script_values.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/connect_notices.h"
#include "shared/log/logging.h"
#include "client/shell/screen_checks.h"
#include "client/runtime/session.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/client/reformat/layout_view.h"
#include "tests/shared/reformat/reformat_fixture.h"

namespace {

using namespace qx::test::reformat;

// The reload request takes no path, so the reload test depends on the runtime reading this same
// file again; the rewrite and the deletion in that test must name it too.
constexpr const char16_t* kReformatPath = u"\\Program Files\\Sablirox\\REFORMAT.BIN";

// What these tests touch is global and outlives a test: the loaded screens, the current screen,
// the beep count, the recorded message boxes and the log level. SetUp and TearDown therefore bring
// it back to a known state, while the log is not emptied here, so tests that count entries search
// from a remembered offset.
class ReformatRuntimeTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    Reset_reformat_runtime();
    Reset_beep_counts();
    qx::ui::ResetMessageBoxes();
  }
  void TearDown() override {
    // The runtime lets go of its screens before the base fixture is torn down, the reverse of the
    // order in SetUp.
    Reset_reformat_runtime();
    // Two tests raise this global level; left raised, it would add verification logs to whatever
    // test runs next.
    g_wGridmorphLevel = 0;
    HostViewTest::TearDown();
  }
  // Returns what the loader says: 1 for a file read up to its end record, even one without
  // screens, and kReformatLoadedInPart when the reading stops early or meets a record it cannot
  // take.
  int Load(const std::string& bytes) {
    WriteDeviceFile(kReformatPath, bytes);
    return Load_reformat_file(kReformatPath);
  }
  // Brings the host to the sign-on screen but enters no reformatted screen by itself: a test
  // follows it with Display or Update_screen_reformatting, which do the recognising.
  void SignOn() {
    StartSession(EMULATION_5250, qx::test::kTerminalType5250);
    ReplayFlow("tn5250/login.yml", true, 4);
  }
  // The layout's row as the view shows it, and the name of the current screen.
  std::string Layout_row(int row) { return qx::test::Layout_row(*view_, row); }
  // An empty string means that no screen is current, so the screens in these files need names that
  // are not empty. Characters are narrowed by a cast, which is right for ASCII names only.
  std::string Current() {
    const CReformatScreen* screen = Current_reformat_screen();
    if (!screen) return "";
    std::string name;
    for (const WCHAR* c = screen->m_szName; *c; ++c) name += static_cast<char>(*c);
    return name;
  }
  // The index counts from 0 in file order: 0 leaves the loop at the head, 1 takes one step. Past
  // the end of the list the result is null.
  CScreenModifications* Layout_of(int index) {
    CReformatScreen* screen = Get_reformat_screens().m_pHead;
    while (screen && index--) screen = screen->m_pNext;
    return screen ? screen->m_pModifications : nullptr;
  }
};

// Rows and columns count from 0 here, so the text must start in the 36th cell of the top row.
const std::string kSignOnTest = Text_matches(0, 35, u"Sign On");
// The sign-on screen reformatted for a small screen: a title, the user
// and password fields copied, a value for the user field.
const std::string kSignOnLayout = Modifications(
    6, 50, {Text(0, 0, "Please sign on", 0x0000000E), Copy_region(5, 16, 2, 0, 2, 47), Field_value(5, 52, 10, "QSECOFR")});

// The layout is 6 rows by 50 columns. Its copied region takes 2 rows of 47 cells from host row 5,
// column 16, to layout row 2, column 0, so a host cell appears 3 rows higher and 16 columns
// further left.
TEST_F(ReformatRuntimeTest, TheRecordedSignOnScreenShowsItsLayoutWithItsFieldValue) {
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", "5250 sign-on"), kSignOnLayout,
                       Verification({kSignOnTest, Field(5, 52, 10)}), End()})),
            1);
  SignOn();
  Display();
  EXPECT_EQ(Current(), "Sign On");
  // The view hands back the very object the loaded screen holds, not a copy of it, so a layout
  // must be taken off the view before its screen is freed.
  ASSERT_EQ(view_->GetReformattedLayout(), Layout_of(0));
  // The title has 14 characters, and 36 blanks fill the row up to the layout's 50 columns.
  EXPECT_EQ(Layout_row(0), "Please sign on" + std::string(36, ' '));
  EXPECT_EQ(Layout_row(2).substr(0, 14), "User  . . . . ");
  // The value went into the host's user field; the layout shows it at
  // its next update.
  Display();
  EXPECT_EQ(Row(5).substr(52, 10), "QSECOFR   ");
  // Host column 52 less the region's first column 16 gives layout column 36.
  EXPECT_EQ(Layout_row(2).substr(36, 10), "QSECOFR   ");
  EXPECT_TRUE(Reformatted_screen_active());
}

// Mended: a value is written no further than its field.
TEST_F(ReformatRuntimeTest, AFieldValueLongerThanItsFieldStopsAtItsEnd) {
  // The field at row 5, column 52 has 10 cells and the value 16 characters, so K to P must be
  // dropped rather than run into the cells behind the field.
  ASSERT_EQ(Load(Join({Screen(), Header("S", ""),
                       Modifications(24, 80, {Field_value(5, 52, 10, "ABCDEFGHIJKLMNOP"), Field_value(3, 0, 5, "nowhere"),
                                              Text(23, 0, "x", 7)}),
                       Verification({kSignOnTest}), End()})),
            1);
  SignOn();
  Display();
  // The first update enters the screen and writes the values; the second lets the rows be read
  // with them in place.
  Display();
  // Twelve cells are read, two more than the field has, so that an overrun would show as "KL"
  // instead of blanks.
  EXPECT_EQ(Row(5).substr(52, 12), "ABCDEFGHIJ  ");
  EXPECT_EQ(Row(3).substr(0, 7), "       ") << "a value whose position is no field goes nowhere";
}

// The last two screens carry the same test and differ only in name, so nothing but their order in
// the file can decide between them. The two before them show what rules a screen out even when it
// comes first.
TEST_F(ReformatRuntimeTest, TheFirstScreenInFileOrderThatVerifiesIsEntered) {
  ASSERT_EQ(Load(Join({Screen(), Header("Never", ""), kSignOnLayout,  // no verification: never entered
                       Screen(), Header("Only speech", ""), Verification({kSignOnTest}),
                       Speech_results({Speech_result("a", "b")}),  // nothing to do: never entered
                       Screen(), Header("First", ""), kSignOnLayout, Verification({kSignOnTest}),
                       Screen(), Header("Second", ""), kSignOnLayout, Verification({kSignOnTest}), End()})),
            1);
  SignOn();
  Display();
  EXPECT_EQ(Current(), "First");
}

// An empty list is not the same as a missing one: with no test to fail it holds on whatever the
// host shows, while a screen without the record is passed over.
TEST_F(ReformatRuntimeTest, AnEmptyVerificationListIsEnteredAtTheFirstUpdate) {
  ASSERT_EQ(Load(Join({Screen(), Header("Any", ""), kSignOnLayout, Verification({}), End()})), 1);
  SignOn();
  Display();
  EXPECT_EQ(Current(), "Any");
}

TEST_F(ReformatRuntimeTest, ACurrentScreenIsOnlyReverifiedAndIsLeftAndAnotherEnteredInOneCall) {
  // The menu's test is the opposite of the sign-on test, the same seven cells holding something
  // else, so exactly one of the two screens verifies at a time.
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), kSignOnLayout, Verification({kSignOnTest}),
                       Closing({Closing_script("Logoff", 0, 0)}),
                       Screen(), Header("Menu", ""), Modifications(24, 80, {Text(0, 0, "Main menu", 7)}),
                       Verification({Text_different(0, 35, 7, "Sign On")}), End()})),
            1);
  // Only level 3 logs the candidates tried; at a lower level the missing "Testing screen" entry
  // below would prove nothing.
  g_wGridmorphLevel = 3;
  SignOn();
  Display();
  ASSERT_EQ(Current(), "Sign On");
  const size_t before = Log().size();
  EXPECT_EQ(Update_screen_reformatting(), 0) << "the screen stays";
  EXPECT_EQ(Log().find("Testing screen", before), std::string::npos) << "no other screen is tried";
  // The host's next screen: the sign-on screen is left (its closing
  // actions queued) and the menu entered, in one call.
  ReplayFlow("tn5250/login.yml", true, 7);
  Display();
  EXPECT_EQ(Current(), "Menu");
  // No script is loaded in this test, so the log entry checked below shows only that the action
  // was taken from the queue, not that a script ran.
  Continue_screen_actions();  // the idle step works the queued closing actions
  const std::string log = Log().substr(before);
  EXPECT_NE(log.find("Reformatting is being disabled, as the screen has changed."), std::string::npos);
  EXPECT_NE(log.find("Screen \"Sign On\" Verification Results:\r\n\tText Match:  Screen text"), std::string::npos);
  EXPECT_NE(log.find("Performing reformatter closing Script action: Logoff"), std::string::npos);
  EXPECT_NE(log.find("Reformatting is enabled for screen \"Menu\"."), std::string::npos);
  EXPECT_EQ(Layout_row(0).substr(0, 9), "Main menu");
}

// How much of the verification logs "gridmorph=" writes: 1 the screen
// entered, 2 also the screen left, 3 every candidate tried.
TEST_F(ReformatRuntimeTest, TheGridmorphLevelChoosesTheVerificationLogs) {
  // One row for each log level, with what the log must hold after the sign-on screen has been
  // entered and then left.
  struct Case {
    WORD level;
    // An exact count for levels 0 to 2; for level 3 it is a number that must be exceeded.
    size_t signOnResults;  // entered, and left (level 3: more)
    bool candidates;       // "Testing screen" and the results of the one that failed
  };
  const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 2, false}, {3, 2, true}};
  // "Other" stands first and fails on both host screens, so it is tried before "Sign On" is
  // entered and again after it is left.
  const std::string file = Join({Screen(), Header("Other", ""), kSignOnLayout, Verification({Text_matches(0, 0, u"Nope")}),
                                 Screen(), Header("Sign On", ""), kSignOnLayout, Verification({kSignOnTest}), End()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Each pass has to start with no current screen and no loaded ones, or the screens of the pass
    // before would still be in the list.
    Reset_reformat_runtime();
    ASSERT_EQ(Load(file), 1);
    g_wGridmorphLevel = c.level;
    // The log grows over the passes, so each one looks only at what was written after this offset.
    const size_t before = Log().size();
    SignOn();
    Display();
    ASSERT_EQ(Current(), "Sign On");
    ReplayFlow("tn5250/login.yml", true, 7);
    Display();
    ASSERT_EQ(Current(), "");
    const std::string log = Log().substr(before);
    size_t results = 0;
    // Counts the entries by searching on from one character past the last hit until nothing more
    // is found.
    for (size_t at = log.find("Screen \"Sign On\" Verification Results"); at != std::string::npos;
         at = log.find("Screen \"Sign On\" Verification Results", at + 1))
      ++results;
    if (c.candidates) {
      // At level 3 the sign-on screen is logged when entered and when left, and once more when it
      // fails as a candidate for the next host screen, which makes at least 3.
      EXPECT_GT(results, c.signOnResults) << "its failures as a candidate too";
    } else {
      EXPECT_EQ(results, c.signOnResults);
    }
    // Comparing the two truth values checks both ways: the entry must be there at level 3 and must
    // be absent below it.
    EXPECT_EQ(log.find("Testing screen \"Other\" as a Screen Reformatting candidate") != std::string::npos, c.candidates);
    EXPECT_EQ(log.find("Screen \"Other\" Verification Results") != std::string::npos, c.candidates);
    EXPECT_NE(log.find("Reformatting is being disabled, as the screen has changed."), std::string::npos);
  }
}

TEST_F(ReformatRuntimeTest, HostDataThatChangesTheCurrentScreenIsNoted) {
  SignOn();
  // Nothing is loaded yet, so there is no current screen whose change could be noted.
  Note_screen_changed_for_reformatter(0);
  EXPECT_EQ(g_ReformatChangeNote.changed, 0) << "no screen is current";
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), kSignOnLayout, Verification({kSignOnTest}), End()})), 1);
  Display();
  ASSERT_EQ(Current(), "Sign On");
  Note_screen_changed_for_reformatter(1);
  EXPECT_EQ(g_ReformatChangeNote.changed, 0) << "not the active session";
  // A value other than zero is planted so that the zero expected below proves the note cleared it.
  g_ReformatChangeNote.recheckTime = 1234;
  // The same screen is sent again, and no Display follows, so the note is read just as the host
  // data left it.
  ReplayFlow("tn5250/login.yml", true, 4);
  EXPECT_EQ(g_ReformatChangeNote.changed, 1);
  EXPECT_EQ(g_ReformatChangeNote.recheckTime, 0u);
}

// The script engine's persistent variables decide a test and fill a text.
TEST_F(ReformatRuntimeTest, PersistentVariablesOfTheScriptsAreSeen) {
  // Both tests must hold, so the sign-on text alone does not enter the screen. The last argument
  // of the text makes "Operator" the name of a variable whose value is shown in its place.
  ASSERT_EQ(Load(Join({Screen(), Header("Step two", ""),
                       Modifications(4, 30, {Text(0, 0, "Operator", 7, 0, true), Copy_region(5, 16, 2, 0, 1, 20)}),
                       Verification({kSignOnTest, Persistent_variable("step", "0x2")}), End()})),
            1);
  SignOn();
  Display();
  EXPECT_EQ(Current(), "") << "no such variable yet";
  QX_Macro_Variable step{};
  step.kind = kVariableNumber;
  // The file asks for "step" and "0x2" while the variable is "Step" with the value 2: names match
  // whatever their case, and a hexadecimal number equals its decimal form.
  std::strcpy(step.name, "Step");
  // The value is set on the record that the call returns, not on the one passed in.
  Add_persistent_number(g_PersistentVariables, step)->value = 2;
  QX_Macro_Variable operatorName{};
  operatorName.kind = kVariableString;
  std::strcpy(operatorName.name, "OPERATOR");
  std::strcpy(Add_persistent_string(g_PersistentVariables, operatorName)->value, "Ann");
  Display();
  EXPECT_EQ(Current(), "Step two");
  // Six cells tell the value from the name: had the variable not been found under its other case,
  // "Operat" could stand here.
  EXPECT_EQ(Layout_row(0).substr(0, 6), "Ann   ");
  // The lists are global and the fixture does not empty them; left filled, they would be seen by
  // later tests.
  Free_persistent_lists(g_PersistentVariables);
}

// The host's own field table is overwritten with 120 fields of 5 cells, ten to a row from row 12
// and 8 columns apart, so that a field's index follows from its place: 110 is at row 23, column 0,
// and 50 at row 17, column 0.
TEST_F(ReformatRuntimeTest, FieldTestsSeeOnlyTheFirstHundredFields) {
  SignOn();
  Screen5250* screen = Get_5250_screen(0);
  ASSERT_NE(screen, nullptr);
  screen->field_count = 120;
  for (int i = 0; i < 120; ++i)
    screen->fields[i] = Field5250{static_cast<BYTE>(12 + i / 10), static_cast<BYTE>((i % 10) * 8), 5, 0x4000, 0, 0};
  // "Field 110" comes first in the file and would be entered if its field were seen; its index is
  // past 99, so the search goes on to "Field 50".
  ASSERT_EQ(Load(Join({Screen(), Header("Field 110", ""), kSignOnLayout, Verification({Field(12 + 11, 0, 5)}),
                       Screen(), Header("Field 50", ""), kSignOnLayout, Verification({Field(12 + 5, 0, 5)}), End()})),
            1);
  Update_screen_reformatting();
  EXPECT_EQ(Current(), "Field 50");
}

TEST_F(ReformatRuntimeTest, TheNewDataFlagIsConsumedByEveryCheck) {
  SignOn();
  Display();
  ASSERT_EQ(Load(Join({Screen(), Header("Quiet", ""), kSignOnLayout, Verification({kSignOnTest, No_new_data()}), End()})),
            1);
  // The mark makes No_new_data fail at the next check, and that check uses it up although it
  // enters nothing. The second check finds no mark, and the screen is entered.
  Mark_session_new_connection(0);
  Update_screen_reformatting();
  EXPECT_EQ(Current(), "");
  Update_screen_reformatting();
  EXPECT_EQ(Current(), "Quiet") << "no data since the previous check";
  // The mark belongs to session 1, so the current screen of session 0 still verifies and is not
  // left.
  Mark_session_host_data(1);
  Update_screen_reformatting();
  EXPECT_EQ(Current(), "Quiet") << "data for another session";
}

TEST_F(ReformatRuntimeTest, ALayoutCopyingTheWholeScreenUnchangedIsNotShownButTheScreenIsEntered) {
  // Source and target are both row 0, column 0 and the size is the full 24 by 80, so the layout
  // would look just like the host screen. The support action gives the entry something that can be
  // seen in the log.
  ASSERT_EQ(Load(Join({Screen(), Header("Same", ""), Modifications(24, 80, {Copy_region(0, 0, 0, 0, 24, 80)}),
                       Verification({kSignOnTest}), Support({Script("Greet", 0, 0)}), End()})),
            1);
  SignOn();
  Display();
  EXPECT_EQ(Current(), "Same");
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  EXPECT_NE(Log().find("Reformatter starting to perform actions for screen \"Same\"."), std::string::npos)
      << "its support actions are started";
}

TEST_F(ReformatRuntimeTest, AReloadDropsTheScreenInOneCallAndReadsTheFileInTheNext) {
  ASSERT_EQ(Load(Join({Screen(), Header("Old", ""), kSignOnLayout, Verification({kSignOnTest}), End()})), 1);
  SignOn();
  Display();
  ASSERT_EQ(Current(), "Old");
  // The file is replaced before the reload is asked for, because nothing is read until the second
  // update after the request.
  WriteDeviceFile(kReformatPath, Join({Screen(), Header("New", ""), kSignOnLayout, Verification({kSignOnTest}), End()}));
  Request_reformat_reload();
  // The first call only lets go of the old screen and takes its layout off the view. The sign-on
  // screen still stands on the host, yet "Old" is not entered again in between.
  EXPECT_EQ(Update_screen_reformatting(), 1);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  // This call reads the file and also tries the new screens, so "New" is current without a further
  // update.
  EXPECT_EQ(Update_screen_reformatting(), 1);
  EXPECT_EQ(Current(), "New");
  EXPECT_NE(Log().find("Screen Reformatting data has been reloaded, and reformatting support is restarting."),
            std::string::npos);
  // A reload of a file that has gone leaves no screens.
  DeleteFileW(kReformatPath);
  Request_reformat_reload();
  // This first call drops "New"; the one after it finds no file, has nothing to enter and returns
  // 0.
  Update_screen_reformatting();
  EXPECT_EQ(Update_screen_reformatting(), 0);
  EXPECT_EQ(Get_reformat_screens().m_pHead, nullptr);
}

TEST_F(ReformatRuntimeTest, AClosedConnectionOrASessionWithoutEmulationLeavesTheScreen) {
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), kSignOnLayout, Verification({kSignOnTest}), End()})), 1);
  SignOn();
  Display();
  ASSERT_EQ(Current(), "Sign On");
  Disable_reformatting(1);
  EXPECT_EQ(Current(), "Sign On") << "another session's connection";
  // Ends reformatting for the active session and takes the layout off the view at once, without
  // waiting for an update.
  Disable_reformatting(0);
  EXPECT_EQ(Current(), "");
  EXPECT_EQ(view_->GetReformattedLayout(), nullptr);
  // Leaving the screen this way is not lasting: the host still shows the sign-on screen, so the
  // next update enters it again.
  Display();
  ASSERT_EQ(Current(), "Sign On");
  // The session's type is changed behind the runtime's back; the next check must notice it and
  // leave the screen, although the host cells still verify.
  Get_session_record(0)->type = EMULATION_NONE;
  EXPECT_EQ(Update_screen_reformatting(), 1);
  EXPECT_EQ(Current(), "");
  // The real type is put back so that the fixture ends the session as the kind it was started as.
  Get_session_record(0)->type = EMULATION_5250;
}

TEST_F(ReformatRuntimeTest, TapsOnTheLayoutMoveTheHostCursorOrBeep) {
  ASSERT_EQ(Load(Join({Screen(), Header("Sign On", ""), kSignOnLayout, Verification({kSignOnTest}), End()})), 1);
  SignOn();
  Display();
  ASSERT_NE(view_->GetReformattedLayout(), nullptr);
  auto tap = [&](int row, int column) { qx::test::Tap_layout(*view_, row, column); };
  // Row 3, column 36 of the layout is the password field's first cell.
  const int beeps = Message_beep_count();
  // Layout row 3 is the second row of the region, host row 5 + 1 = 6, and column 36 is host column
  // 16 + 36 = 52.
  tap(3, 36);
  const Screen5250* screen = Get_5250_screen(0);
  EXPECT_EQ(screen->cursor_row, 6);
  EXPECT_EQ(screen->cursor_column, 52);
  EXPECT_EQ(Message_beep_count(), beeps);
  // The title is text of the layout itself, so there is no cell to go to: the cursor stays where
  // the first tap put it and one beep is given.
  tap(0, 3);  // the title shows no host cell
  EXPECT_EQ(screen->cursor_row, 6);
  EXPECT_EQ(Message_beep_count(), beeps + 1);
}

TEST_F(ReformatRuntimeTest, TheRecorded3270LogonScreenGetsItsProcedure) {
  // The entry needs both fields to be present, the one at row 7 and the one at row 9, where the
  // value is to be written.
  ASSERT_EQ(Load(Join({Screen(), Header("TSO logon", ""),
                       Modifications(24, 80, {Copy_region(0, 0, 0, 0, 24, 80), Field_value(9, 19, 8, "PROC999")}),
                       Verification({Field(7, 19, 8, 0, 2), Field(9, 19, 8, 0, 2)}), End()})),
            1);
  StartSession(EMULATION_3270, qx::test::kTerminalType3270);
  ReplayFlow("tn3270/login.yml", true, 11);
  Display();
  EXPECT_EQ(Current(), "TSO logon");
  Display();
  // The label with its blank takes 15 cells from column 4, so the field starts at column 19; the
  // value has 7 characters and leaves the last of its 8 cells blank.
  EXPECT_EQ(Row(9).substr(4, 23), "Procedure ===> PROC999 ");
}

TEST_F(ReformatRuntimeTest, VtFieldsOfBlockModeAreHostFields) {
  StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
  // Cursor addresses count from 1 and the field test from 0, so 6;1 here is row 5, column 0 below.
  Host("\x1b[=3h\x1b[6;1H$ \x1b[=1h", false);
  Display();
  const std::string file = Join({Screen(), Header("Prompt", ""), kSignOnLayout, Verification({Field(5, 0, 80, 0, 3)}), End()});
  ASSERT_EQ(Load(file), 1);
  Display();
  EXPECT_EQ(Current(), "Prompt");
}

TEST_F(ReformatRuntimeTest, LoadingSaysWhatBecameOfTheFile) {
  EXPECT_EQ(Load_reformat_file(u"\\Program Files\\Sablirox\\MISSING.BIN"), 0);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty()) << "a missing file says nothing";
  // A file of nothing but the end record is a complete read: 1 and no message, unlike the 0 of a
  // missing file.
  EXPECT_EQ(Load(End()), 1);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  // Mended: an error is told apart from a complete read, and logged.
  qx::ui::QueueMessageBoxAnswer(IDOK);
  // The end record is left out, so the reader runs out of data after a whole screen.
  EXPECT_EQ(Load(Join({Screen(), Header("Kept", ""), Verification({kSignOnTest})})), kReformatLoadedInPart);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"An error occurred while reading the file.  Some information may not have been loaded.");
  EXPECT_EQ(boxes[0].caption, u"Gridmorph Error");
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_NE(Log().find("REFORMAT.BIN was loaded in part"), std::string::npos);
  // What was read before the error is kept and can be used.
  ASSERT_NE(Get_reformat_screens().m_pHead, nullptr);
  // A record of a newer version: its own message first, then the general one.
  Free_reformat_screens();
  EXPECT_EQ(Load(Join({Screen(), Modifications(1, 1, {}, 0, 0, 4), End()})), kReformatLoadedInPart);
  // Taking the boxes also empties the list, so the two counted here come from this load alone.
  const auto newer = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(newer.size(), 2u);
  EXPECT_EQ(newer[0].caption, u"File Error");
  EXPECT_EQ(newer[1].caption, u"Gridmorph Error");
}

}  // namespace
