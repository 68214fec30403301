// Network's exports, its entry point, and the ICMP handle of its pings.
#include <cstdlib>
#include <cstring>

#include "extensions/include/extension_module.h"
#include "extensions/network/network.h"
#include "platform/net/icmp.h"

using namespace network;

namespace {

constexpr DWORD kReplyBufferSize = 2000;
constexpr char kDefaultPingData[] = "aBcDeFgHiJkLmNoPqRsTuVwXyZ";
constexpr const char16_t* kNetworkKey = u"Software\\Quorvane\\Network";
constexpr size_t kEssidBufferBytes = 66;

// Used without the lock: the client pings from one thread of its own.
HANDLE g_icmp = INVALID_HANDLE_VALUE;

BOOL Network_DllMain(DWORD reason) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_lock);
  } else if (reason == DLL_PROCESS_DETACH) {
    // Released here, not left to the destructors: an image can stay mapped
    // after its last release (a sanitized build keeps every library so), and
    // the next load must start as a new process does, with no adapter, OID
    // library or ICMP handle of the last client's.
    Release_adapter_access();
    Forget_adapter_information();
    if (g_icmp != INVALID_HANDLE_VALUE) IcmpCloseHandle(g_icmp);
    g_icmp = INVALID_HANDLE_VALUE;
    DeleteCriticalSection(&g_lock);
  }
  return 1;
}

class Lock {
 public:
  Lock() { EnterCriticalSection(&g_lock); }
  ~Lock() { LeaveCriticalSection(&g_lock); }
};

bool Read_saved_mac(BYTE* mac) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kNetworkKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE value[6] = {};
  DWORD type = 0, size = sizeof value;
  const bool valid = RegQueryValueExW(key, u"MacAddress", nullptr, &type, value, &size) == ERROR_SUCCESS &&
                     type == REG_BINARY && size == 6;
  RegCloseKey(key);
  if (valid) std::memcpy(mac, value, 6);
  return valid;
}

void Save_mac(const BYTE* mac) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kNetworkKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) !=
      ERROR_SUCCESS)
    return;
  RegSetValueExW(key, u"MacAddress", 0, REG_BINARY, mac, 6);
  RegCloseKey(key);
}

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return text;
}

}  // namespace

namespace network {
HMODULE Own_module() { return Extension_own_module(); }
}  // namespace network

QX_EXTENSION_EXPORT BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) { return Network_DllMain(reason); }

QX_EXTENSION_EXPORT DWORD GetTelnetExtensionType() { return EXTENSION_NETWORK; }

QX_EXTENSION_EXPORT BOOL GetExtensionInfo(ExtensionInfo* info) {
  if (!info) return 0;
  std::memset(info, 0, sizeof *info);
  info->majorVersion = 1;
  info->minorVersion = 0;
  const char16_t text[] = u"Generic";
  std::memcpy(info->description, text, sizeof text);
  return 1;
}

// 0 when a vendor's network library beside this one took over (the client
// should use that one), else 1.
QX_EXTENSION_EXPORT BOOL Initialize() {
  WCHAR own[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(Own_module(), own, MAX_PATH);
  std::u16string path(own, length < MAX_PATH ? length : 0);
  const size_t cut = path.find_last_of(u"\\/");
  const std::u16string folder = cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
  for (const char16_t* name : {u"\\Havrik.dll", u"\\Quendo.dll"}) {
    const std::u16string candidate = folder + name;
    if (Lower(candidate) == Lower(path)) continue;  // this library itself
    HMODULE vendor = LoadLibraryW(candidate.c_str());
    if (!vendor) continue;
    auto initialize = reinterpret_cast<BOOL (*)()>(GetProcAddress(vendor, "Initialize"));
    const BOOL started = initialize ? initialize() : 0;
    FreeLibrary(vendor);
    return started ? 0 : 1;
  }
  return 1;
}

QX_EXTENSION_EXPORT int Shutdown() {
  if (g_icmp == INVALID_HANDLE_VALUE) return -1;
  const BOOL closed = IcmpCloseHandle(g_icmp);
  g_icmp = INVALID_HANDLE_VALUE;
  return closed;
}

// 1 answered, 0 no answer, -1 error.
QX_EXTENSION_EXPORT int PingAddress(DWORD address, DWORD timeoutMs, DWORD* roundTrip, const BYTE* data,
                                    WORD length) {
  if (g_icmp == INVALID_HANDLE_VALUE) {
    g_icmp = IcmpCreateFile();
    if (g_icmp == INVALID_HANDLE_VALUE) return -1;
  }
  if (!data || length == 0) {
    data = reinterpret_cast<const BYTE*>(kDefaultPingData);
    length = sizeof kDefaultPingData - 1;
  }
  alignas(ICMP_ECHO_REPLY) BYTE reply[kReplyBufferSize];
  // A request too large for the reply buffer cannot be answered here.
  if (length > kReplyBufferSize - sizeof(ICMP_ECHO_REPLY) - 8) return 0;
  if (IcmpSendEcho(g_icmp, address, const_cast<BYTE*>(data), length, nullptr, reply, sizeof reply, timeoutMs)) {
    if (roundTrip) *roundTrip = reinterpret_cast<ICMP_ECHO_REPLY*>(reply)->RoundTripTime;
    return 1;
  }
  switch (GetLastError()) {
    case 0:
    case IP_DEST_NET_UNREACHABLE:
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_PROT_UNREACHABLE:
    case IP_DEST_PORT_UNREACHABLE:
    case IP_REQ_TIMED_OUT:
    case IP_BAD_DESTINATION:
      return 0;
    default:
      IcmpCloseHandle(g_icmp);
      g_icmp = INVALID_HANDLE_VALUE;
      return -1;
  }
}

QX_EXTENSION_EXPORT int GetAdapterStatus(DWORD) {
  Lock hold;
  int32_t connected = 0;
  if (Select_adapter_access(false) && g_current->GetConnected(&connected) == 0 && connected == 1) return 0;
  return 1;
}

QX_EXTENSION_EXPORT int GetAdapterSignalQuality(DWORD) {
  Lock hold;
  int32_t percent = 0;
  if (Select_adapter_access(false) && g_current->GetSignalQuality(&percent) == 0) return percent;
  return -1;
}

QX_EXTENSION_EXPORT int GetAdapterSignalStrength(DWORD) {
  Lock hold;
  int32_t dbm = 0;
  if (Select_adapter_access(false) && g_current->GetRssi(&dbm) == 0) return dbm;
  return 0;
}

// After 1 the text (66 bytes) is the caller's, to free with free().
QX_EXTENSION_EXPORT int GetAdapterESSID(DWORD, WCHAR** text) {
  if (!text) return 0;
  *text = static_cast<WCHAR*>(calloc(1, kEssidBufferBytes));
  if (!*text) return 0;
  {
    Lock hold;
    SsidRecord ssid;
    if (Select_adapter_access(false) && g_current->GetSsid(&ssid) == 0) {
      if (ssid.length == 0) {
        std::memcpy(*text, u"ANY", sizeof u"ANY");
      } else {
        // Byte for byte, at most 32 characters and the terminator.
        const uint32_t length = ssid.length < 32 ? ssid.length : 32;
        for (uint32_t i = 0; i < length; ++i) (*text)[i] = ssid.bytes[i];
        (*text)[length] = 0;
      }
      return 1;
    }
  }
  free(*text);
  *text = nullptr;
  return 0;
}

QX_EXTENSION_EXPORT int GetMACAddr(BYTE* buffer, DWORD length) {
  if (!buffer || length < 6) return -1;
  BYTE saved[6] = {};
  const bool haveSaved = Read_saved_mac(saved);
  Lock hold;
  if (Select_adapter_access(false) && !g_current->MacText().empty()) {
    std::memcpy(buffer, g_current->Mac(), 6);
    if (!haveSaved || std::memcmp(saved, buffer, 6) != 0) Save_mac(buffer);
    return 0;
  }
  if (!haveSaved) return -1;
  std::memcpy(buffer, saved, 6);
  return 0;
}

QX_EXTENSION_EXPORT BOOL GetAboutPropSheet(ExtensionAboutPage* page) {
  // A null page only asks whether there is one.
  if (!page) return 1;
  std::memset(page, 0, sizeof *page);
  page->dwSize = sizeof *page;
  page->dwFlags = 0;
  page->hInstance = Own_module();
  page->pszTemplate = MAKEINTRESOURCEW(109);
  page->pfnDlgProc = Network_about_page_proc;
  return 1;
}

// Every export the client calls has the type it binds it by.
QX_EXPORT_TYPE(GetTelnetExtensionType, GetTelnetExtensionTypeFunction);
QX_EXPORT_TYPE(GetExtensionInfo, GetExtensionInfoFunction);
QX_EXPORT_TYPE(Initialize, NetworkInitializeFunction);
QX_EXPORT_TYPE(Shutdown, NetworkShutdownFunction);
QX_EXPORT_TYPE(PingAddress, PingAddressFunction);
QX_EXPORT_TYPE(GetAdapterStatus, GetAdapterStatusFunction);
QX_EXPORT_TYPE(GetAdapterSignalQuality, GetAdapterSignalQualityFunction);
QX_EXPORT_TYPE(GetAdapterESSID, GetAdapterESSIDFunction);
QX_EXPORT_TYPE(GetMACAddr, GetMACAddrFunction);
QX_EXPORT_TYPE(GetAboutPropSheet, GetAboutPropSheetFunction);
