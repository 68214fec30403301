// The script editor's launch from Gridmorph: the command line, the exit
// code mapped to a script name in the editor's order, the scripts read
// again when the editor wrote them, and an editor kept in the background
// brought forward instead of started again. A stand-in program answers for
// QUILLET.EXE beside this test (quillet_standin.cpp); the real editor's
// round trip is quillet_round_trip_test.cpp. Also the script dialog's
// button that runs it.
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/rule_dialogs.h"
#include "desktop/reformatdesign/speech_dialogs.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/editor_launch_fixture.h"

namespace qx::test::gridmorph {
namespace {

class StandinLaunchTest : public EditorLaunchTest {
 protected:
  void EndEditor() override { Write(Path(u"quillet_quit.txt"), ""); }
  // The stand-in's command lines, one a start.
  std::vector<std::string> Runs() {
    std::vector<std::string> lines;
    std::string text = Read(Path(u"quillet_run.txt"));
    if (text == "<missing>") return lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
};

TEST_F(StandinLaunchTest, APositionIsTheNameAtThatPlaceOfTheEditorsSortedList) {
  Load({"beta", "Alpha", "gamma"});
  struct Case {
    int position;
    const char* name;
  } cases[] = {{0, "Alpha"}, {1, "beta"}, {2, "gamma"}, {3, ""}, {-1, ""}, {255, ""}};
  for (const Case& c : cases) EXPECT_EQ(Script_at_editor_position(c.position), c.name) << c.position;
}

TEST_F(StandinLaunchTest, TheEditorStartsFromTheStartUpFolderAndItsCodeNamesTheScriptOfTheNewFile) {
  Load({"Logon", "Menu"});
  Write(Path(u"quillet_new_scripts.bin"), Scripts({"Zeta", "Logon", "Menu", "Alpha"}));
  Write(Path(u"quillet_exit.txt"), "2");
  const EditorLaunch launch = Launch(u"Logon");
  EXPECT_TRUE(launch.started);
  EXPECT_TRUE(launch.ended);
  EXPECT_EQ(launch.exitCode, 2);
  EXPECT_TRUE(launch.reloaded);
  EXPECT_EQ(launch.chosen, "Menu");  // Alpha, Logon, Menu, Zeta
  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "\"" + Ansi(Gridmorph_program_folder()) + "\\QUILLET.EXE\" \"Logon\" -ExitCode");
}

TEST_F(StandinLaunchTest, NothingChosenOrAPositionOutsideTheListChoosesNothing) {
  Load({"Logon"});
  // A code comes back whole; an editor that died before it could tell its
  // code gives the host's status, 128 and the signal.
  struct Case {
    const char* exit;
    int code;
  } cases[] = {{"-1", -1}, {"7", 7}, {"300", 300}, {"die", 128 + 9}};
  for (const Case& c : cases) {
    Write(Path(u"quillet_exit.txt"), c.exit);
    const EditorLaunch launch = Launch(u"Logon");
    EXPECT_TRUE(launch.ended);
    EXPECT_EQ(launch.exitCode, c.code);
    EXPECT_FALSE(launch.reloaded);  // the editor wrote nothing
    EXPECT_EQ(launch.chosen, "") << c.exit;
  }
}

// The person goes back to the designer while the editor is up: the editor
// is kept; the next launch brings it forward instead of starting another.
TEST_F(StandinLaunchTest, AnEditorLeftBehindTheDesignerIsBroughtForwardInsteadOfStartedAgain) {
  Load({"Logon"});
  Write(Path(u"quillet_exit.txt"), "stay");
  HWND owner = Window(u"Script");
  SetForegroundWindow(elsewhere_);
  const Person person{owner, [&](bool late) {
                        if (late) EndEditor();
                        return false;
                      }};
  EditorLaunch launch = Launch(u"Logon", owner, person);
  EXPECT_TRUE(sawEditorInFront_);
  EXPECT_TRUE(launch.started);
  EXPECT_FALSE(launch.ended);
  ASSERT_NE(app_.m_editor.process, nullptr);
  EXPECT_NE(std::u16string(app_.m_editorCommandLine.GetString()).find(u"\"Logon\" -ExitCode"), std::u16string::npos);
  ASSERT_EQ(Runs().size(), 1u);
  const DWORD kept = app_.m_editor.processId;

  launch = Launch(u"Other", owner, person);
  EXPECT_TRUE(sawEditorInFront_);  // brought forward
  EXPECT_TRUE(launch.started);
  EXPECT_FALSE(launch.ended);
  EXPECT_EQ(app_.m_editor.processId, kept);
  EXPECT_EQ(Runs().size(), 1u);  // not started again

  // Closing the designer while the editor is kept only brings it forward.
  SetForegroundWindow(owner);
  BOOL closes = TRUE;
  WhileTheDesignerWaits([&] { closes = doc_.SaveModified(); });
  EXPECT_FALSE(closes);
  EXPECT_TRUE(sawEditorInFront_);

  // Once it has ended it is forgotten, and the next launch starts one.
  EndEditor();
  WaitForSingleObject(app_.m_editor.process, 20000);
  EditorProcess out;
  EXPECT_EQ(app_.ActivateRunningEditor(&out), 0);
  EXPECT_EQ(app_.m_editor.process, nullptr);
  EXPECT_TRUE(app_.m_editorCommandLine.IsEmpty());
  EXPECT_TRUE(doc_.SaveModified());
  DeleteFileW(Path(u"quillet_quit.txt").c_str());
  Write(Path(u"quillet_exit.txt"), "0");
  SetForegroundWindow(elsewhere_);
  launch = Launch(u"Logon", owner);
  EXPECT_TRUE(launch.ended);
  EXPECT_EQ(Runs().size(), 2u);
  DestroyWindow(owner);
}

// "&Edit Scripts" of the script dialog: the editor's choice becomes the
// dialog's, from the scripts the editor wrote.
TEST_F(StandinLaunchTest, TheScriptDialogTakesTheEditorsChoice) {
  Load({"Logon", "Menu"});
  Write(Path(u"quillet_new_scripts.bin"), Scripts({"Zeta", "Logon", "Menu", "Alpha"}));
  Write(Path(u"quillet_exit.txt"), "3");
  CScriptingSupport dialog(false);
  dialog.m_scriptName = "Logon";
  std::u16string shown;
  qx::ui::OnDialog(qx::ui::ByTemplate(IDD_SCRIPTING_SUPPORT), [&](HWND window) {
    // The editor's window in front, as a person sees it while it runs.
    HWND editor = CreateWindowExW(0, u"#32770", u"Quillet", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    SetForegroundWindow(editor);
    EXPECT_TRUE(qx::ui::ClickButton(window, IDC_EDIT_SCRIPTS));
    DestroyWindow(editor);
    shown = qx::ui::ControlText(window, IDC_SCRIPT);
    EXPECT_EQ(qx::ui::ItemCount(window, IDC_SCRIPT), 4) << "the scripts the editor wrote";
    qx::ui::ClickButton(window, IDOK);
  });
  INT_PTR result = 0;
  WhileTheDesignerWaits([&] { result = dialog.DoModal(); });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(shown, u"Zeta") << "position 3 of Alpha, Logon, Menu, Zeta";
  EXPECT_EQ(dialog.m_scriptName, "Zeta");
  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], "\"" + Ansi(Gridmorph_program_folder()) + "\\QUILLET.EXE\" \"Logon\" -ExitCode");
}

// The speech-to-text editors' script buttons: an editor that chose
// nothing (-1) leaves their script; a position chooses that script.
TEST_F(StandinLaunchTest, TheSpeechEditorsKeepTheirScriptWhenTheEditorChoosesNothing) {
  Load({"Logon", "Menu"});
  for (const char* exit : {"-1", "0"}) {
    const bool nothing = std::string(exit) == "-1";
    Write(Path(u"quillet_exit.txt"), exit);
    CSpeechToTextActionResultDlg result;
    result.m_result = u"go";
    result.m_action = u"action:qxs:Menu";
    qx::ui::OnDialog(qx::ui::ByTemplate(IDD_STT_RESULT), [&](HWND window) {
      // The editor's window in front, as a person sees it while it runs.
      HWND editor = Window(u"Quillet");
      SetForegroundWindow(editor);
      EXPECT_TRUE(qx::ui::ClickButton(window, IDC_EDIT_SCRIPTS));
      DestroyWindow(editor);
      qx::ui::ClickButton(window, IDOK);
    });
    WhileTheDesignerWaits([&] { result.DoModal(); });
    EXPECT_EQ(std::u16string(result.m_action.GetString()), nothing ? u"action:qxs:Menu" : u"action:qxs:Logon") << exit;

    CSpeechToText sheet;
    sheet.m_grammar = u"Commands";
    sheet.m_scriptName = "Menu";
    qx::ui::OnDialog(qx::ui::ByCaption(u"Speech-to-Text"), [&](HWND window) {
      HWND general = qx::ui::CurrentPage(window);
      EXPECT_EQ(qx::ui::ButtonCheck(general, IDC_STT_SCRIPT_RADIO), static_cast<UINT>(BST_CHECKED));
      HWND editor = Window(u"Quillet");
      SetForegroundWindow(editor);
      EXPECT_TRUE(qx::ui::ClickButton(general, IDC_EDIT_SCRIPTS));
      DestroyWindow(editor);
      qx::ui::ClickButton(window, IDOK);
    });
    WhileTheDesignerWaits([&] { sheet.DoModal(); });
    EXPECT_EQ(sheet.m_scriptName, nothing ? "Menu" : "Logon") << exit;
  }
}

TEST(GridmorphCommandLine, WinInstallIsFoundAnywhere) {
  struct Case {
    const char16_t* line;
    bool found;
  } cases[] = {{u"-WinInstall", true},
               {u"x.qxtsc -WinInstall", true},
               {u"/xx-WinInstallyy", true},
               {u"-wininstall", false},
               {u"", false}};
  for (const Case& c : cases) EXPECT_EQ(Is_win_install(c.line), c.found) << qx::NarrowUtf8(c.line);
}

}  // namespace
}  // namespace qx::test::gridmorph
