// The request worker's second half: what the status asks for (404 pages,
// converted error statuses, redirects), cookies, P3P and the headers for
// the browser, the body with its progress, byte order mark, inflation and
// cache rewrite, page rewriting, the three reports, and the end of every
// request with its error page or special download.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/session.h"
#include "client/web/browser.h"
#include "client/web/handler_threads.h"
#include "client/web/http_body.h"
#include "client/web/http_errors.h"
#include "client/web/http_handler.h"
#include "client/web/page_rewrite.h"
#include "client/web/request_worker.h"
#include "client/web/web_items.h"
#include "shared/text/text.h"

namespace {

// A null text becomes an empty one, so callers can pass optional fields straight into a log line.
std::string Narrow(const WCHAR* text) { return qx::NarrowUtf8(text ? text : u""); }

bool Begins_no_case(const std::u16string& text, const char16_t* prefix) {
  return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

// Only `text` is lowered, and only its ASCII letters, so `part` must be given in lower case or it
// can never match a letter.
bool Contains_no_case(const std::u16string& text, const char16_t* part) {
  std::u16string lower = text;
  for (char16_t& c : lower) c = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
  return lower.find(part) != std::u16string::npos;
}

// The cache functions below are called with this form of the URL, so the one that stores, looks up
// or unlocks an entry must use the same cut. Without "#" the search answers npos and the whole
// text is kept.
std::u16string Url_without_fragment(const WCHAR* url) {
  std::u16string text = url ? url : u"";
  text = text.substr(0, text.find(u'#'));
  if (text.size() > 4000) text.resize(4000);
  return text;
}

// The combinations are compared whole, so any other set of flags gets the name of the default
// case.
const char* Data_flag_names(DWORD flags) {
  switch (flags) {
    case BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION:
      return "BSCF_FIRSTDATANOTIFICATION|BSCF_LASTDATANOTIFICATION";
    case BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE:
      return "BSCF_FIRSTDATANOTIFICATION|BSCF_LASTDATANOTIFICATION|BSCF_DATAFULLYAVAILABLE";
    case BSCF_LASTDATANOTIFICATION: return "BSCF_LASTDATANOTIFICATION";
    case BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE:
      return "BSCF_LASTDATANOTIFICATION|BSCF_DATAFULLYAVAILABLE";
    case BSCF_FIRSTDATANOTIFICATION: return "BSCF_FIRSTDATANOTIFICATION";
    default: return "BSCF_INTERMEDIATEDATANOTIFICATION";
  }
}

void Progress(CHttpHandlerThreadData* data, int done, int maximum) {
  // Progress is a courtesy: once the browser is gone the call does nothing, and the request goes
  // on to its own checks.
  if (!data->m_bCallingClassAvailable) return;
  Browser_call browser(data);
  if (browser) browser->OnProgressChange(done, maximum);
}

// The kind of the browser the request serves; -1 once it closed.
int Browser_kind(CHttpHandlerThreadData* data) {
  Browser_call browser(data);
  return browser ? browser->GetBrowserKind() : -1;
}

void Report_data(CHttpHandlerThreadData* data, DWORD flags, DWORD length, DWORD maximum) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportData(%s, %d, %d)", Data_flag_names(flags), int(length),
           int(maximum));
  data->m_pSink->ReportData(flags, length, maximum);
}

// A registry text value, or empty.
std::u16string Registry_text(HKEY root, const std::u16string& key, const WCHAR* name, DWORD limitBytes) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  WCHAR value[260] = {};
  // One WCHAR is held back for the terminator set below, since a registry text may be stored
  // without one.
  DWORD size = sizeof value - sizeof(WCHAR);
  DWORD type = 0;
  const LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(opened);
  // The limit is in bytes and counts a stored terminator. With 21 the largest size accepted is 20
  // bytes, which is 9 characters and the terminator. A longer value is treated as missing, not
  // cut.
  if (result != ERROR_SUCCESS || type != REG_SZ || size >= limitBytes) return {};
  value[size / sizeof(WCHAR)] = 0;
  return value;
}

bool Registry_value_exists(HKEY root, const std::u16string& key, const WCHAR* name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  // Without room for type, data or size the query only tells whether the value is there.
  const bool exists = RegQueryValueExW(opened, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return exists;
}

bool Registry_key_exists(HKEY root, const std::u16string& key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

// The URL's last "." part (with the dot), when shorter than `limit` and
// without "/".
std::u16string Url_extension(const WCHAR* url, size_t limit) {
  const std::u16string text = Url_without_fragment(url);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string::npos) return {};
  const std::u16string part = text.substr(dot);
  // The slash test drops a dot that belongs to the host: for "host.net/file" the last part is
  // ".net/file", which is no extension.
  if (part.size() >= limit || part.find(u'/') != std::u16string::npos) return {};
  return part;
}

// Whether the Pocket IE host hands this type to an application of the
// device instead of showing it.
bool Needs_special_download(const WCHAR* mimeType, const WCHAR* url) {
  const std::u16string type = mimeType ? mimeType : u"";
  if (Begins_no_case(type, u"image/") || Begins_no_case(type, u"text/")) return false;
  for (const char16_t* always : {u"application/x-ms-application", u"application/x-msdownload", u"application/msword",
                                 u"application/x-msexcel", u"application/vnd.ms-excel"}) {
    if (_wcsicmp(type.c_str(), always) == 0) return true;
  }
  std::u16string extension;
  // The generic binary type says nothing about the content, so the URL's extension decides. For
  // other types the registered extension is taken, unless the type has a CLSID; then the extension
  // stays empty and the answer is false.
  if (_wcsicmp(type.c_str(), u"application/octet-stream") == 0) {
    extension = Url_extension(url, 10);
  } else {
    const std::u16string key = u"MIME\\Database\\Content Type\\" + type;
    if (!Registry_value_exists(HKEY_CLASSES_ROOT, key, u"CLSID")) {
      extension = Registry_text(HKEY_CLASSES_ROOT, key, u"Extension", 21);
    }
  }
  if (extension.empty()) return false;
  // The unnamed value of an extension's key names its class. The type counts as one for an
  // application only when that class has a Shell key.
  const std::u16string klass = Registry_text(HKEY_CLASSES_ROOT, extension, nullptr, 520);
  return !klass.empty() && Registry_key_exists(HKEY_CLASSES_ROOT, klass + u"\\Shell");
}

}  // namespace

// ---- the three reports ----

namespace {

void ReportMimeType(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  // Read_body calls this after each uncompressed chunk, and Finish_body and End_http_request call
  // it again, so the flag lets one report through.
  if (run.mimeReported || !data->m_pSink || !data->m_bCallingClassAvailable) return;
  // A type is told once 256 bytes are there or the body is complete, whichever comes first. Until
  // then the call returns without setting mimeReported, so a later chunk tries again.
  if (!data->m_bComplete && data->m_nDataLength < 256) return;
  run.mimeReported = true;
  if (Browser_kind(data) == 1 &&
      Needs_special_download(data->m_pwszMimeType, data->m_pwszUrl)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Doing special download support.");
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportResult(INET_E_DOWNLOAD_FAILURE, 0, NULL)");
    // The sink is told that the download failed, while the request itself goes on reading. The
    // flag set next stops the data reports, keeps the wait for reads going after the browser has
    // closed, and makes End_http_request save the body as a file.
    data->m_pSink->ReportResult(INET_E_DOWNLOAD_FAILURE, 0, nullptr);
    run.specialDownload = true;
    return;
  }
  if (!data->m_pwszMimeType) return;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, \"%s\")",
           Narrow(data->m_pwszMimeType).c_str());
  data->m_pSink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, data->m_pwszMimeType);
  // A body this short gets here only when it is complete, because of the test at the top.
  if (data->m_nDataLength < 256) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, \"%s\")",
             Narrow(data->m_pwszMimeType).c_str());
    data->m_pSink->ReportProgress(BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE, data->m_pwszMimeType);
  }
}

// m_nLastReported is the state of these reports: 0 while nothing was told, a positive length for
// what was told last, -1 for a browser that gets the body in one piece at the end, and 2147483647
// once the last report is out.
void ReportDataToSink(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  if (!data->m_pSink || run.specialDownload || !data->m_bCallingClassAvailable) return;
  DWORD length;
  {
    // The length is read under the record's lock because the body and its length are changed under
    // it.
    std::lock_guard<std::mutex> record(data->m_lock);
    length = data->m_nDataLength;
  }
  const DWORD fully = data->m_bCacheable ? BSCF_DATAFULLYAVAILABLE : 0;
  if (data->m_bComplete) {
    // The last report is already out. End_http_request relies on this when it calls again after
    // Finish_body.
    if (data->m_nLastReported == 2147483647) return;
    if (data->m_nLastReported == 0) {
      Report_data(data, BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | fully, length, length);
      Progress(data, 9000, 10000);
    } else if (data->m_nLastReported > 0) {
      Report_data(data, BSCF_LASTDATANOTIFICATION | fully, length, length);
      Progress(data, 9000, 10000);
    } else {
      // The state is -1 here: the single report carries no first flag, and no progress is shown.
      Report_data(data, BSCF_LASTDATANOTIFICATION | fully, length, length);
    }
    data->m_nLastReported = 2147483647;
    return;
  }
  // When the length equals the announced one, no partial report is made for it: the last report,
  // sent once the body is complete, covers those bytes.
  if (data->m_nLastReported < 0 || !data->m_bReportPartialData || length == data->m_nContentLength) return;
  if (data->m_nLastReported == 0) {
    if (length == 0) return;
    Report_data(data, BSCF_FIRSTDATANOTIFICATION, length, data->m_nContentLength);
    data->m_nLastReported = int(length);
  } else if (length >= DWORD(data->m_nLastReported) + 8192) {
    // Partial reports come at least 8192 bytes apart. After one at 5000 bytes the next is due at
    // 13192 or more.
    Report_data(data, BSCF_INTERMEDIATEDATANOTIFICATION, length, data->m_nContentLength);
    data->m_nLastReported = int(length);
  }
}

// The URLs whose cache file keeps one lock for the application that opens
// it. A newer download of the URL takes that lock's place: the older file's
// lock ends (and the file with it once it was replaced), so repeated
// downloads pile up no locks, and clearing the cache ends the last one.
std::mutex g_applicationLocksLock;
std::set<std::u16string> g_applicationLocks;

void Keep_application_lock(const std::u16string& url) {
  std::lock_guard<std::mutex> hold(g_applicationLocksLock);
  // The insertion fails when the URL is already noted, which means an older lock is held. That one
  // is given up here, before the caller retrieves the file again and takes the new lock.
  if (!g_applicationLocks.insert(url).second) UnlockUrlCacheEntryFileW(url.c_str(), 0);
}

void Forget_application_lock(const std::u16string& url) {
  std::lock_guard<std::mutex> hold(g_applicationLocksLock);
  // Used when the retrieval failed: no new lock was taken, so the URL must not stay in the set and
  // be unlocked later.
  g_applicationLocks.erase(url);
}

bool ReportCacheFileName(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  const std::u16string url = Url_without_fragment(data->m_pwszUrl);
  // An application file stays locked for the application that opens it;
  // every other retrieval is unlocked with the record.
  const std::u16string type = data->m_pwszMimeType ? data->m_pwszMimeType : u"";
  // Scripts carry an application type too, but the browser reads them itself, so they are treated
  // like other pages.
  const bool application = Begins_no_case(type, u"application/") && !Contains_no_case(type, u"javascript");
  if (application) Keep_application_lock(url);
  std::vector<BYTE> buffer(1000);
  DWORD size = DWORD(buffer.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  BOOL retrieved = RetrieveUrlCacheEntryFileW(url.c_str(), info, &size, 0);
  // The entry does not fit 1000 bytes: the call gave the size it needs, and the second try uses
  // that, up to a million bytes.
  if (!retrieved && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > buffer.size() && size < 1000000) {
    buffer.resize(size);
    // The vector's storage may have moved, so the pointer must be taken again. The texts of the
    // entry lie in this same buffer.
    info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    retrieved = RetrieveUrlCacheEntryFileW(url.c_str(), info, &size, 0);
  }
  if (!retrieved) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "RetrieveUrlCacheEntryFile() failed with error 0x%08X",
             unsigned(GetLastError()));
    if (application) Forget_application_lock(url);
    return false;
  }
  // Counted as soon as the retrieval succeeded and before the file name is looked at, since the
  // lock is held even when this method then answers false.
  if (!application) ++data->m_nCacheLocks;
  if (!info->lpszLocalFileName || !info->lpszLocalFileName[0] || !data->m_pSink) return false;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, \"%s\")",
           Narrow(info->lpszLocalFileName).c_str());
  data->m_pSink->ReportProgress(BINDSTATUS_CACHEFILENAMEAVAILABLE, info->lpszLocalFileName);
  return true;
}

}  // namespace

HWND Document_window(CHttpHandlerThreadData* data) {
  Browser_call browser(data);
  return browser ? browser->GetDocumentWindow() : nullptr;
}

void Release_application_cache_locks() {
  std::lock_guard<std::mutex> hold(g_applicationLocksLock);
  // The set holds a URL once, however often it was downloaded, so one unlock for each is enough.
  for (const std::u16string& url : g_applicationLocks) UnlockUrlCacheEntryFileW(url.c_str(), 0);
  g_applicationLocks.clear();
}

// ---- the response ----

bool Set_generated_page(CHttpHandlerThreadData* data, const std::string& page) {
  BYTE* copy = new (std::nothrow) BYTE[page.size() + 1];
  WCHAR* mime = new (std::nothrow) WCHAR[32];
  // Both blocks are allocated before the record is touched. When either is missing, the old body
  // and type stay in place and both deletes are harmless, as deleting null does nothing.
  if (!copy || !mime) {
    delete[] copy;
    delete[] mime;
    return false;
  }
  std::memcpy(copy, page.data(), page.size());
  copy[page.size()] = 0;
  wcscpy(mime, u"text/html; charset=UTF-8");
  // Body, length, capacity and type change under one hold of the lock, so that a reader of the
  // record never sees the new length with the old body.
  std::lock_guard<std::mutex> record(data->m_lock);
  delete[] data->m_pData;
  delete[] data->m_pwszMimeType;
  data->m_pData = copy;
  data->m_nDataLength = DWORD(page.size());
  data->m_nDataCapacity = DWORD(page.size() + 1);
  data->m_pwszMimeType = mime;
  // Marked complete, the page goes out through the normal reports as a whole body, in place of an
  // error result.
  data->m_bComplete = 1;
  return true;
}

namespace {

bool Set_mime_type(CHttpHandlerThreadData* data, const std::u16string& type) {
  if (data->m_pwszMimeType && type == data->m_pwszMimeType) return true;
  // The copy is made before the old type is freed, so without memory the record keeps the type it
  // had.
  WCHAR* copy = new (std::nothrow) WCHAR[type.size() + 1];
  if (!copy) return false;
  std::memcpy(copy, type.c_str(), (type.size() + 1) * sizeof(WCHAR));
  std::lock_guard<std::mutex> record(data->m_lock);
  delete[] data->m_pwszMimeType;
  data->m_pwszMimeType = copy;
  return true;
}

// The raw headers of the response, whole.
std::u16string Raw_headers(HINTERNET request) {
  std::vector<WCHAR> buffer(2048);
  DWORD size = DWORD(buffer.size() * sizeof(WCHAR));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
    // WinINet gives the needed size in bytes when the buffer is too small. Any other error, or
    // headers above 4 MB, count as no headers.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size > 4 * 1024 * 1024) return {};
    buffer.resize(size / sizeof(WCHAR) + 1);
    size = DWORD(buffer.size() * sizeof(WCHAR));
    if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) return {};
  }
  // On success the size is in bytes and leaves out the terminator, hence the division.
  return std::u16string(buffer.data(), size / sizeof(WCHAR));
}

// Ends and closes the request and connection handles before a new pass.
void Close_for_new_pass(CHttpHandlerThreadData* data) {
  // The request was opened in the way that needs an explicit end, and the end needs the handle, so
  // it comes before the close.
  if (data->m_hRequest) HttpEndRequestW(data->m_hRequest, nullptr, 0, 0);
  Close_request_handles(data);
}

}  // namespace

bool Hop_admitted(RequestRun& run, const std::u16string& url, DWORD refusedError) {
  CHttpHandlerThreadData* data = run.data;
  // An address left by an earlier hop must not be used for this URL, so it goes before the check.
  run.address.clear();
  HRESULT admitted = S_OK;
  {
    // The close of the browser waits for the check: its list is the
    // browser's.
    Browser_call browser(data);
    if (!browser) return true;
    BrowserSettings& settings = browser->m_sSettings;
    {
      Handler_mutex_hold hold;
      // Without a host list and without the subnet setting there is no restriction, and the check
      // is skipped.
      if (!settings.m_pFirstAccessHost && !settings.m_bAllowLocalSubnet) return true;
    }
    admitted = Access_list_admits(settings, url.c_str(), &run.address);
  }
  if (admitted == S_OK) return true;
  Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Invalid Access Detected!");
  // S_FALSE means a refusal: the browser then gets a page that says so, and no error is set. Any
  // other result, or no memory for that page, ends the request with the caller's error.
  if (admitted != S_FALSE || !Set_generated_page(data, Access_error_page(url.c_str()))) {
    data->m_dwError = refusedError;
  }
  return false;
}

namespace {

// A new pass to the URL; false (error 14) without memory.
bool Redirect_to(RequestRun& run, const std::u16string& url, DWORD status) {
  CHttpHandlerThreadData* data = run.data;
  // The target is checked before the browser is told of it and before the record takes it, so a
  // refused redirect leaves the current URL in place.
  if (!Hop_admitted(run, url, ERROR_HTTP_REDIRECT_FAILED)) return false;
  if (data->m_pSink) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportProgress(BINDSTATUS_REDIRECTING, \"%s\")",
             Narrow(url.c_str()).c_str());
    data->m_pSink->ReportProgress(BINDSTATUS_REDIRECTING, url.c_str());
  }
  // The new URL goes in while the old handles are still open. If it cannot be stored, the request
  // ends with an error instead of repeating the old URL.
  if (!data->Replace_url(url.c_str())) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
    data->m_dwError = ERROR_OUTOFMEMORY;
    return false;
  }
  Close_for_new_pass(data);
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Redirecting to URL: %s", Narrow(url.c_str()).c_str());
  // Kept for the next pass. It is the status that caused the redirect, or 404 when the configured
  // not-found page is fetched.
  run.redirectStatus = status;
  return true;
}

// Step 5: the redirect's target, combined with the current URL by WinINet
// alone; empty when it cannot be combined.
std::u16string Redirect_target(const WCHAR* current, const std::u16string& location) {
  std::vector<WCHAR> buffer(4100);
  DWORD size = DWORD(buffer.size());
  // ICU_NO_ENCODE leaves the characters of the target as the server sent them instead of turning
  // some into escapes.
  if (!InternetCombineUrlW(current, location.c_str(), buffer.data(), &size, ICU_NO_ENCODE)) {
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size < 100000) {
      buffer.resize(size + 1);
      size = DWORD(buffer.size());
      if (InternetCombineUrlW(current, location.c_str(), buffer.data(), &size, ICU_NO_ENCODE)) {
        return std::u16string(buffer.data(), size);
      }
    }
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetCombileUrl() Error 0x%08X", unsigned(GetLastError()));
    return {};
  }
  return std::u16string(buffer.data(), size);
}

// Step 7: the headers for the browser; a Content-Encoding and its length
// go, since the body reaches it inflated.
bool Switch_headers(RequestRun& run, const std::u16string& headers) {
  CHttpHandlerThreadData* data = run.data;
  std::u16string copy;
  // The lines are copied with their line ends, so the block that remains is well formed, including
  // the empty line that closes it. Without a Content-Encoding the headers pass unchanged, and
  // Content-Length stays.
  if (Header_value(headers.c_str(), u"Content-Encoding", nullptr)) {
    size_t start = 0;
    while (start < headers.size()) {
      size_t end = headers.find(u"\r\n", start);
      end = end == std::u16string::npos ? headers.size() : end + 2;
      const std::u16string line = headers.substr(start, end - start);
      if (!Begins_no_case(line, u"Content-Encoding:") && !Begins_no_case(line, u"Content-Length:")) copy += line;
      start = end;
    }
  } else {
    copy = headers;
  }
  // The size counts the terminator, and the same number goes to the sink as the size of the block.
  const size_t bytes = (copy.size() + 1) * sizeof(WCHAR);
  auto* block = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
  if (!block) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
    data->m_dwError = ERROR_OUTOFMEMORY;
    return false;
  }
  std::memcpy(block, copy.c_str(), bytes);
  PROTOCOLDATA protocolData{1, run.status, block, ULONG(bytes)};
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Switch() - Send Headers");
  // The block is noted before the call, since the receiver may take it while Switch is still
  // running. On failure Take_switched tells whether it is still noted, so that it is freed here
  // only if nobody took it.
  data->Keep_switched(block);
  if (FAILED(data->m_pSink->Switch(&protocolData)) && data->Take_switched(block)) CoTaskMemFree(block);
  return true;
}

// Grows the body to hold `needed` bytes and a terminator, as the chunk
// sizes suggest; false without memory or above the body limit.
bool Grow_body(CHttpHandlerThreadData* data, DWORD needed, DWORD chunk) {
  // The capacity must be larger than `needed`, not equal: End_http_request writes a terminator
  // just behind the body.
  if (needed < data->m_nDataCapacity) return true;
  if (needed > kHttpBodyLimit) return false;
  // A full chunk suggests that more follows, so the room is generous: 10000 needed gives 20000.
  // Another count takes a small step: 1200 gives 1700. Above 49999 the larger of this and one and
  // a half times the need wins: 60000 gives 110000 with a full chunk, 200000 gives 300000.
  uint64_t capacity = chunk == 5000 ? (needed <= 49999 ? uint64_t(needed) * 2 : uint64_t(needed) + 50000)
                                    : uint64_t(needed) + 500;
  // Past 50,000 bytes the step grows with the body: fixed steps would copy
  // a large body whole again every few chunks.
  if (needed > 49999) capacity = std::max(capacity, uint64_t(needed) + needed / 2);
  // The one byte above the limit is for the terminator. `needed` is at most the limit here, so the
  // body still fits after the cut.
  if (capacity > uint64_t(kHttpBodyLimit) + 1) capacity = uint64_t(kHttpBodyLimit) + 1;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Resizing download buffer to %u", unsigned(capacity));
  BYTE* grown = new (std::nothrow) BYTE[capacity];
  if (!grown) return false;
  // The lock covers the copy and the exchange, not the allocation. Only the bytes in use are
  // copied, and the rest of the new buffer is unset.
  std::lock_guard<std::mutex> record(data->m_lock);
  if (data->m_nDataLength) std::memcpy(grown, data->m_pData, data->m_nDataLength);
  delete[] data->m_pData;
  data->m_pData = grown;
  data->m_nDataCapacity = DWORD(capacity);
  return true;
}

// There is no check of the room here: Grow_body must have succeeded for the new length first.
void Append_body(CHttpHandlerThreadData* data, const BYTE* bytes, DWORD count) {
  std::lock_guard<std::mutex> record(data->m_lock);
  std::memcpy(data->m_pData + data->m_nDataLength, bytes, count);
  data->m_nDataLength += count;
}

// A body above the limit, received or inflated: a page that says so in
// place of a part of it.
// A browser that has had a part already cannot be given a page instead:
// the request fails.
void Set_too_large_page(CHttpHandlerThreadData* data) {
  // A state of 0 or -1 means that no part was told, so the page can still take the body's place.
  if (data->m_nLastReported > 0) {
    data->m_hrResult = INET_E_DOWNLOAD_FAILURE;
    return;
  }
  if (!Set_generated_page(data, Generic_error_page("Page Too Large", "The page is larger than the device can hold."))) {
    data->m_dwError = ERROR_OUTOFMEMORY;
  }
}

// kDone is the regular end, a read of zero bytes. After kEnded the reason is in m_dwError or
// m_hrResult, or a page that replaces the body is already set.
enum class Read { kDone, kEnded };

// Called once at the start of each wait for a pending read, when set. It is null unless
// Set_read_wait_hook was used, and atomic because the workers read it.
std::atomic<void (*)(CHttpHandlerThreadData*)> g_readWaitHook{nullptr};

// Waits until the pending read completed (its chunk and count are then
// written); false when the request ends first. The read still under way
// writes into the caller's frame, so it is cancelled before that goes.
bool Wait_for_read(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  if (auto* hook = g_readWaitHook.load()) hook(data);
  for (;;) {
    // A wake-up does not yet mean that the read is finished, so the conditions are tested after
    // each one, and without a result the wait starts again.
    if (!Wait_for_request_event(data, INFINITE)) {
      data->m_hrResult = E_FAIL;
      break;
    }
    // A special download is read to its end although the browser has closed, since the file is
    // saved and not shown. Any state other than reading ends the wait, so the caller must have set
    // kRequestReading before.
    if ((!data->m_bCallingClassAvailable && !run.specialDownload) || data->m_eState != kRequestReading) break;
    if (data->m_bReadDone) return true;
  }
  Close_request_handle(data);
  return false;
}

// Step 11: the body, chunk by chunk.
Read Read_body(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  // Grow_body recognizes a full chunk by the number 5000, so this size and its test must change
  // together.
  BYTE chunk[5000];
  bool first = true;
  for (;;) {
    // Tested before each read, so a stop takes effect between chunks even when the reads complete
    // at once and never wait.
    if (g_bShuttingDown || data->m_bStopping) {
      data->m_hrResult = E_FAIL;
      return Read::kEnded;
    }
    DWORD count = 0;
    // The event and the flag are reset before the read starts. Reset afterwards, they could wipe
    // out a completion that had already come, and the wait would not end.
    ResetEvent(data->m_hEvent);
    data->m_bReadDone = 0;
    if (!InternetReadFile(data->m_hRequest, chunk, sizeof chunk, &count)) {
      const DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "InternetReadFile completing asynchronously...");
        if (!Wait_for_read(run)) return Read::kEnded;
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "InternetReadFile ready");
      } else {
        data->m_dwError = error;
        DWORD lastError = 0;
        WCHAR text[512] = {};
        DWORD size = 511;
        if (InternetGetLastResponseInfoW(&lastError, text, &size)) {
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetReadFile() failed with error %d", int(error));
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetGetLastResponseInfo() returned error %d (%s)",
                   int(lastError), Narrow(text).c_str());
        } else {
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetReadFile() failed with error %d", int(error));
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetGetLastResponseInfo() Failed");
        }
        return Read::kEnded;
      }
    }
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "InternetReadFile() returned %d bytes (%d total)", int(count),
             int(data->m_nDataLength + count));
    // A successful read of zero bytes is how WinINet marks the end of the body.
    if (count == 0) return Read::kDone;
    const BYTE* bytes = chunk;
    // The mark can only go in front of the first bytes, so the test is made once. It needs at
    // least 3 bytes to see whether the server sent a mark itself. A compressed body is left alone,
    // since three foreign bytes in front would spoil the inflation.
    if (first) {
      first = false;
      const std::u16string type = data->m_pwszMimeType ? data->m_pwszMimeType : u"";
      if (!run.compressed && Contains_no_case(type, u"charset=utf-8") &&
          (Begins_no_case(type, u"text/") || Begins_no_case(type, u"message/")) && count >= 3 &&
          !(chunk[0] == 0xEF && chunk[1] == 0xBB && chunk[2] == 0xBF)) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Prepending the Unicode byte order mark onto the UTF-8 data.");
        static const BYTE kMark[3] = {0xEF, 0xBB, 0xBF};
        if (!Grow_body(data, 3, 3)) {
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
          data->m_dwError = ERROR_OUTOFMEMORY;
          return Read::kEnded;
        }
        Append_body(data, kMark, 3);
        // The announced length grows with the body, so that progress and the comparison in
        // ReportDataToSink still fit. A zero means unknown and must stay zero.
        if (data->m_nContentLength) data->m_nContentLength += 3;
      }
    }
    // Added in 64 bits, since the sum of two DWORDs could wrap and pass the limit test.
    const uint64_t needed = uint64_t(data->m_nDataLength) + count;
    if (needed > kHttpBodyLimit) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "The body is larger than %u bytes -- Aborting",
               unsigned(kHttpBodyLimit));
      Set_too_large_page(data);
      return Read::kEnded;
    }
    if (!Grow_body(data, DWORD(needed), count)) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
      data->m_dwError = ERROR_OUTOFMEMORY;
      return Read::kEnded;
    }
    Append_body(data, bytes, count);
    if (data->m_nLastReported >= 0) {
      const uint64_t length = data->m_nDataLength;
      // Reading takes the part from 2000 to 9000 of the 10000 steps: half of the announced length
      // gives 5500. Without an announced length a million bytes is assumed, so two million would
      // give 16000, which is cut to 9000 below.
      const int done = data->m_nContentLength ? int(2000 + 7000 * length / data->m_nContentLength)
                                              : int(2000 + 7000 * length / 1000000);
      Progress(data, done > 9000 ? 9000 : done, 10000);
    }
    // Compressed bytes are of no use to the browser. For them type and data are told in
    // Finish_body, after the inflation.
    if (!run.compressed) {
      ReportMimeType(run);
      ReportDataToSink(run);
    }
  }
}

// Step 14: the cache entry of a compressed response, rewritten with the
// inflated body; any failure leaves the entry as it was.
void Rewrite_cache_entry(CHttpHandlerThreadData* data) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Trying to cache the decompressed result");
  const std::u16string url = Url_without_fragment(data->m_pwszUrl);
  std::vector<BYTE> buffer(8600);
  DWORD size = DWORD(buffer.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  // The entry of the download itself is the source of the headers, times and extension below.
  // Without it there is nothing to rewrite.
  if (!GetUrlCacheEntryInfoW(url.c_str(), info, &size) || !info->lpszLocalFileName) return;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Creating an updated cache header");
  std::u16string old = info->lpHeaderInfo ? std::u16string(info->lpHeaderInfo, info->dwHeaderInfoSize) : u"";
  if (old.size() > 4096) old.resize(4096);
  std::u16string header;
  size_t start = 0;
  while (start < old.size()) {
    size_t end = old.find(u"\r\n", start);
    end = end == std::u16string::npos ? old.size() : end + 2;
    const std::u16string line = old.substr(start, end - start);
    start = end;
    // The file will hold the inflated body, so a header that still named an encoding would make a
    // reader inflate it a second time. The length is replaced below for the same reason.
    if (Begins_no_case(line, u"Content-Encoding:")) continue;
    if (Begins_no_case(line, u"Content-Length:")) {
      header += qx::WidenUtf8("Content-Length: " + std::to_string(data->m_nDataLength) + "\r\n");
      continue;
    }
    header += line;
    // The empty line ends the headers, and whatever follows it in the entry is dropped.
    if (line == u"\r\n") break;
  }
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Updated cache header created");
  const std::u16string extension = info->lpszFileExtension ? info->lpszFileExtension : u"";
  WCHAR file[MAX_PATH] = {};
  // This only reserves a file name. The entry changes at the commit, so the returns before it keep
  // the old one.
  if (!CreateUrlCacheEntryW(url.c_str(), data->m_nDataLength, extension.empty() ? nullptr : extension.c_str(), file,
                            0)) {
    return;
  }
  HANDLE handle = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const BOOL wrote = WriteFile(handle, data->m_pData, data->m_nDataLength, &written, nullptr);
  CloseHandle(handle);
  // A short write counts as a failure, otherwise the cache would serve a truncated body under a
  // header with the full length.
  if (!wrote || written != data->m_nDataLength) {
    DeleteFileW(file);
    return;
  }
  // The times and the type come from the old entry, so the inflated copy expires just when the
  // original would have. `info` is still valid, as its buffer was not touched since.
  if (CommitUrlCacheEntryW(url.c_str(), file, info->ExpireTime, info->LastModifiedTime, info->CacheEntryType,
                           header.data(), DWORD(header.size()), extension.empty() ? nullptr : extension.c_str(),
                           nullptr)) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Update submitted to the cache");
  } else {
    DeleteFileW(file);
  }
}

bool Has_cache_file(const WCHAR* url) {
  const std::u16string key = Url_without_fragment(url);
  std::vector<BYTE> buffer(8600);
  DWORD size = DWORD(buffer.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  BOOL found = GetUrlCacheEntryInfoW(key.c_str(), info, &size);
  if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size < 1000000) {
    buffer.resize(size);
    info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    found = GetUrlCacheEntryInfoW(key.c_str(), info, &size);
  }
  // An entry alone is not enough: the browser is to be given a file, so the entry must name one.
  return found && info->lpszLocalFileName && info->lpszLocalFileName[0];
}

// Steps 13 to 17: the whole body.
void Finish_body(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  if (run.compressed) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Trying to decompress %d bytes, algorithm %s", int(data->m_nDataLength),
             Narrow(run.encoding.c_str()).c_str());
    BYTE* inflated = nullptr;
    DWORD length = 0;
    // run.compressed is set for gzip and deflate alone, so whatever is not gzip here is deflate.
    const bool gzip = _wcsicmp(run.encoding.c_str(), u"gzip") == 0;
    bool tooLarge = false;
    const int ok = gzip ? Uncompress(data->m_pData, data->m_nDataLength, &inflated, &length, 47, kHttpBodyLimit,
                                     &tooLarge)
                        : UncompressDeflate(data->m_pData, data->m_nDataLength, &inflated, &length, kHttpBodyLimit,
                                            &tooLarge);
    if (!ok && tooLarge) {
      Set_too_large_page(data);
      return;
    }
    if (!ok) {
      Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Uncompress() or Inflate() failed!");
      // m_bComplete stays unset, so End_http_request takes the path of a failed request and not
      // that of a finished one.
      data->m_hrResult = E_FAIL;
      std::lock_guard<std::mutex> record(data->m_lock);
      data->m_nDataLength = 0;  // the compressed body is never shown
      return;
    }
    {
      // The inflated buffer becomes the body and is freed with it. It must have one byte beyond
      // `length`, as the capacity says and as the terminator written at the end needs.
      std::lock_guard<std::mutex> record(data->m_lock);
      delete[] data->m_pData;
      data->m_pData = inflated;
      data->m_nDataLength = length;
      data->m_nDataCapacity = length + 1;
    }
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Decompressed result is %d bytes in size", int(length));
    // Done before the page rewriting, so the cache gets the page as the server sent it, without
    // the insertions that belong to the present settings.
    if (data->m_bCacheable) Rewrite_cache_entry(data);
  }
  if (Is_rewritable_mime_type(data->m_pwszMimeType)) {
    char* page = reinterpret_cast<char*>(data->m_pData);
    DWORD length = data->m_nDataLength;
    // The page is rewritten on a copy the handler never sees half done.
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) {
      std::memcpy(copy, page, length);
      copy[length] = 0;
      bool rewritten = false;
      {
        Browser_call browser(data);
        rewritten = browser &&
                    Rewrite_web_page(browser->m_sSettings, data->m_pwszUrl, data->m_pwszMimeType, &copy, &length);
      }
      // On success `copy` points to a new block that Rewrite_web_page made, having freed the first
      // one. The record takes that block, and `copy` is set to null so that the delete below does
      // not free it.
      if (rewritten) {
        std::lock_guard<std::mutex> record(data->m_lock);
        delete[] data->m_pData;
        data->m_pData = reinterpret_cast<BYTE*>(copy);
        data->m_nDataLength = length;
        data->m_nDataCapacity = length + 1;
        // The announced length no longer describes the page, so it becomes unknown.
        data->m_nContentLength = 0;
        copy = nullptr;
        run.rewritten = true;
        // The cache file holds the page without the changes. The browser must therefore read the
        // body from the handler and not from that file.
        if (data->m_bCacheable) {
          Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Disabling the browser cache notification.");
          data->m_bCacheable = 0;
          data->m_bReportPartialData = 1;
        }
      }
      delete[] copy;
    }
  }
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Thread has all data.");
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    data->m_bComplete = 1;
  }
  data->m_eState = kRequestAllData;
  // The type goes out before the data. The call may also turn the request into a special download,
  // which the next lines depend on, so it cannot move below them.
  ReportMimeType(run);
  if (run.specialDownload) data->m_bCacheable = 0;
  if (data->m_bCacheable && !Has_cache_file(data->m_pwszUrl)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "No cache is available.  Not caching the file.");
    data->m_bCacheable = 0;
    data->m_bReportPartialData = 1;
  }
  if (!data->m_bReportPartialData && !run.specialDownload && ReportCacheFileName(run)) data->m_bReportPartialData = 1;
  // m_bComplete is set by now, so this sends the last report, or nothing for a special download.
  ReportDataToSink(run);
}

}  // namespace

// Answers true only when a redirect was set up and the caller has to run another pass with the new
// URL. False ends the passes, for a body fully handled as well as for a failure; the outcome is
// then in the record.
bool Read_http_response(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  std::u16string notFoundPage;
  bool ownErrorPages = false;
  {
    Browser_call browser(data);
    if (!browser) {
      data->m_hrResult = E_FAIL;
      return false;
    }
    const BrowserSettings& settings = browser->m_sSettings;
    // The settings belong to the browser, so what is needed later is copied while the call holds
    // it. The long reading below then runs without holding the browser.
    if (settings.m_pwszNotFoundPage) notFoundPage = settings.m_pwszNotFoundPage;
    ownErrorPages = settings.m_bOwnErrorPages != 0;
  }
  // Step 1: the not-found setting.
  if (run.status == 404 && !notFoundPage.empty()) {
    const std::u16string& page = notFoundPage;
    // A setting that is no web address is a text to show: the error set here leads to the page
    // that Http_error_page builds with it.
    if (!Begins_no_case(page, u"http:") && !Begins_no_case(page, u"https:")) {
      Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Handling the 404 error message");
      data->m_dwError = kHttpStatusErrorBase + 404;
      return false;
    }
    // When the not-found page itself is answered with 404, it must not redirect to itself again.
    // That case goes on to the next step as an ordinary error status.
    if (_wcsicmp(page.c_str(), data->m_pwszUrl) != 0) return Redirect_to(run, page, 404);
  }
  // Step 2: an error status.
  if (run.status >= 400) {
    if (Find_http_error(kHttpStatusErrorBase + run.status)) {
      Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Converted HTTP error %d to error %d", int(run.status),
               int(kHttpStatusErrorBase + run.status));
      // With own error pages the server's page is not read at all. Otherwise the error is only
      // remembered, the server's page is shown, and the error comes back at the end when that page
      // is empty.
      if (ownErrorPages) {
        data->m_dwError = kHttpStatusErrorBase + run.status;
        return false;
      }
      data->m_dwSavedError = kHttpStatusErrorBase + run.status;
    }
  }
  if (data->m_dwError) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "No recovery from error %d -- Aborting!", int(data->m_dwError.load()));
    return false;
  }
  // Step 4: the headers and their cookies.
  const std::u16string headers = Raw_headers(data->m_hRequest);
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    data->m_ResponseHeaders = headers;
  }
  if (Log_enabled(LOG_INFO)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "HTTP Headers Received:\r\n%s", Narrow(headers.c_str()).c_str());
  }
  for (size_t start = 0; start < headers.size();) {
    // The last line may lack its line end. It then runs to the end of the text, and the step of 2
    // beyond it ends the loop.
    size_t end = headers.find(u"\r\n", start);
    if (end == std::u16string::npos) end = headers.size();
    const std::u16string line = headers.substr(start, end - start);
    // Cookies are saved before the redirect is followed, since a redirect's answer can set them
    // too. The value begins after the 11 characters of the name and its colon.
    if (Begins_no_case(line, u"set-cookie:")) {
      size_t value = 11;
      while (value < line.size() && line[value] == u' ') ++value;
      SaveSessionCookie(line.c_str() + value, run.host.c_str());
    }
    start = end + 2;
  }
  // Step 5: redirects.
  if (run.status == 301 || run.status == 302 || run.status == 303 || run.status == 307) {
    std::u16string location;
    // A redirect status without a target is not an error here: its body is read and shown like any
    // other.
    if (Header_value(headers.c_str(), u"Location", &location) && !location.empty()) {
      if (location.size() > 4000) location.resize(4000);
      const std::u16string target = Redirect_target(data->m_pwszUrl, location);
      if (target.empty()) {
        Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "The redirect to %s cannot be followed",
                 Narrow(location.c_str()).c_str());
        data->m_dwError = ERROR_HTTP_REDIRECT_FAILED;
        return false;
      }
      return Redirect_to(run, target, run.status);
    }
  }
  // Step 6: P3P.
  std::u16string p3p;
  if (data->m_pSink && Header_value(headers.c_str(), u"P3P", &p3p)) {
    if (p3p.size() > 1000) p3p.resize(1000);
    data->m_pSink->ReportProgress(BINDSTATUS_P3P_HEADER, p3p.c_str());
    std::u16string policy;
    // The policy address is told separately, and only when the P3P header names one.
    if (Find_policy_ref(p3p.c_str(), &policy)) data->m_pSink->ReportProgress(BINDSTATUS_POLICY_HREF, policy.c_str());
  }
  // Step 7: the headers for the browser.
  if (data->m_pSink && !Switch_headers(run, headers)) return false;
  // Step 8: the type and the first progress.
  std::u16string type;
  if (Header_value(headers.c_str(), u"Content-Type", &type)) {
    if (type.size() > 500) type.resize(500);
    if (!Set_mime_type(data, type)) {
      data->m_dwError = ERROR_OUTOFMEMORY;
      return false;
    }
  }
  // Such a browser gets everything but pictures, sound and video in one piece: -1 turns off the
  // partial reports and the progress from here on.
  if (Browser_kind(data) == 1 && !Begins_no_case(type, u"image/") &&
      !Begins_no_case(type, u"audio/") && !Begins_no_case(type, u"video/") && !Begins_no_case(type, u"music/")) {
    data->m_nLastReported = -1;
    Progress(data, 0, 0);
  } else {
    Progress(data, 2000, 10000);
  }
  // Step 9: the length and the encoding.
  data->m_eState = kRequestReading;
  ResetEvent(data->m_hEvent);
  std::u16string length;
  if (Header_value(headers.c_str(), u"Content-Length", &length)) {
    // A text that is no number gives 0, which means an unknown length. A number too large for 64
    // bits gives the largest value, which is above the limit.
    const unsigned long long announced = std::strtoull(Narrow(length.c_str()).c_str(), nullptr, 10);
    // Told before any of it is read: nothing of it reaches the browser, which
    // then shows the page that says so.
    if (announced > kHttpBodyLimit) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "The body announced (%llu bytes) is larger than %u bytes -- Aborting",
               announced, unsigned(kHttpBodyLimit));
      Set_too_large_page(data);
      return false;
    }
    // A length of exactly the limit is taken as unknown. The buffer reserved next has 3 more bytes
    // for a byte order mark, and Grow_body adds 500 for a chunk of 0, so 10000 announced bytes
    // give a buffer of 10503.
    data->m_nContentLength = DWORD(announced < kHttpBodyLimit ? announced : 0);
    // The announced length sizes the buffer only within the limit.
    if (data->m_nContentLength && !Grow_body(data, data->m_nContentLength + 3, 0)) {
      data->m_dwError = ERROR_OUTOFMEMORY;
      return false;
    }
  }
  if (Header_value(headers.c_str(), u"Content-Encoding", &run.encoding) &&
      (_wcsicmp(run.encoding.c_str(), u"gzip") == 0 || _wcsicmp(run.encoding.c_str(), u"deflate") == 0)) {
    run.compressed = true;
    // The announced length counts the compressed bytes, which says nothing about the body the
    // browser gets.
    data->m_nContentLength = 0;
  }
  // Step 10: whether the cache serves the browser.
  std::u16string control;
  if (data->m_bCacheable &&
      ((Header_value(headers.c_str(), u"Cache-Control", &control) &&
        (Contains_no_case(control, u"no-cache") || Contains_no_case(control, u"no-store"))) ||
       (Header_value(headers.c_str(), u"pragma", &control) && Contains_no_case(control, u"no-cache")))) {
    data->m_bCacheable = 0;
  }
  // The two ways exclude each other at this point: either the browser is given the cache file at
  // the end, or it gets the data in parts as they come.
  data->m_bReportPartialData = data->m_bCacheable ? 0 : 1;
  // Steps 11 and 12.
  if (Read_body(run) == Read::kEnded) return false;
  // A body is finished even under an error status, since the server's own error page is worth
  // showing. An empty body without any error is a valid, empty answer and is finished too.
  if (data->m_nDataLength || (!data->m_dwError && !data->m_dwSavedError)) {
    Finish_body(run);
  } else if (!data->m_dwError) {
    // The server sent a converted status and no page, so the remembered error takes effect, and
    // End_http_request builds the page for it.
    data->m_dwError = data->m_dwSavedError;
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Item is empty.  Reverting to error %d (0x%08X)",
             int(data->m_dwError.load()), unsigned(data->m_dwError.load()));
  }
  return false;
}

// ---- the end of a request ----

namespace {

// The server's last response text, or empty.
std::string Last_response_text() {
  DWORD error = 0;
  WCHAR text[1024] = {};
  // One character less than the buffer, which was zeroed, so the text is terminated in any case.
  DWORD size = 1023;
  if (!InternetGetLastResponseInfoW(&error, text, &size) || !text[0]) return {};
  return Narrow(text);
}

// A setting's text for a page: UTF-8, at most 3000 bytes.
std::string Setting_text(const WCHAR* text) {
  char out[3001] = {};
  const int length = Utf16_to_utf8(out, 3000, text, int(wcslen(text)));
  // A conversion that fails answers no positive length, and the text is then empty.
  return std::string(out, length > 0 ? size_t(length) : 0);
}

std::string Error_page(CHttpHandlerThreadData* data, DWORD error) {
  // The server's text belongs to the extended error alone, so for others it is not asked for.
  const std::string response = error == ERROR_INTERNET_EXTENDED_ERROR ? Last_response_text() : std::string();
  Browser_call browser(data);
  return Http_error_page(error, browser ? &browser->m_sSettings : nullptr, response);
}

}  // namespace

std::string Http_error_page(DWORD error, const BrowserSettings* settings, const std::string& response) {
  // A known error uses its own title and message. The settings may replace the message, not the
  // title, for two of them: the 404 status and a failed connection. Null settings, as after the
  // browser closed, leave the built-in message.
  if (const HttpErrorEntry* entry = Find_http_error(error)) {
    std::string message = entry->message;
    if (error == kHttpStatusErrorBase + 404 && settings && settings->m_pwszNotFoundPage) {
      message = Setting_text(settings->m_pwszNotFoundPage);
    } else if (error == ERROR_INTERNET_CANNOT_CONNECT && settings && settings->m_pwszCannotConnectText) {
      message = Setting_text(settings->m_pwszCannotConnectText);
    }
    return Generic_error_page(entry->title, message.c_str());
  }
  if (error == ERROR_INTERNET_EXTENDED_ERROR && !response.empty()) {
    // The server's text is shown as text, never as markup.
    return Generic_error_page("Extended Error", ("An extended error has occurred.<br>Error: " + std::to_string(error) +
                                                 ", " + Html_escape(response))
                                                    .c_str());
  }
  return Generic_error_page("Internal Error",
                            ("An internal error has occurred.<br>Error: " + std::to_string(error)).c_str());
}

namespace {

// Opens the file with its application and deletes it afterwards.
DWORD WINAPI RunApplicationThread(LPVOID argument) {
  // The thread owns the path and frees it at its end. The starter must not touch it once the
  // thread runs.
  auto* path = static_cast<WCHAR*>(argument);
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CustomProtocol RunApplicationThread() - IN");
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // Asks for the process handle, which the wait below needs. Without the wait the file would be
  // deleted while the application still has to read it.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = path;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Application started successfully");
    if (info.hProcess) {
      WaitForSingleObject(info.hProcess, INFINITE);
      CloseHandle(info.hProcess);
    }
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Application is finished");
  } else {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "ShellExecuteExW() failed with error %d", int(GetLastError()));
  }
  DeleteFileW(path);
  delete[] path;
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CustomProtocol RunApplicationThread() - OUT");
  return 0;
}

std::u16string Download_extension(CHttpHandlerThreadData* data) {
  const std::u16string type = data->m_pwszMimeType ? data->m_pwszMimeType : u"";
  const std::u16string fromUrl = Url_extension(data->m_pwszUrl, 10);
  // The URL's extension is taken when the registry gives it the same type as the response.
  // Otherwise the one registered for the type comes first, and the URL's own is the last resort,
  // which may be empty.
  if (!fromUrl.empty() &&
      _wcsicmp(Registry_text(HKEY_CLASSES_ROOT, fromUrl, u"Content Type", 520).c_str(), type.c_str()) == 0) {
    return fromUrl;
  }
  const std::u16string registered =
      Registry_text(HKEY_CLASSES_ROOT, u"MIME\\Database\\Content Type\\" + type, u"Extension", 21);
  return registered.empty() ? fromUrl : registered;
}

// Saves a complete special download and, when the person agrees, opens it
// with its application; an incomplete one is reported and dropped.
void Save_special_download(CHttpHandlerThreadData* data) {
  HWND owner = Document_window(data);
  if (!data->m_bComplete) {
    Message_box(owner, u"Unable to download the file.", u"Download Error", MB_OK | MB_ICONSTOP);
    return;
  }
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "File of size %d is fully downloaded.", int(data->m_nDataLength));
  const std::u16string extension = Download_extension(data);
  WCHAR folder[MAX_PATH] = {};
  // Without a temporary folder from the system a fixed one is used. It ends with a backslash,
  // since the name is appended directly.
  if (!GetTempPathW(MAX_PATH, folder) || !folder[0]) wcscpy(folder, u"\\Temp\\");
  std::u16string path;
  for (int tries = 0; tries < 1000; ++tries) {
    char name[16];
    // The name is the tick count in eight hex digits. When that file exists, the pause of a
    // millisecond lets the count move on, so the next try has a chance of another name.
    qx_snprintf(name, sizeof name, "%08X", unsigned(GetTickCount()));
    path = std::u16string(folder) + qx::WidenUtf8(name) + extension;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) break;
    Sleep(1);
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Unable to create \"%s\", error %d", Narrow(path.c_str()).c_str(),
             int(GetLastError()));
    return;
  }
  DWORD written = 0;
  WriteFile(file, data->m_pData, data->m_nDataLength, &written, nullptr);
  CloseHandle(file);
  // The reading stopped at 9000, so this completes the bar, except where progress is off.
  if (data->m_nLastReported >= 0) Progress(data, 10000, 10000);
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "File saved as \"%s\"", Narrow(path.c_str()).c_str());
  // A truncated file must not be opened, so it is deleted and the question is never asked.
  if (written != data->m_nDataLength) {
    DeleteFileW(path.c_str());
    return;
  }
  // A downloaded program runs only when the person says so.
  const std::u16string name = path.substr(path.rfind(u'\\') + 1);
  const std::u16string question = u"The file " + name + u" (" +
                                  std::u16string(data->m_pwszMimeType ? data->m_pwszMimeType : u"") +
                                  u") has been downloaded.  Do you want to open it?";
  // Nobody there to answer: the file is not opened.
  if (Message_box(owner, question.c_str(), u"Open Downloaded File", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
      IDYES) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "The downloaded file is not opened");
    DeleteFileW(path.c_str());
    return;
  }
  // The thread outlives this method, so it gets its own copy of the path. That copy passes to the
  // thread when it starts. If it does not start, both the copy and the file are removed here.
  WCHAR* copy = new (std::nothrow) WCHAR[path.size() + 1];
  if (!copy) {
    DeleteFileW(path.c_str());
    return;
  }
  wcscpy(copy, path.c_str());
  HANDLE thread = CreateThread(nullptr, 0, RunApplicationThread, copy, 0, nullptr);
  if (thread) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CreateThread succeeded");
    // Closing the handle does not stop the thread; nobody waits for it.
    CloseHandle(thread);
  } else {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "CreateThread failed with error %d", int(GetLastError()));
    DeleteFileW(path.c_str());
    delete[] copy;
  }
}

}  // namespace

namespace {

void Drop_request_handle(RequestRun& run) {
  // The request is closed before the post data is freed, since an open request may still be
  // reading from it. The null afterwards makes a second call harmless.
  Close_request_handle(run.data);
  delete[] run.postData;
  run.postData = nullptr;
}

void Give_back_bind_info(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  // The flag makes sure that the bind info is released once, however the request ended.
  if (run.bindInfoHeld) ReleaseBindInfo(&run.bindInfo);
  run.bindInfoHeld = false;
  IInternetBindInfo* bindInfo;
  {
    // The pointer is taken out under the lock, so nobody else can pick it up, and it is released
    // after the lock ends, since Release may run foreign code.
    std::lock_guard<std::mutex> record(data->m_lock);
    bindInfo = data->m_pIBindInfo;
    data->m_pIBindInfo = nullptr;
  }
  if (bindInfo) bindInfo->Release();
}

}  // namespace

void Set_read_wait_hook(void (*hook)(CHttpHandlerThreadData* data)) { g_readWaitHook = hook; }

void End_after_fault(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  // The same order as in End_http_request, but without a page, a file or the data reports: the
  // sink gets a plain failure with the error known so far.
  Drop_request_handle(run);
  if (data->m_pSink && data->m_bCallingClassAvailable) data->m_pSink->ReportResult(E_FAIL, data->m_dwError, nullptr);
  Give_back_bind_info(run);
}

void End_http_request(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  Drop_request_handle(run);
  // A special download is finished even when the browser has closed in the meantime, because its
  // file does not need the browser.
  const bool reporting = data->m_bCallingClassAvailable || run.specialDownload;
  if (reporting) {
    {
      std::lock_guard<std::mutex> record(data->m_lock);
      // This is the byte that Grow_body and the other places that set the body keep free beyond
      // its length.
      if (data->m_pData) data->m_pData[data->m_nDataLength] = 0;
    }
    const DWORD error = data->m_dwError;
    // A body cut short that the browser has seen none of (a host that
    // trickled it, then timed out) is told like one that never began.
    const bool nothingShown = !data->m_nDataLength || (!run.specialDownload && data->m_nLastReported <= 0);
    if (nothingShown && !data->m_bComplete &&
        ((error >= 12000 && error <= 12174) || (error >= 12500 && error <= 12605))) {
      // The page marks the body complete, so the branches below report it like a normal answer and
      // not as a failed request. If it cannot be built, the failure is reported instead.
      Set_generated_page(data, Error_page(data, error));
    }
    if (run.specialDownload) {
      Save_special_download(data);
    } else if (data->m_bComplete && data->m_pSink) {
      // After a body that Finish_body already reported, both calls do nothing. They matter for the
      // pages generated in place of a body.
      ReportMimeType(run);
      ReportDataToSink(run);
    } else if (data->m_pSink) {
      HRESULT result = data->m_hrResult;
      // The sink must not hear of success without a complete body, so a result that is no failure
      // becomes E_FAIL.
      if (!FAILED(result)) result = E_FAIL;
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "ReportResult(0x%08X, 0x%08X, NULL)", unsigned(result),
               unsigned(error));
      data->m_pSink->ReportResult(result, error, nullptr);
    }
  }
  Give_back_bind_info(run);
  Handler_mutex_hold hold;  // the end waits for a hand-over of the handler
}
