/*
 * Runs application objects through start, message loop and exit, and checks the settings, recent
 * files, shell commands and wait cursors they handle. The loop tests use a subclass that records
 * what the framework calls and steers itself by posting messages, so the records show the exact
 * order of messages and idle passes. The settings tests write through the application object and
 * then look at the registry, both through its functions and in its text file. An application must
 * have its registry key set before its profile or recent file list is used.
 */
#include "platform/mfc/app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/device_test.h"

namespace {

class MfcAppTest : public qx::test::DeviceTest {
 protected:
  std::string RegistryText() {
    std::ifstream in(Root() + "/registry.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// Counts idle passes; on the third message it asks to quit with 42.
class IdleApp : public CWinApp {
 public:
  IdleApp() : CWinApp(u"IdleApp") {}
  // Posts a message before the loop starts, so the queue isn't empty when the loop first looks at
  // it.
  BOOL InitInstance() override {
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    return init;
  }
  // Returning TRUE asks for another pass: counts 0 and 1 do, and count 2 ends the idle time. The
  // third pass overall posts a message, which starts a new idle time from 0; the sixth posts the
  // quit.
  BOOL OnIdle(LONG count) override {
    passes.push_back(count);
    if (passes.size() == 3) PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);
    if (passes.size() == 6) PostQuitMessage(42);
    return count < 2;  // three passes per idle time
  }
  BOOL PreTranslateMessage(MSG* message) override {
    messages.push_back(message->message);
    return CWinApp::PreTranslateMessage(message);
  }
  // Runs after a failed start as well, where 7 stands out from the exit code of the base class.
  int ExitInstance() override {
    exited = true;
    return init ? CWinApp::ExitInstance() : 7;
  }
  // Set to FALSE before AfxWinMain to make the start fail.
  BOOL init = TRUE;
  bool exited = false;
  std::vector<LONG> passes;
  std::vector<UINT> messages;
};

TEST_F(MfcAppTest, RunIdlesOnlyWhileTheQueueIsEmptyAndExitsWithTheQuitCode) {
  IdleApp app;
  // Constructing the object is enough to make it the current application, which AfxWinMain then
  // runs.
  EXPECT_EQ(&app, AfxGetApp());
  EXPECT_EQ(42, AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW));
  EXPECT_TRUE(app.exited);
  // The queued message first, then passes 0 1 2, the posted message, 0 1 2.
  EXPECT_EQ((std::vector<UINT>{WM_APP, WM_APP + 1}), app.messages);
  EXPECT_EQ((std::vector<LONG>{0, 1, 2, 0, 1, 2}), app.passes);
}

TEST_F(MfcAppTest, FailedInitInstanceEndsWithExitInstancesCode) {
  IdleApp app;
  app.init = FALSE;
  EXPECT_EQ(7, AfxWinMain(nullptr, nullptr, nullptr, SW_SHOW));
  // The message posted in InitInstance is never seen, since a failed start skips the loop.
  EXPECT_TRUE(app.messages.empty());
}

TEST_F(MfcAppTest, ProfileValuesLiveUnderTheRegistryKey) {
  CWinApp app(u"Yarrowby");
  app.SetRegistryKey(u"Quorvane");
  EXPECT_EQ(5u, app.GetProfileInt(u"Settings", u"Width", 5));
  EXPECT_EQ(u"none", app.GetProfileString(u"Settings", u"Last", u"none").Str());
  // A negative number is stored as its 32-bit pattern, so -3 appears as 0xfffffffd in the file and
  // comes back as an unsigned value.
  ASSERT_TRUE(app.WriteProfileInt(u"Settings", u"Width", -3));
  ASSERT_TRUE(app.WriteProfileString(u"Settings", u"Last", u"C:\\a b.cfg"));
  EXPECT_EQ(static_cast<UINT>(-3), app.GetProfileInt(u"Settings", u"Width", 5));
  EXPECT_EQ(u"C:\\a b.cfg", app.GetProfileString(u"Settings", u"Last").Str());
  // A text where a number is asked for gives the default, and back.
  EXPECT_EQ(9u, app.GetProfileInt(u"Settings", u"Last", 9));
  EXPECT_EQ(u"d", app.GetProfileString(u"Settings", u"Width", u"d").Str());

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Yarrowby\\Settings", 0,
                                         KEY_READ, &key));
  RegCloseKey(key);
  const std::string text = RegistryText();
  // The file doubles each backslash inside a text value, but not those in the key's name.
  EXPECT_NE(std::string::npos,
            text.find("[HKEY_CURRENT_USER\\Software\\Quorvane\\Yarrowby\\Settings]\n"
                      "\"Width\" dword 0xfffffffd\n"
                      "\"Last\" sz \"C:\\\\a b.cfg\"\n"))
      << text;

  // A null value deletes the single entry; a null entry name, below, deletes the whole section
  // with its key.
  ASSERT_TRUE(app.WriteProfileString(u"Settings", u"Last", nullptr));
  EXPECT_EQ(u"gone", app.GetProfileString(u"Settings", u"Last", u"gone").Str());
  ASSERT_TRUE(app.WriteProfileString(u"Settings", nullptr, nullptr));
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvane\\Yarrowby\\Settings", 0,
                                         KEY_READ, &key));
}

TEST_F(MfcAppTest, RecentFilesAreKeptNewestFirstWithoutDuplicates) {
  {
    CWinApp app(u"Drovel");
    app.SetRegistryKey(u"Quorvane");
    app.LoadStdProfileSettings(3);
    // With room for three, the list goes a; b a; A b; c A b; d c A. A.CFG replaces a.cfg because
    // case is ignored, and its new spelling is kept; b.cfg drops off the end.
    for (const char16_t* path : {u"a.cfg", u"b.cfg", u"A.CFG", u"c.cfg", u"d.cfg"}) app.AddToRecentFileList(path);
    app.SaveStdProfileSettings();
    EXPECT_EQ(u"d.cfg", app.GetProfileString(u"Recent File List", u"File1").Str());
    EXPECT_EQ(u"c.cfg", app.GetProfileString(u"Recent File List", u"File2").Str());
    EXPECT_EQ(u"A.CFG", app.GetProfileString(u"Recent File List", u"File3").Str());
    EXPECT_EQ(u"", app.GetProfileString(u"Recent File List", u"File4").Str());
  }
  // The same name and key lead to the list saved above. Room for two keeps d.cfg and c.cfg, so
  // index 1 is c.cfg.
  CWinApp again(u"Drovel");
  again.SetRegistryKey(u"Quorvane");
  again.LoadStdProfileSettings(2);
  ASSERT_NE(nullptr, again.m_pRecentFileList);
  EXPECT_EQ(2, again.m_pRecentFileList->GetCount());
  EXPECT_EQ(u"c.cfg", (*again.m_pRecentFileList)[1].Str());
  again.LoadStdProfileSettings(0);
  EXPECT_EQ(nullptr, again.m_pRecentFileList);
}

TEST_F(MfcAppTest, ShellCommandWithoutDocumentsOpensNothing) {
  CWinApp app(u"Tool");
  CCommandLineInfo info;
  EXPECT_TRUE(app.ProcessShellCommand(info));
  // The parameter isn't a flag and is the last one, so it is taken as a file to open, which fails
  // in an application without documents.
  info.ParseParam(u"host.cfg", FALSE, TRUE);
  EXPECT_FALSE(app.ProcessShellCommand(info));
}

TEST_F(MfcAppTest, WaitCursorsNestAndRestore) {
  CWinApp app(u"Tool");
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  SetCursor(arrow);
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      // SetCursor returns the cursor it replaces, which is how the current one is read. Setting
      // the wait cursor again leaves the state as it was.
      EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), SetCursor(LoadCursorW(nullptr, IDC_WAIT)));
    }
    // The inner object is gone, but the outer one still holds the wait cursor; the arrow returns
    // only when that ends too.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), SetCursor(LoadCursorW(nullptr, IDC_WAIT)));
  }
  EXPECT_EQ(arrow, SetCursor(arrow));
}

}  // namespace
