/*
 * Puts a default terminal configuration into g_pSettings for the length of one test and gives the
 * tests registry access, a single fake adapter, a layout that can be held and a fast clock. SetUp
 * and TearDown mirror each other around that global, so config_ must not be used after the test.
 * HeldLayout and Run_clock_while work across threads: the first parks the thread that lays out a
 * page, the second moves the time from a helper thread.
 */
#include "tests/client/web/web_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "client/shell/startup.h"
#include "client/web/browser_settings.h"
#include "platform/html/layout.h"
#include "platform/time/time.h"
#include "tests/client/script/resource_module.h"
#include "platform/net/iphlpapi.h"
#include "platform/net/winsock.h"

namespace qx::test {

void WebTest::SetUp() {
  DeviceTest::SetUp();
  config_ = Create_terminal_config();
  saved_ = g_pSettings;
  g_pSettings = config_;
  Forget_remembered_browser_settings();
  Forget_device_addresses();
  // The client's own resource module, for the overlay and the menus.
  ASSERT_NE(Load_built_resource_module([this](const char16_t* path, const std::string& bytes) {
              WriteDeviceFile(path, bytes);
            }),
            nullptr);
}

void WebTest::TearDown() {
  // TearDown also runs when the assertion in SetUp has failed, so the handle may be null here.
  if (g_hResInstance) FreeLibrary(g_hResInstance);
  g_hResInstance = nullptr;
  Forget_remembered_browser_settings();
  Forget_device_addresses();
  // The global goes back before config_ is destroyed, so it never points at a freed configuration.
  g_pSettings = saved_;
  Destroy_terminal_config(config_);
  DeviceTest::TearDown();
}

bool WebTest::StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(1, 1), &data) == 0;
}

void WebTest::StopSockets() { WSACleanup(); }

void WebTest::UseDeviceAddress(const char* address, const char* mask) {
  qx::net::FakeAdapter adapter;
  adapter.name = "eth0";
  adapter.address = {1, 2, 3, 4, 5, 6};
  adapter.ipAddresses = {{address, mask}};
  qx::net::SetAdapters({adapter});
  Forget_device_addresses();
}

void WebTest::SetValue(HKEY root, const char16_t* key, const char16_t* name, DWORD value, DWORD type) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
  if (type == REG_DWORD) {
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  } else {
    // The value argument is not used for other types. This text takes four bytes with its
    // terminator, the size of a DWORD, and would read back as 49 if Value did not check the type.
    const char16_t text[] = u"1";
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text), sizeof(text));
  }
  RegCloseKey(handle);
}

std::optional<DWORD> WebTest::Value(HKEY root, const char16_t* key, const char16_t* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  // Room for a DWORD only: a longer value makes the query fail and so counts as missing.
  DWORD size = sizeof(value);
  const LONG result = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

bool WebTest::Exists(HKEY root, const char16_t* key, const char16_t* name) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  const LONG result = RegQueryValueExW(handle, name, nullptr, nullptr, nullptr, &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

HeldLayout::HeldLayout() {
  qx::html::SetRebuildHook([this] {
    std::unique_lock<std::mutex> hold(lock_);
    // Only the first layout is held; later ones pass. The wait below gives up lock_, so Holding
    // and Let_go can run meanwhile, and it returns at once if Let_go came first.
    if (!armed_) return;
    armed_ = false;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(hold, [this] { return released_; });
  });
}

HeldLayout::~HeldLayout() {
  Let_go();
  qx::html::SetRebuildHook(nullptr);
}

bool HeldLayout::Holding() {
  std::lock_guard<std::mutex> hold(lock_);
  return holding_;
}

void HeldLayout::Let_go() {
  std::lock_guard<std::mutex> hold(lock_);
  released_ = true;
  changed_.notify_all();
}

void Run_clock_while(const std::function<void()>& work) {
  qx::time::UseManualClock(1700000000000LL, 1000);
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      qx::time::AdvanceManualClock(100);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  work();
  done = true;
  // Joined before the real clock returns, so the helper cannot advance the manual clock
  // afterwards.
  clock.join();
  qx::time::UseRealClock();
}

}  // namespace qx::test
