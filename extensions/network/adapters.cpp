// The two adapter access objects and the selection between them.
#include <cstdio>
#include <cstring>
#include <vector>

#include "extensions/network/network.h"
#include "platform/net/iphlpapi.h"

namespace network {

// Finds one network adapter and answers questions about it through g_current, which points to one
// of two static access objects. LinuxAdapter remembers an interface name and looks up its link
// facts anew for each question; OidLibraryAdapter holds a handle from a library loaded at run
// time. Select_adapter_access must succeed before g_current is used, and its callers hold g_lock
// across both steps, since nothing here takes the lock. The access methods return 0 for success,
// kInvalidArgument for a null output pointer and kFail otherwise.
CRITICAL_SECTION g_lock;
// Null until a selection succeeds and again after Forget_adapter_access; it owns nothing.
AdapterAccess* g_current = nullptr;

namespace {

LinuxAdapter g_linux;
OidLibraryAdapter g_oid;

// True only when the registry holds a DWORD of exactly 1; a missing key, another type or an old
// system version counts as not cradled. Select_adapter_access then refuses every adapter while
// this is true.
bool Cradled() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version) || version.dwMajorVersion < 5) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System/State/Hardware", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD value = 0, type = 0, size = sizeof value;
  const bool read = RegQueryValueExW(key, u"Cradled", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof value;
  RegCloseKey(key);
  return read && value == 1;
}

// The host's adapters with a 6-byte hardware address, in the list's order.
std::vector<IP_ADAPTER_INFO> Adapters() {
  std::vector<IP_ADAPTER_INFO> found;
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return found;
  std::vector<BYTE> buffer(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return found;
  for (IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    if (adapter->AddressLength != 6) continue;
    // A copy whose pointers into the list are dropped.
    IP_ADAPTER_INFO copy = *adapter;
    // The list's buffer is freed on return, so these pointers would dangle. The first address's
    // text lies inside the record itself and survives the copy.
    copy.Next = nullptr;
    copy.CurrentIpAddress = nullptr;
    copy.IpAddressList.Next = nullptr;
    found.push_back(copy);
  }
  return found;
}

// An empty name means that no adapter is open, so the lookup fails without asking the system.
bool LinkOf(const std::string& name, qx::net::AdapterLink& link) {
  return !name.empty() && qx::net::GetAdapterLink(name, link);
}

}  // namespace

// Reads six bytes. The text takes 17 characters and a terminator, as in "00:1a:2b:3c:4d:5e";
// GetMACAddr takes an empty text to mean that there is no address.
void AdapterAccess::SetMac(const BYTE* address) {
  std::memcpy(mac_, address, 6);
  char text[18];
  snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", address[0], address[1], address[2], address[3],
           address[4], address[5]);
  macText_ = text;
}

// The wireless rule: an unreadable SSID or mode is an error, but an unreadable BSSID is a
// successful answer of "not connected".
LONG AdapterAccess::GetConnected(int32_t* connected) {
  if (!connected) return kInvalidArgument;
  SsidRecord ssid;
  int32_t mode = 0;
  if (GetSsid(&ssid) != 0 || GetInfrastructureMode(&mode) != 0) return kFail;
  if (mode == 0) {
    *connected = 1;  // ad hoc
    return 0;
  }
  // An all-zero BSSID, or one that begins with FF, names no access point and counts as not
  // connected.
  BYTE bssid[6] = {};
  const BYTE zero[6] = {};
  *connected = GetBssid(bssid) == 0 && std::memcmp(bssid, zero, 6) != 0 && bssid[0] != 0xFF ? 1 : 0;
  return 0;
}

LONG AdapterAccess::GetSignalQuality(int32_t* percent) {
  if (!percent) return kInvalidArgument;
  int32_t dbm = 0;
  const LONG result = GetRssi(&dbm);
  if (result != 0) return result;
  *percent = Quality_from_rssi(dbm);
  return 0;
}

// A straight line from -90 dBm (0) to -40 dBm (100): -65 gives 25 * 2 = 50, and -30 gives 120, cut
// to 100. The 64-bit sum keeps extreme inputs from overflowing.
int32_t Quality_from_rssi(int32_t dbm) {
  const int64_t quality = (static_cast<int64_t>(dbm) + 90) * 2;
  return static_cast<int32_t>(quality < 0 ? 0 : quality > 100 ? 100 : quality);
}

// ---- LinuxAdapter ----

bool LinuxAdapter::Reachable(const std::string& name) const {
  qx::net::AdapterLink link;
  if (!LinkOf(name, link)) return false;
  // A wireless adapter is reachable when its network name can be read; a
  // wired one while it has carrier.
  return link.wireless ? link.wirelessFacts : link.carrier;
}

LONG LinuxAdapter::Open(bool acceptUnconnected) {
  // Cleared first, so a failed Open leaves no earlier adapter behind.
  name_.clear();
  ClearMac();
  // The first qualifying adapter with an IPv4 address, else the first that
  // qualifies at all: a host may have links that carry nothing.
  const std::vector<IP_ADAPTER_INFO> adapters = Adapters();
  const IP_ADAPTER_INFO* chosen = nullptr;
  for (const IP_ADAPTER_INFO& adapter : adapters) {
    const std::string name(adapter.AdapterName, strnlen(adapter.AdapterName, sizeof adapter.AdapterName));
    if (!acceptUnconnected && !Reachable(name)) continue;
    const std::string address(adapter.IpAddressList.IpAddress.String,
                              strnlen(adapter.IpAddressList.IpAddress.String, 16));
    const bool addressed = !address.empty() && address != "0.0.0.0";
    if (!chosen || addressed) chosen = &adapter;
    if (addressed) break;
  }
  if (!chosen) return kFail;
  name_.assign(chosen->AdapterName, strnlen(chosen->AdapterName, sizeof chosen->AdapterName));
  SetMac(chosen->Address);
  return 0;
}

LONG LinuxAdapter::Close() {
  name_.clear();
  ClearMac();
  return 0;
}

LONG LinuxAdapter::GetPhysicalMedium(int32_t* medium) {
  if (!medium) return kInvalidArgument;
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link)) return kFail;
  *medium = link.wireless ? kMediumWirelessLan : kMedium802_3;
  return 0;
}

// Looked up anew at each call; Select_adapter_access relies on this to notice that the current
// adapter has lost its link.
LONG LinuxAdapter::IsReachable() { return Reachable(name_) ? 0 : kFail; }

LONG LinuxAdapter::GetConnected(int32_t* connected) {
  if (!connected) return kInvalidArgument;
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link)) return kFail;
  // The qualified name calls the base version directly; a plain call would come back to this
  // method without end.
  if (link.wireless) return AdapterAccess::GetConnected(connected);
  // The wireless rule would call every wired host "not associated".
  *connected = link.carrier ? 1 : 0;
  return 0;
}

// The record is emptied before the lookup, so a failure leaves no old name in it. An empty network
// name succeeds with length 0, which the callers show as "ANY".
LONG LinuxAdapter::GetSsid(SsidRecord* ssid) {
  if (!ssid) return kInvalidArgument;
  *ssid = {};
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link) || !link.wireless || !link.wirelessFacts) return kFail;
  const size_t length = link.ssid.size() < 32 ? link.ssid.size() : 32;
  ssid->length = static_cast<uint32_t>(length);
  std::memcpy(ssid->bytes, link.ssid.data(), length);
  return 0;
}

LONG LinuxAdapter::GetBssid(BYTE* bssid) {
  if (!bssid) return kInvalidArgument;
  std::memset(bssid, 0, 6);
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link) || !link.wireless || !link.hasBssid) return kFail;
  std::memcpy(bssid, link.bssid, 6);
  return 0;
}

LONG LinuxAdapter::GetInfrastructureMode(int32_t* mode) {
  if (!mode) return kInvalidArgument;
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link) || !link.wireless || !link.hasMode) return kFail;
  *mode = link.adHoc ? 0 : 1;
  return 0;
}

LONG LinuxAdapter::GetRssi(int32_t* dbm) {
  if (!dbm) return kInvalidArgument;
  qx::net::AdapterLink link;
  if (!LinkOf(name_, link) || !link.wireless || !link.hasSignal) return kFail;
  *dbm = link.signalDbm;
  return 0;
}

// ---- OidLibraryAdapter ----

namespace {

// This library's folder, without the final separator.
std::u16string Own_folder() {
  WCHAR path[MAX_PATH] = {};
  // A path that does not fit returns MAX_PATH, and the cut text is then dropped for an empty
  // folder.
  const DWORD length = GetModuleFileNameW(Own_module(), path, MAX_PATH);
  std::u16string folder(path, length < MAX_PATH ? length : 0);
  const size_t cut = folder.find_last_of(u"\\/");
  return cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut);
}

bool Find_file(const std::u16string& path, WIN32_FIND_DATAW& data) {
  HANDLE find = FindFirstFileW(path.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// Compares size and last write time, not contents. CopyFileW keeps the write time, so a finished
// copy matches its source next time; a missing file on either side counts as different.
bool Same_file(const std::u16string& a, const std::u16string& b) {
  WIN32_FIND_DATAW first{}, second{};
  if (!Find_file(a, first) || !Find_file(b, second)) return false;
  return first.nFileSizeHigh == second.nFileSizeHigh && first.nFileSizeLow == second.nFileSizeLow &&
         CompareFileTime(&first.ftLastWriteTime, &second.ftLastWriteTime) == 0;
}

// Copies "<folder>\<stem>.dll" to the system folder unless the copy there is
// the same; a library built for this host is the ".so" of that name.
void Copy_to_system_folder(const std::u16string& folder, const std::u16string& stem) {
  // The first extension found settles it: the ".so" is considered only when there is no ".dll".
  for (const char16_t* extension : {u".dll", u".so"}) {
    const std::u16string source = folder + u"\\" + stem + extension;
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    const std::u16string target = std::u16string(kSystemFolder) + u"\\" + stem + extension;
    if (!Same_file(source, target)) {
      CreateDirectoryW(kSystemFolder, nullptr);
      // Removed first, never rewritten: a copy loaded already keeps its file.
      DeleteFileW(target.c_str());
      CopyFileW(source.c_str(), target.c_str(), FALSE);
    }
    return;
  }
}

// F is deduced from the member passed in. A missing export leaves the pointer null, so it must be
// checked before it is called.
template <class F>
void Bind(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(GetProcAddress(library, name));
}

}  // namespace

OidLibraryAdapter::~OidLibraryAdapter() { Unload(); }

void OidLibraryAdapter::Unload() {
  // The adapter is closed while close_ still points into the loaded library; after FreeLibrary
  // that call would jump into unmapped code.
  OidLibraryAdapter::Close();
  if (library_) FreeLibrary(library_);
  library_ = nullptr;
  initialize_ = nullptr;
  enumerate_ = nullptr;
  open_ = nullptr;
  close_ = nullptr;
  getValue_ = nullptr;
  getMac_ = nullptr;
  getSsid_ = nullptr;
  getBssid_ = nullptr;
  getMode_ = nullptr;
  getRssi_ = nullptr;
  // Lets a later Open load the library again.
  loaded_ = false;
  usable_ = false;
}

void OidLibraryAdapter::LoadOnce() {
  if (loaded_) return;
  // Set before the attempt, so a failed load is not repeated at each selection, only after Unload.
  loaded_ = true;
  const std::u16string folder = Own_folder();
  Copy_to_system_folder(folder, u"qxtnoid");
  Copy_to_system_folder(folder, u"qxtnoidc");
  library_ = LoadLibraryW((std::u16string(kSystemFolder) + u"\\qxtnoid.dll").c_str());
  if (!library_) return;
  Bind(library_, "OidInitialize", initialize_);
  Bind(library_, "OidEnumerateAdapters", enumerate_);
  Bind(library_, "OidOpenAdapter", open_);
  Bind(library_, "OidCloseAdapter", close_);
  Bind(library_, "OidGetValue", getValue_);
  Bind(library_, "OidGetMacAddress", getMac_);
  Bind(library_, "OidGetSSID", getSsid_);
  Bind(library_, "OidGetBSSID", getBssid_);
  Bind(library_, "OidGetInfrastructureMode", getMode_);
  Bind(library_, "OidGetRSSI", getRssi_);
  // These three exports are required, and initialize_ runs only when all are there. The others are
  // optional and are checked where they are used.
  usable_ = initialize_ && open_ && close_ && initialize_();
}

LONG OidLibraryAdapter::Open(bool acceptUnconnected) {
  LoadOnce();
  if (!usable_ || !enumerate_) return kFail;
  // Gives back the handle of an earlier Open before adapter_ is overwritten.
  Close();
  constexpr DWORD kListSize = 2048;
  BYTE list[kListSize];
  DWORD count = 0;
  // A count of zero is asked again, up to four calls in all; a failed call ends the attempt at
  // once.
  for (int call = 0; call < 4; ++call) {
    std::memset(list, 0, sizeof list);
    DWORD needed = 0;
    if (!enumerate_(list, kListSize, &needed)) return kFail;
    std::memcpy(&count, list, 4);
    if (count != 0) break;
  }
  // The names: a wide multi-string after the count, read only inside the
  // buffer (the last character is forced to end it).
  std::vector<std::u16string> names;
  size_t at = 4;
  // With "eth0" and "wlan0", the first name takes bytes 4 to 13 and the second starts at 14. A
  // count larger than the list does no harm to the reading, which stops at an empty name or at the
  // buffer's end.
  while (names.size() < count && at + 2 <= kListSize) {
    std::u16string name;
    while (at + 2 <= kListSize) {
      char16_t c = static_cast<char16_t>(list[at] | (list[at + 1] << 8));
      at += 2;
      if (c == 0) break;
      name.push_back(c);
    }
    if (name.empty()) break;
    names.push_back(name);
  }
  for (const std::u16string& name : names) {
    const intptr_t adapter = open_(name.c_str());
    if (adapter == -1) continue;
    BYTE mac[8] = {};
    // An adapter whose MAC cannot be read is passed over, and its handle is closed here because
    // adapter_ does not hold it yet.
    if (!getMac_ || !getMac_(adapter, mac)) {
      close_(adapter);
      continue;
    }
    // Stored before the check below, since IsReachable asks through adapter_.
    adapter_ = adapter;
    SetMac(mac);
    if (acceptUnconnected || IsReachable() == 0) return 0;
    close_(adapter);
    adapter_ = -1;
    ClearMac();
  }
  return kFail;
}

// May be called repeatedly: the handle is reset to -1, so it is closed once.
LONG OidLibraryAdapter::Close() {
  if (adapter_ != -1 && close_) close_(adapter_);
  adapter_ = -1;
  ClearMac();
  return 0;
}

LONG OidLibraryAdapter::GetPhysicalMedium(int32_t* medium) {
  if (!medium) return kInvalidArgument;
  if (adapter_ == -1 || !getValue_) return kFail;
  return getValue_(adapter_, kOidPhysicalMedium, medium, 4) ? 0 : kFail;
}

// Reachable here means that the SSID can be read, even an empty one.
LONG OidLibraryAdapter::IsReachable() {
  SsidRecord ssid;
  return GetSsid(&ssid);
}

LONG OidLibraryAdapter::GetSsid(SsidRecord* ssid) {
  if (!ssid) return kInvalidArgument;
  *ssid = {};
  if (adapter_ == -1 || !getSsid_) return kFail;
  // The record is a 4-byte length followed by 32 name bytes. All 32 are copied, so readers must go
  // by the length.
  BYTE record[kSsidRecordSize] = {};
  if (!getSsid_(adapter_, record)) return kFail;
  std::memcpy(&ssid->length, record, 4);
  if (ssid->length > 32) ssid->length = 32;  // a longer length is not trusted
  std::memcpy(ssid->bytes, record + 4, 32);
  return 0;
}

LONG OidLibraryAdapter::GetBssid(BYTE* bssid) {
  if (!bssid) return kInvalidArgument;
  std::memset(bssid, 0, 6);
  if (adapter_ == -1 || !getBssid_) return kFail;
  return getBssid_(adapter_, bssid) ? 0 : kFail;
}

LONG OidLibraryAdapter::GetInfrastructureMode(int32_t* mode) {
  if (!mode) return kInvalidArgument;
  if (adapter_ == -1 || !getMode_) return kFail;
  return getMode_(adapter_, mode) ? 0 : kFail;
}

LONG OidLibraryAdapter::GetRssi(int32_t* dbm) {
  if (!dbm) return kInvalidArgument;
  if (adapter_ == -1 || !getRssi_) return kFail;
  return getRssi_(adapter_, dbm) ? 0 : kFail;
}

// ---- Selection ----

void Forget_adapter_access() {
  g_linux.Close();
  g_oid.Close();
  g_current = nullptr;
}

// Closing comes first, then the library goes; a later selection would have to load it again.
void Release_adapter_access() {
  Forget_adapter_access();
  g_oid.Unload();
}

bool Select_adapter_access(bool acceptUnconnected) {
  if (Cradled()) return false;
  // The current adapter is kept only while reachable. One accepted without a connection therefore
  // triggers a new search at each call, which lets a connected adapter take its place.
  if (g_current && g_current->IsReachable() == 0) return true;
  Forget_adapter_access();
  AdapterAccess* order[] = {&g_linux, &g_oid};
  // Both objects are tried for a reachable adapter before either may offer an unconnected one, so
  // a reachable OID adapter wins over a Linux one without carrier.
  for (AdapterAccess* access : order) {
    if (access->Open(false) == 0) {
      g_current = access;
      return true;
    }
  }
  if (acceptUnconnected) {
    for (AdapterAccess* access : order) {
      if (access->Open(true) == 0) {
        g_current = access;
        return true;
      }
    }
  }
  return false;
}

}  // namespace network
