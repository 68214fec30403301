// Network's About page: the adapter's settings as text, refreshed every two
// seconds while the page shows.
#include <cstdarg>
#include <cstring>
#include <vector>

#include "extensions/include/about_page_proc.h"
#include "extensions/network/network.h"
#include "platform/core/codepage.h"
#include "platform/net/iphlpapi.h"

namespace network {

namespace {

// Builds the About page's text and puts it in the page's text control. Each WM_TIMER makes the
// page procedure call Format_adapter_settings_text, which selects an adapter and asks its access
// object for the medium and wireless facts. The adapter's name, description and IP address come
// instead from g_cache, which Refresh_adapter_information fills from the system's adapter list by
// matching the MAC address. Formatting and the cache lookup run under g_lock.
constexpr size_t kTextLimit = 1000;
constexpr DWORD kCacheMs = 10000;
constexpr int kTextControl = 1000;

// The system's record of the current adapter, with its address texts.
struct AdapterCache {
  bool valid = false;
  BYTE mac[6] = {};
  // A GetTickCount value; it may wrap past zero, so it is compared by signed difference.
  DWORD validUntil = 0;
  std::string name, description, currentAddress, firstAddress;
};
AdapterCache g_cache;

void Refresh_adapter_information(bool refresh, const BYTE* mac) {
  const DWORD now = GetTickCount();
  // With now 0xFFFFFF00 the expiry wraps to 0x2610, yet the difference is still 10000 and the
  // record counts as fresh. Another adapter's MAC misses the cache at once.
  if (!refresh && g_cache.valid && static_cast<int32_t>(g_cache.validUntil - now) > 0 &&
      std::memcmp(g_cache.mac, mac, 6) == 0)
    return;
  // Cleared before the query, so a failed query or an unlisted adapter leaves `valid` false and
  // the next call asks again.
  g_cache = {};
  ULONG size = 0;
  // The call without a buffer only asks for the size, so the overflow error is the answer wanted
  // here.
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return;
  std::vector<BYTE> buffer(size);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(list, &size) != ERROR_SUCCESS) return;
  for (IP_ADAPTER_INFO* adapter = list; adapter; adapter = adapter->Next) {
    if (adapter->AddressLength != 6 || std::memcmp(adapter->Address, mac, 6) != 0) continue;
    g_cache.valid = true;
    std::memcpy(g_cache.mac, mac, 6);
    // strnlen keeps the read inside the field even when no terminator is there.
    auto text = [](const char* field, size_t size) { return std::string(field, strnlen(field, size)); };
    g_cache.name = text(adapter->AdapterName, sizeof adapter->AdapterName);
    g_cache.description = text(adapter->Description, sizeof adapter->Description);
    if (adapter->CurrentIpAddress)
      g_cache.currentAddress = text(adapter->CurrentIpAddress->IpAddress.String, 16);
    g_cache.firstAddress = text(adapter->IpAddressList.IpAddress.String, 16);
    // No address yet: look again next time.
    g_cache.validUntil = !g_cache.currentAddress.empty() && g_cache.currentAddress[0] == '0' ? now : now + kCacheMs;
    return;
  }
}

bool Begins_with_digit(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

// Appends formatted text, keeping the whole within the page's limit.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  text += line;
  // The limit counts UTF-8 bytes, which are never fewer than the UTF-16 units they become, so the
  // page's 1001-unit buffer can hold the whole text.
  if (text.size() > kTextLimit) text.resize(kTextLimit);
}

const char* Heading(int32_t medium) {
  switch (medium) {
    case 1: return "Wireless LAN Adapter Settings:\r\n\r\n";
    case 2: return "Cable Modem Adapter Settings:\r\n\r\n";
    case 3: return "Phone Line Adapter Settings:\r\n\r\n";
    case 4: return "Power Line Adapter Settings:\r\n\r\n";
    case 5: return "DSL Adapter Settings:\r\n\r\n";
    case 6: return "Fibre Channel Adapter Settings:\r\n\r\n";
    case 7: return "1394 Adapter Settings:\r\n\r\n";
    case 8: return "Wireless WAN Adapter Settings:\r\n\r\n";
    default: return "Adapter Settings:\r\n\r\n";
  }
}

}  // namespace

void Forget_adapter_information() { g_cache = {}; }

std::u16string Format_adapter_settings_text() {
  EnterCriticalSection(&g_lock);
  std::string text;
  // An adapter without a connection is accepted too, so the page can still describe it. Both ways
  // out of this function must leave g_lock.
  if (!Select_adapter_access(true)) {
    LeaveCriticalSection(&g_lock);
    return u"Network Adapter Not Detected";
  }
  AdapterAccess* access = g_current;
  int32_t medium = 0;
  // When the medium cannot be read, a reachable adapter is taken as wireless: the OID library's
  // adapter counts as reachable just when its SSID can be read.
  if (access->GetPhysicalMedium(&medium) != 0) medium = access->IsReachable() == 0 ? 1 : 0;
  Append(text, "%s", Heading(medium));
  const size_t headingLength = text.size();

  Refresh_adapter_information(false, access->Mac());
  if (g_cache.valid) {
    if (!g_cache.name.empty()) Append(text, "  Name = %s\r\n", g_cache.name.c_str());
    if (!g_cache.description.empty()) Append(text, "  Description = %s\r\n", g_cache.description.c_str());
    Append(text, "  MAC Address = %s\r\n", access->MacText().c_str());
    const std::string& address = Begins_with_digit(g_cache.currentAddress) ? g_cache.currentAddress
                                 : Begins_with_digit(g_cache.firstAddress) ? g_cache.firstAddress
                                                                           : g_cache.currentAddress;
    Append(text, "  IP Address = %s\r\n", address.c_str());
  }

  if (medium == 0 || medium == 1) {
    SsidRecord ssid;
    std::string name;
    if (access->GetSsid(&ssid) != 0) {
      name = "*** Unavailable ***";
    } else if (ssid.length == 0) {
      name = "ANY";
    } else {
      name.assign(reinterpret_cast<const char*>(ssid.bytes), ssid.length < 32 ? ssid.length : 32);
      name = name.c_str();  // up to an embedded terminator
    }
    // Starts at -1, which matches neither branch below: a wired adapter, whose mode query fails,
    // gets no wireless block.
    int32_t mode = -1;
    if (access->GetInfrastructureMode(&mode) == 0 && mode == 1) {
      BYTE bssid[6] = {};
      const bool haveBssid = access->GetBssid(bssid) == 0;
      Append(text, "%s", haveBssid ? "\r\n  Associated\r\n" : "\r\n  Not Associated\r\n");
      Append(text, "    SSID = %s\r\n", name.c_str());
      if (haveBssid) {
        Append(text, "    BSSID = %02X:%02X:%02X:%02X:%02X:%02X\r\n", bssid[0], bssid[1], bssid[2], bssid[3],
               bssid[4], bssid[5]);
        int32_t dbm = 0, percent = 0;
        if (access->GetRssi(&dbm) == 0) Append(text, "    Signal Strength = %d dBm\r\n", dbm);
        if (access->GetSignalQuality(&percent) == 0) Append(text, "    Signal Quality = %d%%\r\n", percent);
      }
    } else if (mode == 0) {
      Append(text, "\r\n  In Ad Hoc (IBSS) Mode\r\n");
      Append(text, "    SSID = %s\r\n", name.c_str());
    }
  }
  // Dropped so that the next refresh selects afresh; a wireless adapter stays current while it is
  // reachable. This must follow the last use of `access`, because closing clears its MAC.
  if (medium != 1) Forget_adapter_access();
  if (text.size() == headingLength) Append(text, "  No information available");
  LeaveCriticalSection(&g_lock);
  return qx::WidenUtf8(text);
}

INT_PTR CALLBACK Network_about_page_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  INT_PTR answer = FALSE;
  if (Handle_about_page_message(dialog, message, wParam, lParam, answer)) return answer;
  switch (message) {
    case WM_TIMER: {
      const std::u16string text = Format_adapter_settings_text();
      WCHAR shown[kTextLimit + 1] = {};
      GetDlgItemTextW(dialog, kTextControl, shown, static_cast<int>(std::size(shown)));
      // Written only when it differs, so an unchanged page is not redrawn every two seconds.
      if (!text.empty() && text != shown) SetDlgItemTextW(dialog, kTextControl, text.c_str());
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace network
