// The web item store of the protocol handler (the pages it delivered, per
// session and URL, kept a while for the hosts and the session monitor) and
// the session cookies that responses set. Every walk and change happens
// under the handler mutex (Handler_mutex_hold, http_handler.h); any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/windows.h"

struct WebItem {
  int session;
  WCHAR* url;       // cut at the first "#"
  WCHAR* mimeType;  // or null
  BYTE* data;
  DWORD length;
  DWORD storedTime;  // tick count of the store or the last GetWebItemData
  LONG useCount;     // holds by readers: a held item never expires
  DWORD sentTime;    // when last sent to the monitor client, 0 = not sent
  WebItem* next;
};

// Ages and size after which an unheld item is freed at the next store: any
// item after the first, a small one after the second only while the network
// log or a monitor client wants it.
constexpr DWORD kWebItemKeepTime = 120000;
constexpr DWORD kWebItemMonitorKeepTime = 600000;
constexpr DWORD kWebItemMonitorKeepSize = 100000;
// Whatever their age, the unheld items of pages left (all but each
// session's newest item and newest page) keep at most this many bytes, the
// newest of them first: a large page's body goes as the next page is
// stored.
constexpr uint64_t kWebItemKeepBytes = 8u * 1024 * 1024;

// Stores the page (url, mimeType and data allocated with new[]). 1 when it
// is in the store afterwards, which then owns the three buffers (a stored
// copy with the same bytes frees the new ones); 0 leaves them the caller's.
// The URL is cut at its first "#" in the caller's text. With
// `onlyIfChanged` an item of the same session and URL is replaced only by
// different bytes or MIME type; otherwise a new item is made.
int StoreWebItem(int session, WCHAR* url, WCHAR* mimeType, BYTE* data, DWORD length, int onlyIfChanged);
// The newest item of the session whose URL is `url` up to its "#", held
// (ReleaseWebItem drops the hold); null when none.
WebItem* FindWebItem(int session, const WCHAR* url);
// Drops a hold; an item already freed with its session is left alone.
void ReleaseWebItem(WebItem* item);
// A copy of the item's data (new[], the caller frees it with delete[]) and
// its length, the item's stored time renewed; 1, else 0 with both cleared.
// The copy stays sound whatever the store does meanwhile. `page` (when
// given) says whether the item is a page (Is_page_type).
int GetWebItemData(int session, const WCHAR* url, BYTE** data, DWORD* length, int* page = nullptr);
// Whether a MIME type is one of a page whose markup the hosts read for the
// page's commands: HTML, XHTML, or none stated. Other text is shown as
// text, and nothing in it commands the client.
int Is_page_type(const WCHAR* type);
// Frees every item of the session, held or not.
void DeleteSessionWebItems(int session);
// Frees every item (the handler's shutdown).
void Free_all_web_items();
// Sends the item to the monitor client unless another copy of the same
// page was sent already; 1 when it sent it.
int SendWebItemToMonitor(WebItem* item);
// The session's items are sent again at the next report.
void ClearWebItemMonitorMarks(int session);
// How many items the store holds (for the session, or all with -1).
int Count_web_items(int session);

// Writes a web item to the network log, when it is on.
void LogWebItem(int session, const WCHAR* url, const WCHAR* mimeType, const BYTE* data, DWORD length, int firstTime);
void LogWebItemRecord(const WebItem* item, int firstTime);

// A "set-cookie:" value of a response from the host: kept in its stored
// form unless it is persistent (has an Expires attribute).
void SaveSessionCookie(const WCHAR* cookie, const WCHAR* host);
// The stored form: the line up to CR or LF, the value dropped after its
// "=", trailing blanks and ";" removed, "; Domain=host" appended unless it
// names a domain. Heap (new[]); null without memory.
WCHAR* AddCookieDomain(const WCHAR* cookie, const WCHAR* host);
// A copy of the stored text at that position (0 = newest); false past the
// end. A copy, since a worker may add to the list meanwhile.
bool GetSessionCookie(int index, std::u16string* text);
void ClearSessionCookies();
