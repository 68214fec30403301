// Gridmorph's launch of the real script editor, Quillet, which lies beside
// this test as it lies beside the designer. The editor is started holding
// its dialogs, and the test, as the person at the desk, presses Done in
// its main dialog (found by its caption, the button's command posted from
// this process) or goes back to the designer while it is up.
#include <cstdlib>

#include "desktop/scriptedit/quillet_ids.h"
#include "tests/desktop/reformatdesign/editor_launch_fixture.h"

namespace qx::test::gridmorph {
namespace {

class QuilletRoundTripTest : public EditorLaunchTest {
 protected:
  void SetUp() override {
    EditorLaunchTest::SetUp();
    // The editor's dialogs stay up until this test presses their buttons.
    setenv("QX_HOLD_DIALOGS", "1", 1);
    // The editor works in the configuration folder of TERMCFG.BIN: the
    // start-up folder it is started in.
    Write(Path(u"TERMCFG.BIN"), "");  // an empty configuration, which the editor takes
  }
  void TearDown() override {
    EditorLaunchTest::TearDown();
    unsetenv("QX_HOLD_DIALOGS");
  }
  static HWND EditorDialog() { return FindWindowW(u"#32770", u"Script Editor"); }
  void EndEditor() override {
    if (HWND dialog = EditorDialog()) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  // Presses Done once the editor's main dialog is there (and, with
  // `inFront`, once the editor was seen in front).
  Person PressesDone(bool inFront) {
    return Person{nullptr, [this, inFront, pressed = false](bool late) mutable {
                    if (late) EndEditor();
                    if (pressed || (inFront && !sawEditorInFront_)) return pressed;
                    if (HWND dialog = EditorDialog()) pressed = PostMessageW(dialog, WM_COMMAND, IDC_QL_DONE, 0);
                    return pressed;
                  }};
  }
};

TEST_F(QuilletRoundTripTest, DoneInTheEditorChoosesTheScriptNamedOnItsCommandLine) {
  Load({"beta", "Logon", "Alpha"});
  const EditorLaunch launch = Launch(u"Logon", nullptr, PressesDone(false));
  EXPECT_TRUE(launch.started);
  ASSERT_TRUE(launch.ended);
  EXPECT_EQ(launch.exitCode, 2);  // Alpha, beta, Logon
  EXPECT_TRUE(launch.reloaded);   // Done wrote SCRIPTS.BIN
  EXPECT_EQ(launch.chosen, "Logon");
  EXPECT_EQ(app_.m_editor.process, nullptr);
}

TEST_F(QuilletRoundTripTest, AnEditorWithoutScriptsChoosesNothing) {
  Load({});
  const EditorLaunch launch = Launch(u"Logon", nullptr, PressesDone(false));
  ASSERT_TRUE(launch.ended);
  EXPECT_EQ(launch.exitCode, -1);
  EXPECT_EQ(launch.chosen, "");
}

// The person goes back to the designer while Quillet is up: it is kept in
// the background; the next launch brings that editor forward, and Done in
// it answers for the script it was started with.
TEST_F(QuilletRoundTripTest, AKeptEditorIsBroughtForwardAndAnswersTheNextLaunch) {
  Load({"Menu", "Logon"});
  HWND owner = Window(u"Script");
  SetForegroundWindow(elsewhere_);
  EditorLaunch launch = Launch(u"Logon", owner, Person{owner, [this](bool late) {
                                                         if (late) EndEditor();
                                                         return false;
                                                       }});
  EXPECT_TRUE(sawEditorInFront_);
  EXPECT_FALSE(launch.ended);
  ASSERT_NE(app_.m_editor.process, nullptr);
  const DWORD kept = app_.m_editor.processId;

  launch = Launch(u"Menu", owner, PressesDone(true));
  EXPECT_TRUE(sawEditorInFront_);  // brought forward
  ASSERT_TRUE(launch.ended);
  EXPECT_EQ(launch.exitCode, 0);  // Logon, Menu: the first editor's script
  EXPECT_EQ(launch.chosen, "Logon");
  EXPECT_EQ(app_.m_editor.process, nullptr);  // forgotten once it ended
  EXPECT_NE(kept, 0u);
  DestroyWindow(owner);
}

}  // namespace
}  // namespace qx::test::gridmorph
