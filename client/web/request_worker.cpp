// The request worker's first half: the shared session handles, the kept
// connection, the request flags and headers, the send with its waits and
// retries, and certificate, credential and name errors through the error
// dialog; also the status callback of every handle.
#include "client/runtime/app_messages.h"
#include "client/runtime/startup_state.h"
#include "client/web/request_worker.h"

#include <atomic>
#include <cstring>
#include <new>

#include "client/net/hashes.h"
#include "shared/log/logging.h"
#include "client/web/browser.h"
#include "client/web/handler_threads.h"
#include "client/web/http_handler.h"

// Runs one HTTP request on a worker thread over asynchronous WinINet. RunHttpRequest drives
// Run_passes, where a pass reads the bind information, takes or reuses session and connection
// handles, opens the request, sends it and hands over to Read_http_response. Worker and callback
// meet in CHttpHandlerThreadData: the worker sets a waiting state and resets the event before a
// call, and the callback advances the state and signals. Handles pass between them under m_lock.
// Session handles and accepted hosts live in lists guarded by the handler mutex. Errors travel in
// m_dwError and m_hrResult.
const char kPasswordRequiredPage[] =
    "<html>\r\n<head>\r\n<title>Password Required</title>\r\n</head>\r\n<body>\r\nConnecting to proxy server..."
    "\r\n<script language=\"javascript\">\r\n  window.navigate(\"ida:IDA_REFRESH\");\r\n</script>\r\n</body>\r\n"
    "</html>\r\n";

namespace {

// A null text becomes an empty string, so log calls can pass pointers that may be null.
std::string Narrow(const WCHAR* text) { return qx::NarrowUtf8(text ? text : u""); }

// ---- shared session handles ----

struct InternetOpenEntry {
  // One entry stands for one open session handle, shared by every caller whose parameters hash to
  // the same key.
  HINTERNET handle;
  BYTE key[20];
  // Once set, lookups pass the entry over, but its handle stays open until the last user has
  // released it.
  int closing;
  // Counts callers of GetInternetOpenHandle that have not released yet. At zero the entry stays in
  // the list for reuse, unless closing is set.
  LONG useCount;
  InternetOpenEntry* next;
};
// Head of the list; read and changed only while a Handler_mutex_hold is alive.
InternetOpenEntry* g_firstOpen = nullptr;

struct AcceptedHost {
  // Room for 255 characters and the terminator, the same limit Prepare_pass puts on a host name.
  WCHAR host[256];
  AcceptedHost* next;
};
AcceptedHost* g_firstAccepted = nullptr;

// Feeds the bytes lowest first, whatever the machine's own order: 0x01020304 goes in as 04 03 02
// 01.
void Hash_dword(Sha1Context* sha, DWORD value) {
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  Sha1_update(sha, bytes, 4);
}

// The terminator is hashed too, so neighbouring texts cannot run together: "ab" then "c" gives
// other bytes than "a" then "bc". A null text hashes like an empty one, which lets callers pass
// either for an absent value.
void Hash_wide(Sha1Context* sha, const WCHAR* text) {
  const WCHAR* t = text ? text : u"";
  for (size_t i = 0;; ++i) {
    const BYTE bytes[2] = {BYTE(t[i]), BYTE(t[i] >> 8)};
    Sha1_update(sha, bytes, 2);
    if (!t[i]) break;
  }
}

// The pointer is widened to 64 bits first, so eight bytes go in even where pointers have 32.
void Hash_pointer(Sha1Context* sha, const void* pointer) {
  const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
  Hash_dword(sha, DWORD(value));
  Hash_dword(sha, DWORD(value >> 32));
}

// Takes the given user agent, else the one the system reports, else one built from the screen
// size. The callback is set on the session before anyone gets the handle, since handles made from
// it inherit the callback. Returns null on failure, after logging.
HINTERNET OpenInternetHandle(DWORD accessType, const WCHAR* proxy, const WCHAR* bypass, const char* userAgent,
                             DWORD flags) {
  std::string agent = userAgent ? userAgent : "";
  if (agent.empty()) {
    char text[1000];
    DWORD size = sizeof text;
    if (SUCCEEDED(ObtainUserAgentString(0, text, &size))) agent = text;
  }
  if (agent.empty()) {
    char text[200];
    qx_snprintf(text, sizeof text, "Mozilla/4.0 (compatible; MSIE 4.01; Windows CE; PPC; %dx%d)",
                GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    agent = text;
  }
  std::u16string wide = qx::WidenUtf8(agent);
  // Bounds the length of an agent that came from the caller's settings.
  if (wide.size() > 2000) wide.resize(2000);
  HINTERNET handle = InternetOpenW(wide.c_str(), accessType, proxy, bypass, flags);
  if (!handle) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetOpen() failed with error %d", int(GetLastError()));
    return nullptr;
  }
  InternetSetStatusCallbackW(handle, HttpHandlerCallback);
  return handle;
}

}  // namespace

// Two calls with the same key may share a session handle. Proxy and bypass count only for
// INTERNET_OPEN_TYPE_PROXY, so a direct session gets one key whether the caller passes null or
// empty texts for them. The agent is hashed as passed in: an empty one stays empty here, although
// OpenInternetHandle then finds a substitute.
void ComputeInternetOpenKey(DWORD accessType, const WCHAR* proxy, const WCHAR* bypass, const char* userAgent,
                            DWORD flags, BYTE key[20]) {
  Sha1Context sha;
  Sha1_init(&sha);
  Hash_dword(&sha, accessType);
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    Hash_wide(&sha, proxy);
    Hash_wide(&sha, bypass);
  }
  const char* agent = userAgent ? userAgent : "";
  Sha1_update(&sha, reinterpret_cast<const BYTE*>(agent), DWORD(strlen(agent) + 1));
  Hash_dword(&sha, flags);
  Sha1_final(key, &sha);
}

// Identifies a kept connection by everything InternetConnectW is given. The session handle is part
// of it, so a connection does not match under another session, and so is the context, because
// callbacks of the connection arrive with that pointer. User and password are included so that a
// connection is not reused under other credentials.
void ComputeConnectKey(HINTERNET session, const WCHAR* host, WORD port, const WCHAR* user, const WCHAR* password,
                       DWORD flags, const void* context, BYTE key[20]) {
  Sha1Context sha;
  Sha1_init(&sha);
  Hash_pointer(&sha, session);
  Hash_wide(&sha, host);
  // Low byte first, as in Hash_dword: port 443, which is 0x01BB, goes in as BB 01.
  const BYTE portBytes[2] = {BYTE(port), BYTE(port >> 8)};
  Sha1_update(&sha, portBytes, 2);
  Hash_wide(&sha, user);
  Hash_wide(&sha, password);
  Hash_dword(&sha, INTERNET_SERVICE_HTTP);
  Hash_dword(&sha, flags);
  Hash_pointer(&sha, context);
  Sha1_final(key, &sha);
}

// Finds a live entry with the same key and adds a user, or opens a handle and lists it with one
// user. Each successful call needs one ReleaseInternetOpenHandle. Returns null when opening or
// allocating fails.
HINTERNET GetInternetOpenHandle(DWORD accessType, const WCHAR* proxy, const WCHAR* bypass, const char* userAgent,
                                DWORD flags) {
  BYTE key[20];
  ComputeInternetOpenKey(accessType, proxy, bypass, userAgent, flags, key);
  // Held over search, open and insert together; if it were dropped in between, two workers with
  // the same parameters could each open a session.
  Handler_mutex_hold hold;
  for (InternetOpenEntry* entry = g_firstOpen; entry; entry = entry->next) {
    if (!entry->closing && std::memcmp(entry->key, key, sizeof key) == 0) {
      ++entry->useCount;
      return entry->handle;
    }
  }
  HINTERNET handle = OpenInternetHandle(accessType, proxy, bypass, userAgent, flags);
  if (!handle) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Unable to get an Internet handle");
    return nullptr;
  }
  // The count starts at 1 for this caller. The key is filled in below, before the entry is linked
  // into the list.
  auto* entry = new (std::nothrow) InternetOpenEntry{handle, {}, 0, 1, g_firstOpen};
  if (!entry) {
    // Without an entry nobody could release the handle later, so it is closed here, with its
    // callback taken off first.
    InternetSetStatusCallbackW(handle, nullptr);
    InternetCloseHandle(handle);
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Unable to get an Internet handle");
    return nullptr;
  }
  std::memcpy(entry->key, key, sizeof key);
  g_firstOpen = entry;
  return handle;
}

// Gives back one use; close also retires the handle, so that new callers get a fresh one. With two
// users, a release with close leaves useCount 1 and closing 1, and the handle stays open; the
// second release brings the count to 0 and closes it, even with close false.
void ReleaseInternetOpenHandle(HINTERNET handle, bool close) {
  Handler_mutex_hold hold;
  // link points at the pointer that leads to the current entry, so the head and later entries are
  // unlinked the same way. After a removal link stays put, because it already leads to the next
  // entry.
  for (InternetOpenEntry** link = &g_firstOpen; *link;) {
    InternetOpenEntry* entry = *link;
    if (entry->handle == handle) {
      --entry->useCount;
      if (close) entry->closing = 1;
    }
    if (entry->closing && entry->useCount <= 0) {
      *link = entry->next;
      // The callback comes off before the close, so closing does not call into
      // HttpHandlerCallback.
      InternetSetStatusCallbackW(entry->handle, nullptr);
      InternetCloseHandle(entry->handle);
      delete entry;
    } else {
      link = &entry->next;
    }
  }
}

// Empties the list without looking at the use counts. A worker that still holds one of these
// handles is left with a closed one, so the call belongs after the requests have ended.
void Close_internet_open_handles() {
  Handler_mutex_hold hold;
  while (InternetOpenEntry* entry = g_firstOpen) {
    g_firstOpen = entry->next;
    InternetSetStatusCallbackW(entry->handle, nullptr);
    InternetCloseHandle(entry->handle);
    delete entry;
  }
}

// Counts list entries, including unused ones kept for reuse and retired ones still in use.
int Internet_open_handle_count() {
  Handler_mutex_hold hold;
  int count = 0;
  for (InternetOpenEntry* entry = g_firstOpen; entry; entry = entry->next) ++count;
  return count;
}

// Null hosts and hosts already listed are ignored, and if memory runs out the host is simply not
// remembered. The check comes before the hold below, as IsAcceptedCertificateHost takes the
// handler mutex itself.
void AddAcceptedCertificateHost(const WCHAR* host) {
  if (!host || IsAcceptedCertificateHost(host)) return;
  // The braces zero the whole entry, which supplies the terminator for the name copied below.
  auto* entry = new (std::nothrow) AcceptedHost{};
  if (!entry) return;
  const size_t length = wcslen(host) < 255 ? wcslen(host) : 255;
  std::memcpy(entry->host, host, length * sizeof(WCHAR));
  Handler_mutex_hold hold;
  entry->next = g_firstAccepted;
  g_firstAccepted = entry;
}

// Compares without regard to case, as host names are: "Example.org" and "example.org" are one
// host. The port plays no part. A null host is never accepted.
bool IsAcceptedCertificateHost(const WCHAR* host) {
  if (!host) return false;
  Handler_mutex_hold hold;
  for (AcceptedHost* entry = g_firstAccepted; entry; entry = entry->next) {
    if (_wcsicmp(entry->host, host) == 0) return true;
  }
  return false;
}

// After this no host counts as accepted, so the next certificate problem goes to the dialog again.
void Free_accepted_certificate_hosts() {
  Handler_mutex_hold hold;
  while (AcceptedHost* entry = g_firstAccepted) {
    g_firstAccepted = entry->next;
    delete entry;
  }
}

// Translates the control's BINDF_ flags into WinINet's open flags. cacheable goes in and out: it
// can only be turned false here, and the caller keeps the result for later passes. Automatic
// redirects are switched off because Run_passes makes a separate pass for each hop.
DWORD Http_request_flags(DWORD bindFlags, bool https, bool acceptedHost, bool cookiesEnabled, int retries,
                         bool* cacheable) {
  DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT |
                INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  // The ignore flags pass only a certificate whose key a person accepted
  // for the host (the platform pins it), never any other.
  if (acceptedHost) flags |= INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  if (https) flags |= INTERNET_FLAG_SECURE;
  if (!cookiesEnabled) flags |= INTERNET_FLAG_NO_COOKIES;
  if (bindFlags & BINDF_OFFLINEOPERATION) flags |= INTERNET_FLAG_OFFLINE;
  if (bindFlags & BINDF_GETNEWESTVERSION) flags |= INTERNET_FLAG_RELOAD;
  // A retried request is not written to the cache either, even when the control allowed it.
  if ((bindFlags & BINDF_NOWRITECACHE) || retries != 0) {
    flags |= INTERNET_FLAG_NO_CACHE_WRITE;
    *cacheable = false;
  }
  if (bindFlags & BINDF_NEEDFILE) flags |= INTERNET_FLAG_NEED_FILE;
  if (bindFlags & BINDF_IGNORESECURITYPROBLEM) {
    flags |= INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS |
             INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
  }
  if (bindFlags & BINDF_RESYNCHRONIZE) flags |= INTERNET_FLAG_RESYNCHRONIZE;
  // Must come after the cache-write test above, which may clear cacheable: BINDF_NOWRITECACHE with
  // BINDF_HYPERLINK gives INTERNET_FLAG_NO_CACHE_WRITE and no INTERNET_FLAG_HYPERLINK.
  if ((bindFlags & BINDF_HYPERLINK) && *cacheable) flags |= INTERNET_FLAG_HYPERLINK;
  if (bindFlags & (BINDF_NO_UI | BINDF_SILENTOPERATION)) flags |= INTERNET_FLAG_NO_UI;
  if (bindFlags & BINDF_PRAGMA_NO_CACHE) flags |= INTERNET_FLAG_PRAGMA_NOCACHE;
  if (bindFlags & BINDF_FORMS_SUBMIT) flags |= INTERNET_FLAG_FORMS_SUBMIT;
  if (bindFlags & BINDF_GETFROMCACHE_IF_NET_FAIL) flags |= INTERNET_FLAG_CACHE_IF_NET_FAIL;
  if (bindFlags & BINDF_FWD_BACK) flags |= INTERNET_FLAG_FWD_BACK;
  return flags;
}

// Takes the handle out of the record under the lock but closes it after the lock is dropped.
// HttpHandlerCallback needs the same m_lock, so a close that waited for a callback while holding
// it could deadlock. Calling it with no open request does nothing.
void Close_request_handle(CHttpHandlerThreadData* data) {
  HINTERNET request;
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    request = data->m_hRequest;
    data->m_hRequest = nullptr;
  }
  if (!request) return;
  InternetSetStatusCallbackW(request, nullptr);
  InternetCloseHandle(request);
}

// The request is closed before the connection it was opened on. Callers that also drop the session
// do so after this, which keeps the order from child to parent.
void Close_request_handles(CHttpHandlerThreadData* data) {
  Close_request_handle(data);
  HINTERNET connection;
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    connection = data->m_hConnection;
    data->m_hConnection = nullptr;
  }
  if (!connection) return;
  InternetSetStatusCallbackW(connection, nullptr);
  InternetCloseHandle(connection);
}

// Gives back the cache file locks counted in m_nCacheLocks, one call per lock. The count goes down
// whether or not an unlock succeeds, so the loop ends.
void Unlock_cache_entries(CHttpHandlerThreadData* data) {
  if (!data->m_pwszUrl) return;
  std::u16string url = data->m_pwszUrl;
  url = url.substr(0, url.find(u'#'));
  if (url.size() > 4000) url.resize(4000);
  while (data->m_nCacheLocks > 0) {
    UnlockUrlCacheEntryFileW(url.c_str(), 0);
    --data->m_nCacheLocks;
  }
}

// ---- the status callback ----

namespace {

// Names for statuses that are only logged. Those with a case of their own in Act_on_status are not
// listed, and null makes the caller log the raw numbers instead.
const char* Status_name(DWORD status) {
  switch (status) {
    case INTERNET_STATUS_NAME_RESOLVED: return "INTERNET_STATUS_NAME_RESOLVED";
    case INTERNET_STATUS_CONNECTED_TO_SERVER: return "INTERNET_STATUS_CONNECTED_TO_SERVER";
    case INTERNET_STATUS_RECEIVING_RESPONSE: return "INTERNET_STATUS_RECEIVING_RESPONSE";
    case INTERNET_STATUS_CTL_RESPONSE_RECEIVED: return "INTERNET_STATUS_CTL_RESPONSE_RECEIVED";
    case INTERNET_STATUS_PREFETCH: return "INTERNET_STATUS_PREFETCH";
    case INTERNET_STATUS_CLOSING_CONNECTION: return "INTERNET_STATUS_CLOSING_CONNECTION";
    case INTERNET_STATUS_CONNECTION_CLOSED: return "INTERNET_STATUS_CONNECTION_CLOSED";
    case INTERNET_STATUS_HANDLE_CLOSING: return "INTERNET_STATUS_HANDLE_CLOSING";
    case INTERNET_STATUS_DETECTING_PROXY: return "INTERNET_STATUS_DETECTING_PROXY";
    case INTERNET_STATUS_INTERMEDIATE_RESPONSE: return "INTERNET_STATUS_INTERMEDIATE_RESPONSE";
    case INTERNET_STATUS_PRIVACY_IMPACTED: return "INTERNET_STATUS_PRIVACY_IMPACTED";
    case INTERNET_STATUS_P3P_HEADER: return "INTERNET_STATUS_P3P_HEADER";
    case INTERNET_STATUS_P3P_POLICYREF: return "INTERNET_STATUS_P3P_POLICYREF";
    case INTERNET_STATUS_COOKIE_HISTORY: return "INTERNET_STATUS_COOKIE_HISTORY";
    default: return nullptr;
  }
}

// Lets a status that arrives without a text be logged and reported as an empty string.
const WCHAR* Wide_info(LPVOID information) { return information ? static_cast<const WCHAR*>(information) : u""; }

// Returns 0 when the information is missing or shorter than four bytes. The copy avoids assuming
// that the pointer is aligned.
DWORD Dword_info(LPVOID information, DWORD length) {
  DWORD value = 0;
  if (information && length >= sizeof value) std::memcpy(&value, information, sizeof value);
  return value;
}

// Runs inside Act_on_status, so the sink is called on the callback's thread while m_lock is held.
// A sink must not wait there for something that needs this lock.
void Report_progress(CHttpHandlerThreadData* data, ULONG status, const WCHAR* text, const char* name) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, text ? "ReportProgress(%s, \"%s\")" : "ReportProgress(%s, <NULL>)", name,
           Narrow(text).c_str());
  data->m_pSink->ReportProgress(status, text);
}

// Moves the request's state machine on and wakes the worker. The caller holds m_lock, and a
// std::mutex cannot be locked twice by one thread, so nothing in here may take it. Each step
// writes its handle or error and the state before SetEvent, so the woken worker finds them in
// place.
void Act_on_status(CHttpHandlerThreadData* data, DWORD status, LPVOID information, DWORD length) {
  // Meaningful only for INTERNET_STATUS_HANDLE_CREATED and INTERNET_STATUS_REQUEST_COMPLETE; with
  // other statuses the same pointer leads to a text or a number.
  const auto* result = static_cast<const INTERNET_ASYNC_RESULT*>(information);
  switch (status) {
    case INTERNET_STATUS_RESOLVING_NAME:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_RESOLVING_NAME: %s",
               Narrow(Wide_info(information)).c_str());
      Report_progress(data, BINDSTATUS_FINDINGRESOURCE, Wide_info(information), "BINDSTATUS_FINDINGRESOURCE");
      return;
    case INTERNET_STATUS_CONNECTING_TO_SERVER:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_CONNECTING_TO_SERVER: %s",
               Narrow(Wide_info(information)).c_str());
      Report_progress(data, BINDSTATUS_CONNECTING, Wide_info(information), "BINDSTATUS_CONNECTING");
      return;
    case INTERNET_STATUS_SENDING_REQUEST:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_SENDING_REQUEST");
      Report_progress(data, BINDSTATUS_SENDINGREQUEST, nullptr, "BINDSTATUS_SENDINGREQUEST");
      return;
    case INTERNET_STATUS_REQUEST_SENT:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_REQUEST_SENT: %d Bytes Sent",
               int(Dword_info(information, length)));
      // The state only moves forward here. If the completion has already been handled, a late
      // REQUEST_SENT must not pull it back.
      if (data->m_eState <= kRequestSending) {
        data->m_eState = kRequestSent;
        SetEvent(data->m_hEvent);
      }
      return;
    case INTERNET_STATUS_HANDLE_CREATED:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_HANDLE_CREATED");
      // A missing result and a result without a handle both fail the request; the first has no
      // error code of its own, so ERROR_INVALID_HANDLE stands in.
      if (!result || !result->dwResult) {
        const DWORD error = result ? result->dwError : ERROR_INVALID_HANDLE;
        Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Error 0x%08X getting the handle", unsigned(error));
        data->m_dwError = error;
        data->m_eState = kRequestFailed;
        SetEvent(data->m_hEvent);
      } else if (data->m_eState == kRequestAwaitingConnection) {
        // The same status announces connection and request handles; the waiting state set by
        // Connect or Open_request tells which one this is. In another state the handle is not
        // recorded here.
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "InternetConnect() handle received");
        data->m_hConnection = reinterpret_cast<HINTERNET>(result->dwResult);
        data->m_eState = kRequestConnection;
        SetEvent(data->m_hEvent);
      } else if (data->m_eState == kRequestAwaitingRequest) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpOpenRequest() handle received");
        data->m_hRequest = reinterpret_cast<HINTERNET>(result->dwResult);
        data->m_eState = kRequestHandle;
        SetEvent(data->m_hEvent);
      }
      return;
    case INTERNET_STATUS_REQUEST_COMPLETE:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_REQUEST_COMPLETE");
      // Completions carry no sign of which call they belong to, so the state decides: up to
      // kRequestSent it is the send, in kRequestReading it is a read, and otherwise it is ignored.
      // A send may complete without REQUEST_SENT having been seen.
      if (data->m_eState <= kRequestSent) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpSendRequest() completed");
        if (result && result->dwError) {
          data->m_dwError = result->dwError;
          data->m_eState = kRequestFailed;
        } else {
          data->m_eState = kRequestSendComplete;
        }
        SetEvent(data->m_hEvent);
      } else if (data->m_eState == kRequestReading) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "InternetReadFile() completed");
        if (result && result->dwError) {
          data->m_dwError = result->dwError;
          data->m_eState = kRequestFailed;
        }
        // Set after a failed read as well, so that a reader waiting for the flag is released; the
        // failure shows in the state, which is written first.
        data->m_bReadDone = 1;
        SetEvent(data->m_hEvent);
      }
      return;
    case INTERNET_STATUS_REDIRECT:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_REDIRECT: %s",
               Narrow(Wide_info(information)).c_str());
      Report_progress(data, BINDSTATUS_REDIRECTING, Wide_info(information), "BINDSTATUS_REDIRECTING");
      return;
    case INTERNET_STATUS_STATE_CHANGE: {
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_STATE_CHANGE");
      const DWORD state = Dword_info(information, length);
      const char* name = state == 1     ? "INTERNET_STATE_CONNECTED"
                         : state == 2   ? "INTERNET_STATE_DISCONNECTED"
                         : state == 16  ? "INTERNET_STATE_DISCONNECTED_BY_USER"
                         : state == 140 ? "INTERNET_STATUS_USER_INPUT_REQUIRED"
                         : state == 256 ? "INTERNET_STATE_IDLE"
                         : state == 512 ? "INTERNET_STATE_BUSY"
                                        : nullptr;
      // Connection state changes are only logged; m_eState is not touched, and values without a
      // name above pass silently.
      if (name) Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "New State: %s", name);
      return;
    }
    case INTERNET_STATUS_COOKIE_SENT:
    case INTERNET_STATUS_COOKIE_RECEIVED:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: %s: %d Cookies",
               status == INTERNET_STATUS_COOKIE_SENT ? "INTERNET_STATUS_COOKIE_SENT"
                                                     : "INTERNET_STATUS_COOKIE_RECEIVED",
               int(Dword_info(information, length)));
      return;
    case INTERNET_STATUS_RESPONSE_RECEIVED:
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: INTERNET_STATUS_RESPONSE_RECEIVED: %d Bytes Received",
               int(Dword_info(information, length)));
      return;
    default:
      if (const char* name = Status_name(status)) {
        // Known statuses that need no action are logged by name, unknown ones as numbers.
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: %s", name);
      } else {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "HttpHandlerCallback: 0x%08X, 0x%08X, 0x%08X",
                 unsigned(reinterpret_cast<uintptr_t>(data)), unsigned(status), unsigned(length));
      }
      return;
  }
}

}  // namespace

// Called by WinINet, possibly on one of its own threads and possibly after the request has ended.
// The context is therefore not dereferenced until the lookup below has confirmed it.
void HttpHandlerCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length) {
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CustomProtocol HttpHandlerCallback() - IN");
  auto* data = reinterpret_cast<CHttpHandlerThreadData*>(context);
  if (!data) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "HttpHandlerCallback: Invalid Context!");
    return;
  }
  // Checks that the record is still registered and, on success, returns with its m_lock held; the
  // unlock after Act_on_status is the other half. Keeping the lock in between stops others that
  // take it from changing the handles meanwhile.
  if (!Lock_registered_request_data(data)) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "HttpHandlerCallback: Callback too late!");
    return;
  }
  Act_on_status(data, status, information, length);
  data->m_lock.unlock();
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "CustomProtocol HttpHandlerCallback() - OUT");
}

// ---- the request, first half ----

namespace {

// For Connect and Open_request kResponse means only that the next step can run; from Send it means
// a status is there. kNetworkWait sends Send_pass back to its start, and kPageReady means a
// generated page takes the place of a response. With kFailed the reason, where there is one, is
// left in m_dwError or m_hrResult.
enum class Step { kFailed, kResponse, kPageReady, kNetworkWait };

// Must be called directly after the failed call. The error is read before logging, since logging
// may itself change the thread's last error.
void Fail_with_last_error(RequestRun& run, const char* format) {
  run.data->m_dwError = GetLastError();
  Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, format, int(run.data->m_dwError.load()));
}

// InternetCrackUrlW gives pointers into the URL, not terminated parts, so the length decides what
// is copied. Longer parts are cut to the limit: a host of 300 characters with limit 255 keeps the
// first 255. Returns whether anything is left.
bool Cracked_component(const WCHAR* text, DWORD length, size_t limit, std::u16string* out) {
  out->assign(text ? text : u"", text ? length : 0);
  if (out->size() > limit) out->resize(limit);
  return !out->empty();
}

// Step 2: the bind information and the parts of the URL.
bool Prepare_pass(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  if (!data->m_pIBindInfo) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "m_pIBindInfo not available");
    return false;
  }
  // Every pass asks the control again, so what the previous pass was given has to be released
  // first. bindInfoHeld is set only after a successful GetBindInfo and marks that a release is
  // due.
  if (run.bindInfoHeld) ReleaseBindInfo(&run.bindInfo);
  run.bindInfo = {};
  run.bindInfo.cbSize = sizeof(BINDINFO);
  run.bindFlags = 0;
  const HRESULT got = data->m_pIBindInfo->GetBindInfo(&run.bindFlags, &run.bindInfo);
  if (FAILED(got)) {
    data->m_hrResult = got;
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "GetBindInfo failed with error 0x%08X", unsigned(got));
    return false;
  }
  run.bindInfoHeld = true;
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = QX_URL_COMPONENTS_DEVICE_SIZE;
  // A nonzero length with a null pointer asks InternetCrackUrlW to point into the URL instead of
  // copying. The parts are good only while m_pwszUrl stays unchanged, so they are copied into run
  // below.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
      parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!InternetCrackUrlW(data->m_pwszUrl, 0, 0, &parts)) {
    Fail_with_last_error(run, "InternetCrackUrlW() failed with error %d");
    return false;
  }
  Cracked_component(parts.lpszHostName, parts.dwHostNameLength, 255, &run.host);
  Cracked_component(parts.lpszUserName, parts.dwUserNameLength, 128, &run.user);
  Cracked_component(parts.lpszPassword, parts.dwPasswordLength, 128, &run.password);
  // Path and query are joined into what the request line asks for: "/a" and "?b=1" become
  // "/a?b=1". A URL with neither asks for "/".
  run.object.assign(parts.lpszUrlPath ? parts.lpszUrlPath : u"", parts.lpszUrlPath ? parts.dwUrlPathLength : 0);
  if (parts.lpszExtraInfo) run.object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (run.object.empty()) run.object = u"/";
  run.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  // A port in the URL wins; otherwise the scheme decides, 443 for HTTPS and 80 for HTTP.
  run.port = parts.nPort ? parts.nPort : run.https ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  return true;
}

// Step 3: the main window says whether the device has its network; a
// bounded wait, which the pool's shutdown ends too.
bool Wait_for_network(RequestRun& run) {
  HWND main = Get_main_window();
  if (!main) return true;  // nobody to ask: the request goes on
  const DWORD start = GetTickCount();
  // SendMessageW waits for the window's thread to answer, and any nonzero answer ends the wait.
  while (!SendMessageW(main, kMsgWirelessReady, 0, 0)) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Enhanced engine waiting for a network association");
    // The unsigned difference stays right when the tick count wraps. The limit is tested before
    // each pause of 500 ms, so the wait can overrun it by about one pause.
    if (GetTickCount() - start >= kNetworkAssociationWaitMs) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "No network association within %u ms",
               unsigned(kNetworkAssociationWaitMs));
      run.data->m_dwError = ERROR_INTERNET_DISCONNECTED;
      return false;
    }
    // A pause cut short means the request is to stop, not that the network failed, hence E_FAIL in
    // m_hrResult and no network error.
    if (!Pause_request(run.data, 500)) {
      run.data->m_hrResult = E_FAIL;
      return false;
    }
  }
  return true;
}

// Proxied and direct traffic have separate switches and neither stands in for the other: with
// m_bHttp11 on but m_bHttp11ViaProxy off, a proxied request still uses HTTP/1.0. The result is a
// literal, so it may be kept without copying.
const WCHAR* Http_version(const BrowserSettings& settings) {
  const bool proxied = settings.m_nHttpsProxyType == INTERNET_OPEN_TYPE_PROXY;
  return (settings.m_bHttp11ViaProxy && proxied) || (settings.m_bHttp11 && !proxied) ? u"HTTP/1.1" : u"HTTP/1.0";
}

// What a pass takes from the browser's settings, copied: the browser is not
// reached while the request waits on the network, and may close meanwhile.
struct Pass_settings {
  DWORD accessType = 0;
  std::u16string proxy, bypass;
  // The proxy's credentials, not those of the URL; they stay empty unless a proxy is used.
  std::u16string user, password;
  std::string userAgent;
  bool cookiesEnabled = true;
  // Points to one of the literals of Http_version, so it outlives the browser's settings.
  const WCHAR* httpVersion = nullptr;
  bool acceptGzip = true;
  DWORD connectTimeout = 0, receiveTimeout = 0;
};

// Step 5: the scheme's proxy settings, and the rest of the pass's.
Pass_settings Settings_for(const BrowserSettings& settings, bool https) {
  const int type = https ? settings.m_nHttpsProxyType : settings.m_nHttpProxyType;
  // The values are matched to the fields by position, so a new or moved field in Pass_settings
  // needs the same change here. The four empty braces are proxy, bypass, user and password.
  Pass_settings texts{DWORD(type),
                      {},
                      {},
                      {},
                      {},
                      settings.m_szUserAgent,
                      settings.m_bCookiesEnabled != 0,
                      Http_version(settings),
                      settings.m_bAcceptGzip != 0,
                      settings.m_nConnectTimeout,
                      settings.m_nReceiveTimeout};
  if (type == INTERNET_OPEN_TYPE_PROXY) {
    const char* host = https ? settings.m_pszHttpsProxyHost : settings.m_pszHttpProxyHost;
    const WORD port = https ? settings.m_nHttpsProxyPort : settings.m_nHttpProxyPort;
    char text[300];
    // A port of 0 means none was set and gives 8080: host "proxy" with port 0 becomes
    // "proxy:8080".
    qx_snprintf(text, sizeof text, "%s:%d", host ? host : "", port ? int(port) : 8080);
    texts.proxy = qx::WidenUtf8(text);
    const int bypassLocal = https ? settings.m_bHttpsProxyBypassLocal : settings.m_bHttpProxyBypassLocal;
    // "<local>" makes WinINet go direct for host names without a dot. Without that setting only
    // the machine itself is excepted from the proxy.
    texts.bypass = bypassLocal ? u"<local>" : u"localhost 127.*";
    const WCHAR* user = https ? settings.m_pwszHttpsProxyUser : settings.m_pwszHttpProxyUser;
    const WCHAR* password = https ? settings.m_pwszHttpsProxyPassword : settings.m_pwszHttpProxyPassword;
    texts.user = user ? user : u"";
    texts.password = password ? password : u"";
  }
  return texts;
}

// Waits for the event until the state reaches `state` (polled when it is
// there already); false when the pool stops.
bool Wait_for_state(CHttpHandlerThreadData* data, int state, DWORD milliseconds) {
  // An event that belongs to the state already reached is polled here, so it is less likely to
  // wake a later wait. The result then tells only whether the pool is stopping.
  if (data->m_eState >= state) {
    WaitForSingleObject(data->m_hEvent, 0);
    return !data->m_bStopping;
  }
  // True does not promise that the state was reached: a timeout and a handler that has gone return
  // true as well. Callers with a limit have to look at m_eState, and Send also looks at
  // m_bCallingClassAvailable.
  const DWORD start = GetTickCount();
  for (;;) {
    // A handler that went before the step reset the event left no wake-up.
    if (!data->m_bCallingClassAvailable) return true;
    const DWORD waited = GetTickCount() - start;
    if (milliseconds != INFINITE && waited >= milliseconds) return true;
    // Only the rest of the time is waited for, so wake-ups for lower states do not extend the
    // limit: with 1000 ms allowed and 300 gone, the next wait gets 700.
    if (!Wait_for_request_event(data, milliseconds == INFINITE ? INFINITE : milliseconds - waited)) return false;
    if (data->m_eState >= state || !data->m_bCallingClassAvailable) return true;
  }
}

// Steps 6 to 9: the session and the connection handle.
Step Connect(RequestRun& run, const Pass_settings& proxy) {
  CHttpHandlerThreadData* data = run.data;
  // A kept session handle serves only requests with the same parameters:
  // a worker serves every session, each with its own proxy.
  BYTE openKey[20];
  // Empty texts are passed here even for a direct session, while the open below passes null. Both
  // give the same key, because proxy and bypass are hashed only for a proxy session.
  ComputeInternetOpenKey(proxy.accessType, proxy.proxy.c_str(), proxy.bypass.c_str(), proxy.userAgent.c_str(),
                         INTERNET_FLAG_ASYNC, openKey);
  // The connection and request belong to the old session, so they are closed before it is given
  // back. It is released without close, as other workers may share it and a later request may want
  // it again.
  if (data->m_hSession && std::memcmp(openKey, data->m_SessionKey, sizeof openKey) != 0) {
    Close_request_handles(data);
    ReleaseInternetOpenHandle(data->m_hSession, false);
    data->m_hSession = nullptr;
  }
  if (!data->m_hSession) {
    data->m_hSession = GetInternetOpenHandle(proxy.accessType, proxy.accessType == INTERNET_OPEN_TYPE_PROXY
                                                                   ? proxy.proxy.c_str()
                                                                   : nullptr,
                                             proxy.accessType == INTERNET_OPEN_TYPE_PROXY ? proxy.bypass.c_str()
                                                                                          : nullptr,
                                             proxy.userAgent.c_str(), INTERNET_FLAG_ASYNC);
    if (!data->m_hSession) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "GetInternetOpenHandle() failed");
      return Step::kFailed;
    }
    // Stored only once the session is there, so m_SessionKey describes the handle actually held.
    std::memcpy(data->m_SessionKey, openKey, sizeof openKey);
  }
  DWORD connectFlags = run.https ? INTERNET_FLAG_SECURE : 0;
  if (run.bindFlags & BINDF_OFFLINEOPERATION) connectFlags |= INTERNET_FLAG_OFFLINE;
  // Null tells InternetConnectW that there are no credentials. The key is the same for null and
  // empty.
  const WCHAR* user = run.user.empty() ? nullptr : run.user.c_str();
  const WCHAR* password = run.password.empty() ? nullptr : run.password.c_str();
  BYTE key[20];
  ComputeConnectKey(data->m_hSession, run.host.c_str(), run.port, user, password, connectFlags, data, key);
  // A difference in host, port, credentials, flags or session ends the kept connection;
  // Close_request_handles takes its request along.
  if (data->m_hConnection && std::memcmp(key, data->m_ConnectionKey, sizeof key) != 0) {
    Close_request_handles(data);
  }
  if (data->m_hConnection) {
    // No call is made and no callback will come, so the state is set by hand to where a fresh
    // connection would have ended.
    data->m_eState = kRequestConnection;
    return Step::kResponse;
  }
  // State and event are prepared before the call, because the callback may run before
  // InternetConnectW returns. Resetting the event afterwards could wipe out its signal and leave
  // the wait below without an end.
  data->m_eState = kRequestAwaitingConnection;
  ResetEvent(data->m_hEvent);
  HINTERNET connection = InternetConnectW(data->m_hSession, run.host.c_str(), run.port, user, password,
                                          INTERNET_SERVICE_HTTP, connectFlags, reinterpret_cast<DWORD_PTR>(data));
  // ERROR_IO_PENDING means the handle will arrive through INTERNET_STATUS_HANDLE_CREATED, which
  // puts it in m_hConnection. The wait has no limit of its own; a state change, a stopping pool or
  // a handler that has gone ends it.
  if (!connection && GetLastError() == ERROR_IO_PENDING) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Waiting for InternetConnectW() handle...");
    if (!Wait_for_state(data, kRequestConnection, INFINITE)) return Step::kFailed;
    std::lock_guard<std::mutex> record(data->m_lock);
    connection = data->m_hConnection;
  }
  if (!connection) {
    Fail_with_last_error(run, "InternetConnectW() failed with error %d");
    return Step::kFailed;
  }
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    // Needed when the handle came straight from the call; after a wait it writes back the value
    // the callback stored.
    data->m_hConnection = connection;
    data->m_eState = kRequestConnection;
  }
  InternetSetStatusCallbackW(connection, HttpHandlerCallback);
  // Remembered only for a connection that stands, since the next request compares against it
  // before reusing m_hConnection.
  std::memcpy(data->m_ConnectionKey, key, sizeof key);
  return Step::kResponse;
}

// After a failed open or send: the handles go, the session handle is
// given back for closing, and the request is tried once more.
Step Retry_or_abort(RequestRun& run, const char* aborting, const char* again) {
  CHttpHandlerThreadData* data = run.data;
  Close_request_handles(data);
  // Marked for closing so that no one new is given this session. Other workers already on it keep
  // it until they release it.
  if (data->m_hSession) ReleaseInternetOpenHandle(data->m_hSession, true);
  data->m_hSession = nullptr;
  // The first failure makes retries 1 and the request is tried again; the second makes it 2 and
  // ends it. A nonzero count also makes Http_request_flags forbid writing to the cache.
  if (++run.retries > 1) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "%s", aborting);
    data->m_bDiscard = 1;
    return Step::kFailed;
  }
  Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "%s", again);
  // Cleared so that the next attempt does not take the old failure for its own.
  data->m_dwError = 0;
  data->m_dwSavedError = 0;
  return Step::kNetworkWait;
}

// After a redirect a 307 keeps the verb of the pass before, and with it the body that
// Take_post_data sends; other redirects turn into GET. Otherwise the control's verb applies, with
// GET for an empty custom verb or an unknown value. A custom verb is cut to 20 characters.
void Choose_verb(RequestRun& run) {
  if (run.redirected) {
    if (run.redirectStatus != 307) run.verb = u"GET";
    return;
  }
  switch (run.bindInfo.dwBindVerb) {
    case BINDVERB_POST: run.verb = u"POST"; break;
    case BINDVERB_PUT: run.verb = u"PUT"; break;
    case BINDVERB_CUSTOM:
      run.verb = run.bindInfo.szCustomVerb && run.bindInfo.szCustomVerb[0] ? run.bindInfo.szCustomVerb : u"GET";
      if (run.verb.size() > 20) run.verb.resize(20);
      break;
    default: run.verb = u"GET";
  }
}

// Reads the handle's present flags first and adds to them, so those it already has are kept. A
// failure to set them is logged and does not end the request.
void Add_security_flags(HINTERNET request) {
  DWORD flags = 0;
  DWORD size = sizeof flags;
  InternetQueryOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
  flags |= 0x3380;
  if (!InternetSetOptionW(request, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags)) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "InternetSetOption() failed with error %d", int(GetLastError()));
  }
}

// Steps 10 to 14: the request handle.
Step Open_request(RequestRun& run, const Pass_settings& proxy) {
  CHttpHandlerThreadData* data = run.data;
  const bool accepted = IsAcceptedCertificateHost(run.host.c_str());
  bool cacheable = data->m_bCacheable != 0;
  const DWORD flags =
      Http_request_flags(run.bindFlags, run.https, accepted, proxy.cookiesEnabled, run.retries, &cacheable);
  // Kept in the record, so a pass that may not write to the cache also rules it out for the passes
  // after it.
  data->m_bCacheable = cacheable ? 1 : 0;
  Choose_verb(run);
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "HttpOpenRequestW() will %s", Narrow(run.verb.c_str()).c_str());
  // A request handle serves one pass; the one left from a redirect or an earlier attempt is ended
  // and closed before the state changes. The connection under it stays.
  if (data->m_hRequest) {
    HttpEndRequestW(data->m_hRequest, nullptr, 0, 0);
    Close_request_handle(data);
  }
  // Same order as in Connect: the waiting state tells the callback that the next handle is a
  // request, and the event is reset before the call can signal it.
  data->m_eState = kRequestAwaitingRequest;
  ResetEvent(data->m_hEvent);
  LPCWSTR accept[] = {u"*/*", nullptr};
  HINTERNET request = HttpOpenRequestW(data->m_hConnection, run.verb.c_str(), run.object.c_str(),
                                       proxy.httpVersion, nullptr, accept, flags,
                                       reinterpret_cast<DWORD_PTR>(data));
  if (!request && GetLastError() == ERROR_IO_PENDING) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Waiting for HttpOpenRequestW() handle...");
    // As with the connection, the callback delivers the handle, and it is read back under the lock
    // that the callback holds while writing.
    if (!Wait_for_state(data, kRequestHandle, INFINITE)) return Step::kFailed;
    std::lock_guard<std::mutex> record(data->m_lock);
    request = data->m_hRequest;
  }
  if (!request) {
    Fail_with_last_error(run, "HttpOpenRequestW() failed with error %d");
    // A failed open gets the second attempt, with new connection and session handles, whereas a
    // failed InternetConnectW ends the request.
    return Retry_or_abort(run, "Error on HttpOpenRequestW().  Aborting!", "Error on HttpOpenRequestW().  Trying again.");
  }
  {
    std::lock_guard<std::mutex> record(data->m_lock);
    data->m_hRequest = request;
    data->m_eState = kRequestHandle;
  }
  InternetSetStatusCallbackW(request, HttpHandlerCallback);
  // Proxy credentials are set on each request handle and are not part of the session key, so
  // changed credentials take effect without a new session.
  if (proxy.accessType == INTERNET_OPEN_TYPE_PROXY) {
    if (!proxy.user.empty()) {
      InternetSetOptionW(request, INTERNET_OPTION_PROXY_USERNAME, const_cast<WCHAR*>(proxy.user.c_str()),
                         DWORD(proxy.user.size() + 1));
    }
    if (!proxy.password.empty()) {
      InternetSetOptionW(request, INTERNET_OPTION_PROXY_PASSWORD, const_cast<WCHAR*>(proxy.password.c_str()),
                         DWORD(proxy.password.size() + 1));
    }
  }
  if (accepted) Add_security_flags(request);
  return Step::kResponse;
}

// Step 15: the extra headers of the control, and the two lines of our own.
bool Extra_headers(RequestRun& run, const Pass_settings& settings) {
  // Asks the control through its sink for IHttpNegotiate, and then for the headers it wants to
  // add. A sink without that interface, or a failing BeginningTransaction, ends the request with
  // the reason in m_hrResult. On success run.headers holds the text that Send passes along with
  // each attempt.
  CHttpHandlerThreadData* data = run.data;
  run.headers.clear();
  IServiceProvider* provider = nullptr;
  HRESULT result = data->m_pSink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
  if (FAILED(result) || !provider) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "IID_IServiceProvider QueryInterface() failed with error %d",
             int(result));
    // A call can succeed and still give no pointer; E_NOINTERFACE then keeps m_hrResult from
    // reading as success.
    data->m_hrResult = FAILED(result) ? result : E_NOINTERFACE;
    return false;
  }
  IHttpNegotiate* negotiate = nullptr;
  result = provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate, reinterpret_cast<void**>(&negotiate));
  if (FAILED(result) || !negotiate) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "IID_IHttpNegotiate QueryService() failed with error %d", int(result));
    provider->Release();
    data->m_hrResult = FAILED(result) ? result : E_NOINTERFACE;
    return false;
  }
  LPWSTR additional = nullptr;
  result = negotiate->BeginningTransaction(data->m_pwszUrl, nullptr, 0, &additional);
  negotiate->Release();
  provider->Release();
  if (FAILED(result)) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "BeginningTransaction() failed with error %d", int(result));
    // The text belongs to the caller and is freed on the failure path too; CoTaskMemFree accepts
    // null.
    CoTaskMemFree(additional);
    data->m_hrResult = result;
    return false;
  }
  if (additional) {
    run.headers = additional;
    CoTaskMemFree(additional);
  }
  // A line the control supplied itself is kept and none of ours is added beside it. The search is
  // for this exact spelling, including case.
  if (run.headers.find(u"UA-Language: ") == std::u16string::npos) run.headers += u"UA-Language: JavaScript\r\n";
  if (settings.acceptGzip && run.headers.find(u"Accept-Encoding: ") == std::u16string::npos) {
    run.headers += u"Accept-Encoding: gzip, deflate\r\n";
  }
  return true;
}

// Step 16.1: the body of a POST or another verb.
void Take_post_data(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  // Send calls this before every attempt, so the body of the attempt before is freed and fetched
  // anew. Clearing pointer and length first means each early return below leaves a request without
  // a body.
  delete[] run.postData;
  run.postData = nullptr;
  run.postLength = 0;
  if (run.verb == u"GET") return;
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Getting POST data....");
  const STGMEDIUM& medium = run.bindInfo.stgmedData;
  const DWORD size = run.bindInfo.cbstgmedData;
  // Only global memory and streams are read. Other media are logged and the request goes out
  // without a body, as it also does when the data is empty or cannot be read.
  if (medium.tymed != TYMED_HGLOBAL && medium.tymed != TYMED_ISTREAM) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "Unsupported sBindInfo.stgmedData.tymed value %d", int(medium.tymed));
    return;
  }
  if (size == 0) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "sBindInfo.cbstgmedData == 0");
    return;
  }
  BYTE* body = new (std::nothrow) BYTE[size_t(size) + 1];
  if (!body) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "pPostData == NULL");
    return;
  }
  if (medium.tymed == TYMED_HGLOBAL) {
    const void* global = medium.hGlobal ? GlobalLock(medium.hGlobal) : nullptr;
    if (!global) {
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "pGlobalData == NULL");
      delete[] body;
      return;
    }
    // Never more than the memory block holds.
    const SIZE_T held = GlobalSize(medium.hGlobal);
    // If the control states 500 bytes and the block has 480, then 480 are copied and sent. A block
    // larger than stated gives only the stated size.
    const DWORD copied = held < size ? DWORD(held) : size;
    std::memcpy(body, global, copied);
    GlobalUnlock(medium.hGlobal);
    run.postLength = copied;
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Got %d bytes of global data", int(copied));
  } else {
    LARGE_INTEGER zero = {};
    ULONG read = 0;
    // Rewound each time, because an earlier attempt has already read the stream to its end.
    HRESULT result = medium.pstm ? medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr) : E_POINTER;
    if (SUCCEEDED(result)) result = medium.pstm->Read(body, size, &read);
    // A short read counts as a failure: the body is dropped whole rather than sent in part.
    if (FAILED(result) || read != size) {
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "IStream Read returned %d of %d bytes, error 0x%08X", int(read),
               int(size), unsigned(result));
      delete[] body;
      return;
    }
    run.postLength = size;
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Got %d bytes of stream data", int(size));
  }
  // From here run owns the array, and the next call frees it.
  run.postData = body;
  LPOLESTR mime = nullptr;
  ULONG fetched = 0;
  // Needs m_hRequest, so the request must be open before the body is taken. ADD with REPLACE puts
  // the line in if it is missing and overwrites it otherwise, so a re-send does not double it.
  if (SUCCEEDED(data->m_pIBindInfo->GetBindString(BINDSTRING_POST_DATA_MIME, &mime, 1, &fetched)) && fetched &&
      mime) {
    const std::u16string line = u"Content-Type: " + std::u16string(mime) + u"\r\n";
    if (!HttpAddRequestHeadersW(data->m_hRequest, line.c_str(), DWORD(-1),
                                HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE)) {
      // Does not stop the request: Send moves this error to m_dwSavedError and goes on.
      data->m_dwError = GetLastError();
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "HttpAddRequestHeadersW() failed with error %d",
               int(data->m_dwError.load()));
    }
  }
  CoTaskMemFree(mime);
}

// Errors that Handle_send_error shows under the common code ERROR_INTERNET_SEC_CERT_ERRORS. The
// two revocation errors are not among them; they reach the dialog under their own codes and join
// the certificate path only after the answer.
bool Is_certificate_error(DWORD error) {
  return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
         error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_CERT_ERRORS;
}

// What Send does next: another attempt on the same request handle, use of the response as it
// stands, an end with failure, or an end with a generated page.
enum class Answer { kResend, kResponse, kFailed, kPageReady };

// Step 16.9: an error of the send, through the error dialog.
Answer Handle_send_error(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  const DWORD error = data->m_dwError;
  // Saved because m_dwError is cleared further on, by the next attempt or when the response is
  // accepted.
  data->m_dwSavedError = error;
  const DWORD flags =
      FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;
  HWND owner = Document_window(data);
  // A certificate problem always asks: the host's accepted certificate
  // passes without one, so another certificate of it is new to the person.
  const DWORD answer =
      InternetErrorDlg(owner, data->m_hRequest, Is_certificate_error(error) ? ERROR_INTERNET_SEC_CERT_ERRORS : error,
                       flags, nullptr);
  // The dialog could not deal with this request. An unresolved name is then tried again, and other
  // errors lead to the generated page.
  if (answer == ERROR_INVALID_HANDLE) {
    if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) {
      // At most 20 retries with 200 ms between them, about four seconds of pauses. The counter is
      // shared with the failed status queries in Send, so both draw on one allowance.
      if (++run.statusQueries <= 20) {
        Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Name Not Resolved error detected -- Retrying");
        return Pause_request(data, 200) ? Answer::kResend : Answer::kFailed;
      }
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Name Not Resolved error detected -- Aborting");
      return Answer::kFailed;
    }
    // The page's script navigates to "ida:IDA_REFRESH" as soon as it runs, so the browser starts
    // again from there.
    if (!Set_generated_page(data, kPasswordRequiredPage)) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Out of memory!");
      data->m_dwError = DWORD(E_OUTOFMEMORY);
      return Answer::kFailed;
    }
    return Answer::kPageReady;
  }
  // Any other answer counts as a cancel. m_dwError keeps the send's error for the end of the
  // request.
  if (answer != ERROR_SUCCESS && answer != ERROR_INTERNET_FORCE_RETRY) {
    Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "User Cancelled");
    return Answer::kFailed;
  }
  // Bounds the loop when the same error returns after every confirmation: kHttpResendLimit
  // re-sends are allowed and the next one is refused.
  if (++run.resends > kHttpResendLimit) {
    Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Error %d still there after %d attempts -- Aborting", int(error),
             kHttpResendLimit);
    return Answer::kFailed;
  }
  if (Is_certificate_error(error) || error == ERROR_INTERNET_SEC_CERT_NO_REV ||
      error == ERROR_INTERNET_SEC_CERT_REV_FAILED) {
    // Reached only after the dialog was confirmed. The host is listed for later requests, and the
    // flags go on the open handle because it was created before the answer.
    AddAcceptedCertificateHost(run.host.c_str());
    Add_security_flags(data->m_hRequest);
    return Answer::kResend;
  }
  if (answer == ERROR_INTERNET_FORCE_RETRY) {
    // The browser may have closed while the dialog was up, so the test of the call object comes
    // before the settings are touched.
    Browser_call browser(data);
    if (browser && error == ERROR_INTERNET_INCORRECT_PASSWORD && run.status == 407) {
      BrowserSettings& settings = browser->m_sSettings;
      const bool proxied = (run.https ? settings.m_nHttpsProxyType : settings.m_nHttpProxyType) ==
                           INTERNET_OPEN_TYPE_PROXY;
      if (proxied) {
        // References to the pointers inside the settings, chosen by scheme, so that freeing and
        // clearing changes the settings themselves. The proxy refused this pair; once it is
        // cleared, later passes no longer put it on their request handles.
        WCHAR*& user = run.https ? settings.m_pwszHttpsProxyUser : settings.m_pwszHttpProxyUser;
        WCHAR*& password = run.https ? settings.m_pwszHttpsProxyPassword : settings.m_pwszHttpProxyPassword;
        delete[] user;
        delete[] password;
        user = password = nullptr;
      }
    }
    return Answer::kResend;
  }
  // The dialog returned without asking for a retry, so the response that came with the error is
  // used, such as the page sent with a 401.
  data->m_dwError = 0;
  return Answer::kResponse;
}

// Step 16: sends until there is a status, re-sending as the answers say.
Step Send(RequestRun& run, const Pass_settings& settings) {
  CHttpHandlerThreadData* data = run.data;
  for (;;) {
    // Taken again in every round, since each attempt needs a complete body and the verb decides
    // whether there is one.
    Take_post_data(run);
    DWORD option = DWORD(data->m_nPriority);
    InternetSetOptionW(data->m_hRequest, INTERNET_OPTION_REQUEST_PRIORITY, &option, sizeof option);
    option = settings.connectTimeout;
    InternetSetOptionW(data->m_hRequest, INTERNET_OPTION_CONNECT_TIMEOUT, &option, sizeof option);
    option = settings.receiveTimeout;
    InternetSetOptionW(data->m_hRequest, INTERNET_OPTION_RECEIVE_TIMEOUT, &option, sizeof option);
    // The address the access list checked, whatever the name says now.
    const std::u16string address = qx::WidenUtf8(run.address);
    InternetSetOptionW(data->m_hRequest, INTERNET_OPTION_QX_SERVER_ADDRESS, const_cast<WCHAR*>(address.c_str()),
                       DWORD(address.size()));

    // Set before the call for the callback's sake: REQUEST_SENT counts only up to kRequestSending,
    // and a completion only up to kRequestSent.
    data->m_eState = kRequestSending;
    ResetEvent(data->m_hEvent);
    if (run.postData && run.postLength) {
      Log_hex_dump(LOGMOD_WEBHANDLER, run.postData, run.postLength, "HTTP request contents:");
    }
    const BOOL sent = HttpSendRequestW(data->m_hRequest, run.headers.empty() ? nullptr : run.headers.c_str(),
                                       DWORD(run.headers.size()), run.postData, run.postLength);
    // Read at once, before another call can change the thread's last error.
    const DWORD sendError = sent ? 0 : GetLastError();
    // An error left by the previous attempt or by the Content-Type line is put aside, as
    // Handle_send_error asks for a re-send without clearing it.
    if (data->m_dwError) {
      data->m_dwSavedError = data->m_dwError;
      data->m_dwError = 0;
    }
    if (sent) {
      // The call finished at once, so both waits below find their state already reached.
      data->m_eState = kRequestSendComplete;
    } else if (sendError != ERROR_IO_PENDING) {
      data->m_dwError = sendError;
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "HttpSendRequestW() failed with error %d", int(sendError));
      // A send refused at the start ends the request without the dialog; errors reported later
      // through the callback do reach it.
      return Step::kFailed;
    }
    if (Log_enabled(LOG_INFO)) {
      WCHAR sentHeaders[2001] = {};
      // One character less than the buffer, which was zeroed, so the text stays terminated.
      DWORD size = sizeof sentHeaders - sizeof(WCHAR);
      if (HttpQueryInfoW(data->m_hRequest, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS,
                         sentHeaders, &size, nullptr)) {
        Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "HTTP Headers Sent:\r\n%s", Narrow(sentHeaders).c_str());
      }
    }
    // The wait has two stages: a limited one until the request has gone out, then one without a
    // limit for the completion. A request that never leaves is thus noticed early, while a slow
    // server is left to WinINet's own timeouts.
    if (!Wait_for_state(data, kRequestSent, kRequestSentWaitMs)) return Step::kFailed;
    if (!data->m_bCallingClassAvailable) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "!m_bCallingClassAvailable");
      return Step::kFailed;
    }
    // The limited wait also returns true on a timeout, so only the state shows that the request
    // never went out. This is the failure that earns the second attempt.
    if (data->m_eState < kRequestSent) {
      return Retry_or_abort(run, "Error: INTERNET_STATUS_REQUEST_SENT not seen.  Aborting!",
                            "Error: INTERNET_STATUS_REQUEST_SENT not seen.  Trying again.");
    }
    if (!Wait_for_state(data, kRequestSendComplete, INFINITE)) return Step::kFailed;
    if (!data->m_bCallingClassAvailable) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "!m_bCallingClassAvailable");
      return Step::kFailed;
    }
    // The comparison relies on kRequestFailed being ordered above kRequestSendComplete: a failed
    // send passes this test and is picked out by the next one.
    if (data->m_eState < kRequestSendComplete) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Error: pData->m_eState == %d", int(data->m_eState.load()));
      return Step::kFailed;
    }
    if (data->m_eState == kRequestFailed) {
      // The error is the send's; it goes to the dialog below.
    } else {
      DWORD status = 0;
      DWORD size = sizeof status;
      if (!HttpQueryInfoW(data->m_hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                          nullptr)) {
        data->m_dwError = GetLastError();
        // The 21st failure gives up; before that the worker pauses 200 ms, and the continue
        // repeats the whole send, not just the query.
        if (++run.statusQueries > 20) {
          Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "HttpQueryInfoW() failed with error %d -- Aborting",
                   int(data->m_dwError.load()));
          return Step::kFailed;
        }
        Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "HttpQueryInfoW() failed with error %d -- Retrying",
                 int(data->m_dwError.load()));
        if (!Pause_request(data, 200)) return Step::kFailed;
        continue;
      }
      run.status = status;
      Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "Status Code: %d", int(status));
      // To WinINet a 401 or 407 is a completed request. Turning it into an error takes it to the
      // dialog, which asks for the credentials, and run.status later tells the proxy's refusal
      // from the server's.
      if (!data->m_dwError && (status == 401 || status == 407)) data->m_dwError = ERROR_INTERNET_INCORRECT_PASSWORD;
    }
    if (!data->m_dwError) return Step::kResponse;
    switch (Handle_send_error(run)) {
      // Inside the switch, continue applies to the surrounding loop and starts the next attempt.
      case Answer::kResend: continue;
      case Answer::kResponse: return Step::kResponse;
      case Answer::kPageReady: return Step::kPageReady;
      case Answer::kFailed: return Step::kFailed;
    }
  }
}

// One pass from the network wait to a status (or the end).
Step Send_pass(RequestRun& run) {
  for (;;) {
    // Repeated on every round, because a failed attempt may mean that the device has lost its
    // network.
    if (!Wait_for_network(run)) return Step::kFailed;
    if (run.host.empty()) {
      Fail_with_last_error(run, "InternetCrackUrlW() failed to get Host Name");
      return Step::kFailed;
    }
    Pass_settings proxy;
    {
      // The inner braces end the hold on the browser before Connect starts waiting; after that
      // only the copied settings are used. A retry copies them again and so sees changes made
      // since.
      Browser_call browser(run.data);
      if (!browser) {
        run.data->m_hrResult = E_FAIL;
        return Step::kFailed;
      }
      proxy = Settings_for(browser->m_sSettings, run.https);
    }
    Step step = Connect(run, proxy);
    if (step != Step::kResponse) return step;
    step = Open_request(run, proxy);
    // Retry_or_abort asks for this once per run and then reports failure, so the loop ends.
    if (step == Step::kNetworkWait) continue;
    if (step != Step::kResponse) return step;
    if (!Extra_headers(run, proxy)) return Step::kFailed;
    step = Send(run, proxy);
    if (step == Step::kNetworkWait) continue;
    return step;
  }
}

// Atomic because a hook may be set while workers run; null means that none is set.
std::atomic<void (*)(const WCHAR*)> g_passHook{nullptr};
std::atomic<void (*)(CHttpHandlerThreadData*)> g_endHook{nullptr};

// Every pass of the request, until its body is there or it failed.
void Run_passes(RequestRun& run) {
  CHttpHandlerThreadData* data = run.data;
  Log_line(LOG_INFO, LOGMOD_WEBHANDLER, "HttpHandlerThread( %s )", Narrow(data->m_pwszUrl).c_str());
  if (!Hop_admitted(run, data->m_pwszUrl, ERROR_INTERNET_NAME_NOT_RESOLVED)) return;
  for (;;) {
    // Loaded once into a local, so the pointer tested is the one called, even if the hook is
    // changed in between.
    if (auto* hook = g_passHook.load()) hook(data->m_pwszUrl);
    // The temporary lives only for this test, so the browser is not held during the pass.
    if (!Browser_call(data)) return;  // the browser closed
    if (!Prepare_pass(run)) return;
    const Step step = Send_pass(run);
    // A generated page ends the passes here just as a failure does; there is no response to read.
    if (step != Step::kResponse) return;
    if (!Read_http_response(run)) return;
    // A true result from Read_http_response asks for another pass. With a limit of N, N further
    // passes are made and the next one fails with ERROR_HTTP_REDIRECT_FAILED.
    if (++run.redirects > kHttpRedirectLimit) {
      Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "More than %d redirects -- Aborting", kHttpRedirectLimit);
      data->m_dwError = ERROR_HTTP_REDIRECT_FAILED;
      return;
    }
    // From now on Choose_verb goes by the redirect's status instead of the control's verb.
    run.redirected = true;
  }
}

// Runs a part of a request. The client throws nothing, but a library below
// it may: what it throws ends the part, is logged and becomes the request's
// error, and the worker lives on.
template <class Part>
bool Run_guarded(CHttpHandlerThreadData* data, Part&& part) {
  // The message is copied into this buffer because the exception object is gone once its handler
  // ends. The text and error set here serve for a throw of unknown type.
  char what[200] = "an unknown exception";
  DWORD error = ERROR_INTERNET_INTERNAL_ERROR;
  try {
    part();
    return true;
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler has to stand first to give
    // ERROR_OUTOFMEMORY.
    qx_snprintf(what, sizeof what, "%s", "out of memory");
    error = ERROR_OUTOFMEMORY;
  } catch (const std::exception& thrown) {
    qx_snprintf(what, sizeof what, "%s", thrown.what());
  } catch (...) {
  }
  data->m_dwError = error;
  Log_line(LOG_CRITICAL, LOGMOD_WEBHANDLER, "Caught exception (%s) -- the request ends", what);
  return false;
}

}  // namespace

// Runs on the worker's thread at the start of every pass, with the URL of that pass; null takes
// the hook away.
void Set_request_pass_hook(void (*hook)(const WCHAR* url)) { g_passHook = hook; }
// Runs once per request, on the worker's thread, after the end steps; null takes the hook away.
void Set_request_end_hook(void (*hook)(CHttpHandlerThreadData* data)) { g_endHook = hook; }

// Runs the whole request on the calling thread and returns when it has ended. Without a record or
// a URL it returns at once, and then neither the end steps nor the end hook run.
void RunHttpRequest(CHttpHandlerThreadData* data) {
  if (!data || !data->m_pwszUrl) return;
  RequestRun run(data);
  // The result is not looked at, because the end has to run after a success, a failure or an
  // exception alike; what went wrong is in the record.
  Run_guarded(data, [&] { Run_passes(run); });
  // The end itself cut short: the browser is told, the bind information
  // goes back.
  if (!Run_guarded(data, [&] { End_http_request(run); })) Run_guarded(data, [&] { End_after_fault(run); });
  // Called last, while run still exists, so the hook sees the record after End_http_request has
  // finished with it.
  if (auto* hook = g_endHook.load()) hook(data);
}
