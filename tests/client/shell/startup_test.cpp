// Start-up and the main-thread frame. This binary is built away from the
// resource module the build makes, so that "beside the program" means the
// device's install folder and each test decides what lies there.
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "client/runtime/global_folders.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "client/shell/static_objects.h"
#include "platform/loader/resource_writer.h"
#include "tests/support/device_test.h"

// Runs start-up against a scratch device: files and registry values are laid out, then single
// folder steps, Application_main or the whole first-thread frame is run, and globals, message
// boxes, log and exit codes are compared. The folder steps build on one another: an open resource
// module, then Init_global_folders, then Init_runtime_globals. Tests of the frame run it on a
// second thread through RunningClient, which leaves the test's thread free to post messages or
// move the clock. The globals outlive a test, so the fixture clears them before and after, and the
// table tests repeat SetUp and TearDown for each row.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char16_t* kProgramFolder = u"\\Program Files\\Sablirox";

// A file that cannot be opened gives an empty string rather than an error, so callers that depend
// on the content check for empty themselves.
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string BuiltModule() { return ReadHost(QX_BUILT_RESOURCE_MODULE); }

// A resource module of the test's own with the given strings.
std::string ModuleWithStrings(const std::map<WORD, std::u16string>& strings) {
  std::vector<qx::resource::ResourceItem> items;
  std::string error;
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return.
  EXPECT_TRUE(qx::resource::EncodeStringTable(strings, 0x0409, items, error));
  std::vector<BYTE> image;
  EXPECT_TRUE(qx::resource::BuildResourceModule(items, qx::resource::kMachineArm, image, error));
  return {image.begin(), image.end()};
}

// A null pointer cannot be turned into a string, so it becomes a visible marker that the tables
// can also expect, as in the flash column of FolderRules.
std::u16string Text(const WCHAR* text) { return text ? text : u"<null>"; }

// Polls, in real time, for something another thread brings about.
template <class Condition>
bool Eventually(Condition condition) {
  // Up to 10000 waits of at least a millisecond, so a condition that stays false fails after ten
  // seconds or more instead of hanging the test.
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One last look, since the condition may have come true during the final sleep.
  return condition();
}

class StartupTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ResetAll();
    // The file name has to agree with the one Log() reads back.
    Set_log_options(0, 0xFFFFFFFF, "qxlog.log", 1000000, 1);
  }
  void TearDown() override {
    ResetAll();
    Reset_logging_state();
    DeviceTest::TearDown();
  }
  void ResetAll() {
    // The module is released first, while g_hResInstance still holds its handle. A test that frees
    // it by itself must set the handle to null, or it would be freed twice.
    if (g_hResInstance) FreeLibrary(g_hResInstance);
    Reset_startup_state();
    FreeGlobalValues();
    Free_folder_names();
    Reset_session_runtime();
    qx::window::ResetForTest();
  }

  // The bytes may be anything, which lets a test put a damaged module under the expected name.
  void PutModule(const std::u16string& folder, const std::string& bytes = BuiltModule()) {
    WriteDeviceFile((folder + u"\\VUDidaduv.sbx").c_str(), bytes);
  }
  // The data files the emulation set-up reads, as the build made them.
  void PutDataFiles(const std::u16string& folder) {
    for (const char* name : {"emulate.msg", "EBCDIC.BIN", "CHARSET.BIN", "KeyMap.asc"}) {
      const std::string bytes = ReadHost(std::string(QX_BUILT_BIN_DIR) + "/" + name);
      // Catches a data file the build did not make here, where it can be named, rather than later
      // as a failed start-up.
      ASSERT_FALSE(bytes.empty()) << name;
      WriteDeviceFile((folder + u"\\" + qx::Widen(name)).c_str(), bytes);
    }
  }
  void MakeFolder(const std::u16string& folder) {
    // The folder comes into being as the parent of a small file written into it.
    WriteDeviceFile((folder + u"\\placeholder").c_str(), "");
  }
  void SetRegistry(const char16_t* key, const char16_t* name, const char16_t* value) {
    HKEY handle;
    DWORD disposition;
    // Opens the key if it is already there, so several values can be set under it one after the
    // other.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &handle, &disposition),
              ERROR_SUCCESS);
    const std::u16string text = value;
    // The length is in bytes and takes in the terminating null.
    RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(handle);
  }
  void SetProductValue(const char16_t* name, const char16_t* value) {
    SetRegistry(u"Software\\Quorvane\\Sablirox", name, value);
  }
  // The resource module open as start-up opens it, for the folder steps.
  void OpenModule(const std::string& bytes = BuiltModule()) {
    PutModule(kProgramFolder, bytes);
    // Loaded by bare name, so the loader's own search has to find it beside the program, and as a
    // data file, so none of its code runs.
    g_hResInstance = LoadLibraryExW(u"VUDidaduv.sbx", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(g_hResInstance, nullptr);
  }
  std::string Log() { return ReadDeviceFile(u"\\Program Files\\Sablirox\\qxlog.log"); }
};

// The first thread's frame on a thread of its own, as WinMain runs it.
class RunningClient {
 public:
  explicit RunningClient(LPTHREAD_START_ROUTINE proc = Main_thread_proc)
      : thread_([this, proc] {
          // Recorded before the frame starts, so that a test can address this thread with
          // PostThreadMessageW.
          firstThread_ = GetCurrentThreadId();
          result_ = Run_main_thread_with(proc);
          // Set after the result, so whoever sees done_ as true also finds the result stored.
          done_ = true;
        }) {}
  ~RunningClient() {
    // Destroying a thread that is still joinable would end the whole test program, so a test that
    // leaves early waits here for the frame to finish.
    if (thread_.joinable()) thread_.join();
  }
  bool WaitForMainWindow() {
    // Stops polling as soon as the frame has ended, since no window can come after that. The
    // second look at the window tells a client that is up from one that has already gone.
    return Eventually([this] { return Get_main_window() != nullptr || done_; }) &&
           Get_main_window() != nullptr;
  }
  DWORD Join() {
    // Call this once: joining a second time throws. The result is read after the join, when the
    // frame has finished writing it.
    thread_.join();
    return result_;
  }
  DWORD FirstThread() const { return firstThread_; }
  bool Done() const { return done_; }

 private:
  std::atomic<DWORD> firstThread_{0};
  std::atomic<DWORD> result_{0};
  std::atomic<bool> done_{false};
  // Declared last, so the atomics above are initialised before the thread starts and writes to
  // them.
  std::thread thread_;
};

TEST_F(StartupTest, AMissingOrUnreadableResourceModuleStopsStartUp) {
  std::string truncated = BuiltModule();
  // Keeps the first 768 bytes, so the file begins like a real module but lacks the rest.
  truncated.resize(0x300);
  struct Case {
    const char* what;
    const char16_t* folder;  // where a module is put, if anywhere
    std::string bytes;
    const char16_t* installDir;  // registry value, if any
  } cases[] = {
      {"none anywhere", nullptr, "", nullptr},
      {"truncated beside the program", kProgramFolder, truncated, nullptr},
      {"not a module beside the program", kProgramFolder, "MZ\x01\x02 not a module", nullptr},
      {"truncated in InstallDir", u"\\Sablirox2", truncated, u"\\Sablirox2"},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.folder) PutModule(c.folder, c.bytes);
    if (c.installDir) SetProductValue(u"InstallDir", c.installDir);
    // Called directly on the test's thread: without a module start-up returns 0 by itself, so
    // there is no window that would have to be told to close.
    EXPECT_EQ(Application_main(), 0u) << c.what;
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    // This text cannot be looked up in the module, as the module is what failed to load.
    EXPECT_EQ(boxes[0].text, u"Missing Critical component-001") << c.what;
    EXPECT_FALSE(boxes[0].hasCaption) << c.what;
    EXPECT_EQ(boxes[0].owner, nullptr) << c.what;
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONERROR) << c.what;
    EXPECT_EQ(g_pApp, nullptr) << c.what;
    EXPECT_EQ(g_hResInstance, nullptr) << c.what;
    TearDown();
  }
  // The last round tore the fixture down, so it is set up again for the TearDown that the test
  // framework still runs.
  SetUp();
}

TEST_F(StartupTest, TheModuleInInstallDirServesWhenNoneIsBesideTheProgram) {
  MakeFolder(u"\\Sablirox2");
  PutModule(u"\\Sablirox2");
  PutDataFiles(u"\\Sablirox2");
  SetProductValue(u"InstallDir", u"\\Sablirox2");
  RunningClient client;
  ASSERT_TRUE(client.WaitForMainWindow());
  std::u16string moduleName;
  ASSERT_TRUE(qx::loader::ModuleFileName(Get_resource_module(), moduleName));
  EXPECT_EQ(moduleName, u"\\Sablirox2\\VUDidaduv.sbx");
  EXPECT_EQ(Text(g_pszInstallDir), u"\\Sablirox2");
  EXPECT_STREQ(g_pszConfigFolder, "\\Sablirox2\\Config");
  // The test did not make this folder, so its presence shows that start-up created it.
  EXPECT_TRUE(DeviceFileExists(u"\\Sablirox2\\Config"));
  EXPECT_EQ(g_pExtensionManager, &g_ExtensionManager);
  // Posted, not sent: the window belongs to another thread, and the test goes on to wait for that
  // thread's frame in Join.
  PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  EXPECT_EQ(client.Join(), 0u);
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  // Teardown let go of everything.
  EXPECT_EQ(g_pApp, nullptr);
  EXPECT_EQ(g_pExtensionManager, nullptr);
  EXPECT_EQ(Get_resource_module(), nullptr);
  EXPECT_EQ(g_pszInstallDir, nullptr);
  EXPECT_EQ(g_pszConfigFolder, nullptr);
  EXPECT_THAT(Log(), HasSubstr("Beginning shutdown process."));
  EXPECT_THAT(Log(), HasSubstr("FreeLibrary(g_hResInstance)"));
}

// A null registry field means that the value is not set at all, which is different from naming a
// folder that does not exist.
struct FolderCase {
  const char* what;
  const char16_t* installDir;
  const char16_t* configDir;
  const char16_t* flashDir;
  std::vector<std::u16string> folders;  // made before start-up
  std::u16string install;
  std::u16string config;
  std::u16string flash;  // "<null>" for none
};

TEST_F(StartupTest, FolderRules) {
  const std::u16string program = kProgramFolder;
  // InstallDir counts if its folder exists, so "\Gone" falls back to the program's folder.
  // ConfigDir is taken even when it does not exist, but if it equals InstallDir, in whatever case,
  // "\Config" is added. FlashDir has to exist; otherwise a usable InstallDir takes its place, and
  // without one there is none.
  const FolderCase cases[] = {
      {"defaults", nullptr, nullptr, nullptr, {}, program, program + u"\\Config", u"<null>"},
      {"InstallDir gone", u"\\Gone", nullptr, nullptr, {}, program, program + u"\\Config",
       u"<null>"},
      {"InstallDir elsewhere", u"\\Sablirox2", nullptr, nullptr, {u"\\Sablirox2"}, u"\\Sablirox2",
       u"\\Sablirox2\\Config", u"<null>"},
      {"ConfigDir is InstallDir in other case", u"\\Sablirox2", u"\\SABLIROX2", nullptr,
       {u"\\Sablirox2"}, u"\\Sablirox2", u"\\Sablirox2\\Config", u"<null>"},
      {"ConfigDir of its own", nullptr, u"\\MyConfig", nullptr, {}, program, u"\\MyConfig",
       u"<null>"},
      {"FlashDir missing takes InstallDir", u"\\Sablirox2", nullptr, u"\\NoFlash",
       {u"\\Sablirox2"}, u"\\Sablirox2", u"\\Sablirox2\\Config", u"\\Sablirox2"},
      {"FlashDir missing without InstallDir", nullptr, nullptr, u"\\NoFlash", {}, program,
       program + u"\\Config", u"<null>"},
      {"FlashDir present", nullptr, nullptr, u"\\Flash", {u"\\Flash"}, program,
       program + u"\\Config", u"\\Flash"},
  };
  for (const FolderCase& c : cases) {
    SetUp();
    for (const std::u16string& folder : c.folders) MakeFolder(folder);
    if (c.installDir) SetProductValue(u"InstallDir", c.installDir);
    if (c.configDir) SetProductValue(u"ConfigDir", c.configDir);
    if (c.flashDir) SetProductValue(u"FlashDir", c.flashDir);
    // Has to come before Init_global_folders, which takes names such as the product key's prefix
    // from the open module.
    OpenModule();
    ASSERT_EQ(Init_global_folders(), 1) << c.what;
    EXPECT_EQ(Text(g_pszInstallDir), c.install) << c.what;
    EXPECT_EQ(Text(g_pszConfigDir), c.config) << c.what;
    EXPECT_EQ(Text(g_pszFlashDir), c.flash) << c.what;
    // The extension folder follows the install folder in all the rows, whatever ConfigDir and
    // FlashDir say.
    EXPECT_EQ(Text(g_pszExtensionDir), c.install) << c.what;
    EXPECT_EQ(Text(g_pszInstallFile), c.install + u"\\Sablirox.exe") << c.what;
    TearDown();
  }
  SetUp();
}

TEST_F(StartupTest, NamesComeFromTheResourceModuleAndTheProductKey) {
  OpenModule();
  SetProductValue(u"Platform", u"PocketPC");
  SetProductValue(u"TermCfgDate", u"2026-01-02");
  ASSERT_EQ(Init_global_folders(), 1);
  EXPECT_EQ(Text(g_pszProductKey), u"Software\\Quorvane\\Sablirox");
  EXPECT_EQ(Text(g_pszMainClass), u"Sablirox");
  EXPECT_EQ(Text(g_pszMainTitle), u"Sablirox");
  std::u16string text;
  // The terminal class and title are compared with what the module holds, so rewording them in the
  // resources does not break the test.
  ASSERT_TRUE(qx::resource::LoadStringText(g_hResInstance, IDS_TERMINAL_CLASS, text));
  EXPECT_EQ(Text(g_pszTerminalClass), text);
  ASSERT_TRUE(qx::resource::LoadStringText(g_hResInstance, IDS_TERMINAL_TITLE, text));
  EXPECT_EQ(Text(g_pszTerminalTitle), text);
  EXPECT_EQ(Text(g_pszPlatform), u"PocketPC");
  EXPECT_EQ(Text(g_pszTermCfgDate), u"2026-01-02");
  EXPECT_EQ(Text(g_pszVersion), qx::Widen(kSabliroxVersion));
  // With the built module, none of the names in these two arrays may be left unset.
  for (WCHAR* name : g_pszGlobalTexts155) EXPECT_NE(name, nullptr);
  for (WCHAR* name : g_pszGlobalTexts125) EXPECT_NE(name, nullptr);
  EXPECT_EQ(g_nBackgroundBrush, 4);
  EXPECT_EQ(std::u16string(Product_registry_key()), u"Software\\Quorvane\\Sablirox");

  // Freeing also sets the pointers to null, which matters because TearDown calls it again.
  FreeGlobalValues();
  EXPECT_EQ(g_pszProductKey, nullptr);
  EXPECT_EQ(g_pszGlobalTexts125[15], nullptr);
  EXPECT_EQ(g_pszVersion, nullptr);
}

TEST_F(StartupTest, TheKeyPrefixAndBackgroundFollowTheModule) {
  // Holds two strings and nothing else, so the test also shows what becomes of names the module
  // lacks: they stay null and Init_global_folders still returns 1.
  OpenModule(ModuleWithStrings({{IDS_PRODUCT_KEY_PREFIX, u"Software\\Other\\"},
                                {IDS_BACKGROUND, u"white"}}));
  // The key is the module's prefix followed by "Sablirox", so the values are now looked for under
  // Software\Other\Sablirox.
  SetRegistry(u"Software\\Other\\Sablirox", u"ConfigDir", u"\\OtherConfig");
  ASSERT_EQ(Init_global_folders(), 1);
  EXPECT_EQ(Text(g_pszProductKey), u"Software\\Other\\Sablirox");
  EXPECT_EQ(std::u16string(Product_registry_key()), u"Software\\Other\\Sablirox");
  EXPECT_EQ(Text(g_pszConfigDir), u"\\OtherConfig");
  // The module's text decides this number: "white" gives 0, while the built module gives 4.
  EXPECT_EQ(g_nBackgroundBrush, 0);
  EXPECT_EQ(g_pszTerminalClass, nullptr);  // the module lacks it
  EXPECT_EQ(g_pszInstallFile, nullptr);
  FreeGlobalValues();
  FreeLibrary(g_hResInstance);
  // Set to null by hand so that neither OpenModule's check nor ResetAll works with the freed
  // handle.
  g_hResInstance = nullptr;

  // Without string 124 the key is the fixed one.
  OpenModule(ModuleWithStrings({{IDS_TERMINAL_CLASS, u"T"}}));
  ASSERT_EQ(Init_global_folders(), 1);
  EXPECT_EQ(Text(g_pszProductKey), u"Software\\Quorvane\\Sablirox");
}

TEST_F(StartupTest, RuntimeFoldersAreMadeAndTheConfigurationFolderCreated) {
  OpenModule();
  SetProductValue(u"ConfigDir", u"\\Data\\Deep\\Config");
  SetProductValue(u"FlashDir", u"\\Flash");
  MakeFolder(u"\\Flash");
  ASSERT_EQ(Init_global_folders(), 1);
  // Makes the narrow strings that the rest of the client uses from the wide names set one line
  // earlier, so the two calls must stay in this order.
  ASSERT_EQ(Init_runtime_globals(), 1);
  EXPECT_STREQ(g_pszInstallFolder, "\\Program Files\\Sablirox");
  EXPECT_STREQ(g_pszFlashFolder, "\\Flash");
  EXPECT_STREQ(g_pszConfigFolder, "\\Data\\Deep\\Config");
  // None of the three levels was made by the test, so the missing parents must have been created
  // as well.
  EXPECT_TRUE(DeviceFileExists(u"\\Data\\Deep\\Config"));
  Free_folder_names();
  EXPECT_EQ(g_pszConfigFolder, nullptr);

  // A folder too long for the runtime's 260-byte strings is refused, not cut.
  const std::u16string deep = u"\\" + std::u16string(270, u'd');
  SetProductValue(u"ConfigDir", deep.c_str());
  // The wide name has no trouble with 271 characters; the refusal comes from the next step, which
  // has to fit it into a narrow string.
  ASSERT_EQ(Init_global_folders(), 1);
  EXPECT_EQ(Init_runtime_globals(), 0);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Error allocating memory.");
  EXPECT_EQ(boxes[0].caption, u"Init Error");
  EXPECT_EQ(g_pszConfigFolder, nullptr);
}

TEST_F(StartupTest, FindFileInTreeSearchesDepthFirst) {
  // This file matches by name, yet the search below must not stop here: what lies under ".hidden"
  // is passed over.
  WriteDeviceFile(u"\\Apps\\.hidden\\Sablirox.exe", "x");
  WriteDeviceFile(u"\\Apps\\One\\Other.exe", "x");
  WriteDeviceFile(u"\\Apps\\Two\\Deeper\\SABLIROX.EXE", "x");
  MakeFolder(u"\\Apps\\Sablirox.exe");  // a folder of that name is no hit
  // The buffer works both ways: it brings the folder to start from and takes back the folder of
  // the hit, without the file name.
  WCHAR folder[MAX_PATH] = u"\\Apps";
  ASSERT_EQ(Find_file_in_tree(folder, MAX_PATH, u"sablirox.exe"), 1);
  EXPECT_EQ(std::u16string(folder), u"\\Apps\\Two\\Deeper");

  // An empty start folder means the root of the device.
  WCHAR root[MAX_PATH] = u"";
  EXPECT_EQ(Find_file_in_tree(root, MAX_PATH, u"Other.exe"), 1);
  EXPECT_EQ(std::u16string(root), u"\\Apps\\One");

  WCHAR missing[MAX_PATH] = u"\\Apps";
  EXPECT_EQ(Find_file_in_tree(missing, MAX_PATH, u"None.exe"), 0);
  // A failed search must leave the start folder as it was, not the last folder it looked into.
  EXPECT_EQ(std::u16string(missing), u"\\Apps");
  // A buffer too small for the sub-folders' paths searches none of them.
  WCHAR small[12] = u"\\Apps";
  EXPECT_EQ(Find_file_in_tree(small, 12, u"Sablirox.exe"), 0);
  EXPECT_EQ(std::u16string(small), u"\\Apps");

  WCHAR* install = nullptr;
  ASSERT_EQ(Find_install_folder(&install), 1);
  EXPECT_EQ(std::u16string(install), kProgramFolder);
  // The string is allocated for the caller, who has to release it with free.
  std::free(install);
}

TEST_F(StartupTest, WmQuitOnTheFirstThreadBecomesTheShutdownMessage) {
  PutModule(kProgramFolder);
  PutDataFiles(kProgramFolder);
  RunningClient client;
  ASSERT_TRUE(client.WaitForMainWindow());
  // Tried again until it works, because posting fails as long as the thread's id is not yet
  // recorded or the thread has no message queue.
  ASSERT_TRUE(Eventually([&] { return PostThreadMessageW(client.FirstThread(), WM_QUIT, 0, 0); }));
  EXPECT_EQ(client.Join(), 0u);
  // Read after Join, so the lines of the shutdown have been written.
  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("Beginning shutdown process."));
  EXPECT_THAT(log, HasSubstr("Main Window destroyed.  Sending Quit message."));
  EXPECT_THAT(log, HasSubstr("Main thread exited."));
  // The orderly way out must not fall into the timeout that ends a hanging main thread.
  EXPECT_THAT(log, Not(HasSubstr("Forcing")));
}

TEST_F(StartupTest, AShutdownOnSessionDisconnectEndsWithExitCodeNine) {
  PutModule(kProgramFolder);
  PutDataFiles(kProgramFolder);
  RunningClient client;
  ASSERT_TRUE(client.WaitForMainWindow());
  // Set before the message is posted, so that the value is in place when the shutdown begins.
  g_nExitCode = 9;
  PostMessageW(Get_main_window(), WM_SABLIROX_TERMINATE, 0, 0);
  EXPECT_EQ(client.Join(), 9u);
}

// The main thread's own exit code comes back when it ends by itself.
DWORD QuickMainThread(LPVOID) { return 7; }

HANDLE g_release = nullptr;
std::atomic<bool> g_hangEnded{false};
DWORD HangingMainThread(LPVOID) {
  WaitForSingleObject(g_release, INFINITE);
  // Reached once the event is set, even after the frame has given up on this thread: being forced
  // out leaves the thread itself running.
  g_hangEnded = true;
  // Differs from the 0 the test expects, so a thread that ended by itself could not be taken for a
  // forced one.
  return 5;
}

TEST_F(StartupTest, TheFrameReturnsTheMainThreadsExitCode) {
  RunningClient client(QuickMainThread);
  EXPECT_EQ(client.Join(), 7u);
  EXPECT_FALSE(Main_thread_was_forced());
}

TEST_F(StartupTest, AMainThreadThatHangsIsEndedThirtySecondsAfterShutdownBegan) {
  // With the clock under the test's control, the thirty seconds pass in steps, without real
  // waiting.
  qx::time::UseManualClock(1797037323456LL, 1000);
  // A manual-reset event that starts unset, so the thread stays blocked until SetEvent at the end.
  g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_hangEnded = false;
  RunningClient client(HangingMainThread);
  // The main thread waits for its release; the first thread in its pump.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
  // Sets the flag alone and posts nothing, so the pump notices it when its current wait runs out.
  Set_shutting_down();
  qx::time::AdvanceManualClock(1000);  // the pump's wait runs out and sees the flag
  // Both threads must be waiting again before the clock moves. Otherwise the advance could come
  // before the thirty-second wait has begun, and its end would be reckoned from a later time.
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
  EXPECT_THAT(Log(), HasSubstr("Waiting for main thread to exit..."));
  // One millisecond short of the 30000, so the frame must still be waiting.
  qx::time::AdvanceManualClock(29999);
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(2));
  EXPECT_FALSE(client.Done());
  // Completes the 30000 milliseconds and lets the wait run out.
  qx::time::AdvanceManualClock(1);
  EXPECT_EQ(client.Join(), 0u);
  EXPECT_TRUE(Main_thread_was_forced());
  EXPECT_THAT(Log(), HasSubstr("Forcing the main thread to exit..."));
  EXPECT_THAT(Log(), HasSubstr("Main thread exited."));
  // Lets the abandoned thread finish, and the next line waits until it has, before the handle it
  // waited on is closed.
  SetEvent(g_release);
  EXPECT_TRUE(Eventually([] { return g_hangEnded.load(); }));
  CloseHandle(g_release);
}

TEST_F(StartupTest, TheHeapGuardReportsADamagedCanary) {
  HeapGuard guard;
  ASSERT_NE(guard.Block(), nullptr);
  // Fills the block up to its last byte, which shows that the canary begins right behind it and
  // that ordinary use does not set it off.
  std::memset(guard.Block(), 0x5A, HeapGuard::kBlockSize);  // the block itself is free to use
  EXPECT_TRUE(guard.Check());
  EXPECT_THAT(Log(), Not(HasSubstr("Failed assert")));
  guard.Block()[HeapGuard::kBlockSize] = 0;  // one byte past the block
  EXPECT_FALSE(guard.Check());
  EXPECT_THAT(Log(), HasSubstr("Failed assert: *( pdwFakeAlloc - 1 ) == dwFakeAllocHeader, 00799"));
  // The failed check put the canary back, so one overrun is reported once and not at each later
  // check.
  EXPECT_TRUE(guard.Check());  // restored
}

// Every id the code names in resource_ids.h is in the module the build made.
TEST(ResourceModule, HoldsEveryIdTheCodeUses) {
  std::vector<qx::resource::ResourceEntry> entries;
  const std::string module = BuiltModule();
  ASSERT_FALSE(module.empty()) << QX_BUILT_RESOURCE_MODULE;
  const auto* bytes = reinterpret_cast<const BYTE*>(module.data());
  DWORD error;
  ASSERT_TRUE(qx::resource::ReadResourceDirectory(bytes, module.size(), entries, error));
  // Finds a resource by numeric type and id; entries that go by a name are passed over, and null
  // means there is none.
  auto find = [&](WORD type, WORD name) -> const qx::resource::ResourceEntry* {
    for (const auto& e : entries)
      if (e.type.isId && e.type.id == type && e.name.isId && e.name.id == name) return &e;
    return nullptr;
  };

  const std::string header = ReadHost(QX_SOURCE_DIR "/client/runtime/resource_ids.h");
  // Captures the kind, the rest of the name and the decimal number of a define, for the five
  // prefixes IDS, IDD, IDR, IDB and IDC.
  const std::regex define(R"(#define\s+(ID[SDRBC])_(\w+)\s+(\d+))");
  int checked = 0;
  for (auto it = std::sregex_iterator(header.begin(), header.end(), define);
       it != std::sregex_iterator(); ++it) {
    const std::string kind = (*it)[1];
    const std::string name = kind + "_" + (*it)[2].str();
    const WORD id = static_cast<WORD>(std::stoul((*it)[3]));
    ++checked;
    if (kind == "IDS") {
      // String resources, type 6, are stored in blocks of 16 numbered from one. String 124 is in
      // block 124 / 16 + 1 = 8, at place 124 % 16 = 12.
      const auto* block = find(6, static_cast<WORD>(id / 16 + 1));
      ASSERT_NE(block, nullptr) << name;
      std::u16string strings[16];
      // Parsing proves the block is sound, but a string left out of it shows up just as an empty
      // entry, hence the check that follows.
      ASSERT_TRUE(qx::resource::ParseStringBlock(bytes + block->fileOffset, block->size, strings));
      EXPECT_FALSE(strings[id % 16].empty()) << name;
    } else if (kind == "IDD") {
      // The resource types are the fixed Windows numbers: 5 for dialogs, 4 for menus and 2 for
      // bitmaps.
      EXPECT_NE(find(5, id), nullptr) << name;
    } else if (kind == "IDR") {
      EXPECT_NE(find(4, id), nullptr) << name;
    } else if (kind == "IDB") {
      EXPECT_NE(find(2, id), nullptr) << name;
    } else {
      // A control id is no resource of its own, so the dialogs are parsed until one is found that
      // contains a control with this id.
      bool found = false;
      for (const auto& e : entries) {
        qx::resource::DialogTemplate dialog;
        if (!e.type.isId || e.type.id != 5 ||
            !qx::resource::ParseDialogTemplate(bytes + e.fileOffset, e.size, dialog))
          continue;
        for (const auto& control : dialog.controls) found = found || control.id == id;
      }
      EXPECT_TRUE(found) << name;
    }
  }
  // If the pattern stopped matching the header, the loop would check nothing and pass; a minimum
  // count prevents that.
  EXPECT_GE(checked, 26) << "the ids of resource_ids.h were not read";

  // The texts the start-up quotes.
  const auto* block = find(6, IDS_PRODUCT_KEY_PREFIX / 16 + 1);
  ASSERT_NE(block, nullptr);
  std::u16string strings[16];
  ASSERT_TRUE(qx::resource::ParseStringBlock(bytes + block->fileOffset, block->size, strings));
  EXPECT_EQ(strings[IDS_PRODUCT_KEY_PREFIX % 16], u"Software\\Quorvane\\");
}

// The program itself: it starts, shows its main window to other processes
// of the device, and ends with 0 when that window receives the shutdown
// message.
TEST_F(StartupTest, TheProgramRunsUntilItsMainWindowIsToldToShutDown) {
  const std::string root = "QX_DEVICE_ROOT=" + Root();
  std::vector<char*> env;
  // Drops a root inherited from the test's own environment, so the child finds just the one added
  // below; 15 is the length of "QX_DEVICE_ROOT=".
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "QX_DEVICE_ROOT=", 15) != 0) env.push_back(*e);
  // Points into root, which therefore has to live until the child has been spawned.
  env.push_back(const_cast<char*>(root.c_str()));
  // posix_spawn finds the end of the environment by this null pointer.
  env.push_back(nullptr);
  PutDataFiles(kProgramFolder);
  char program[] = QX_SABLIROX_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t child;
  ASSERT_EQ(posix_spawn(&child, program, nullptr, nullptr, argv, env.data()), 0);

  // The window may be listed a moment before it can be reached.
  int status = 0;
  pid_t ended = 0;
  const bool posted = Eventually([&] {
    // With WNOHANG this gives 0 while the child runs. Another value ends the polling, since no
    // window will come from a child that has gone.
    ended = waitpid(child, &status, WNOHANG);
    HWND window = FindWindowW(u"Sablirox", u"Sablirox");
    return ended != 0 || (window && PostMessageW(window, WM_SABLIROX_TERMINATE, 0, 0));
  });
  ASSERT_EQ(ended, 0) << "the program ended by itself with status " << status;
  // A child that could not be reached would otherwise outlive the failed test.
  if (!posted) kill(child, SIGKILL);
  ASSERT_TRUE(posted) << "the program's main window could not be reached";
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only after a normal exit, so a death by signal has to be ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
