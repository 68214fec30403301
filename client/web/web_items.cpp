/*
 * Keeps two newest-first lists under the handler mutex: delivered web pages by session and URL,
 * and cookies without their values. StoreWebItem is the way in for pages: it finds a matching item
 * or makes one, drops expired items on the way, logs the item, offers it to the monitor client and
 * then bounds the bytes kept. Readers either hold an item with FindWebItem and drop the hold with
 * ReleaseWebItem, or take their own copy with GetWebItemData. Holds stop expiry and bounding, but
 * not the deletion of a whole session. SaveSessionCookie reduces a cookie to its stored form with
 * AddCookieDomain before it looks for a duplicate.
 */
#include "client/web/web_items.h"

#include <cstring>
#include <new>
#include <string>

#include "client/net/monitor_notify.h"
#include "client/net/network_log.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/web/http_handler.h"

namespace {

WebItem* g_firstItem = nullptr;  // newest first, under the handler mutex

// Each node owns its text, a new[] buffer made by AddCookieDomain, and ClearSessionCookies frees
// both.
struct StoredCookie {
  WCHAR* text;
  StoredCookie* next;
};
StoredCookie* g_firstCookie = nullptr;  // newest first, under the handler mutex

size_t Length_before_fragment(const WCHAR* url) {
  const WCHAR* hash = wcschr(url, u'#');
  return hash ? size_t(hash - url) : wcslen(url);
}

// The item's URL is the given one up to its "#", and ends there.
bool Matches(const WebItem* item, int session, const WCHAR* url) {
  if (item->session != session) return false;
  const size_t length = Length_before_fragment(url);
  return wcsncmp(item->url, url, length) == 0 && item->url[length] == 0;
}

bool Same_mime(const WCHAR* a, const WCHAR* b) {
  // Two missing types are equal, but a missing type and an empty one are not.
  if (!a || !b) return !a == !b;
  return wcscmp(a, b) == 0;
}

// The caller must have unlinked the item already, since the list is not touched here.
void Delete_item(WebItem* item) {
  delete[] item->url;
  delete[] item->mimeType;
  delete[] item->data;
  delete item;
}

// The unsigned subtraction gives the right age across a wrap of the tick count. With longKeep an
// item of 50000 bytes goes once it is older than 600000 ms, while one of 200000 bytes goes after
// 120000 ms as if longKeep were off.
bool Expired(const WebItem* item, DWORD now, bool longKeep) {
  if (item->useCount > 0) return false;
  const DWORD age = now - item->storedTime;
  if (age <= kWebItemKeepTime) return false;
  return !(longKeep && age <= kWebItemMonitorKeepTime && item->length <= kWebItemMonitorKeepSize);
}

// Marked sent only when it went: an item of a session the console does not
// watch, or one too large for its queue now, goes at a later report.
bool Send_to_monitor(WebItem* item, DWORD now) {
  if (!Monitor_send_web_content(item->session, item->url, item->mimeType, item->data, int(item->length))) return false;
  // Zero means not sent, so a tick count of 0 is recorded as 1.
  item->sentTime = now ? now : 1;
  return true;
}

// A MIME type sniffed from the data, as a new[] text, or null.
WCHAR* Sniffed_mime(const WCHAR* url, const BYTE* data, DWORD length) {
  LPWSTR found = nullptr;
  // The found text comes from the COM allocator, so it is copied into a new[] buffer that
  // Delete_item can free like any other type.
  if (FAILED(FindMimeFromData(nullptr, url, const_cast<BYTE*>(data), length, nullptr, 0, &found, 0)) || !found)
    return nullptr;
  WCHAR* copy = new (std::nothrow) WCHAR[wcslen(found) + 1];
  if (copy) wcscpy(copy, found);
  CoTaskMemFree(found);
  return copy;
}

// Frees the unheld items past kWebItemKeepBytes of pages left, oldest
// first; each session's newest item and newest page (the page it shows,
// whose pictures may have come after it) stay whatever their size. Under
// the handler mutex.
void Bound_the_store() {
  uint64_t newestSeen = 0;
  uint64_t pageSeen = 0;
  uint64_t kept = 0;
  for (WebItem **link = &g_firstItem, *item; (item = *link) != nullptr;) {
    // One bit per session number, modulo 64; the unsigned cast keeps the shift in range for a
    // negative number too.
    const uint64_t bit = uint64_t{1} << (static_cast<unsigned>(item->session) % 64);
    bool shown = !(newestSeen & bit);
    newestSeen |= bit;
    // The list runs newest first, so the first page met for a session is its newest one.
    if (!(pageSeen & bit) && Is_page_type(item->mimeType)) {
      pageSeen |= bit;
      shown = true;
    }
    if (!shown && item->useCount <= 0) {
      // Freed items stay in the sum, so once the limit is passed every older item that is neither
      // held nor shown goes as well. With items of 5 MB, 4 MB and 1 KB the sum reaches 9 MB at the
      // second, and both it and the small third one are freed. Held and shown items are not
      // counted.
      kept += item->length;
      if (kept > kWebItemKeepBytes) {
        *link = item->next;
        Delete_item(item);
        continue;
      }
    }
    link = &item->next;
  }
}

}  // namespace

int StoreWebItem(int session, WCHAR* url, WCHAR* mimeType, BYTE* data, DWORD length, int onlyIfChanged) {
  if (!url) return 0;
  const bool monitorReady = Monitor_client_ready() != 0;
  // The cut is made in the caller's buffer and remains even when the call later returns 0.
  if (WCHAR* hash = wcschr(url, u'#')) *hash = 0;
  WCHAR* sniffed = nullptr;
  // Sniffing happens before the mutex is taken, so other users of the store do not wait for it.
  if (!mimeType || !*mimeType) sniffed = Sniffed_mime(url, data, length);
  WCHAR* mime = sniffed ? sniffed : mimeType;

  Handler_mutex_hold hold;
  const DWORD now = GetTickCount();
  const bool longKeep = Network_logging_enabled() || monitorReady;
  WebItem* found = nullptr;
  for (WebItem **link = &g_firstItem, *item; (item = *link) != nullptr;) {
    // With no monitor client ready, the marks of the items passed are dropped, so that a client
    // connecting later can be sent them.
    if (!monitorReady) item->sentTime = 0;
    // With onlyIfChanged a copy with other bytes or another type does not count as found: the walk
    // goes on, and the new content gets an item beside the old one. Without it the newest copy of
    // the URL is taken over whatever it holds.
    if (Matches(item, session, url) &&
        (!onlyIfChanged || (item->length == length && (!length || std::memcmp(item->data, data, length) == 0) &&
                            Same_mime(item->mimeType, mime)))) {
      found = item;
      *link = item->next;  // relinked at the head below
      break;
    }
    // Expiry shares this walk, which ends at a match, so expired items behind the match wait for a
    // later store.
    if (Expired(item, now, longKeep)) {
      *link = item->next;
      Delete_item(item);
      continue;
    }
    link = &item->next;
  }

  if (!found) {
    WebItem* item = new (std::nothrow) WebItem{session, url, mime, data, length, now, 0, 0, g_firstItem};
    // Only the sniffed type is freed here; the three buffers passed in still belong to the caller.
    if (!item) {
      delete[] sniffed;
      return 0;
    }
    // The sniffed type took the place of the caller's empty or null one, which the store now owns
    // and no item refers to.
    if (sniffed) delete[] mimeType;
    g_firstItem = item;
    LogWebItemRecord(item, 1);
    if (monitorReady) Send_to_monitor(item, now);
    // This runs after the new item is at the head, where it counts as its session's newest and
    // cannot be freed by the bound.
    Bound_the_store();
    return 1;
  }

  // The comparison must come before the old buffers are freed. It matters for the log only, as the
  // new buffers are taken over either way.
  const bool unchanged = found->length == length && (!length || std::memcmp(found->data, data, length) == 0) &&
                         Same_mime(found->mimeType, mime);
  delete[] found->url;
  delete[] found->mimeType;
  delete[] found->data;
  if (sniffed) delete[] mimeType;
  found->url = url;
  found->mimeType = mime;
  found->data = data;
  found->length = length;
  // The item keeps its address, its hold count and its monitor mark; its content, age and place in
  // the list are renewed.
  found->storedTime = now;
  found->next = g_firstItem;
  g_firstItem = found;
  // With logging on, unchanged content is logged as already recorded, which spares a second hex
  // dump of the same bytes.
  LogWebItemRecord(found, !(Network_logging_enabled() && unchanged));
  if (monitorReady && !found->sentTime) Send_to_monitor(found, now);
  Bound_the_store();
  return 1;
}

WebItem* FindWebItem(int session, const WCHAR* url) {
  if (!url) return nullptr;
  Handler_mutex_hold hold;
  for (WebItem* item = g_firstItem; item; item = item->next) {
    if (Matches(item, session, url)) {
      // The hold is counted before the mutex is released, so no store on another thread can expire
      // the item in between.
      ++item->useCount;
      return item;
    }
  }
  return nullptr;
}

void ReleaseWebItem(WebItem* item) {
  if (!item) return;
  Handler_mutex_hold hold;
  // A session's items go with its browser, held or not: a hold that outlived
  // them has nothing left to release.
  for (WebItem* stored = g_firstItem; stored; stored = stored->next) {
    // Only the pointer is compared until the item is found in the list, because an item deleted
    // with its session must not be read.
    if (stored == item) {
      --item->useCount;
      return;
    }
  }
}

int Is_page_type(const WCHAR* type) {
  if (!type) return 1;
  std::u16string essence;
  // Parameters, blanks and letter case are ignored: "Text/HTML; charset=utf-8" becomes
  // "text/html". A type with nothing before its ";" counts as none stated, and so as a page.
  for (const WCHAR* at = type; *at && *at != u';'; ++at) {
    if (*at == u' ' || *at == u'\t') continue;
    essence += *at >= u'A' && *at <= u'Z' ? static_cast<char16_t>(*at + 32) : *at;
  }
  return essence.empty() || essence == u"text/html" || essence == u"application/xhtml+xml";
}

int GetWebItemData(int session, const WCHAR* url, BYTE** data, DWORD* length, int* page) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  if (page) *page = 0;
  if (!url || !data || !length) return 0;
  Handler_mutex_hold hold;
  for (WebItem* item = g_firstItem; item; item = item->next) {
    if (!Matches(item, session, url)) continue;
    // An empty item still gives a buffer of one byte, so success always comes with a non-null
    // pointer to free.
    BYTE* copy = new (std::nothrow) BYTE[item->length ? item->length : 1];
    if (!copy) return 0;
    if (item->length) std::memcpy(copy, item->data, item->length);
    // This renews the age for Expired but not the place in the list, so Bound_the_store still
    // ranks the item by when it was stored.
    item->storedTime = GetTickCount();
    *data = copy;
    *length = item->length;
    if (page) *page = Is_page_type(item->mimeType);
    return 1;
  }
  return 0;
}

void DeleteSessionWebItems(int session) {
  Handler_mutex_hold hold;
  // The walk holds the address of the link rather than the item, so the head needs no special
  // case; after a removal the same link already leads to the next item.
  for (WebItem **link = &g_firstItem, *item; (item = *link) != nullptr;) {
    if (item->session == session) {
      *link = item->next;
      Delete_item(item);
    } else {
      link = &item->next;
    }
  }
}

void Free_all_web_items() {
  Handler_mutex_hold hold;
  while (WebItem* item = g_firstItem) {
    g_firstItem = item->next;
    Delete_item(item);
  }
}

int SendWebItemToMonitor(WebItem* item) {
  if (!item || !Monitor_client_ready()) return 0;
  Handler_mutex_hold hold;
  // If another copy of this page was sent at the same time or later, the monitor last got that
  // copy, so this item loses its mark and is sent again. The signed difference holds across a tick
  // wrap: 5 against 0xFFFFFFF0 gives 21, which is later.
  if (item->sentTime) {
    for (WebItem* other = g_firstItem; other; other = other->next) {
      if (other != item && other->sentTime && Matches(other, item->session, item->url) &&
          int(other->sentTime - item->sentTime) >= 0) {
        item->sentTime = 0;
        break;
      }
    }
  }
  if (item->sentTime) return 0;
  return Send_to_monitor(item, GetTickCount()) ? 1 : 0;
}

void ClearWebItemMonitorMarks(int session) {
  Handler_mutex_hold hold;
  for (WebItem* item = g_firstItem; item; item = item->next) {
    if (item->session == session) item->sentTime = 0;
  }
}

int Count_web_items(int session) {
  Handler_mutex_hold hold;
  int count = 0;
  // Any negative session number counts the items of all sessions.
  for (const WebItem* item = g_firstItem; item; item = item->next) count += session < 0 || item->session == session;
  return count;
}

void LogWebItem(int session, const WCHAR* url, const WCHAR* mimeType, const BYTE* data, DWORD length, int firstTime) {
  if (!Network_logging_enabled()) return;
  const std::string urlText = qx::NarrowUtf8(url ? url : u"");
  // Sessions count from 0 inside the client and from 1 in the log.
  std::string text = "Session " + std::to_string(session + 1) + " - Web Item\r\n    URL: " + urlText + "\r\n";
  if (mimeType) text += "    Content Type: " + qx::NarrowUtf8(mimeType) + "\r\n";
  text += "    Length: " + std::to_string(length) + " Byte(s)\r\n";
  if (!firstTime) text += "    Item already recorded in the log file.\r\n";
  Network_log_write(text.c_str(), 1);
  if (firstTime && data && length) Network_log_hex_dump(data, length, 0);
}

void LogWebItemRecord(const WebItem* item, int firstTime) {
  if (item) LogWebItem(item->session, item->url, item->mimeType, item->data, item->length, firstTime);
}

// ---- session cookies ----

namespace {

bool Is_blank(WCHAR c) { return c == u' ' || c == u'\t'; }

// Whether the attribute at `at` (blanks first) is `name` followed by
// optional blanks and "=".
bool Attribute_is(const WCHAR* at, const WCHAR* end, const WCHAR* name) {
  while (at < end && Is_blank(*at)) ++at;
  const size_t length = wcslen(name);
  // The length is checked first so that the comparison stays inside this attribute.
  if (size_t(end - at) < length || _wcsnicmp(at, name, length) != 0) return false;
  at += length;
  while (at < end && Is_blank(*at)) ++at;
  // Requiring "=" makes " domain = x" match "Domain", while "Domainx=1" does not.
  return at < end && *at == u'=';
}

const WCHAR* Line_end(const WCHAR* text) {
  const WCHAR* cr = wcschr(text, u'\r');
  if (cr) return cr;
  const WCHAR* lf = wcschr(text, u'\n');
  return lf ? lf : text + wcslen(text);
}

// Only the start of each piece between semicolons is tested, so a name that appears inside a value
// is not taken for an attribute.
bool Has_attribute(const WCHAR* start, const WCHAR* end, const WCHAR* name) {
  for (const WCHAR* at = start; at < end;) {
    const WCHAR* semicolon = at;
    while (semicolon < end && *semicolon != u';') ++semicolon;
    if (Attribute_is(at, semicolon, name)) return true;
    at = semicolon + 1;
  }
  return false;
}

}  // namespace

// For "sid=abc; Path=/; " and host "h" the value is skipped, the trailing blank and ";" are
// trimmed, and the result is "sid=; Path=/; Domain=h".
WCHAR* AddCookieDomain(const WCHAR* cookie, const WCHAR* host) {
  if (!cookie) return nullptr;
  if (!host) host = u"";
  const WCHAR* end = Line_end(cookie);
  const size_t lineLength = size_t(end - cookie), hostLength = wcslen(host);
  // The 20 extra characters cover the 9 of "; Domain=" and the terminator.
  WCHAR* stored = new (std::nothrow) WCHAR[lineLength + hostLength + 20];
  if (!stored) return nullptr;
  size_t used = 0;
  const WCHAR* at = cookie;
  const WCHAR* equals = nullptr;
  for (const WCHAR* p = cookie; p < end; ++p) {
    if (*p == u'=') {
      equals = p;
      break;
    }
  }
  if (equals) {
    for (; at <= equals; ++at) stored[used++] = *at;
    while (at < end && *at != u';') ++at;  // the value is not kept
  }
  for (; at < end; ++at) stored[used++] = *at;
  while (used && (Is_blank(stored[used - 1]) || stored[used - 1] == u';')) --used;
  stored[used] = 0;
  // Text up to the "=" is copied unshifted, so its offset in the cookie is also its offset in the
  // stored form. Without "=" the range is empty and a domain is appended.
  const WCHAR* attributes = equals ? stored + (equals - cookie) + 1 : stored + used;
  if (!Has_attribute(attributes, stored + used, u"Domain")) {
    wcscpy(stored + used, u"; Domain=");
    used += 9;
    wcscpy(stored + used, host);
  }
  return stored;
}

void SaveSessionCookie(const WCHAR* cookie, const WCHAR* host) {
  if (!cookie) return;
  const WCHAR* end = Line_end(cookie);
  if (Has_attribute(cookie, end, u"Expires")) {
    if (Log_enabled(LOG_INFO)) {
      const size_t shown = size_t(end - cookie) < 5000 ? size_t(end - cookie) : 5000;
      Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Not saving persistent cookie: %s",
               qx::NarrowUtf8(std::u16string(cookie, shown)).c_str());
    }
    return;
  }
  WCHAR* stored = AddCookieDomain(cookie, host);
  if (!stored) return;
  Handler_mutex_hold hold;
  for (StoredCookie* saved = g_firstCookie; saved; saved = saved->next) {
    // The stored form has no value, so "sid=1" and then "sid=2" from the same host both become the
    // same text and the second is not added.
    if (_wcsicmp(saved->text, stored) == 0) {
      Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Session cookie already saved: %s", qx::NarrowUtf8(stored).c_str());
      delete[] stored;
      return;
    }
  }
  StoredCookie* saved = new (std::nothrow) StoredCookie{stored, g_firstCookie};
  if (!saved) {
    delete[] stored;
    return;
  }
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Saving new session cookie: %s", qx::NarrowUtf8(stored).c_str());
  g_firstCookie = saved;
}

bool GetSessionCookie(int index, std::u16string* text) {
  Handler_mutex_hold hold;
  StoredCookie* saved = g_firstCookie;
  for (int at = 0; saved && at < index; ++at) saved = saved->next;
  // A negative index leaves the walk at the newest cookie, so it has to be refused separately.
  if (index < 0 || !saved) return false;
  if (text) *text = saved->text;
  return true;
}

void ClearSessionCookies() {
  Handler_mutex_hold hold;
  while (StoredCookie* saved = g_firstCookie) {
    g_firstCookie = saved->next;
    delete[] saved->text;
    delete saved;
  }
}
