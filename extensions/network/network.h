// Network: the network extension library (kind 3). It reports the
// adapter's state to the client (connected, signal, network name, MAC
// address), offers an About page with the adapter's settings and sends ICMP
// echo requests. The adapter is reached through one of two access objects:
// the host's own interfaces (LinuxAdapter, in the place the device's
// user-mode I/O driver has) or the maker's OID library (qxtnoid.dll).
#pragma once

#include <cstdint>
#include <string>

#include "shared/extension/extension_contract.h"

namespace network {

constexpr LONG kInvalidArgument = static_cast<LONG>(0x80070057);  // E_INVALIDARG
constexpr LONG kFail = static_cast<LONG>(0x80004005);             // E_FAIL
constexpr LONG kPointer = static_cast<LONG>(0x80004003);          // E_POINTER

constexpr DWORD kOidPhysicalMedium = 0x00010202;
constexpr DWORD kOidSsid = 0x0D010102;
constexpr DWORD kOidBssid = 0x0D010101;
constexpr DWORD kOidInfrastructureMode = 0x0D010108;
constexpr DWORD kOidRssi = 0x0D010206;

// Physical media as the adapter reports them.
constexpr int32_t kMediumUnspecified = 0;
constexpr int32_t kMediumWirelessLan = 1;
constexpr int32_t kMedium802_3 = 14;

// The network name record: length, then at most 32 bytes.
struct SsidRecord {
  uint32_t length = 0;
  BYTE bytes[32] = {};
};
constexpr size_t kSsidRecordSize = 36;

// The common interface of the two access paths, in slot order.
class AdapterAccess {
 public:
  virtual ~AdapterAccess() = default;
  virtual LONG Open(bool acceptUnconnected) = 0;
  virtual LONG Close() = 0;
  virtual LONG GetPhysicalMedium(int32_t* medium) = 0;
  virtual LONG IsReachable() = 0;
  virtual LONG GetConnected(int32_t* connected);
  virtual LONG GetSsid(SsidRecord* ssid) = 0;
  virtual LONG GetBssid(BYTE* bssid) = 0;
  virtual LONG GetInfrastructureMode(int32_t* mode) = 0;
  virtual LONG GetRssi(int32_t* dbm) = 0;
  virtual LONG GetSignalQuality(int32_t* percent);

  const BYTE* Mac() const { return mac_; }
  const std::string& MacText() const { return macText_; }

 protected:
  void SetMac(const BYTE* address);
  void ClearMac() { macText_.clear(); }

 private:
  BYTE mac_[6] = {};
  std::string macText_;  // "%.2x:..." ; empty while no adapter is open
};

// The host's interfaces (getifaddrs through the IP Helper list, the link's
// carrier and wireless facts). A wired interface is connected while it has
// carrier.
class LinuxAdapter : public AdapterAccess {
 public:
  LONG Open(bool acceptUnconnected) override;
  LONG Close() override;
  LONG GetPhysicalMedium(int32_t* medium) override;
  LONG IsReachable() override;
  LONG GetConnected(int32_t* connected) override;
  LONG GetSsid(SsidRecord* ssid) override;
  LONG GetBssid(BYTE* bssid) override;
  LONG GetInfrastructureMode(int32_t* mode) override;
  LONG GetRssi(int32_t* dbm) override;
  const std::string& Name() const { return name_; }

 private:
  bool Reachable(const std::string& name) const;
  std::string name_;  // the open interface, empty when none
};

// The maker's OID library. Its functions' argument layout is ours:
//   BOOL OidInitialize();
//   BOOL OidEnumerateAdapters(BYTE* buffer, DWORD size, DWORD* needed);
//     the buffer: uint32 count, then the names as a wide multi-string
//   intptr_t OidOpenAdapter(const WCHAR* name);         -1: failed
//   void OidCloseAdapter(intptr_t adapter);
//   BOOL OidGetValue(intptr_t adapter, DWORD oid, void* out, DWORD size);
//   BOOL OidGetMacAddress(intptr_t adapter, BYTE out[8]);
//   BOOL OidGetSSID(intptr_t adapter, BYTE record[36]);
//   BOOL OidGetBSSID(intptr_t adapter, BYTE out[6]);
//   BOOL OidGetInfrastructureMode(intptr_t adapter, int32_t* mode);
//   BOOL OidGetRSSI(intptr_t adapter, int32_t* dbm);
class OidLibraryAdapter : public AdapterAccess {
 public:
  ~OidLibraryAdapter() override;
  LONG Open(bool acceptUnconnected) override;
  LONG Close() override;
  LONG GetPhysicalMedium(int32_t* medium) override;
  LONG IsReachable() override;
  LONG GetSsid(SsidRecord* ssid) override;
  LONG GetBssid(BYTE* bssid) override;
  LONG GetInfrastructureMode(int32_t* mode) override;
  LONG GetRssi(int32_t* dbm) override;
  // Closes the adapter and releases the OID library: the next use loads it.
  void Unload();

 private:
  void LoadOnce();
  HMODULE library_ = nullptr;
  BOOL (*initialize_)() = nullptr;
  BOOL (*enumerate_)(BYTE*, DWORD, DWORD*) = nullptr;
  intptr_t (*open_)(const WCHAR*) = nullptr;
  void (*close_)(intptr_t) = nullptr;
  BOOL (*getValue_)(intptr_t, DWORD, void*, DWORD) = nullptr;
  BOOL (*getMac_)(intptr_t, BYTE*) = nullptr;
  BOOL (*getSsid_)(intptr_t, BYTE*) = nullptr;
  BOOL (*getBssid_)(intptr_t, BYTE*) = nullptr;
  BOOL (*getMode_)(intptr_t, int32_t*) = nullptr;
  BOOL (*getRssi_)(intptr_t, int32_t*) = nullptr;
  bool loaded_ = false;
  bool usable_ = false;
  intptr_t adapter_ = -1;
};

// Library-wide state (adapters.cpp).
extern CRITICAL_SECTION g_lock;
extern AdapterAccess* g_current;
// Picks the access object; whether one is current. Under g_lock.
bool Select_adapter_access(bool acceptUnconnected);
// Closes and forgets the current object. Under g_lock.
void Forget_adapter_access();
// Closes both objects and releases what they loaded; the library's detach.
void Release_adapter_access();
// (RSSI + 90) x 2, limited to 0-100.
int32_t Quality_from_rssi(int32_t dbm);
// The About page's text (about.cpp); takes g_lock.
std::u16string Format_adapter_settings_text();
// Forgets the system's record of the adapter the About page keeps.
void Forget_adapter_information();
INT_PTR CALLBACK Network_about_page_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
HMODULE Own_module();

// Test control of the host: the folder the OID library is copied to
// ("\Windows").
constexpr const char16_t* kSystemFolder = u"\\Windows";

}  // namespace network
