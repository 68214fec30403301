// The whole chain with the real programs: Yarrowby's configuration page
// starts the real Drovel for a VT host, a value is edited in Drovel's
// value dialog and saved, Yarrowby takes hostcfg.bin into the host's block
// and OK writes hostcfgs.bin, and the client, on that host in a device
// root, has the edited setting in its TerminalConfig.
//
// Drovel runs as a process of its own, held (QX_HOLD_DIALOGS=1) so that
// its dialogs wait for this test, which reaches them as a person's keys
// reach the program in front (InjectCharacter, keybd_event) and posts the
// menu commands to its frame. Each dialog is known by its title and its
// default button, so that keys never go to a dialog other than the one
// awaited. A test that stops early ends the Drovel it started: held, that
// Drovel would wait for ever and keep the test's output open, and ctest
// would wait for it up to its time-out.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/config/host_config_files.h"
#include "desktop/hostprofiles/host_files.h"
#include "desktop/hostprofiles/yarrowby_app.h"
#include "desktop/hostprofiles/yarrowby_dlg.h"
#include "platform/kernel/process.h"
#include "platform/ui/automation.h"
#include "platform/ui/messagebox.h"
#include "shared/text/text.h"
#include "tests/client/config/hostcfg_fixture.h"
#include "tests/support/desktop_test.h"
#include "tests/support/other_windows.h"
#include "tests/support/pump_until.h"

namespace {

using qx::ui::ClickButton;
using namespace yarrowby;

void Write_file(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string Read_file(const std::string& path) {
  std::string bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
    std::fclose(file);
  }
  return bytes;
}

// The process of the Drovel that Yarrowby started from this process, or 0.
DWORD Drovel_process() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (name) state parent ...", the name in brackets as it stands.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    if (line.substr(open + 1, close - open - 1) == "Drovel" && parent == getpid() && state != 'Z')
      return static_cast<DWORD>(std::stol(line));
  }
  return 0;
}

// Drovel's dialog (or message box) of that title and default button, once
// it is up; null when it did not come.
HWND Drovel_dialog(const std::u16string& title, WORD defaultButton) {
  HWND dialog = nullptr;
  qx::test::Pump_until([&] {
    const DWORD drovel = Drovel_process();
    return drovel && (dialog = qx::test::Dialog_of(drovel, title, defaultButton)) != nullptr;
  });
  return dialog;
}

// Whether Drovel shows any dialog or message box now.
bool Drovel_shows_a_dialog() {
  const DWORD drovel = Drovel_process();
  return drovel && !qx::test::Windows_of_others(u"#32770", drovel).empty();
}

// Kills the Drovel still running when a test leaves early.
struct Drovel_ender {
  ~Drovel_ender() {
    if (const DWORD drovel = Drovel_process()) kill(static_cast<pid_t>(drovel), SIGKILL);
  }
};

using qx::test::Press_key;
using qx::test::Type_text;

// The find dialog's Find Next, its default button.
constexpr WORD kFindNextButton = 1071;

// Drovel's frame once it is up and idle (a message it shows would be up by
// then).
HWND Drovel_frame() {
  HWND frame = nullptr;
  qx::test::Pump_until([&] {
    const auto frames = qx::test::Windows_of_others(QX_FRAMEWORK_WND_CLASS);
    frame = frames.empty() ? nullptr : frames.front();
    return frame != nullptr;
  });
  return frame;
}

// Yarrowby's dialog in `folder` with no hosts, for `drive`; hostcfgs.bin
// as OK leaves it.
std::string Run_yarrowby(const std::string& folder, const std::function<void(HWND, CYarrowbyDlg&)>& drive) {
  char previous[4096] = {};
  EXPECT_NE(getcwd(previous, sizeof previous), nullptr);
  EXPECT_EQ(chdir(folder.c_str()), 0);
  qx::ui::ResetMessageBoxes();
  EXPECT_TRUE(LoadLanguageResourceDll(9));
  CYarrowbyApp app;
  app.m_configFolder = qx::WidenUtf8(folder) + u"\\";
  app.m_startupFolder = app.m_configFolder;
  HostNode* hosts = nullptr;
  BlockList blobs = {};
  PageOptions options;
  options.showCfgPage = true;
  Set_page_options(options);
  char* types[2] = {const_cast<char*>("VT220"), nullptr};
  CYarrowbyDlg dlg(&hosts, &blobs);
  dlg.m_termTypes = types;
  app.m_pMainWnd = &dlg;
  qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND dialog) { drive(dialog, dlg); });
  const INT_PTR result = dlg.DoModal();
  unsetenv("QX_HOLD_DIALOGS");
  app.m_pMainWnd = nullptr;
  std::string written;
  if (result == IDOK && WriteHostCfgsFile("hostcfgs.bin", &blobs) == Block_count(&blobs))
    written = Read_file(folder + "/hostcfgs.bin");
  Free_host_list(&hosts);
  Free_block_list(&blobs);
  Set_page_options({});
  qx::ui::ResetMessageBoxes();
  EXPECT_EQ(chdir(previous), 0);
  return written;
}

// Presses the configuration page's Edit Configuration for the selected
// host, Drovel holding its dialogs for the test.
void Edit_configuration(CYarrowbyDlg& dlg) {
  ASSERT_TRUE(qx::ui::SelectPage(dlg.m_sheet.m_hWnd, dlg.m_sheet.GetPageIndex(&dlg.m_pageCfg)));
  setenv("QX_HOLD_DIALOGS", "1", 1);
  ASSERT_TRUE(ClickButton(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), 1016));
  unsetenv("QX_HOLD_DIALOGS");
  ASSERT_TRUE(dlg.ConfigurationManagerRunning());
}

// Waits for Drovel to end, then activates Yarrowby, which takes hostcfg.bin
// back.
void Take_back(HWND dialog, CYarrowbyDlg& dlg) {
  ASSERT_TRUE(qx::test::Pump_until([&] { return WaitForSingleObject(dlg.m_hDrovel, 0) == WAIT_OBJECT_0; }));
  ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(dlg.ConfigurationManagerRunning());
}

class DrovelChainTest : public qx::test::HostConfigTest {};

TEST_F(DrovelChainTest, AValueEditedInDrovelReachesTheClientThroughYarrowby) {
  std::string hostcfgs;
  {
    qx::test::DesktopWorld desktop;
    std::string found;
    ASSERT_EQ(qx::kernel::FindProgram(u"drovel.exe", found), 0u) << "Drovel is built beside the tests";
    const std::string folder = qx::test::MakeScratchFolder("drovel-chain");
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    qx::ui::ResetMessageBoxes();
    ASSERT_TRUE(LoadLanguageResourceDll(9));
    CYarrowbyApp app;
    app.m_configFolder = qx::WidenUtf8(folder) + u"\\";
    app.m_startupFolder = app.m_configFolder;
    // The global file Drovel takes its defaults from: no values.
    Write_file(folder + "/termcfg.bin",
                                         std::string("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000", 42));
    HostNode* hosts = nullptr;
    BlockList blobs = {};
    HostBody* host = Append_host(&hosts, u"VT220");
    const std::u16string alias = u"vt", address = u"vt.example";
    std::copy(alias.begin(), alias.end(), host->server_alias_name);
    std::copy(address.begin(), address.end(), host->server_ip_address);
    Append_empty_block(&blobs);
    PageOptions options;
    options.showCfgPage = true;
    Set_page_options(options);
    char* types[2] = {const_cast<char*>("VT220"), nullptr};
    CYarrowbyDlg dlg(&hosts, &blobs);
    dlg.m_termTypes = types;
    app.m_pMainWnd = &dlg;
    qx::ui::OnDialog(qx::ui::ByTemplate(118), [&](HWND dialog) {
      Drovel_ender ender;
      ASSERT_TRUE(qx::ui::ChooseItem(dialog, kHostList, 0));
      ASSERT_TRUE(qx::ui::SelectPage(dlg.m_sheet.m_hWnd, dlg.m_sheet.GetPageIndex(&dlg.m_pageCfg)));
      // Drovel holds its dialogs for this test.
      setenv("QX_HOLD_DIALOGS", "1", 1);
      ASSERT_TRUE(ClickButton(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), 1016));
      ASSERT_TRUE(dlg.ConfigurationManagerRunning());
      unsetenv("QX_HOLD_DIALOGS");
      // The empty hostcfg.bin is an empty configuration: Drovel opens it
      // without a word.
      HWND frame = Drovel_frame();
      ASSERT_NE(frame, nullptr);
      EXPECT_FALSE(Drovel_shows_a_dialog());
      // Find the item, close the find dialog and edit its value.
      PostMessageW(frame, WM_COMMAND, ID_EDIT_FIND, 0);
      HWND find = Drovel_dialog(u"Find", kFindNextButton);
      ASSERT_NE(find, nullptr) << "no find dialog";
      Type_text(find, u"Pan margin left");
      Press_key(VK_RETURN);
      Press_key(VK_ESCAPE);
      ASSERT_TRUE(qx::test::Pump_until([&] { return !IsWindowVisible(find); }));
      PostMessageW(frame, WM_COMMAND, 32796, 0);
      HWND value = Drovel_dialog(u"Pan margin left", IDOK);  // named for its item
      ASSERT_NE(value, nullptr) << "no value dialog";
      Type_text(value, u"9");
      Press_key(VK_RETURN);
      ASSERT_TRUE(qx::test::Pump_until([&] { return !IsWindow(value); }));
      // Saved, then closed.
      PostMessageW(frame, WM_COMMAND, ID_FILE_SAVE, 0);
      ASSERT_TRUE(qx::test::Pump_until([&] {
        return Read_file(folder + "/hostcfg.bin").size() > 42;
      }));
      PostMessageW(frame, WM_CLOSE, 0, 0);
      ASSERT_TRUE(qx::test::Pump_until([&] { return WaitForSingleObject(dlg.m_hDrovel, 0) == WAIT_OBJECT_0; }));
      // On activation Yarrowby takes the file into the host's block.
      ::SendMessageW(dialog, WM_ACTIVATE, WA_ACTIVE, 0);
      EXPECT_FALSE(dlg.ConfigurationManagerRunning());
      ClickButton(dialog, kOkButton);
    });
    const INT_PTR result = dlg.DoModal();
    unsetenv("QX_HOLD_DIALOGS");
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(result, IDOK);
    // What OK writes.
    EXPECT_EQ(WriteHostCfgsFile("hostcfgs.bin", &blobs), 1);
    hostcfgs = Read_file(folder + "/hostcfgs.bin");
    Free_host_list(&hosts);
    Free_block_list(&blobs);
    Set_page_options({});
    qx::ui::ResetMessageBoxes();
    ASSERT_EQ(chdir(previous), 0);
  }
  ASSERT_FALSE(hostcfgs.empty());
  WriteConfigFile("HostCfgs.bin", hostcfgs);
  EXPECT_EQ(Apply_host_settings(0), 0);
  EXPECT_EQ(g_BaseSettings.PanMarginLeft, 9);
}

// A newcomer's first host: an empty folder, a host added, Edit
// Configuration. Drovel names the global file the folder lacks and ends;
// with that file made, the new host's empty configuration opens without
// complaint and its save comes back into the host's block.
TEST_F(DrovelChainTest, ANewHostInAnEmptyFolderIsConfiguredThroughTheRealDrovel) {
  qx::test::DesktopWorld desktop;
  std::string found;
  ASSERT_EQ(qx::kernel::FindProgram(u"drovel.exe", found), 0u) << "Drovel is built beside the tests";
  const std::string folder = qx::test::MakeScratchFolder("drovel-new-host");
  const std::string header("TERMINAL CONFIG FILE - VERSION 1.01 \x1A" "00000", 42);
  const std::string hostcfgs = Run_yarrowby(folder, [&](HWND dialog, CYarrowbyDlg& dlg) {
    Drovel_ender ender;
    ASSERT_TRUE(ClickButton(dialog, kAddButton));
    ASSERT_TRUE(qx::ui::ChooseItem(dialog, kHostList, 0));
    ASSERT_TRUE(qx::ui::SetControlText(qx::ui::CurrentPage(dlg.m_sheet.m_hWnd), 1015, u"vt.example"));
    ASSERT_NO_FATAL_FAILURE(Edit_configuration(dlg));
    // No termcfg.bin: Drovel's message, then its end.
    HWND box = Drovel_dialog(u"Drovel", IDOK);
    ASSERT_NE(box, nullptr) << "no message of the missing file";
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_NO_FATAL_FAILURE(Take_back(dialog, dlg));
    EXPECT_EQ(Read_file(folder + "/hostcfg.bin"), "");

    // The global file made as the message says, Drovel opens the new host.
    Write_file(folder + "/termcfg.bin", header);
    ASSERT_NO_FATAL_FAILURE(Edit_configuration(dlg));
    HWND frame = Drovel_frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(Drovel_shows_a_dialog()) << "an empty configuration is no damaged file";
    PostMessageW(frame, WM_COMMAND, ID_FILE_SAVE, 0);
    ASSERT_TRUE(qx::test::Pump_until([&] { return Read_file(folder + "/hostcfg.bin").size() == header.size(); }));
    PostMessageW(frame, WM_CLOSE, 0, 0);
    ASSERT_NO_FATAL_FAILURE(Take_back(dialog, dlg));
    ClickButton(dialog, kOkButton);
  });
  BlockList blobs = {};
  Write_file(folder + "/back.bin", hostcfgs);
  ASSERT_EQ(ReadHostCfgsFile((folder + "/back.bin").c_str(), &blobs), 1);
  EXPECT_EQ(SaveHostCfgBlob(&blobs, 0, (folder + "/one.bin").c_str()), 0);
  Free_block_list(&blobs);
  EXPECT_EQ(Read_file(folder + "/one.bin"), header);
}

}  // namespace
