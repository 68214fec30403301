// The settings block and the system-wide browser settings. Every value this
// client changes in the registry is kept beside it as "<name>.old" until it
// is put back, so that a later run can restore what an interrupted one
// changed.
#include "client/web/browser_settings.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "client/config/terminal_config.h"
#include "client/net/net_identity.h"
#include "client/net/network_status.h"
#include "client/net/telnet_session.h"
#include "client/peripherals/extension_interfaces.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/web/insert_items.h"
#include "client/web/request_worker.h"
#include "client/web/web_services.h"
#include "platform/time/time.h"

namespace {

// Also holds the HTTP/1.1 switches that Adjust_http11 clears. The zone keys below sit under the
// same path but are opened under HKEY_LOCAL_MACHINE, while this one is opened under
// HKEY_CURRENT_USER.
constexpr const WCHAR* kInternetSettingsKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const WCHAR* kMainKey = u"Software\\Microsoft\\Internet Explorer\\Main";
constexpr const WCHAR* kSipKey = u"ControlPanel\\SIP";
constexpr const WCHAR* kZoneKeys[] = {
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\1",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\2",
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Zones\\3",
};

// What this process changed and must put back.
struct Remembered {
  // Zero can double as "not remembered" because Adjust_http11 skips a value that is already 0.
  DWORD http11 = 0;  // nonzero when remembered
  DWORD proxyHttp11 = 0;
  // The value this client wants, not the one it found. It may be 0, so it needs the separate flag
  // below.
  DWORD autoDeploy = 0;
  bool autoDeployRemembered = false;
  // Set while the "1601.old" values belong to this run. While it is false, Adjust_zones takes any
  // it finds as leftovers and restores them first.
  bool zonesRemembered = false;
};
Remembered g_remembered;

// Owns one open registry key and closes it on scope exit. Test it with operator bool before
// calling the other methods, because they pass key_ on unchecked.
class Key {
 public:
  // Asks for KEY_ALL_ACCESS, so a key the user may only read counts as not opened, and the callers
  // then leave its values alone.
  Key(HKEY root, const WCHAR* path) {
    if (RegOpenKeyExW(root, path, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  explicit operator bool() const { return key_ != nullptr; }

  // Whether the value exists as a DWORD; *value receives it.
  bool Dword(const WCHAR* name, DWORD* value) const {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // A value longer than four bytes makes the query itself fail, and the type and size tests
    // reject the rest. *value is written only on success, so a caller's preset default survives a
    // failure.
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data)) {
      return false;
    }
    *value = data;
    return true;
  }
  bool Exists(const WCHAR* name) const {
    // With no data buffer the query reports only the size, so a value of whatever type counts as
    // existing.
    DWORD size = 0;
    return RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
  }
  void Set(const WCHAR* name, DWORD value) const {
    RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
  }
  void Delete(const WCHAR* name) const { RegDeleteValueW(key_, name); }

  // A leftover "<name>.old" written back into the value and deleted; a
  // saved -1 (when `missingMarker`) deletes the value instead. True when
  // there was one.
  bool RestoreOld(const std::u16string& name, bool missingMarker) const {
    const std::u16string old = name + u".old";
    DWORD saved = 0;
    if (!Dword(old.c_str(), &saved)) {
      // An ".old" that exists but is not a DWORD cannot be written back. It is dropped, the value
      // itself stays as it is, and the result is still true because the registry changed.
      if (!Exists(old.c_str())) return false;
      Delete(old.c_str());
      return true;
    }
    // Without `missingMarker`, 0xFFFFFFFF is an ordinary saved number and is written back like the
    // others.
    if (missingMarker && saved == 0xFFFFFFFFu) {
      Delete(name.c_str());
    } else {
      Set(name.c_str(), saved);
    }
    // Deleted last, so an interruption before this point leaves the saved value for another
    // attempt.
    Delete(old.c_str());
    return true;
  }

 private:
  HKEY key_ = nullptr;
};

// Null and empty text both give null, as does a failed allocation. The caller owns the result and
// frees it with delete[].
char* Copy_narrow(const char* text) {
  if (!text || !*text) return nullptr;
  const size_t length = std::strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (copy) std::memcpy(copy, text, length + 1);
  return copy;
}

// Converted from the system code page, at most `limit` characters.
WCHAR* Copy_wide(const char* text, size_t limit) {
  if (!text || !*text) return nullptr;
  // strnlen stops at `limit`, so a field without an end byte is not read past that point.
  const int length = static_cast<int>(strnlen(text, limit));
  WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
  if (!copy) return nullptr;
  // The length is passed explicitly, so no terminator is converted and the next line has to add
  // it. A failed conversion returns 0 and leaves an empty string.
  const int converted = MultiByteToWideChar(CP_ACP, 0, text, length, copy, length);
  copy[converted > 0 ? converted : 0] = 0;
  return copy;
}

// Cuts the text to size - 1 bytes and ends it with a zero. A null source gives an empty string,
// and a size of 0 writes nothing.
void Copy_bounded(char* to, size_t size, const char* from) {
  if (!size) return;
  const size_t length = from ? strnlen(from, size - 1) : 0;
  if (length) std::memcpy(to, from, length);
  to[length] = 0;
}


// `filters` holds zero-terminated texts one after another, ended by an empty one or by `size`.
// Entries are pushed at the head, so the list ends up in reverse order.
void Build_access_hosts(BrowserSettings* settings, const char* filters, size_t size) {
  size_t at = 0;
  while (at < size && filters[at]) {
    const size_t length = strnlen(filters + at, size - at);
    if (at + length >= size) break;  // a filter without its end byte is not read
    const char* filter = filters + at;
    char resolved[256];
    if (ResolveHostAddress(resolved, sizeof(resolved), filter, false)) {
      Push_access_host(&settings->m_pFirstAccessHost, resolved);
      char address[256];
      // A filter that is still a name gets a second entry with its looked-up address, so the list
      // holds both forms. Text that already starts with a digit gets one entry, and a failed
      // lookup leaves just the name.
      if (!(resolved[0] >= '0' && resolved[0] <= '9') &&
          ResolveHostAddress(address, sizeof(address), filter, true)) {
        Push_access_host(&settings->m_pFirstAccessHost, address);
      }
    }
    at += length + 1;
  }
}

// Each pointer is cleared after its delete[], so a second call finds only nulls. The two host
// lists are freed separately by the destructor.
void Free_texts(BrowserSettings* s) {
  for (char** text : {&s->m_pszHttpProxyHost, &s->m_pszHttpsProxyHost}) {
    delete[] *text;
    *text = nullptr;
  }
  for (WCHAR** text : {&s->m_pwszHttpProxyUser, &s->m_pwszHttpProxyPassword, &s->m_pwszHttpsProxyUser,
                       &s->m_pwszHttpsProxyPassword, &s->m_pwszNotFoundPage, &s->m_pwszCannotConnectText}) {
    delete[] *text;
    *text = nullptr;
  }
}

// Hides each scroll bar asked for: the current size kept as ".old" (-1
// when there is none) and 0 written.
bool Hide_scroll_bars(const Key& key, const BrowserSettings& settings) {
  // Must run after Restore_scroll_bars. With SBSizeH at 17, hiding saves 17 and writes 0; hiding
  // again without restoring would save that 0 and lose the 17.
  bool changed = false;
  const struct {
    int hide;
    const WCHAR* name;
    const WCHAR* old;
  } bars[] = {{settings.m_bHideHScrollBar, u"SBSizeH", u"SBSizeH.old"},
              {settings.m_bHideVScrollBar, u"SBSizeV", u"SBSizeV.old"}};
  for (const auto& bar : bars) {
    if (!bar.hide) continue;
    DWORD current = 0xFFFFFFFFu;
    // A missing or non-DWORD size is saved as -1, which makes RestoreOld delete the value later
    // instead of inventing a size.
    if (!key.Dword(bar.name, &current)) current = 0xFFFFFFFFu;
    key.Set(bar.old, current);
    key.Set(bar.name, 0);
    changed = true;
  }
  return changed;
}

bool Restore_scroll_bars(const Key& key) {
  // Both restores run before the results are combined; joined directly with ||, the vertical bar
  // would be skipped whenever the horizontal one had changed.
  const bool h = key.RestoreOld(u"SBSizeH", true);
  const bool v = key.RestoreOld(u"SBSizeV", true);
  return h || v;
}

bool Adjust_http11() {
  // A value is cleared only when its option is off and this run has not cleared it already, so
  // repeated calls do not save their own 0 as the original.
  const bool wantHttp = !g_pSettings->WebOption3 && !g_remembered.http11;
  const bool wantProxy = !g_pSettings->WebOption4 && !g_remembered.proxyHttp11;
  if (!wantHttp && !wantProxy) return false;
  Key key(HKEY_CURRENT_USER, kInternetSettingsKey);
  if (!key) return false;
  bool changed = false;
  // Undoes an interrupted run before the loop reads the values. If that run left EnableHttp1_1 at
  // 0 with 1 in ".old", the 1 comes back here, and the loop then remembers 1 and not 0.
  if (!g_remembered.http11) changed |= key.RestoreOld(u"EnableHttp1_1", false);
  if (!g_remembered.proxyHttp11) changed |= key.RestoreOld(u"ProxyHttp1.1", false);
  const struct {
    bool wanted;
    DWORD* remembered;
    const WCHAR* name;
    const WCHAR* old;
  } values[] = {{wantHttp, &g_remembered.http11, u"EnableHttp1_1", u"EnableHttp1_1.old"},
                {wantProxy, &g_remembered.proxyHttp11, u"ProxyHttp1.1", u"ProxyHttp1.1.old"}};
  for (const auto& value : values) {
    DWORD current = 0;
    // A missing value is not created, and one already 0 needs no change and no later restore.
    if (!value.wanted || !key.Dword(value.name, &current) || current == 0) continue;
    *value.remembered = current;
    key.Set(value.name, 0);
    key.Set(value.old, current);
    changed = true;
  }
  return changed;
}

bool Adjust_scroll_bars_and_viewport() {
  Key key(HKEY_CURRENT_USER, kMainKey);
  if (!key) return false;
  // Serves only to carry the two hide flags to Hide_scroll_bars; its other members keep their
  // defaults.
  BrowserSettings wanted;
  wanted.m_bHideHScrollBar = !g_pSettings->view_horizontal_scroll_bar && !Os_major_version_above_6();
  wanted.m_bHideVScrollBar = !g_pSettings->view_vertical_scroll_bar && !Os_major_version_above_6();
  // Brings back the original sizes first, so that hiding saves those and a bar that is no longer
  // to be hidden becomes visible again.
  Restore_scroll_bars(key);
  Hide_scroll_bars(key, wanted);
  key.Set(u"Viewport Width", static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
  key.Set(u"Viewport Height", static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));
  key.Set(u"ReadingZoom", 100);
  // True whenever the key opened, even if the bars stayed the same, because the viewport and zoom
  // values are written on each call.
  return true;
}

void Ask_reboot() {
  const int answer = Message_box(nullptr,
                                 u"A reboot is required to apply the change for WEB Automatic SIP. Do you want to "
                                 u"reboot now?",
                                 u"Reboot Required",
                                 MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_SETFOREGROUND);
  // "No" is the default button. The new value is already in the registry by now, so declining only
  // postpones the reboot.
  if (answer != IDYES) return;
  if (g_pDeviceExtension && g_pDeviceExtension->CanReboot()) {
    g_pDeviceExtension->RebootDevice(1);
  } else {
    Web_services().warm_boot_device(0);
  }
  // Reached only when the reboot call above has returned.
  Message_box(nullptr, u"Unable to warm boot the device!", u"Reboot Error", MB_OK | MB_ICONSTOP);
}

// The automatic soft input panel. The wanted value is what ".old" keeps and
// what the end of the connections writes again: putting the original back
// would undo the change the reboot applies and ask again at every start.
bool Adjust_auto_deploy() {
  // One change and one question per run, until Restore_system_browser_settings clears the flag.
  if (g_remembered.autoDeployRemembered) return false;
  Key key(HKEY_CURRENT_USER, kSipKey);
  if (!key) return false;
  bool changed = key.RestoreOld(u"TurnOffAutoDeploy", false);
  const DWORD wanted = g_pSettings->WebOption20 ? 0 : 1;
  // Starts at 0 so that a missing value counts as 0. With WebOption20 set, wanted is 0 and nothing
  // happens; with it clear, wanted is 1, the value is created and the reboot question follows.
  DWORD current = 0;
  const bool exists = key.Exists(u"TurnOffAutoDeploy");
  if (exists && !key.Dword(u"TurnOffAutoDeploy", &current)) return changed;  // not a DWORD: left alone
  if (current == wanted) return changed;
  g_remembered.autoDeploy = wanted;
  g_remembered.autoDeployRemembered = true;
  key.Set(u"TurnOffAutoDeploy", wanted);
  key.Set(u"TurnOffAutoDeploy.old", wanted);
  Ask_reboot();
  return true;
}

// Forms may be submitted in the security zones; the original "1601" is
// kept as "1601.old" and put back at the end.
bool Adjust_zones() {
  // Each zone keeps its own "1601.old" in its own key, so nothing per zone is held in memory. A
  // zone whose key cannot be opened is skipped and the others still go ahead.
  bool changed = false;
  for (const WCHAR* path : kZoneKeys) {
    Key key(HKEY_LOCAL_MACHINE, path);
    if (!key) continue;
    // Only the first pass of a run treats ".old" as a leftover. A later pass would otherwise undo
    // this run's own change just to make it again.
    if (!g_remembered.zonesRemembered) changed |= key.RestoreOld(u"1601", false);
    DWORD value = 0;
    if (!key.Dword(u"1601", &value) || value == 0) continue;
    // An ".old" already present holds the earlier original and must not be replaced by a value
    // written since.
    if (!key.Exists(u"1601.old")) key.Set(u"1601.old", value);
    key.Set(u"1601", 0);
    changed = true;
  }
  g_remembered.zonesRemembered = true;
  return changed;
}

// Works from ".old" alone, so it also puts back what an interrupted run left. A zone without
// ".old" is not touched.
bool Restore_zones() {
  bool changed = false;
  for (const WCHAR* path : kZoneKeys) {
    Key key(HKEY_LOCAL_MACHINE, path);
    if (key) changed |= key.RestoreOld(u"1601", false);
  }
  g_remembered.zonesRemembered = false;
  return changed;
}

// The cache walk of ClearUrlCache and DeleteCookies: each entry (only those
// whose URL begins "cookie:" when `cookiesOnly`) unlocked, deleted and its
// file removed; at most 1000.
struct CacheWalk {
  unsigned deleted = 0;
  unsigned filesDeleted = 0;
  // Counts each entry the search returned, including those skipped, and is what bounds the walk.
  int tested = 0;
  // Stays true only when the search returned no entry at all, which ClearUrlCache logs differently
  // from entries that could not be deleted.
  bool empty = true;
};

// Fetches the next entry into the buffer, opening the search on the first call. False means the
// end of the cache, an error, or a buffer still too small after one enlargement; Walk_cache stops
// in each case.
bool Next_entry(HANDLE* find, std::vector<BYTE>* buffer) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Set again on each attempt because the call overwrites it with the size it needs.
    DWORD size = static_cast<DWORD>(buffer->size());
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer->data());
    BOOL found = FALSE;
    if (!*find) {
      *find = FindFirstUrlCacheEntryW(nullptr, info, &size);
      found = *find != nullptr;
    } else {
      found = FindNextUrlCacheEntryW(*find, info, &size);
    }
    if (found) return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    // The resize may move the storage, which is why `info` is taken from the buffer again on the
    // next attempt.
    buffer->resize(size + 1000);
  }
  return false;
}

CacheWalk Walk_cache(bool cookiesOnly) {
  CacheWalk walk;
  std::vector<BYTE> buffer(4096);
  HANDLE find = nullptr;
  while (walk.tested < 1000 && Next_entry(&find, &buffer)) {
    walk.empty = false;
    ++walk.tested;
    const auto* info = reinterpret_cast<const INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    // Unlocking and deleting both go by URL, so an entry without one cannot be handled.
    if (!info->lpszSourceUrlName) continue;
    const std::u16string url = info->lpszSourceUrlName;
    if (cookiesOnly && _wcsnicmp(url.c_str(), u"cookie:", 7) != 0) continue;
    // An entry in use is locked and would not be removed at once by the delete below, so it is
    // unlocked first.
    if (info->dwUseCount) UnlockUrlCacheEntryFileW(url.c_str(), 0);
    const std::u16string file = info->lpszLocalFileName ? info->lpszLocalFileName : u"";
    if (DeleteUrlCacheEntryW(url.c_str())) ++walk.deleted;
    // Counts only files that this call itself removed; one that is already gone is not included.
    if (!file.empty() && DeleteFileW(file.c_str())) ++walk.filesDeleted;
  }
  if (find) FindCloseUrlCache(find);
  return walk;
}

struct CachedAddress {
  DWORD value = 0;
  DWORD readAt = 0;
};
CachedAddress g_deviceAddress;
CachedAddress g_deviceMask;

// Unsigned subtraction keeps the age right when the tick count wraps. Read at tick 1000, a value
// is still used at 301000 and read again at 301001. A result of 0 is not kept, so the next call
// tries again.
DWORD Cached(CachedAddress* cached, DWORD (*read)()) {
  const DWORD now = GetTickCount();
  if (cached->value == 0 || now - cached->readAt > 300000) {
    cached->value = read();
    cached->readAt = now;
  }
  return cached->value;
}

// Takes the address in network order. inet_ntoa returns a buffer that its next call reuses, so the
// text is copied out at once.
void Dotted(char* output, size_t size, DWORD address) {
  in_addr in = {};
  in.s_addr = address;
  Copy_bounded(output, size, inet_ntoa(in));
}

}  // namespace

BrowserSettings::BrowserSettings() = default;

BrowserSettings::~BrowserSettings() {
  Free_texts(this);
  Free_access_hosts(&m_pFirstAccessHost);
  Free_insert_items(&m_pFirstInsertItem);
}

bool Os_major_version_above_6() {
  OSVERSIONINFOW version = {};
  // The system call fails unless the structure's size is filled in first. A failure counts as not
  // above 6.
  version.dwOSVersionInfoSize = sizeof(version);
  return GetVersionExW(&version) && version.dwMajorVersion > 6;
}

// If the allocation fails, the entry is left out and the list stays valid.
void Push_access_host(AccessHost** first, const char* text) {
  AccessHost* node = new (std::nothrow) AccessHost{};
  if (!node) return;
  Copy_bounded(node->host, sizeof(node->host), text);
  node->next = *first;
  *first = node;
}

void Free_access_hosts(AccessHost** first) {
  while (*first) {
    // The link is read before its node is deleted. At the end *first is null, so a repeated call
    // does nothing.
    AccessHost* next = (*first)->next;
    delete *first;
    *first = next;
  }
}

// Expects a newly constructed block: the text pointers are assigned without freeing old ones, and
// the hosts are added to whatever list is there. g_pSettings must be set. The block owns the
// copies and its destructor frees them.
void Fill_browser_settings(BrowserSettings* s, const TelnetSession* record) {
  // Without a record the proxy members keep their defaults, the host list stays empty and only the
  // configuration is applied.
  if (record) {
    s->m_nHttpProxyType = record->nHttpAccessType;
    s->m_pszHttpProxyHost = Copy_narrow(record->szHttpProxyServer);
    s->m_nHttpProxyPort = record->nHttpProxyPort;
    s->m_bHttpProxyBypassLocal = record->bHttpProxyLocalBypass;
    s->m_pwszHttpProxyUser = Copy_wide(record->szHttpProxyUsername, 30);
    s->m_pwszHttpProxyPassword = Copy_wide(record->szHttpProxyPassword, 100);
    s->m_nHttpsProxyType = record->nHttpsAccessType;
    s->m_pszHttpsProxyHost = Copy_narrow(record->szHttpsProxyServer);
    s->m_nHttpsProxyPort = record->nHttpsProxyPort;
    s->m_bHttpsProxyBypassLocal = record->bHttpsProxyLocalBypass;
    s->m_pwszHttpsProxyUser = Copy_wide(record->szHttpsProxyUsername, 30);
    s->m_pwszHttpsProxyPassword = Copy_wide(record->szHttpsProxyPassword, 100);
    s->m_bAllowLocalSubnet = record->bWebAllowLocal;
    Build_access_hosts(s, record->szWebFilters, sizeof(record->szWebFilters));
  }
  const TerminalConfig& c = *g_pSettings;
  s->m_bHttp11 = c.WebOption3;
  s->m_bHttp11ViaProxy = c.WebOption4;
  Copy_bounded(s->m_szUserAgent, sizeof(s->m_szUserAgent), c.WebText9);
  s->m_bAcceptGzip = c.WebOption13;
  s->m_nZoomLevel = c.nWebDefaultZoomLevel;
  s->m_nZoomLevelScaling = c.nWebDefaultZoomLevelScaling;
  Log_line(LOG_VERBOSE, LOGMOD_WEB, "CreateWebConnection(): applying config setting: pBrowser->m_sSettings.m_nZoomLevel = %d",
           s->m_nZoomLevel);
  Log_line(LOG_VERBOSE, LOGMOD_WEB,
           "CreateWebConnection(): applying config setting: pBrowser->m_sSettings.m_nZoomLevelScaling = %d",
           s->m_nZoomLevelScaling);
  s->m_bCookiesEnabled = c.WebOption15;
  s->m_bOwnErrorPages = c.WebOption16;
  s->m_nControlOption5 = c.WebOption5;
  s->m_nControlOption6 = c.WebOption6;
  s->m_bShowProgress = c.WebOption19;
  s->m_bShowBusyCursor = c.WebOption25;
  s->m_bHideHScrollBar = !c.view_horizontal_scroll_bar;
  s->m_bHideVScrollBar = !c.view_vertical_scroll_bar;
  // Overrides the two flags just set, so Hide_scroll_bars leaves the sizes alone on such a system.
  if (Os_major_version_above_6()) s->m_bHideHScrollBar = s->m_bHideVScrollBar = 0;
  s->m_bNoFrameScrolling = c.WebOption38;
  s->m_nDragScrolling = c.view_drag_scrolling;
  s->m_bDragFollowsStylus = c.view_reverse_drag;
  s->m_nPageLoadScannerState = c.WebOption10;
  s->m_nDefaultScanAutoAction = s->m_nScanAutoAction = c.WebOption11;
  s->m_nControlOption18 = c.WebOption18;
  s->m_nControlOption23 = c.WebOption23;
  s->m_bClientModifierKeys = c.WebOption30;
  // The scans' global append option: a scan put into an element follows its
  // old value instead of replacing it.
  s->m_nDisplayOption = c.ScanFieldSetting24 == 1 ? 1 : 0;
  s->m_pwszNotFoundPage = Copy_wide(c.WebHeapText22, 5000);
  s->m_pwszCannotConnectText = Copy_wide(c.WebHeapText24, 5000);
  Copy_bounded(s->m_szViewport, sizeof(s->m_szViewport), c.WebText32);
  s->m_bUseInternetExplorer = c.WebKeySetting;
  // A time-out of 0 takes the default: as a receive time-out it would let a
  // host that stops inside its headers hold the page for ever, as a connect
  // time-out it would leave a dead address to the library's five minutes.
  constexpr DWORD kDefaultTimeoutSeconds = 30;
  // The options are in seconds and the members in milliseconds: 45 becomes 45000, and 0 becomes
  // 30000.
  s->m_nConnectTimeout = (c.WebOption39 ? c.WebOption39 : kDefaultTimeoutSeconds) * 1000u;
  s->m_nReceiveTimeout = (c.WebOption40 ? c.WebOption40 : kDefaultTimeoutSeconds) * 1000u;
}

void Notify_browser_settings_changed() {
  InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  // The 1000 ms limit applies to each window in turn, and hung windows are given up on, so one
  // stuck program cannot block this call for good.
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
}

int Adjust_system_browser_settings() {
  bool changed = Adjust_http11();
  // Combined with |= and not ||, so every step runs even after an earlier one reported a change.
  // The notification is sent once, after the last step.
  changed |= Adjust_scroll_bars_and_viewport();
  changed |= Adjust_auto_deploy();
  changed |= Adjust_zones();
  if (changed) Notify_browser_settings_changed();
  return changed;
}

int Restore_system_browser_settings() {
  bool changed = false;
  if (g_remembered.http11 || g_remembered.proxyHttp11) {
    Key key(HKEY_CURRENT_USER, kInternetSettingsKey);
    if (key) {
      // Only values this run cleared are written back, from memory; the ".old" copies are then no
      // longer needed.
      if (g_remembered.http11) key.Set(u"EnableHttp1_1", g_remembered.http11);
      if (g_remembered.proxyHttp11) key.Set(u"ProxyHttp1.1", g_remembered.proxyHttp11);
      key.Delete(u"EnableHttp1_1.old");
      key.Delete(u"ProxyHttp1.1.old");
      changed = true;
    }
    g_remembered.http11 = g_remembered.proxyHttp11 = 0;
  }
  // Needs no remembered flag, since the presence of ".old" alone tells whether a size was changed.
  if (Key key(HKEY_CURRENT_USER, kMainKey); key) changed |= Restore_scroll_bars(key);
  if (g_remembered.autoDeployRemembered) {
    Key key(HKEY_CURRENT_USER, kSipKey);
    if (key) {
      key.Set(u"TurnOffAutoDeploy", g_remembered.autoDeploy);
      key.Delete(u"TurnOffAutoDeploy.old");
      changed = true;
    }
    g_remembered.autoDeployRemembered = false;
  }
  changed |= Restore_zones();
  if (changed) Notify_browser_settings_changed();
  return changed;
}

// The registry sizes are shared by all browsers of this user, so the settings passed last replace
// those of an earlier call. Returns 0 when the key cannot be opened.
int Apply_scroll_bar_settings(const BrowserSettings& settings) {
  Key key(HKEY_CURRENT_USER, kMainKey);
  if (!key) return 0;
  bool changed = Restore_scroll_bars(key);
  changed |= Hide_scroll_bars(key, settings);
  if (changed) Notify_browser_settings_changed();
  return changed;
}

// Leaves the registry and its ".old" values alone, so the next adjustment meets them as leftovers
// of an interrupted run.
void Forget_remembered_browser_settings() { g_remembered = Remembered{}; }

void ClearUrlCache() {
  // Has to come before the walk, which deletes the entries.
  Release_application_cache_locks();
  const CacheWalk walk = Walk_cache(false);
  if (walk.empty) {
    Log_line(LOG_INFO, LOGMOD_WEB, "Deleted %u cache groups and %u URL entries", 0u, 0u);
    return;
  }
  Log_line(LOG_INFO, LOGMOD_WEB, "Deleted %u cache groups and %u URL entries, files deleted: %u tested: %d", 0u,
           walk.deleted, walk.filesDeleted, walk.tested);
}

void DeleteCookies() {
  const CacheWalk walk = Walk_cache(true);
  Log_line(LOG_INFO, LOGMOD_WEB, "Deleted %u cookies", walk.deleted);
}

DWORD GetDeviceIpAddress() { return Cached(&g_deviceAddress, Read_ip_address); }
DWORD GetDeviceSubnetMask() { return Cached(&g_deviceMask, Read_subnet_mask); }

void Forget_device_addresses() {
  // A cached value of 0 makes Cached read again, whatever the age.
  g_deviceAddress = CachedAddress{};
  g_deviceMask = CachedAddress{};
}

bool ResolveHostAddress(char* output, size_t size, const char* host, bool resolveNames) {
  if (!output || !size) return false;
  output[0] = 0;
  if (!host) return false;
  // Tested before the name lookup, which would otherwise take this placeholder for a host name.
  if (_stricmp(host, "%DHCPServer%") == 0) {
    const DWORD server = Get_dhcp_server_address();
    if (server == 0 || server == INADDR_NONE) return false;
    Dotted(output, size, server);
    return true;
  }
  const bool startsWithDigit = host[0] >= '0' && host[0] <= '9';
  // With `resolveNames` off, a plain name falls through to the end and is copied unchanged;
  // Build_access_hosts uses that to store the name itself.
  if (resolveNames && !startsWithDigit) {
    const DWORD address = Resolve_host_address(host);
    if (address == INADDR_NONE) return false;
    Dotted(output, size, address);
    return true;
  }
  const char* separator = std::strpbrk(host, "/|");
  if (separator || host[0] == '0') {
    const std::string part(host, separator ? static_cast<size_t>(separator - host) : std::strlen(host));
    // Stays 0 when there is no separator or no number after it, and the prefix is then worked out
    // from the leading zero bytes.
    int bits = separator ? std::atoi(separator + 1) : 0;
    const DWORD address = Resolve_host_address(part.c_str());
    // A part that does not resolve is no error: the whole text, separator included, is handed back
    // as it came.
    if (address == INADDR_NONE) {
      Copy_bounded(output, size, host);
      return true;
    }
    const DWORD a = ntohl(address);
    if (bits == 0) {
      // A nonzero first byte with no prefix length is already a full address and is returned
      // without the device's network.
      if (a >> 24) {
        Dotted(output, size, address);
        return true;
      }
      bits = (a >> 8) == 0 ? 24 : (a >> 16) == 0 ? 16 : 8;
    }
    if (bits < 0) bits = 0;
    if (bits > 32) bits = 32;
    // Shifting a 32-bit value by 32 is undefined in C++, so 0 bits needs its own case.
    const DWORD mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
    const DWORD device = ntohl(GetDeviceIpAddress());
    Dotted(output, size, htonl((device & mask) | (a & ~mask)));
    return true;
  }
  Copy_bounded(output, size, host);
  return true;
}

// False whenever the device address is unknown or the host cannot be resolved, so a failure never
// counts as local.
bool IsHostOnLocalSubnet(const char* host) {
  const DWORD device = GetDeviceIpAddress();
  if (device == 0) return false;
  DWORD mask = GetDeviceSubnetMask();
  if (mask == 0) {
    const DWORD d = ntohl(device);
    const DWORD hostMask = (d >> 24) == 10                             ? 0xFF000000u
                           : (d >> 20) == ((172u << 4) | 1)            ? 0xFFF00000u
                           : (d >> 16) == ((192u << 8) | 168)          ? 0xFFFF0000u
                                                                       : 0xFFFFFF00u;
    mask = htonl(hostMask);
  }
  char text[256];
  // Expands the placeholder and the short address forms first; a plain name passes through and is
  // looked up by the next call.
  if (!ResolveHostAddress(text, sizeof(text), host, false)) return false;
  const DWORD address = Resolve_host_address(text);
  if (address == INADDR_NONE) return false;
  // All three values are in network order, so they can be compared without conversion.
  return (address & mask) == (device & mask);
}
