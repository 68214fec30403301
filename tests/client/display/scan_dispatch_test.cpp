// The scan entry and its dispatch: the repeat filter on the manual clock,
// UPC-A widened, local actions, a script's input dialog taking a scan, the
// refused and dropped scans, the counters, the two symbology tables and
// the shared scan block of an outside driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/display/terminal_display.h"
#include "client/net/monitor_server.h"
#include "client/peripherals/symbology_settings.h"
#include "client/peripherals/usage_counters.h"
#include "client/script/script_requests.h"
#include "client/script/script_state.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/runtime/dialog_ids.h"
#include "client/runtime/input_dialog.h"
#include "client/runtime/key_queue.h"
#include "client/shell/message_lines.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/ui/automation.h"
#include "tests/client/resource_module.h"
#include "tests/client/scan_test_support.h"
#include "tests/support/device_test.h"
#include "tests/support/wait_scale.h"

namespace {

using Queued = qx::test::QueuedScan;

class ScanDispatchTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000LL, 100000);
    config_ = Create_terminal_config();
    saved_ = g_pSettings;
    g_pSettings = config_;
    g_nActiveSession = 0;
    g_bShuttingDown = 0;
    g_bUpcAFlag = 0;
    Reset_key_queue();
    Reset_duplicate_scan_filter();
    Reset_usage_counters();
    Reset_beep_counts();
    Reset_message_lines();
  }
  void TearDown() override {
    Set_monitor_control_mode(0);
    Reset_key_queue();
    g_bUpcAFlag = 0;
    g_pSettings = saved_;
    Destroy_terminal_config(config_);
    DeviceTest::TearDown();
  }

  static void Scan(const std::string& text, int symbology) {
    Handle_scan_data(text.data(), static_cast<int>(text.size()), symbology);
  }

  static std::vector<Queued> Taken() { return qx::test::Take_queued_scans(); }

  TerminalConfig* config_ = nullptr;
  TerminalConfig* saved_ = nullptr;
};

TEST_F(ScanDispatchTest, TheSameScanWithinTheWindowIsHandledOnce) {
  config_->ScanDataSetting55 = 500;
  const std::string longScan(150, '7');
  std::string otherLong = longScan;
  otherLong[120] = '8';  // differs after the first 100 bytes
  struct Step {
    DWORD after;  // ms since the last step
    std::string text;
    bool handled;
  } steps[] = {
      {0, "4006381333931", true},   {300, "4006381333931", false},  // a repeat
      {300, "4006381333931", true},                                 // 600 ms after the accepted one
      {10, "9780201633610", true},                                  // another code
      {10, longScan, true},         {10, otherLong, true},          // long scans compared whole
      {10, otherLong, false},
  };
  for (const Step& step : steps) {
    qx::time::AdvanceManualClock(step.after);
    Scan(step.text, '5');
    EXPECT_EQ(Taken().size(), step.handled ? 1u : 0u) << step.text.size() << " after " << step.after;
  }
  // Off, every scan goes through.
  config_->ScanDataSetting55 = 0;
  Scan("4006381333931", '5');
  Scan("4006381333931", '5');
  EXPECT_EQ(Taken().size(), 2u);
}

TEST_F(ScanDispatchTest, UpcAIsWidenedToEan13WhenAsked) {
  struct Case {
    bool option;
    std::string scan;
    int identifier;
    Queued queued;
  } cases[] = {
      {true, "036000291452", '2', {"0036000291452", 5}},
      {true, "]E0036000291452", '2', {"]E00036000291452", 5}},
      {true, "03600029145", '2', {"03600029145", 2}},  // another length stays
      {true, "036000291452", '5', {"036000291452", 5}},
      {false, "036000291452", '2', {"036000291452", 2}},
  };
  for (const Case& c : cases) {
    g_bUpcAFlag = c.option;
    Scan(c.scan, c.identifier);
    EXPECT_EQ(Taken(), std::vector<Queued>{c.queued}) << c.scan;
  }
}

TEST_F(ScanDispatchTest, LocalActionsArePerformedAndNotTyped) {
  for (const char* text : {"%$.beep", "action:beep"}) {
    Reset_beep_counts();
    Scan(text, '7');
    EXPECT_EQ(Message_beep_count(), 1) << text;
    EXPECT_TRUE(Taken().empty()) << text;
  }
  // Not an action: it goes on to the session.
  Scan("%$.XX123", '7');
  Scan("action:", '7');
  EXPECT_EQ(Taken(), (std::vector<Queued>{{"%$.XX123", 7}, {"action:", 7}}));
}

TEST_F(ScanDispatchTest, ScansNobodyMayTakeAreRefusedOrDropped) {
  // Nothing to handle.
  Handle_scan_data(nullptr, 4, '7');
  Scan(std::string("\0AB", 3), '7');
  Handle_scan_data("AB", 0, '7');
  Handle_scan_data("AB", -3, '7');
  g_bShuttingDown = 1;
  Scan("AB", '7');
  g_bShuttingDown = 0;
  EXPECT_TRUE(Taken().empty());
  EXPECT_EQ(Get_barcode_scan_count(0), 0u);

  // Longer than 32000 bytes: beep and message 5.
  Dispatch_scan_data(std::string(32001, 'x').c_str(), 32001, '7');
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_EQ(Last_message_number(), 5);
  Dispatch_scan_data(std::string(32000, 'x').c_str(), 32000, '7');
  EXPECT_EQ(Taken().size(), 1u);

  // A monitor client in control: dropped.
  Set_monitor_control_mode(1);
  Scan("AB", '7');
  EXPECT_TRUE(Taken().empty());
}

TEST_F(ScanDispatchTest, EachKindOfScanIsCounted) {
  Scan("track", kMagneticStripeIdentifier);
  Scan("tag", kRfidIdentifier);
  Scan("code", '7');
  Scan("code2", 0xF2);
  EXPECT_EQ(Get_msr_scan_count(0), 1u);
  EXPECT_EQ(Get_rfid_scan_count(0), 1u);
  EXPECT_EQ(Get_barcode_scan_count(0), 2u);
  EXPECT_EQ(Taken(), (std::vector<Queued>{{"track", 100}, {"tag", 101}, {"code", 7}, {"code2", 90}}));
}

TEST_F(ScanDispatchTest, IdentifiersAndTypesBothWays) {
  for (int type = 0; type <= 56; ++type)
    EXPECT_EQ(Symbology_type_from_code(Symbology_code_from_type(type)), type) << type;
  struct Case {
    int identifier;
    int type;
  } cases[] = {{'Q', 90}, {'A', 12}, {'<', 12}, {'@', 13}, {'t', 24}, {0xA6, 47}, {0xF1, 53},
               {0xF5, 100}, {0xF6, 101}, {0xF7, 102}, {0xF2, 90}, {0, 90}, {-5, 90}, {300, 90}};
  for (const Case& c : cases) EXPECT_EQ(Symbology_type_from_code(c.identifier), c.type) << c.identifier;
  EXPECT_EQ(Symbology_code_from_type(57), 0);
  EXPECT_EQ(Symbology_code_from_type(102), 0xF7);
  for (int type : {58, 90, 91, 100, 101, -1}) EXPECT_EQ(Symbology_code_from_type(type), 0xF2) << type;
}

// A block as an outside driver writes it: identifier, length, data.
HANDLE Scan_page(unsigned number, int identifier, int32_t length, const std::string& data) {
  WCHAR name[32];
  StringCchPrintfW(name, 32, u"QXScanPage%08X", number);
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name);
  if (!block) return nullptr;
  BYTE* page = static_cast<BYTE*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
  for (int i = 0; i < 4; ++i) {
    page[i] = static_cast<BYTE>(identifier >> (8 * i));
    page[4 + i] = static_cast<BYTE>(static_cast<uint32_t>(length) >> (8 * i));
  }
  memcpy(page + 8, data.data(), std::min<size_t>(data.size(), 4088));
  UnmapViewOfFile(page);
  return block;
}

TEST_F(ScanDispatchTest, TheSharedBlockIsReadWithinItsPage) {
  HANDLE plain = Scan_page(0x1234, '7', 6, "ABCDEF");
  EXPECT_EQ(Scan_data_from_shared_block(0, 0x1234), 1);
  EXPECT_EQ(Taken(), (std::vector<Queued>{{"ABCDEF", 7}}));

  // A length past the page is held to its 4088 bytes of data.
  HANDLE lying = Scan_page(0x2000, '7', 100000, std::string(4088, 'z'));
  EXPECT_EQ(Scan_data_from_shared_block(0, 0x2000), 1);
  EXPECT_EQ(Taken(), (std::vector<Queued>{{std::string(4088, 'z'), 7}}));
  HANDLE negative = Scan_page(0x2001, '7', -1, "AB");
  EXPECT_EQ(Scan_data_from_shared_block(0, 0x2001), 1);
  EXPECT_TRUE(Taken().empty());

  // No block of that number: refused.
  EXPECT_EQ(Scan_data_from_shared_block(0, 0x5555), 0);
  EXPECT_TRUE(Taken().empty());
  for (HANDLE block : {plain, lying, negative}) CloseHandle(block);
}

TEST_F(ScanDispatchTest, AnEmptyScanFromTheScannerBeepsWhenAsked) {
  Scan_data_complete(0, 0, 0);  // no scanner: nothing decoded
  EXPECT_EQ(Error_beep_count(), 0);
  config_->error_beep_on_empty_scan = 1;
  Scan_data_complete(0, 0, 0);
  EXPECT_EQ(Error_beep_count(), 1);
  EXPECT_TRUE(Taken().empty());
}

LRESULT CALLBACK Plain_main_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class ScanIntoInputDialogTest : public ScanDispatchTest {
 protected:
  void SetUp() override {
    ScanDispatchTest::SetUp();
    qx::time::UseRealClock();  // the dialog's thread and its finder wait in real time
    ASSERT_TRUE(qx::test::Load_client_resources("resources/dialogs.rsc"));
    // The main window on a thread that pumps its messages, as the client's
    // main thread does: the dialog's thread sends to it.
    std::atomic<HWND> made{nullptr};
    mainThread_ = std::thread([&made, this] {
      WNDCLASSW mainClass{};
      mainClass.lpfnWndProc = Plain_main_window;
      mainClass.lpszClassName = u"QxScanMain";
      RegisterClassW(&mainClass);
      mainThreadId_ = GetCurrentThreadId();
      made = CreateWindowExW(0, u"QxScanMain", u"Main", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      DestroyWindow(made.load());
    });
    while (!made.load()) std::this_thread::yield();
    main_ = made.load();
    savedMain_ = g_hMainWnd;
    g_hMainWnd = main_;
    // A script of session 0 waits in an input dialog.
    g_apScriptInputs[Script_slot_index(0, 3)] = &request_;
  }
  void TearDown() override {
    g_apScriptInputs[Script_slot_index(0, 3)] = nullptr;
    g_hMainWnd = savedMain_;
    PostThreadMessageW(mainThreadId_, WM_QUIT, 0, 0);
    mainThread_.join();
    qx::test::Unload_client_resources();
    ScanDispatchTest::TearDown();
  }

  // The dialog as the script runtime starts it: a thread of its own,
  // owned by the main window.
  HWND Start(UINT options) {
    record_.done = 0;
    record_.result = 0;
    record_.window = nullptr;
    record_.value = value_;
    record_.valueSize = 20;
    value_[0] = 0;
    EXPECT_EQ(Start_input_dialog_thread_ex(main_, u"Quantity:", u"Count", u"", 0, 20, options, 0, 0x7FFFFFFF, &record_), 1);
    // The window is found by its title as soon as it is made; a scan is for
    // the dialog once it has set itself up (its edit swapped for the cased
    // or number one) and shows.
    const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (record_.window && !IsWindowVisible(record_.window) && std::chrono::steady_clock::now() < limit)
      std::this_thread::yield();
    return record_.window;
  }
  bool Answered() {
    const auto limit = std::chrono::steady_clock::now() + qx::test::Scaled(std::chrono::seconds(10));
    while (!record_.done && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return record_.done != 0;
  }

  HWND main_ = nullptr;
  HWND savedMain_ = nullptr;
  std::thread mainThread_;
  DWORD mainThreadId_ = 0;
  ScriptInputRequest request_{};
  AsyncDialogResult record_{};
  WCHAR value_[21] = {};
};

TEST_F(ScanIntoInputDialogTest, ANumericDialogTakesOnlyDigits) {
  qx::ui::HoldDialogs hold;
  HWND dialog = Start(kInputNumber);
  ASSERT_NE(dialog, nullptr);
  WCHAR name[16] = {};
  GetClassNameW(dialog, name, 16);
  EXPECT_EQ(std::u16string(name), u"Dialog");

  Scan("12a", '7');
  EXPECT_EQ(Taken(), (std::vector<Queued>{{"12a", 7}}));  // left for the session
  EXPECT_FALSE(record_.done);
  EXPECT_EQ(qx::ui::ControlText(dialog, IDC_INPUT_EDIT_NUMBER), u"");

  Scan("123\r\n", '7');  // cut at the line end
  ASSERT_TRUE(Answered());
  EXPECT_EQ(record_.result, 1);
  EXPECT_EQ(std::u16string(value_), u"123");
  EXPECT_TRUE(Taken().empty());
}

TEST_F(ScanIntoInputDialogTest, CasedDialogsTakeTheScanInTheirCase) {
  struct Case {
    UINT options;
    const char* scan;
    const char16_t* value;
  } cases[] = {{kInputAlternative1, "abC1", u"ABC1"}, {kInputAlternative2, "abC1", u"abc1"}, {0, "abC1", u"abC1"}};
  for (const Case& c : cases) {
    qx::ui::HoldDialogs hold;
    ASSERT_NE(Start(c.options), nullptr);
    Scan(c.scan, '7');
    ASSERT_TRUE(Answered());
    EXPECT_EQ(std::u16string(value_), c.value);
    Reset_duplicate_scan_filter();
  }
  // Without a script waiting no dialog is looked for.
  g_apScriptInputs[Script_slot_index(0, 3)] = nullptr;
  qx::ui::HoldDialogs hold;
  ASSERT_NE(Start(0), nullptr);
  Scan("456", '7');
  EXPECT_EQ(Taken(), (std::vector<Queued>{{"456", 7}}));
  EXPECT_FALSE(record_.done);
  PostMessageW(record_.window, WM_COMMAND, IDCANCEL, 0);  // the dialog's Escape
  ASSERT_TRUE(Answered());
}

}  // namespace
