// The tests of the device, network, printer and reader interfaces: a fresh
// configuration, the manual clock, one VT session active, and a terminal
// window of the test's own that hands the readers' messages to the
// client's functions as the terminal window does. Each test library is
// loaded by name and driven through its exported control.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/display/scan_data_entry.h"
#include "client/display/status_messages.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "platform/windows.h"
#include "tests/client/scan_test_support.h"
#include "tests/support/device_test.h"

namespace qx::test {

class ReaderFixture : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    qx::time::UseManualClock(1700000000000, 100000);
    config_ = Create_terminal_config();
    saved_ = g_pSettings;
    g_pSettings = config_;
    g_nSessionCount = 1;
    Alloc_session_records();
    g_nActiveSession = 0;
    Get_session_record(0)->type = EMULATION_VTHP;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ReaderFixture::TerminalProc;
    windowClass.lpszClassName = u"QxReaderTestTerminal";
    RegisterClassW(&windowClass);
    window_ = CreateWindowW(u"QxReaderTestTerminal", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    savedTerminal_ = g_hTerminalWnd;
    g_hTerminalWnd = window_;
    Reset_key_queue();
    Reset_duplicate_scan_filter();
    Take_status_messages();
  }

  void TearDown() override {
    Drop(g_pMsrExtension);
    Drop(g_pRfidExtension);
    Drop(g_pDeviceExtension);
    Drop(g_pNetworkExtension);
    Drop(g_pPrinterExtension);
    for (CTelnetExtensionInterface* object : objects_) delete object;
    objects_.clear();
    for (HMODULE module : modules_) FreeLibrary(module);
    g_hTerminalWnd = savedTerminal_;
    DestroyWindow(window_);
    Free_session_records();
    g_pSettings = saved_;
    Destroy_terminal_config(config_);
    DeviceTest::TearDown();
  }

  // The library loaded by name (kept loaded for the test), its control
  // reset. Null when it is not there.
  HMODULE Library(const char16_t* name) {
    HMODULE module = LoadLibraryW(name);
    if (!module) return nullptr;
    modules_.push_back(module);
    if (auto reset = Function<void (*)()>(module, "QxTestLibraryReset")) reset();
    return module;
  }
  template <class F>
  static F Function(HMODULE module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module, name));
  }
  static void Set(HMODULE module, const char* name, intptr_t value) {
    Function<void (*)(const char*, intptr_t)>(module, "QxTestLibrarySet")(name, value);
  }
  static intptr_t Get(HMODULE module, const char* name) {
    return Function<intptr_t (*)(const char*)>(module, "QxTestLibraryGet")(name);
  }

  // An interface object of the kind bound to a loaded library; it owns
  // nothing, so the library stays for the test.
  template <class Interface>
  Interface* Bind(HMODULE module) {
    auto* object = new Interface;
    objects_.push_back(object);
    if (!object->Initialize(module, FALSE)) return nullptr;
    return object;
  }

  // Dispatches what the libraries' threads posted.
  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // The RFID status types posted to the terminal window, in order (taken
  // from the queue without showing them).
  std::vector<int> Posted_statuses() {
    std::vector<int> types;
    MSG message;
    while (PeekMessageW(&message, window_, kRfidStatusMessage, kRfidStatusMessage, PM_REMOVE))
      types.push_back(static_cast<int>(message.wParam));
    return types;
  }

  TerminalConfig* config_ = nullptr;
  HWND window_ = nullptr;

 private:
  template <class Interface>
  void Drop(Interface*& global) {
    global = nullptr;
  }
  static LRESULT TerminalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case kMsrDataMessage:
        Msr_data_received(reinterpret_cast<const char*>(lParam));
        return 0;
      case kMsrStatusMessage:
        Msr_show_status(static_cast<int>(wParam));
        return 0;
      case kRfidTagMessage:
        if (g_pRfidExtension) Rfid_tag_received(reinterpret_cast<const BYTE*>(lParam));
        return 0;
      case kRfidStatusMessage:
        if (g_pRfidExtension) Rfid_show_status(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
      default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
  }

  std::vector<CTelnetExtensionInterface*> objects_;
  std::vector<HMODULE> modules_;
  TerminalConfig* saved_ = nullptr;
  HWND savedTerminal_ = nullptr;
};

}  // namespace qx::test
