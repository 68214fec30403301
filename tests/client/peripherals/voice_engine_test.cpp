// The voice engine client with the scripted engine of testvoice.cpp on a
// VT220 session: the libraries it needs, the SDK package, the project
// file, screen, cursor and scan notifications, the engine's callbacks from
// its own thread and the session bookkeeping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "client/display/scan_data_entry.h"
#include "client/peripherals/voice_engine.h"
#include "client/shell/app.h"
#include "client/shell/device_power.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/ui/messagebox.h"
#include "shared/collection/data_collection.h"
#include "tests/client/display/host_view_fixture.h"
#include "tests/support/pump_until.h"

namespace {

constexpr const char16_t* kAccu = u"\\Program Files\\Sablirox\\AccuSPEECH.dll";
constexpr const char16_t* kTerminal = u"\\Program Files\\Sablirox\\VVMobTEInterface.dll";

class VoiceEngineTest : public qx::test::HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    if (HasFatalFailure()) return;
    StartSession(EMULATION_VTHP, qx::test::kTerminalTypeVt220);
    Host("\x1b[1;1HSign On\x1b[2;1HUser:");
    Display();
    savedTerminal_ = g_hTerminalWnd;
    g_hTerminalWnd = window_;
    qx::window::RecordMessages(window_, true);
    // The helper window runs the active emulator's idle work after each
    // request; without a host that work would end the session.
    g_pActiveEmulator = nullptr;
  }
  void TearDown() override {
    if (client_) client_->Close();
    client_.reset();
    g_pVoiceEngineClient = nullptr;
    if (terminal_) {
      if (auto stop = reinterpret_cast<void (*)()>(GetProcAddress(terminal_, "QxVoiceStop"))) stop();
    }
    for (HMODULE module : {terminal_, accu_})
      if (module) FreeLibrary(module);
    qx::window::RecordMessages(window_, false);
    g_hTerminalWnd = savedTerminal_;
    g_pActiveEmulator = emulator_.get();
    HostViewTest::TearDown();
  }

  HMODULE Install(const char16_t* devicePath, const char* name) {
    InstallBuiltFile(devicePath, QX_BUILT_BIN_DIR, (std::string(name) + ".so").c_str());
    return LoadLibraryW(devicePath);
  }
  // The engine's two libraries in the program folder, and the client.
  void Start_engine() {
    accu_ = Install(kAccu, "qxtestaccu");
    terminal_ = Install(kTerminal, "qxtestvvte");
    client_ = std::make_unique<CVoiceEngineClient>();
    g_pVoiceEngineClient = client_.get();
    ASSERT_TRUE(client_->IsReady());
  }
  // The engine with a project open, so that it has the semantic callback.
  void Start_engine_with_project() {
    Package({{"Sign.xml", "", "<Project>x</Project>"}});
    Start_engine();
    ASSERT_EQ(client_->SetXmlFile(u"Sign"), 0u);
    Engine_log_through("register");
  }
  LONG Control(const std::string& command) {
    auto control = reinterpret_cast<LONG (*)(const char*)>(GetProcAddress(terminal_, "QxVoiceControl"));
    return control(command.c_str());
  }
  static std::string Log(HMODULE module) {
    auto take = reinterpret_cast<LONG (*)(char*, LONG)>(GetProcAddress(module, "QxVoiceLog"));
    static char text[1 << 16];
    take(text, sizeof text);
    return text;
  }
  static bool Pump_until(const std::function<bool()>& done) { return qx::test::Pump_until(done); }
  // Everything the engine's terminal library noted, once it noted `last`.
  std::string Engine_log_through(const std::string& last) {
    std::string log;
    Pump_until([&] {
      log += Log(terminal_);
      return log.find(last) != std::string::npos;
    });
    return log;
  }
  // A semantic callback from the engine's thread; its answer.
  DWORD Semantic(const std::string& request) {
    Control("semantic=" + request);
    auto idle = reinterpret_cast<LONG (*)(DWORD*)>(GetProcAddress(terminal_, "QxVoiceIdle"));
    DWORD result = 0;
    EXPECT_TRUE(Pump_until([&] { return idle(&result) != 0; }));
    return result;
  }
  std::string Typed() {
    std::string typed;
    for (const auto& m : qx::window::TakeReceivedMessages(window_)) {
      if (m.message == kMsgImeKeyDown) typed += "v" + std::string(1, static_cast<char>(m.wParam & 0xFF));
      if (m.message == kMsgImeKeyUp) typed += "^" + std::string(1, static_cast<char>(m.wParam & 0xFF));
      if ((m.message == kMsgImeKeyDown || m.message == kMsgImeKeyUp) && (m.wParam & 0x80000000u)) typed += "*";
    }
    return typed;
  }
  // An SDK package with these entries at \Voice\sdkfiles.bin, named by the
  // registry.
  void Package(const std::vector<CollectionEntry>& entries) {
    WriteDeviceFile(u"\\Voice\\sdkfiles.bin", Write_data_collection(entries));
    HKEY key;
    DWORD disposition;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Rovedoz Voice", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    &disposition);
    const std::u16string folder = u"\\Voice";
    RegSetValueExW(key, u"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>((folder.size() + 1) * 2));
    RegCloseKey(key);
  }

  HMODULE accu_ = nullptr;
  HMODULE terminal_ = nullptr;
  std::unique_ptr<CVoiceEngineClient> client_;
  HWND savedTerminal_ = nullptr;
};

TEST_F(VoiceEngineTest, WithoutBothLibrariesAndEveryEntryPointTheClientIsNotReady) {
  struct Case {
    const char* what;
    const char* accu;
    const char* terminal;
  };
  const Case cases[] = {{"no library", nullptr, nullptr},
                        {"only the speech library", "qxtestaccu", nullptr},
                        {"a terminal library without the terminal calls", "qxtestaccu", "qxtestaccu"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.accu) accu_ = Install(kAccu, c.accu);
    if (c.terminal) terminal_ = Install(kTerminal, c.terminal);
    CVoiceEngineClient client;
    EXPECT_FALSE(client.IsReady());
    EXPECT_EQ(client.SetXmlFile(u"Sign"), kVoiceNotReady);
    EXPECT_EQ(client.NotifyScreenChange(view_.get(), 0, 0), 0);
    EXPECT_EQ(client.NotifyCursorChange(1, 1), 0);
    EXPECT_EQ(client.NotifyScanData("123", -1, '0'), 0);
    client.Close();
    for (HMODULE* module : {&accu_, &terminal_}) {
      if (*module) FreeLibrary(*module);
      *module = nullptr;
    }
  }
}

TEST_F(VoiceEngineTest, ThePackageBecomesTheSdkFolderAndNoNameLeavesIt) {
  Package({{"Sign.xml", "skipped", "<?xml version=\"1.0\"?><Root a=\"b\">body</Root>"},
           {"Sign.VBIN", "", std::string("\x01\x02\x00\x03", 4)},
           {"notes.txt", "", "not a project file"},
           {"NoTag.xml", "", "no tag at all"},
           {"..\\Escape.xml", "", "<x>"},
           {"sub/Inside.vbin", "", "x"},
           {"C:Drive.vbin", "", "x"}});
  Start_engine();
  EXPECT_EQ(client_->SdkFolder(), u"\\Temp\\Parloma_SDK\\");
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Parloma_SDK\\Sign.xml"),
            "<Project Name=\"Sign\" MobilePath=\"\\Temp\\Parloma_SDK\\Sign.vbin\"><Root a=\"b\">body</Root>")
      << "the first tag, here the declaration, is the project's";
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Parloma_SDK\\Sign.VBIN"), std::string("\x01\x02\x00\x03", 4));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Root()))
    if (entry.is_regular_file() && entry.path().string().find("Temp") != std::string::npos)
      files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Sign.VBIN", "Sign.xml"}));
}

// A full disk while the package is unpacked: the files there before stay
// whole, no part of a file is left, and the folder is not handed on.
TEST_F(VoiceEngineTest, AFailedWriteOfThePackageLeavesNoHalfFile) {
  WriteDeviceFile(u"\\Temp\\Parloma_SDK\\Sign.vbin", "the file before");
  Package({{"Other.vbin", "", "other"}, {"Sign.vbin", "", std::string(4096, 'n')}});
  qx::fs::SetWriteLimit(100);
  std::u16string folder;
  EXPECT_EQ(Extract_voice_package(u"\\Voice\\sdkfiles.bin", &folder), 0);
  qx::fs::SetWriteLimit(-1);
  EXPECT_TRUE(folder.empty());
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Parloma_SDK\\Sign.vbin"), "the file before");
  // Whatever came first, a file there is whole: the one before or the new one.
  for (const auto& entry : std::filesystem::directory_iterator(Root() + "/Temp/Parloma_SDK")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "Sign.vbin" || name == "Other.vbin") << name;
  }
  if (DeviceFileExists(u"\\Temp\\Parloma_SDK\\Other.vbin")) {
    EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Parloma_SDK\\Other.vbin"), "other");
  }
  // With room again the package is unpacked whole.
  EXPECT_EQ(Extract_voice_package(u"\\Voice\\sdkfiles.bin", &folder), 1);
  EXPECT_EQ(ReadDeviceFile(u"\\Temp\\Parloma_SDK\\Sign.vbin"), std::string(4096, 'n'));
}

TEST_F(VoiceEngineTest, AProjectNamedAloneOpensFromTheSdkFolderOnceAndClosesWhenCleared) {
  Package({{"Sign.xml", "", "<Project>x</Project>"}});
  Start_engine();
  EXPECT_EQ(client_->SetXmlFile(u"Sign"), 0u);
  EXPECT_EQ(Engine_log_through("register"), "init \\Temp\\Parloma_SDK\\Sign.xml\nregister\n");
  EXPECT_EQ(client_->SetXmlFile(u"Sign.xml"), 0u) << "the same project again";
  EXPECT_EQ(client_->SetXmlFile(nullptr), 0u);
  EXPECT_EQ(Engine_log_through("close"), "close\n") << "no second init: the same project does not wake the engine";
  EXPECT_EQ(client_->SetXmlFile(nullptr), 0u);
}

TEST_F(VoiceEngineTest, AMissingProjectIsToldOncePerClearing) {
  Start_engine();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(client_->SetXmlFile(u"\\Projects\\Gone"), kVoiceFileMissing);
    EXPECT_EQ(client_->SetXmlFile(u"\\Projects\\Gone"), kVoiceFileMissing);
    const auto boxes = qx::ui::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The file \"\\Projects\\Gone\" does not exist.");
    EXPECT_EQ(boxes[0].caption, u"Parloma SDK Error");
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONSTOP);
    client_->SetXmlFile(nullptr);
  }
}

TEST_F(VoiceEngineTest, AChangedScreenIsSentOnceAndTheEngineReadsItOnTheMainThread) {
  Start_engine();
  Control("probe=Sign On,0,0");
  Control("probe=Sign Off,0,0");
  Control("probe=User,0,1");
  EXPECT_EQ(client_->NotifyScreenChange(view_.get(), 5, 1), 1);
  EXPECT_EQ(Engine_log_through("find field"),
            "find screen\nprobe \"Sign On\" 0,0 = 1\nprobe \"Sign Off\" 0,0 = 0\nprobe \"User\" 0,1 = 1\n"
            "find field 5,1\n");
  EXPECT_EQ(client_->NotifyScreenChange(view_.get(), 5, 1), 0) << "the same screen";
  EXPECT_EQ(client_->NotifyScreenChange(view_.get(), 6, 1), 0) << "the same screen with another cursor";
  // Told once the engine is idle again (while it is busy a cursor
  // notification is dropped).
  EXPECT_TRUE(Pump_until([&] { return client_->NotifyCursorChange(6, 1) == 1; }));
  EXPECT_EQ(client_->NotifyCursorChange(6, 1), 0) << "the position last notified";
  EXPECT_EQ(Engine_log_through("find field"), "find field 6,1\n");
  *view_->GetAttributeCell(3, 3) ^= 1;
  EXPECT_EQ(client_->NotifyScreenChange(view_.get(), 6, 1), 1) << "one attribute cell differs";
}

TEST_F(VoiceEngineTest, TheEnginesRequestsActOnTheTerminalFromItsOwnThread) {
  Start_engine_with_project();
  Control("field=1,0,0,7");
  Control("field=2,5,1,4");
  Typed();
  struct Case {
    const char* request;
    DWORD result;
    const char* typed;
  };
  const Case cases[] = {
      {"5|0|ab", 1, "va*^a*vb*^b*"},
      {"4|0|c", 1, "vc*^c*"},  // field 0: typed where the cursor is
      {"99|x", 0, ""},
      {"10|32833", 1, "vA"},   // 0x8041: the key pressed only
      {"10|16449", 1, "^A"},   // 0x4041: released only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(Semantic(c.request), c.result);
    EXPECT_EQ(Typed(), c.typed);
  }
  EXPECT_EQ(Semantic("13|10|1"), 1u);
  EXPECT_EQ(view_->GetCursorRow(), 1);
  EXPECT_EQ(view_->GetCursorColumn(), 10);
  EXPECT_EQ(Semantic("6|2"), 1u);
  EXPECT_EQ(view_->GetCursorColumn(), 5);
  EXPECT_EQ(Semantic("4|2|hi"), 1u) << "the field cleared, the cursor there, the text typed";
  EXPECT_EQ(view_->GetCursorColumn(), 5);
  EXPECT_EQ(Typed(), "vh*^h*vi*^i*");
  EXPECT_EQ(Semantic("8|1"), 1u);
  EXPECT_EQ(Semantic("26|1"), 1u);
  EXPECT_EQ(Log(accu_), "say \"Sign On\"\ncopy \"Sign On\"\n");
  EXPECT_EQ(Semantic("10|4112"), 1u);
  EXPECT_NE(g_pSettings->SilentMode, 0);
  EXPECT_EQ(Semantic("10|4113"), 1u);
  EXPECT_EQ(g_pSettings->SilentMode, 0);

  // Nothing happens for a session without a terminal screen.
  g_pSessions[0]->type = EMULATION_WEB;
  EXPECT_EQ(Semantic("5|0|zz"), 0u);
  EXPECT_EQ(Typed(), "");
  g_pSessions[0]->type = EMULATION_VTHP;
}

TEST_F(VoiceEngineTest, AScanWaitsForTheEnginesAnswerWhileItsNotificationsAreOn) {
  Start_engine_with_project();
  EXPECT_EQ(client_->NotifyScanData("12345", -1, 'A'), 0) << "typed by the scan input while notifications are off";
  EXPECT_EQ(Semantic("10|4101"), 1u);
  EXPECT_EQ(client_->NotifyScanData("12345xyz", 5, 'A'), 1);
  std::string log;
  ASSERT_TRUE(Pump_until([&] {
    log += Log(accu_);
    return log.find("focus 0x21D1F40") != std::string::npos;
  }));
  EXPECT_EQ(log, "focus 0x23DE1A80 0\ncopy \"12345\"\nfocus 0x21D1F40 0\n");
  // The engine hands it back to be typed: it goes to the key queue as a
  // scan (no active emulator here takes it off).
  Reset_key_queue();
  EXPECT_EQ(Semantic("10|4102"), 1u);
  ASSERT_EQ(Queued_key_length(), 5);
  EXPECT_EQ(Get_queued_key_kind(), 1);
  EXPECT_EQ(client_->PendingScan(nullptr, nullptr), nullptr);
  Reset_key_queue();

  EXPECT_EQ(client_->NotifyScanData("999", -1, 'A'), 1);
  EXPECT_EQ(Semantic("10|4103"), 1u);
  EXPECT_EQ(client_->PendingScan(nullptr, nullptr), nullptr) << "dropped";
  EXPECT_EQ(Key_queue_not_empty(), 0);
}

// The same through the scan input: it offers the scan to the engine and
// types it only when the engine does not take it.
TEST_F(VoiceEngineTest, TheScanInputOffersEachScanToTheEngineBeforeTypingIt) {
  Start_engine_with_project();
  Reset_key_queue();
  Reset_duplicate_scan_filter();
  Dispatch_scan_data("4711", 4, 'A');
  EXPECT_EQ(Queued_key_length(), 4) << "notifications off: typed";
  Reset_key_queue();

  EXPECT_EQ(Semantic("10|4101"), 1u);
  Dispatch_scan_data("0815", 4, 'A');
  EXPECT_EQ(Key_queue_not_empty(), 0) << "held for the engine";
  int length = 0;
  int symbology = 0;
  const WCHAR* pending = client_->PendingScan(&length, &symbology);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(std::u16string(pending, static_cast<size_t>(length)), u"0815");
  EXPECT_EQ(symbology, 'A');
  EXPECT_EQ(Semantic("10|4102"), 1u);
  EXPECT_EQ(Queued_key_length(), 4) << "the engine's answer types it";
  Reset_key_queue();
}

TEST_F(VoiceEngineTest, SessionsAreOpenedActivatedAndClosedAsTheRuntimeReportsThem) {
  Start_engine();
  client_->SetActiveSession(0);
  client_->SetVoiceProject(0, 1);
  client_->NotifyCursorChange(2, 2);
  EXPECT_EQ(Engine_log_through("session 1 0"), "session 1 2\nsession 1 0\nfind field 2,2\n");
  client_->SetVoiceProject(0, 0);
  client_->SetActiveSession(1);
  EXPECT_TRUE(Pump_until([&] { return client_->NotifyCursorChange(3, 3) == 1; }));
  EXPECT_EQ(Engine_log_through("find field 3,3"), "session 1 1\nsession 2 2\nfind field 3,3\n");
}

// The runtime's reports of the shown screen: the host's project first (the
// first report is a whole one, with no screen or cursor yet), then the
// screen and the cursor; without a project the engine's project is cleared
// and the next report is a first one again.
TEST_F(VoiceEngineTest, TheRuntimeReportsTheShownScreenAndItsCursor) {
  Package({{"Sign.xml", "", "<Project>x</Project>"}});
  Start_engine();
  Reset_voice_engine_report();
  static char project[] = "Sign";
  g_pSettings->VoiceScreenText = project;
  view_->SetCursorPosition(3, 7);
  EXPECT_EQ(Update_voice_engine_screen(1), 1);
  EXPECT_EQ(client_->ActiveSession(), 0);
  EXPECT_EQ(client_->VoiceProject(0), 1);
  std::string log = Engine_log_through("register");
  EXPECT_NE(log.find("init \\Temp\\Parloma_SDK\\Sign.xml\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("find"), std::string::npos) << "the first report is a whole one";
  Update_voice_engine_screen(0);
  log = Engine_log_through("find field 7,3");
  EXPECT_NE(log.find("find screen\n"), std::string::npos) << log;

  g_pSettings->VoiceScreenText = nullptr;
  Update_voice_engine_screen(0);
  EXPECT_NE(Engine_log_through("close").find("close\n"), std::string::npos);
  EXPECT_EQ(client_->VoiceProject(0), 1) << "an emulation and a connection without a project";
  g_pSettings->VoiceScreenText = project;
  Update_voice_engine_screen(1);
  log = Engine_log_through("register");
  EXPECT_EQ(log.find("find"), std::string::npos) << "a first report again: " << log;
  g_pSettings->VoiceScreenText = nullptr;
}

TEST_F(VoiceEngineTest, ClosingEndsTheThreadAndItsProject) {
  Start_engine_with_project();
  client_->Close();
  EXPECT_FALSE(client_->IsReady());
  EXPECT_EQ(Log(terminal_), "close\n");
  EXPECT_EQ(client_->SetXmlFile(u"Sign"), kVoiceNotReady);
}

}  // namespace
