/*
 * Loads the network library for each test, binds its exports into x_ and supplies adapter data to
 * test against. SetUp runs the base fixture first and replaces the host's adapters before Load, so
 * the library starts without seeing them. The pointers in x_ hold only while library_ stays
 * loaded, and TearDown frees the library before the host's adapters return.
 */
#include "tests/extensions/network_fixture.h"

#include <cstdlib>

#include "platform/core/codepage.h"
#include "tests/extensions/about_page.h"
#include "tests/extensions/bind_export.h"

void NetworkTest::SetUp() {
  DeviceTest::SetUp();
  qx::net::ReportNoAdapters();
  ASSERT_NO_FATAL_FAILURE(Load());
}

void NetworkTest::Load() {
  library_ = LoadLibraryW(u"Network.dll");
  ASSERT_NE(library_, nullptr);
  // A failed assertion inside Bind_export leaves only that function, so the remaining exports are
  // still bound and every missing name is reported.
  Bind_export(library_, "GetTelnetExtensionType", x_.GetTelnetExtensionType);
  Bind_export(library_, "GetExtensionInfo", x_.GetExtensionInfo);
  Bind_export(library_, "Initialize", x_.Initialize);
  Bind_export(library_, "Shutdown", x_.Shutdown);
  Bind_export(library_, "PingAddress", x_.PingAddress);
  Bind_export(library_, "GetAdapterStatus", x_.GetAdapterStatus);
  Bind_export(library_, "GetAdapterSignalQuality", x_.GetAdapterSignalQuality);
  Bind_export(library_, "GetAdapterSignalStrength", x_.GetAdapterSignalStrength);
  Bind_export(library_, "GetAdapterESSID", x_.GetAdapterESSID);
  Bind_export(library_, "GetMACAddr", x_.GetMACAddr);
  Bind_export(library_, "GetAboutPropSheet", x_.GetAboutPropSheet);
}

void NetworkTest::LoadAgain() {
  FreeLibrary(library_);
  library_ = nullptr;
  // The old addresses die with the library; clearing them leaves null pointers if the reload
  // fails.
  x_ = {};
  Load();
}

void NetworkTest::TearDown() {
  if (library_) FreeLibrary(library_);
  qx::net::UseHostAdapters();
  DeviceTest::TearDown();
}

std::string NetworkTest::Essid() {
  // Starting from a non-null marker proves that a failing call itself sets the pointer to null.
  WCHAR* text = reinterpret_cast<WCHAR*>(1);
  if (!x_.GetAdapterESSID(0, &text)) {
    EXPECT_EQ(text, nullptr);
    return "<none>";
  }
  std::string result = qx::NarrowUtf8(text);
  // The caller owns the returned name and releases it with free.
  free(text);
  return result;
}

qx::net::FakeAdapter NetworkTest::Wired(const std::string& name) {
  qx::net::FakeAdapter adapter;
  adapter.name = name;
  adapter.address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  adapter.ipAddresses = {{"192.0.2.5", "255.255.255.192"}};
  return adapter;
}

qx::net::AdapterLink NetworkTest::Wireless(const std::string& ssid, int dbm, bool associated) {
  qx::net::AdapterLink link;
  link.carrier = true;
  link.wireless = true;
  link.wirelessFacts = true;
  link.ssid = ssid;
  link.hasMode = true;
  link.adHoc = false;
  // An unassociated link still gets the address bytes below; only this flag tells the two cases
  // apart.
  link.hasBssid = associated;
  const BYTE bssid[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  for (int i = 0; i < 6; ++i) link.bssid[i] = bssid[i];
  link.hasSignal = true;
  link.signalDbm = dbm;
  return link;
}

std::string NetworkTest::AboutText() { return About_page_text(x_.GetAboutPropSheet); }
