// The Gridmorph program as the shell starts it, with a capture file named
// on its command line: the project of the start-up folder opens first and
// the capture is imported into it, with the question a non-empty project
// asks. The child holds its dialogs; the test answers them and saves and
// closes through the frame, by commands posted from this process. Each
// dialog is known by its title and its default button (the controls of
// another process's window cannot be read), so that an answer never goes
// to a dialog other than the one awaited; the save is sent and awaited,
// and the project read only after it, as a read under way would keep the
// save from replacing the file.
#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/other_windows.h"
#include "tests/support/process_end.h"
#include "tests/support/pump_until.h"

namespace qx::test::gridmorph {
namespace {

const std::filesystem::path kBin = std::filesystem::read_symlink("/proc/self/exe").parent_path();

// A visible top-level window of the process of that class, or none.
HWND Window_of(DWORD processId, const std::u16string& className) {
  const std::vector<HWND> windows = Windows_of_others(className, processId);
  return windows.empty() ? nullptr : windows.front();
}

class GridmorphProgramTest : public GridmorphTest {
 protected:
  void TearDown() override {
    if (child_.hProcess) End();
    GridmorphTest::TearDown();
  }
  // The screen names of a project file, read back.
  static std::vector<std::string> Project_names(const std::u16string& path) {
    CGridmorphDoc project;
    project.m_bAutoDelete = FALSE;
    std::vector<std::string> names;
    if (!project.ReadProjectFile(path.c_str(), false)) return names;
    for (const CScreenGroup* screen = project.m_pFirstScreen; screen; screen = screen->m_pNext)
      names.push_back(screen->m_pCaptured ? screen->m_pCaptured->name : "");
    return names;
  }
  // Answers the child's dialog of that title and default button with a
  // command; false when it did not come or stayed.
  bool Answer(const std::u16string& title, WORD defaultButton, WPARAM command) {
    HWND dialog = nullptr;
    if (!Pump_until([&] { return (dialog = Dialog_of(child_.dwProcessId, title, defaultButton)) != nullptr; }))
      return false;
    PostMessageW(dialog, WM_COMMAND, command, 0);
    return Pump_until([&] { return !IsWindow(dialog); });
  }
  // Ends the child: what it asks is refused or declined, the frame closed;
  // one that will not end is killed.
  void End() {
    Pump_until([&] {
      if (WaitForSingleObject(child_.hProcess, 0) == WAIT_OBJECT_0) return true;
      if (HWND dialog = Window_of(child_.dwProcessId, u"#32770")) {
        PostMessageW(dialog, WM_COMMAND, IDNO, 0);
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
      } else if (HWND frame = Window_of(child_.dwProcessId, QX_FRAMEWORK_WND_CLASS)) {
        PostMessageW(frame, WM_CLOSE, 0, 0);
      }
      return WaitForSingleObject(child_.hProcess, 50) == WAIT_OBJECT_0;
    });
    if (WaitForSingleObject(child_.hProcess, 0) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "Gridmorph did not end";
      kill(static_cast<pid_t>(child_.dwProcessId), SIGKILL);
    }
    exitCode_ = WaitForExitCode(child_);
    child_ = PROCESS_INFORMATION{};
  }

  PROCESS_INFORMATION child_{};
  DWORD exitCode_ = 0;
};

TEST_F(GridmorphProgramTest, ACaptureOnTheCommandLineIsImportedIntoTheProjectOfTheStartUpFolder) {
  // The project holds one screen; the capture brings another.
  Add(Screen_of({u"SIGN ON"}, "Main Screen Collection\\Sign On"));
  ReformatStringSink project;
  ASSERT_TRUE(doc_.WriteProject(project));
  Write(Path(u"REFORMAT.ALL"), project.bytes);
  Write(Path(u"flow.qxtsc"), Capture_file({Screen_of({u"MAIN MENU"}, "Menu")}));
  ASSERT_EQ(Project_names(Path(u"REFORMAT.ALL")), std::vector<std::string>{"Main Screen Collection\\Sign On"});

  std::u16string line = u"\"" + WidenUtf8((kBin / "Gridmorph").string()) + u"\" flow.qxtsc";
  setenv("QX_HOLD_DIALOGS", "1", 1);
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                      &child_);
  unsetenv("QX_HOLD_DIALOGS");
  ASSERT_TRUE(started) << GetLastError();
  // Merge into the project, into the collection offered, and the count.
  ASSERT_TRUE(Answer(u"Gridmorph", IDC_IMPORT_MERGE, IDC_IMPORT_MERGE)) << "no import question";
  ASSERT_TRUE(Answer(u"Select Screen Collection", IDOK, IDOK)) << "no collection chooser";
  ASSERT_TRUE(Answer(u"Gridmorph", IDOK, IDOK)) << "no count of the screens added";
  HWND frame = Window_of(child_.dwProcessId, QX_FRAMEWORK_WND_CLASS);
  ASSERT_NE(frame, nullptr);
  // Saved, the project holds both, the imported screen last; neither screen
  // has a verification item, so the save says no client file was written.
  const std::vector<std::string> both = {"Main Screen Collection\\Sign On", "Main Screen Collection\\Menu"};
  PostMessageW(frame, WM_COMMAND, ID_FILE_SAVE, 0);
  ASSERT_TRUE(Answer(u"Gridmorph", IDOK, IDOK)) << "the save did not say what it wrote";
  EXPECT_EQ(Project_names(Path(u"REFORMAT.ALL")), both);
  EXPECT_EQ(GetFileAttributesW(Path(u"REFORMAT.BIN").c_str()), INVALID_FILE_ATTRIBUTES);
  PostMessageW(frame, WM_CLOSE, 0, 0);
  End();
  EXPECT_EQ(exitCode_, 0u);
  EXPECT_EQ(Project_names(Path(u"REFORMAT.ALL")), both);
}

}  // namespace
}  // namespace qx::test::gridmorph
