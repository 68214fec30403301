// Until the web item store and WEBDATA.BIN are built, there are no cached
// items and no insertion items; session cookies are kept as a plain list
// in their stored form.
#include "client/web/web_items.h"

#include <mutex>
#include <string>
#include <vector>

#include "client/shell/standin_notice.h"

namespace {

bool g_warnedItems = false;
bool g_warnedInsert = false;
std::mutex g_cookiesLock;
std::vector<std::u16string> g_cookies;  // newest first

}  // namespace

void SaveSessionCookie(const WCHAR* storedForm) {
  if (!storedForm) return;
  std::lock_guard<std::mutex> hold(g_cookiesLock);
  for (const std::u16string& cookie : g_cookies) {
    if (_wcsicmp(cookie.c_str(), storedForm) == 0) return;
  }
  g_cookies.insert(g_cookies.begin(), storedForm);
}

const WCHAR* GetSessionCookie(int index) {
  std::lock_guard<std::mutex> hold(g_cookiesLock);
  if (index < 0 || index >= static_cast<int>(g_cookies.size())) return nullptr;
  return g_cookies[index].c_str();
}

void ClearSessionCookies() {
  std::lock_guard<std::mutex> hold(g_cookiesLock);
  g_cookies.clear();
}

void DeleteSessionWebItems(int) {
  Warn_not_available_once(&g_warnedItems, LOGMOD_WEBHANDLER, "The WEB item store");
}

void LoadWebInsertItems(InsertItem** first, const char*) {
  Warn_not_available_once(&g_warnedInsert, LOGMOD_WEB, "WEBDATA.BIN insertion items");
  (void)first;
}

void Free_insert_items(InsertItem** first) { *first = nullptr; }
