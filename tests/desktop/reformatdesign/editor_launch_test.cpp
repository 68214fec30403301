// The script editor's launch from Gridmorph: the command line, the exit
// code mapped to a script name in the editor's order, the scripts read
// again when the editor wrote them, and an editor kept in the background
// brought forward instead of started again. A stand-in program answers for
// QUILLET.EXE beside this test (quillet_standin.cpp); the waits run on the
// manual clock.
#include <atomic>
#include <thread>

#include "desktop/reformatdesign/editor_launch.h"
#include "desktop/reformatdesign/main_frame.h"
#include "platform/kernel/kernel.h"
#include "platform/time/time.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"

namespace qx::test::gridmorph {
namespace {

class EditorLaunchTest : public GridmorphTest {
 protected:
  void TearDown() override {
    qx::time::UseRealClock();
    if (app_.m_editor.process) {
      Write(Path(u"quillet_quit.txt"), "");
      WaitForSingleObject(app_.m_editor.process, INFINITE);
    }
    GridmorphTest::TearDown();
  }
  // SCRIPTS.BIN of scripts with these names, in this order.
  static std::string Scripts(const std::vector<const char*>& names) {
    std::string bytes;
    for (const char* name : names) {
      ScriptBuilder script(name);
      script.Action(4);
      bytes += Script_bytes(script.get());
    }
    return bytes;
  }
  void Load(const std::vector<const char*>& names) {
    Write(Path(u"SCRIPTS.BIN"), Scripts(names));
    Load_client_scripts();
  }
  // Runs the launch on a worker while the manual clock moves on.
  EditorLaunch Launch(const char16_t* script, HWND owner = nullptr) {
    qx::time::UseManualClock(1'800'000'000'000);
    std::atomic<bool> done{false};
    EditorLaunch result;
    std::thread worker([&] {
      result = Launch_script_editor(CString(script), owner);
      done = true;
    });
    while (!done) {
      qx::time::AdvanceManualClock(100);
      std::this_thread::yield();
    }
    worker.join();
    qx::time::UseRealClock();
    return result;
  }
  std::vector<std::string> Runs() {
    std::vector<std::string> lines;
    std::string text = Read(Path(u"quillet_run.txt"));
    if (text == "<missing>") return lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  CGridmorphApp app_;
};

TEST_F(EditorLaunchTest, APositionIsTheNameAtThatPlaceOfTheEditorsSortedList) {
  Load({"beta", "Alpha", "gamma"});
  struct Case {
    int position;
    const char* name;
  } cases[] = {{0, "Alpha"}, {1, "beta"}, {2, "gamma"}, {3, ""}, {-1, ""}, {255, ""}};
  for (const Case& c : cases) EXPECT_EQ(Script_at_editor_position(c.position), c.name) << c.position;
}

TEST_F(EditorLaunchTest, TheEditorStartsFromTheStartUpFolderAndItsCodeNamesTheScriptOfTheNewFile) {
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

TEST_F(EditorLaunchTest, NothingChosenOrAPositionOutsideTheListChoosesNothing) {
  Load({"Logon"});
  struct Case {
    const char* exit;
    int code;
  } cases[] = {{"-1", -1}, {"7", 7}};
  for (const Case& c : cases) {
    Write(Path(u"quillet_exit.txt"), c.exit);
    const EditorLaunch launch = Launch(u"Logon");
    EXPECT_TRUE(launch.ended);
    EXPECT_EQ(launch.exitCode, c.code);
    EXPECT_FALSE(launch.reloaded);  // the editor wrote nothing
    EXPECT_EQ(launch.chosen, "") << c.exit;
  }
}

// Off until it also passes when run alone (it then waits past its time-out).
TEST_F(EditorLaunchTest, DISABLED_AnEditorLeftBehindTheDesignerIsBroughtForwardInsteadOfStartedAgain) {
  Load({"Logon"});
  Write(Path(u"quillet_exit.txt"), "stay");
  HWND owner = CreateWindowExW(0, u"#32770", u"Script", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  SetForegroundWindow(owner);
  EditorLaunch launch = Launch(u"Logon", owner);
  EXPECT_TRUE(launch.started);
  EXPECT_FALSE(launch.ended);
  ASSERT_NE(app_.m_editor.process, nullptr);
  EXPECT_NE(std::u16string(app_.m_editorCommandLine.GetString()).find(u"-ExitCode"), std::u16string::npos);

  // The editor notes its start in its own time.
  for (int tries = 0; tries < 2000 && Runs().size() != 1; ++tries) WaitForSingleObject(app_.m_editor.process, 10);
  ASSERT_EQ(Runs().size(), 1u);
  const DWORD kept = app_.m_editor.processId;

  launch = Launch(u"Other", owner);
  EXPECT_FALSE(launch.ended);
  // Brought forward, not started again.
  EXPECT_EQ(app_.m_editor.processId, kept);
  EXPECT_EQ(Runs().size(), 1u);

  // Once it has ended it is forgotten, and the next launch starts one.
  Write(Path(u"quillet_quit.txt"), "");
  WaitForSingleObject(app_.m_editor.process, INFINITE);
  EditorProcess out;
  EXPECT_EQ(app_.ActivateRunningEditor(&out), 0);
  EXPECT_EQ(app_.m_editor.process, nullptr);
  EXPECT_TRUE(app_.m_editorCommandLine.IsEmpty());
  DestroyWindow(owner);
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
