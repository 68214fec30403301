// Network.so loaded for a test with its exports bound, over adapters the
// test gives the platform (or the host's, in a namespace of the test's own).
#pragma once

#include <string>

#include "shared/extension/extension_contract.h"
#include "platform/net/iphlpapi.h"
#include "tests/support/device_test.h"

struct NetworkExports {
  DWORD (*GetTelnetExtensionType)() = nullptr;
  BOOL (*GetExtensionInfo)(ExtensionInfo*) = nullptr;
  BOOL (*Initialize)() = nullptr;
  int (*Shutdown)() = nullptr;
  int (*PingAddress)(DWORD, DWORD, DWORD*, const BYTE*, WORD) = nullptr;
  int (*GetAdapterStatus)(DWORD) = nullptr;
  int (*GetAdapterSignalQuality)(DWORD) = nullptr;
  int (*GetAdapterSignalStrength)(DWORD) = nullptr;
  int (*GetAdapterESSID)(DWORD, WCHAR**) = nullptr;
  int (*GetMACAddr)(BYTE*, DWORD) = nullptr;
  BOOL (*GetAboutPropSheet)(ExtensionAboutPage*) = nullptr;
};

class NetworkTest : public qx::test::DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Loads the library and binds its exports.
  void Load();
  // Releases the library (its last reference) and loads it again.
  void LoadAgain();
  // The network name GetAdapterESSID answers; "<none>" for 0.
  std::string Essid();
  // A wired adapter "eth0" with this MAC and address.
  static qx::net::FakeAdapter Wired(const std::string& name = "eth0");
  static qx::net::AdapterLink Wireless(const std::string& ssid, int dbm, bool associated = true);
  // The About page made from the library's own dialog, one refresh, its text.
  std::string AboutText();

  HMODULE library_ = nullptr;
  NetworkExports x_;
};
