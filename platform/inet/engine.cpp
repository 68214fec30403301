// The engine thread: libcurl's multi interface for every request of the
// process, the status events it produces, and the body buffer between
// libcurl and InternetReadFile.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <map>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/inet/cache.h"
#include "platform/inet/curl_calls.h"
#include "platform/inet/cookies.h"
#include "platform/inet/internet.h"
#include "platform/inet/url.h"

namespace qx::inet {
namespace {

using Clock = std::chrono::steady_clock;

// One send of a request, owned by the engine thread.
struct Transfer {
  // Keeps the request alive while libcurl's callbacks reach it through a raw Transfer pointer.
  std::shared_ptr<Request> request;
  // The send this transfer belongs to. Once the request's own number has moved on, the header and
  // body callbacks and Finish refuse to touch the request, so an old send cannot write into a
  // newer response.
  uint64_t generation = 0;
  CURL* easy = nullptr;
  // libcurl keeps the pointer to such a list and does not copy it, so both lists must live until
  // Remove has cleaned up the handle.
  curl_slist* headers = nullptr;
  curl_slist* connectTo = nullptr;
  std::string url;
  std::string host;  // lower case, for cookies and certificates
  std::string path;
  // Handed to libcurl without a copy; it must not change or move while the transfer runs.
  std::string body;
  bool cookies = true;
  bool viaProxy = false;
  bool tunnel = false;       // https through a proxy: CONNECT comes first
  bool tunnelDone = false;
  bool tunnelRefused = false;  // the proxy's answer to CONNECT is the response
  bool followRedirects = false;
  std::string headerBlock;
  // True from the opening of a socket until the request goes out on it; a reused connection opens
  // none and so reports no connect.
  bool connecting = false;
  bool resolvingReported = false;
  size_t requestBytes = 0;
  size_t bodySent = 0;
  bool headersOut = false;
  bool sentReported = false;
  Clock::time_point lastActivity;
  Clock::time_point requestOut;   // the request last sent: its headers are due within the time-out
  Clock::time_point floorStart;   // the body's current low-speed window
  size_t floorBytes = 0;
  DWORD receiveTimeout = 0;
  // When set, it wins over libcurl's code in Finish. A callback that returns 0 gives just
  // CURLE_WRITE_ERROR, which would hide the real cause.
  DWORD error = 0;  // our own reason to end it
  TlsCheck tls;
  char errorText[CURL_ERROR_SIZE] = {};
};

// At most one transfer for each request. The map has no lock, so it must be used on the engine
// thread alone. It is never freed, so the detached thread cannot meet a destroyed map at process
// exit.
std::map<Request*, std::unique_ptr<Transfer>>& Transfers() {
  static auto* transfers = new std::map<Request*, std::unique_ptr<Transfer>>;
  return *transfers;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only the text is lowered: the part must be given in lower case.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  return Lower(std::string(text)).find(part) != std::string::npos;
}

// Called when the last byte is out and again when the final headers come, since a server may
// answer before it has taken the whole body. The flag makes the first call count.
void ReportSent(Transfer& t) {
  if (t.sentReported) return;
  t.sentReported = true;
  QueueNumber(t.request, INTERNET_STATUS_REQUEST_SENT, static_cast<DWORD>(t.requestBytes + t.bodySent));
}

// The bytes of the body go on through the buffer; a full buffer stops
// libcurl until the reader has taken some.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  Request& r = *t->request;
  const size_t n = size * count;
  std::lock_guard<std::mutex> hold(r.lock);
  // A count other than n makes libcurl end the transfer.
  if (r.closed || r.generation != t->generation) return 0;
  // Claims the bytes as taken, so the body of a followed redirect is dropped and the transfer goes
  // on.
  if (r.phase != Request::Phase::Responded) return n;  // a response that is not the final one
  // An empty buffer takes a piece of whatever size; otherwise a piece larger than the limit would
  // pause for ever. On a pause libcurl keeps the piece and hands it over again after
  // ResumeTransfer, so nothing may be appended here.
  if (r.Buffered() > 0 && r.Buffered() + n > kBodyBufferLimit) {
    r.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // Bytes already read are cut off only once they are more than half. With 100 bytes held, a start
  // of 50 leaves them in place and a start of 51 moves the other 49 to the front, so small reads
  // do not each shift the whole buffer.
  if (r.bodyStart > 0 && r.bodyStart * 2 > r.body.size()) {
    r.body.erase(0, r.bodyStart);
    r.bodyStart = 0;
  }
  r.body.append(data, n);
  r.peakBuffered = std::max(r.peakBuffered, r.Buffered());
  t->lastActivity = Clock::now();
  t->floorBytes += n;
  // Runs under r.lock, which it and TakeBody rely on to keep the buffer and the pending read in
  // step.
  r.ServePendingRead();
  r.changed.notify_all();  // a synchronous reader waits for each piece
  return n;
}

// Other 3xx answers, such as 300 or 304, are final responses and go to the caller.
bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The cache key: addresses that differ only after the '#' share one entry. Without a '#', find
// gives npos and the whole text stays.
std::u16string WithoutFragment(const std::u16string& url) { return url.substr(0, url.find(u'#')); }

std::u16string ExtensionOf(const std::u16string& url) {
  std::u16string path = url.substr(0, url.find_first_of(u"?#"));
  size_t slash = path.rfind(u'/');
  size_t dot = path.rfind(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return u"";
  return path.substr(dot + 1, 8);
}

// Whether the final response goes into the cache as it is read.
bool Cacheable(const Request& r) {
  if (r.flags & INTERNET_FLAG_NO_CACHE_WRITE) return false;
  if (r.verb != u"GET" || r.head.status != 200) return false;
  auto control = FieldValue(r.head.fields, "Cache-Control");
  bool noStore = control && ContainsNoCase(*control, "no-store");
  // A "no-store" response is still written when the caller asked for a file.
  return !noStore || (r.flags & INTERNET_FLAG_NEED_FILE);
}

void OpenCacheFile(Request& r) {
  if (!Cacheable(r)) return;
  r.cacheWritten = 0;
  std::u16string file;
  if (!NewCacheFile(WithoutFragment(r.currentUrl), ExtensionOf(r.currentUrl), file)) return;
  std::string host;
  // Both a path that cannot be mapped and a failed open give -1. The response then goes on
  // uncached, and the file just made is discarded.
  int fd = qx::fs::MapPath(file.c_str(), host) ? qx::fs::OpenMapped(host, O_WRONLY | O_TRUNC) : -1;
  if (fd < 0) {
    DiscardCacheFile(file);
    return;
  }
  // Set together with cacheFile and only on success; a cacheFd of 0 or more tells TakeBody that a
  // file is being filled.
  r.cacheFd = fd;
  r.cacheFile = file;
}

// A complete header block: intermediate ones are passed over, the final
// one becomes the response.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  Request& r = *t->request;
  const size_t n = size * count;
  // A unique_lock, because the lock is let go around the cookie call below.
  std::unique_lock<std::mutex> hold(r.lock);
  if (r.closed || r.generation != t->generation) return 0;
  t->lastActivity = Clock::now();
  // Bounds what a server can make us hold before its blank line comes.
  if (t->headerBlock.size() + n > kHeaderBlockLimit) {
    t->error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return 0;
  }
  t->headerBlock.append(data, n);
  std::string_view line(data, n);
  // libcurl hands over one header line at a time; the empty line closes the block, and until then
  // lines are just collected.
  if (line != "\r\n" && line != "\n") return n;
  ResponseHead head;
  if (!ParseResponseHead(t->headerBlock, head)) {
    t->error = ERROR_HTTP_INVALID_SERVER_RESPONSE;
    return 0;
  }
  // Taken before the clear, for the RESPONSE_RECEIVED count below.
  const size_t blockSize = t->headerBlock.size();
  t->headerBlock.clear();
  if (head.status / 100 == 1) return n;
  // The first final block on a tunnel is the proxy's. A 200 opens the tunnel and the server's own
  // block follows; a 407, say, falls through and becomes the response the caller sees.
  if (t->tunnel && !t->tunnelDone) {
    if (head.status / 100 == 2) {
      t->tunnelDone = true;
      return n;
    }
    t->tunnelRefused = true;
  } else if (t->followRedirects && IsRedirect(head.status)) {
    // libcurl follows the redirect by itself; this keeps currentUrl in step for the cache and the
    // status event. A redirect without a Location falls out of this branch and is the final
    // response.
    if (auto location = FieldValue(head.fields, "Location")) {
      std::u16string next;
      DWORD error = 0;
      if (CombineUrl(r.currentUrl, Latin1(*location), ICU_NO_ENCODE, next, error)) {
        r.currentUrl = next;
        QueueText(t->request, INTERNET_STATUS_REDIRECT, next);
      }
      return n;
    }
  }
  std::vector<std::string> cookies;
  for (std::string_view value : FieldValues(head.fields, "Set-Cookie")) cookies.emplace_back(value);
  if (t->cookies && !cookies.empty()) {
    // The cookie call runs without the request's lock, so the request may be closed or sent anew
    // meanwhile. That is why both conditions are tested again once the lock is back.
    hold.unlock();
    bool accepted = NoteResponseCookies(t->host, t->path, cookies);
    hold.lock();
    if (r.closed || r.generation != t->generation) return 0;
    if (!accepted) {
      t->error = ERROR_HTTP_COOKIE_DECLINED;
      return 0;
    }
  }
  // First, so that REQUEST_SENT comes before RECEIVING_RESPONSE even when the server answers
  // early.
  ReportSent(*t);
  QueueStatus(t->request, INTERNET_STATUS_RECEIVING_RESPONSE);
  QueueNumber(t->request, INTERNET_STATUS_RESPONSE_RECEIVED, static_cast<DWORD>(blockSize));
  if (t->cookies && !cookies.empty())
    QueueNumber(t->request, INTERNET_STATUS_COOKIE_RECEIVED, static_cast<DWORD>(cookies.size()));
  r.head = std::move(head);
  r.phase = Request::Phase::Responded;
  // The low-speed window begins with the body; until here the header time-out in ReceiveTimedOut
  // applied.
  t->floorStart = t->lastActivity;
  t->floorBytes = 0;
  // Needs r.head in place, since Cacheable reads the status and the fields from it.
  OpenCacheFile(r);
  // An asynchronous send completes at its headers, not at the end of its body; Finish therefore
  // queues no second result for a request that has responded.
  if (r.sendAsync) QueueResult(t->request, INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
  r.changed.notify_all();
  return n;
}

// libcurl asks for a socket once it has an address, so the two name events are reported here
// together, after the look-up. A further address tried in the same transfer adds only another
// CONNECTING event.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, struct curl_sockaddr* address) {
  auto* t = static_cast<Transfer*>(user);
  char text[64] = {};
  if (address->family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address->addr)->sin_addr, text, sizeof text);
  else if (address->family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address->addr)->sin6_addr, text, sizeof text);
  std::u16string ip = WidenUtf8(text);
  if (!t->resolvingReported) {
    t->resolvingReported = true;
    UrlParts parts;
    DWORD error = 0;
    std::u16string url = WidenUtf8(t->url);
    SplitUrl(url, parts, error);
    QueueText(t->request, INTERNET_STATUS_RESOLVING_NAME, std::u16string(parts.host));
    QueueText(t->request, INTERNET_STATUS_NAME_RESOLVED, ip);
  }
  QueueText(t->request, INTERNET_STATUS_CONNECTING_TO_SERVER, ip);
  t->connecting = true;
  // SOCK_CLOEXEC keeps the connection out of programs this process starts. A failed call returns
  // -1, which is libcurl's CURL_SOCKET_BAD.
  return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// libcurl calls this when the connection is ready and just before the request goes out, on a
// reused connection too and again for each redirect followed.
int OnConnected(void* user, char* primaryIp, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (t->connecting) {
    t->connecting = false;
    QueueText(t->request, INTERNET_STATUS_CONNECTED_TO_SERVER, WidenUtf8(primaryIp));
  }
  QueueStatus(t->request, INTERNET_STATUS_SENDING_REQUEST);
  // Restarts the header time-out, so time spent connecting is not charged to the server's answer.
  t->lastActivity = t->requestOut = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// What libcurl sends: the request headers as sent, and when it is all out.
int OnTrace(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (type == CURLINFO_HEADER_OUT) {
    std::string_view block(data, size);
    // The proxy's CONNECT is not the caller's request; its headers must not show up in sentHeaders
    // or in the byte count.
    if (block.starts_with("CONNECT ")) return 0;
    {
      std::lock_guard<std::mutex> hold(t->request->lock);
      t->request->sentHeaders.assign(block);
    }
    t->headersOut = true;
    t->requestBytes = size;
    // The line break before the name keeps a field such as "X-Cookie:" from matching.
    if (block.find("\nCookie:") != std::string_view::npos)
      QueueNumber(t->request, INTERNET_STATUS_COOKIE_SENT, 1);
  } else if (type == CURLINFO_DATA_OUT) {
    t->bodySent += size;
  } else {
    return 0;
  }
  // Moves on with every piece sent, so the wait for the response is measured from the end of a
  // long upload, not from its start.
  t->lastActivity = t->requestOut = Clock::now();
  // With no body this is 0 >= 0 and reports right after the headers; otherwise the last piece does
  // it.
  if (t->headersOut && t->bodySent >= t->body.size()) ReportSent(*t);
  return 0;
}

// The proxy a request goes through, or none.
struct ProxyChoice {
  bool use = false;
  std::string url;
};

bool GlobMatch(std::u16string_view pattern, std::u16string_view text) {
  if (pattern.empty()) return text.empty();
  // Tries every length for the star, the empty one included, and the rest of the pattern must
  // match up to the end. "*.lan" matches "a.b.lan" when the star has taken "a.b". Letters compare
  // without case.
  if (pattern[0] == u'*') {
    for (size_t i = 0; i <= text.size(); ++i)
      if (GlobMatch(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  return !text.empty() && towlower(pattern[0]) == towlower(text[0]) && GlobMatch(pattern.substr(1), text.substr(1));
}

std::vector<std::u16string> ListItems(const std::u16string& text) {
  std::vector<std::u16string> items;
  std::u16string item;
  // The added space closes the last item. Separators in a row make no empty items: "a;; b" gives
  // "a" and "b".
  for (char16_t c : text + u" ") {
    if (c == u' ' || c == u';' || c == u'\t' || c == u',') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

ProxyChoice ChooseProxy(const Session& session, bool secure, const std::u16string& host) {
  std::u16string proxy, bypass;
  if (session.accessType == INTERNET_OPEN_TYPE_PROXY) {
    proxy = session.proxy;
    bypass = session.bypass;
  } else if (session.accessType == INTERNET_OPEN_TYPE_PRECONFIG ||
             session.accessType == INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY) {
    InternetSettings settings = CurrentSettings();
    if (!settings.proxyEnabled) return {};
    proxy = settings.proxyServer;
    bypass = settings.proxyOverride;
  } else {
    return {};
  }
  for (const std::u16string& item : ListItems(bypass)) {
    if (item == u"<local>" ? host.find(u'.') == std::u16string::npos : GlobMatch(item, host)) return {};
  }
  std::u16string chosen;
  const std::u16string wanted = secure ? u"https=" : u"http=";
  // An entry for the scheme wins wherever it stands, and the first plain entry is the fallback.
  // From "ftp=a:1;c:3;http=b:2" a plain request gets "b:2"; a secure one finds no "https=" and
  // gets "c:3".
  for (const std::u16string& item : ListItems(proxy)) {
    if (item.size() > wanted.size() && _wcsnicmp(item.c_str(), wanted.c_str(), wanted.size()) == 0) {
      chosen = item.substr(wanted.size());
      break;
    }
    if (item.find(u'=') == std::u16string::npos && chosen.empty()) chosen = item;
  }
  if (chosen.empty()) return {};
  size_t scheme = chosen.find(u"://");
  if (scheme != std::u16string::npos) chosen = chosen.substr(scheme + 3);
  if (chosen.find(u':') == std::u16string::npos) chosen += u":80";
  return {true, "http://" + NarrowUtf8(chosen)};
}

std::string Narrow(const std::u16string& text) { return NarrowUtf8(text); }

// libcurl copies the text, so the line may be a temporary; the list's head is what append returns.
void AddHeader(Transfer& t, const std::string& line) { t.headers = Curl().slist_append(t.headers, line.c_str()); }

bool HasHeader(const HeaderList& headers, std::string_view name) { return FieldValue(headers, name).has_value(); }

// Everything libcurl needs for one send, from the handles' state.
bool Prepare(Transfer& t, const HeaderList& sendHeaders) {
  // The caller holds the request's lock, so these fields cannot change while they are read.
  Request& r = *t.request;
  auto connect = std::static_pointer_cast<Connect>(r.parent);
  auto session = std::static_pointer_cast<Session>(connect->parent);
  // The flag may sit on the connection or on the request; either one makes the send secure.
  const bool secure = ((r.flags | connect->flags) & INTERNET_FLAG_SECURE) != 0;
  CURL* e = t.easy;
  std::u16string server = connect->server;
  t.host = Lower(Narrow(server));
  {
    UrlParts parts;
    DWORD error = 0;
    std::u16string url = WidenUtf8(t.url);
    if (SplitUrl(url, parts, error)) t.path = Narrow(std::u16string(parts.path));
    if (t.path.empty()) t.path = "/";
  }
  ProxyChoice proxy = ChooseProxy(*session, secure, server);
  t.viaProxy = proxy.use;
  // Only a secure request needs CONNECT; a plain one is sent to the proxy itself.
  t.tunnel = proxy.use && secure;
  Curl().easy_setopt(e, CURLOPT_URL, t.url.c_str());
  Curl().easy_setopt(e, CURLOPT_PROXY, proxy.use ? proxy.url.c_str() : "");
  // The address the caller checked for the name, not a new answer for it.
  if (!proxy.use && !r.serverAddress.empty()) {
    // The form is host:port:address:port. The empty first port matches every port and the empty
    // last one keeps the port of the URL. The URL, the Host field and the TLS name still carry the
    // host's name.
    t.connectTo = Curl().slist_append(nullptr, (t.host + "::" + Narrow(r.serverAddress) + ":").c_str());
    Curl().easy_setopt(e, CURLOPT_CONNECT_TO, t.connectTo);
  }
  // Lets Run find the Transfer again from a finished handle.
  Curl().easy_setopt(e, CURLOPT_PRIVATE, &t);
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
  // Signals are process-wide; without this libcurl might use them for time-outs in a program with
  // several threads.
  Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Sends "/a/../b" as it stands; libcurl would otherwise shorten it to "/b".
  Curl().easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  // The reader gets the bytes as the server sent them, still compressed if Content-Encoding says
  // so.
  Curl().easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  Curl().easy_setopt(e, CURLOPT_SHARE, CookieShare());
  t.cookies = !(r.flags & INTERNET_FLAG_NO_COOKIES);
  if (t.cookies) Curl().easy_setopt(e, CURLOPT_COOKIEFILE, "");
  t.followRedirects = !(r.flags & INTERNET_FLAG_NO_AUTO_REDIRECT);
  Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, t.followRedirects ? 1L : 0L);
  Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // Both flags are needed to let a redirect change its scheme; with one or none, https stays on
  // https and http on http.
  const bool anyScheme = (r.flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP) && (r.flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS);
  Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, anyScheme ? "http,https" : (secure ? "https" : "http"));

  // Version: the request's own, else the registry's for direct or proxied requests.
  std::u16string version = r.version;
  if (version.empty()) {
    InternetSettings settings = CurrentSettings();
    version = (proxy.use ? settings.http11ViaProxy : settings.http11) ? u"HTTP/1.1" : u"HTTP/1.0";
  }
  const bool http10 = version == u"HTTP/1.0";
  Curl().easy_setopt(e, CURLOPT_HTTP_VERSION, http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);

  // Method and body.
  std::string verb = Narrow(r.verb);
  if (verb == "HEAD") {
    // Tells libcurl to expect no body, even where the answer's Content-Length announces one.
    Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (verb == "GET" && t.body.empty()) {
    Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    // The size is given because the body may hold zero bytes; without it libcurl would measure up
    // to the first one.
    Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
    Curl().easy_setopt(e, CURLOPT_POSTFIELDS, t.body.data());
    // POSTFIELDS has already chosen the POST form of sending; this changes just the word in the
    // request line, for PUT and the like.
    if (verb != "POST") Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }

  // Headers: ours first, then the request's own, then this send's.
  HeaderList all = r.headers;
  for (const auto& [name, value] : sendHeaders) {
    bool replaced = false;
    for (auto& field : all)
      if (EqualNoCase(field.first, name)) {
        field.second = value;
        replaced = true;
      }
    if (!replaced) all.emplace_back(name, value);
  }
  // libcurl copies string options, so the temporary may end with the statement. POSTFIELDS above
  // is the exception.
  if (!session->agent.empty()) Curl().easy_setopt(e, CURLOPT_USERAGENT, Narrow(session->agent).c_str());
  if (!r.referrer.empty()) Curl().easy_setopt(e, CURLOPT_REFERER, Narrow(r.referrer).c_str());
  if (!HasHeader(all, "Accept")) AddHeader(t, r.accept.empty() ? "Accept:" : "Accept: " + r.accept);
  // Stops libcurl from adding "Expect: 100-continue" to larger bodies and holding them back for
  // the server's go-ahead.
  AddHeader(t, "Expect:");
  // Without this libcurl would label the body as a form, which the caller did not say.
  if (!t.body.empty() && !HasHeader(all, "Content-Type")) AddHeader(t, "Content-Type:");
  if (http10 && (r.flags & INTERNET_FLAG_KEEP_CONNECTION) && !HasHeader(all, "Connection"))
    AddHeader(t, "Connection: Keep-Alive");
  if ((r.flags & INTERNET_FLAG_PRAGMA_NOCACHE) && !HasHeader(all, "Pragma")) AddHeader(t, "Pragma: no-cache");
  // A field with an empty value must be written "Name;" for libcurl to send it as "Name:"; given
  // as "Name:" it would be taken as a removal.
  for (const auto& [name, value] : all) AddHeader(t, value.empty() ? name + ";" : name + ": " + value);
  Curl().easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
  if (!(r.flags & INTERNET_FLAG_KEEP_CONNECTION) && http10) Curl().easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);

  // Credentials.
  if (!(r.flags & INTERNET_FLAG_NO_AUTH) && !r.userName.empty()) {
    // With Basic as the one method allowed, libcurl sends the credentials with the first request
    // and does not wait for a 401.
    Curl().easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    Curl().easy_setopt(e, CURLOPT_USERNAME, Narrow(r.userName).c_str());
    Curl().easy_setopt(e, CURLOPT_PASSWORD, Narrow(r.password).c_str());
  }
  if (proxy.use && !r.proxyUserName.empty()) {
    Curl().easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    Curl().easy_setopt(e, CURLOPT_PROXYUSERNAME, Narrow(r.proxyUserName).c_str());
    Curl().easy_setopt(e, CURLOPT_PROXYPASSWORD, Narrow(r.proxyPassword).c_str());
  }

  // Certificates: our own check (certs.cpp) decides.
  if (secure) {
    t.tls.host = t.host;
    const DWORD ignore = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                         SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_REVOCATION |
                         SECURITY_FLAG_IGNORE_WRONG_USAGE;
    // One of these flags is enough to set it.
    t.tls.ignoreAllowed = (r.securityFlags & ignore) != 0 ||
                          (r.flags & (INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID));
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    // In a resumed session the server does not send its certificate again, so every new connection
    // makes a full handshake.
    Curl().easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    Curl().easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, ConfigureTls);
    // ConfigureTls works on this same TlsCheck, and Finish reads what it saw from there.
    Curl().easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t.tls);
  }
  Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeout));
  // Enforced by Run through ReceiveTimedOut, not by libcurl; 0 means no limit.
  t.receiveTimeout = r.receiveTimeout;

  // The callbacks below get the address of the Transfer, so it must stay where it is until Remove.
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, &t);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, &t);
  Curl().easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  Curl().easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
  Curl().easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
  Curl().easy_setopt(e, CURLOPT_PREREQDATA, &t);
  // The trace callback is not called unless verbose mode is on.
  Curl().easy_setopt(e, CURLOPT_VERBOSE, 1L);
  Curl().easy_setopt(e, CURLOPT_DEBUGFUNCTION, OnTrace);
  Curl().easy_setopt(e, CURLOPT_DEBUGDATA, &t);
  return true;
}

// Below this a body only trickles: a host that sends a byte now and then
// would otherwise hold a page until the body limit, hours later. Far
// below any real link.
constexpr uint64_t kLowSpeedFloorBytesPerSecond = 32;

// Silence for the time-out; headers not whole within it of the request
// (a byte at a time resets no clock); or a body window under the floor.
bool ReceiveTimedOut(Transfer& t, bool responded, Clock::time_point now) {
  const auto limit = std::chrono::milliseconds(t.receiveTimeout);
  if (now - t.lastActivity > limit) return true;
  // A server that drips header bytes renews lastActivity but not requestOut, so the headers as a
  // whole keep their limit.
  if (!responded) return now - t.requestOut > limit;
  if (now - t.floorStart <= limit) return false;
  // A time-out of 30000 ms asks for 32 * 30000 / 1000 = 960 bytes in the window. Fewer end the
  // transfer; otherwise a new window starts at now.
  const bool slow = t.floorBytes < kLowSpeedFloorBytesPerSecond * t.receiveTimeout / 1000;
  t.floorStart = now;
  t.floorBytes = 0;
  return slow;
}

// The order matters: the handle leaves the multi handle, then is cleaned up, and only then go the
// lists it still points to. The Transfer itself must outlive this call, as it holds the error
// buffer and the body.
void Remove(Transfer& t) {
  Curl().multi_remove_handle(Engine::Get().Multi(), t.easy);
  Curl().easy_cleanup(t.easy);
  Curl().slist_free_all(t.headers);
  Curl().slist_free_all(t.connectTo);
}

// The failures in which the server was not reached or was lost, for which a cached copy may
// answer. A bad response or certificate is not among them.
bool NetworkFailure(DWORD error) {
  return error == ERROR_INTERNET_NAME_NOT_RESOLVED || error == ERROR_INTERNET_CANNOT_CONNECT ||
         error == ERROR_INTERNET_TIMEOUT || error == ERROR_INTERNET_CONNECTION_RESET ||
         error == ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
}

// The end of a send: the body is complete, or the request failed.
void Finish(Transfer& t, CURLcode code) {
  Request& r = *t.request;
  std::lock_guard<std::mutex> hold(r.lock);
  // The request has been sent again since; this end is no longer its concern.
  if (r.generation != t.generation) return;
  if (t.tls.seen.present) r.certificate = t.tls.seen;
  // libcurl reports a refused CONNECT as an error, yet the proxy's answer has reached the caller
  // as the response, so the send counts as complete.
  if ((code == CURLE_OK || t.tunnelRefused) && r.phase == Request::Phase::Responded) {
    r.eof = true;
  } else {
    // The most exact reason comes first: our own, then a certificate problem, then libcurl's code.
    // A refused cookie arrives with CURLE_WRITE_ERROR but stays ERROR_HTTP_COOKIE_DECLINED.
    DWORD error = t.error;
    if (!error && t.tls.seen.present && t.tls.seen.problems) error = CertificateError(t.tls.seen.problems);
    if (!error) error = t.viaProxy && code == CURLE_COULDNT_CONNECT ? ERROR_INTERNET_PROXY_SERVER_UNREACHABLE : ErrorOfCurl(code);
    r.error = error;
    r.errorText = t.errorText[0] ? t.errorText : Curl().easy_strerror(code);
    SetLastResponseInfo(error, r.errorText);
    if (r.phase == Request::Phase::Responded) {
      r.eof = true;  // the body ends early: the reader gets the error after the bytes
    } else if (NetworkFailure(error) && (r.flags & INTERNET_FLAG_CACHE_IF_NET_FAIL) && r.ServeFromCache()) {
      // ServeFromCache has made the request a responded one, so the failure is cleared and the
      // caller sees success.
      r.error = 0;
      if (r.sendAsync) QueueResult(t.request, INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
    } else {
      r.phase = Request::Phase::Failed;
      if (r.sendAsync) QueueResult(t.request, INTERNET_STATUS_REQUEST_COMPLETE, FALSE, error);
    }
  }
  // A read that still waits gets its bytes, the end or the error now, as no further callback will
  // come for it.
  r.ServePendingRead();
  r.changed.notify_all();
}

std::atomic<void (*)()> g_engineStartHook{nullptr};

}  // namespace

// Never deleted: the detached thread goes on using it until the process ends.
Engine& Engine::Get() {
  static Engine* engine = new Engine;
  return *engine;
}

Engine::Engine() {
  // Made before the thread starts, because Run uses it at once.
  multi_ = Curl().multi_init();
  // The thread owns what tells that it runs: once told, this frame may be
  // gone, and the thread must reach nothing of it.
  std::promise<void> running;
  std::future<void> ran = running.get_future();
  std::thread([this, running = std::move(running)]() mutable {
    thread_ = std::this_thread::get_id();
    // Comes before the hook and Run, since Run may call Engine::Get(), which waits for this
    // constructor, while the constructor waits for this promise. thread_ is set earlier, so it is
    // in place when the constructor returns.
    running.set_value();
    if (auto* hook = g_engineStartHook.load()) hook();
    Run();
  }).detach();
  ran.wait();
}

void Engine::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    work_.push_back(std::move(work));
  }
  // The wakeup ends the current multi_poll or, if none is running, the next one, so work posted
  // just before the wait is not left lying.
  Curl().multi_wakeup(multi_);
}

void Engine::Queue(Event event) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(std::move(event));
  }
  // On the engine thread no wakeup is needed: Run looks at events_ again before it waits.
  if (!OnEngineThread()) Curl().multi_wakeup(multi_);
}

void Engine::Deliver() {
  std::vector<Event> events;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Taken out as a whole, so Notify runs without lock_ and may lead back to Post or Queue.
    // Events added meanwhile wait for the next round.
    events.swap(events_);
  }
  for (Event& e : events) {
    switch (e.form) {
      case Event::Form::None: Notify(e.target, e.status, nullptr, 0); break;
      case Event::Form::Text:
        // The length counts the closing zero: a text of 2 characters gives 3 * sizeof(WCHAR). The
        // pointer is into the event and holds good only during the call.
        Notify(e.target, e.status, e.text.data(), static_cast<DWORD>((e.text.size() + 1) * sizeof(WCHAR)));
        break;
      case Event::Form::Number: Notify(e.target, e.status, &e.number, sizeof(DWORD)); break;
      case Event::Form::Result: Notify(e.target, e.status, &e.result, sizeof(INTERNET_ASYNC_RESULT)); break;
    }
  }
}

// One round runs the posted work, lets libcurl move data, finishes what is done, ends what has
// timed out and delivers the events; then the thread waits. The callbacks given to libcurl run
// inside these steps, on this thread.
void Engine::Run() {
  while (true) {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> hold(lock_);
      work.swap(work_);
    }
    for (auto& item : work) item();
    int running = 0;
    Curl().multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = Curl().multi_info_read(multi_, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      Curl().easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &t);
      // Copied now, because the message is no longer valid once Remove has taken out the handle.
      CURLcode code = message->data.result;
      if (!t) continue;
      // Out of the map first, but kept by this owner until Finish and Remove have used it.
      auto owned = std::move(Transfers()[t->request.get()]);
      Transfers().erase(t->request.get());
      Finish(*owned, code);
      Remove(*owned);
    }
    // A receive time-out counts only while libcurl may read.
    auto now = Clock::now();
    for (auto it = Transfers().begin(); it != Transfers().end();) {
      Transfer& t = *it->second;
      bool paused, responded;
      {
        std::lock_guard<std::mutex> hold(t.request->lock);
        paused = t.request->paused;
        responded = t.request->phase == Request::Phase::Responded;
      }
      if (paused) {
        // While the reader holds the transfer back the clocks stand at now, so a slow reader is
        // not taken for a silent server and a resumed transfer has its full time again.
        t.lastActivity = t.floorStart = now;
        t.floorBytes = 0;
      }
      if (!paused && t.receiveTimeout && ReceiveTimedOut(t, responded, now)) {
        t.error = ERROR_INTERNET_TIMEOUT;
        auto owned = std::move(it->second);
        // erase gives the next entry, which is why the loop advances only in the other branch.
        it = Transfers().erase(it);
        Finish(*owned, CURLE_OPERATION_TIMEDOUT);
        Remove(*owned);
      } else {
        ++it;
      }
    }
    Deliver();
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Work or events that came in during this round are handled before the thread waits.
      if (!work_.empty() || !events_.empty()) continue;
    }
    // Waits at most a second, so that the receive time-outs above are checked even when no data
    // comes; they may thus be noticed up to about a second late.
    Curl().multi_poll(multi_, nullptr, 0, 1000, nullptr);
  }
}

void StartTransfer(const std::shared_ptr<Request>& request, uint64_t generation) {
  // A request sent again gives up its earlier transfer first, as the map has room for one.
  StopTransfer(request);
  EnsureCookiesLoaded();
  auto t = std::make_unique<Transfer>();
  t->request = request;
  t->generation = generation;
  HeaderList sendHeaders;
  {
    std::lock_guard<std::mutex> hold(request->lock);
    // The request may have been closed or sent again before the engine got to this work.
    if (request->closed || request->generation != generation) return;
    t->url = request->pendingUrl;
    // Moved out: the pending body and headers serve this one send.
    t->body = std::move(request->pendingBody);
    sendHeaders = std::move(request->pendingHeaders);
  }
  t->easy = Curl().easy_init();
  // Left at their default, the clocks would look like a very long silence in the first round.
  t->lastActivity = t->requestOut = Clock::now();
  {
    std::lock_guard<std::mutex> hold(request->lock);
    Prepare(*t, sendHeaders);
  }
  CURLMcode added = Curl().multi_add_handle(Engine::Get().Multi(), t->easy);
  // Moving the pointer into the map does not move the Transfer, so this reference and the
  // addresses given to libcurl stay good.
  Transfer& placed = *t;
  Transfers()[request.get()] = std::move(t);
  if (added != CURLM_OK) {
    auto owned = std::move(Transfers()[request.get()]);
    Transfers().erase(request.get());
    Finish(placed, CURLE_FAILED_INIT);
    Remove(*owned);
  }
}

// Ends the transfer without Finish, so the request gets no event and no error from it.
void StopTransfer(const std::shared_ptr<Request>& request) {
  auto it = Transfers().find(request.get());
  if (it == Transfers().end()) return;
  auto owned = std::move(it->second);
  Transfers().erase(it);
  Remove(*owned);
}

void ResumeTransfer(const std::shared_ptr<Request>& request) {
  auto it = Transfers().find(request.get());
  if (it == Transfers().end()) return;
  {
    std::lock_guard<std::mutex> hold(request->lock);
    // TakeBody may post more than one resume before the first runs; the later ones stop here.
    if (!request->paused) return;
    request->paused = false;
  }
  // Called without the request's lock: libcurl may hand over the held piece at once, and OnBody
  // takes that lock and may pause again.
  Curl().easy_pause(it->second->easy, CURLPAUSE_CONT);
}

void SetEngineStartHookForTest(void (*hook)()) { g_engineStartHook = hook; }

void StopAllTransfersForTest() {
  for (auto& [request, transfer] : Transfers()) Remove(*transfer);
  Transfers().clear();
}

DWORD ErrorOfCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK: return ERROR_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT: return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
    case CURLE_COULDNT_RESOLVE_HOST: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
    case CURLE_INTERFACE_FAILED: return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_RANGE_ERROR:
    case CURLE_FILESIZE_EXCEEDED: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_PARTIAL_FILE: return ERROR_INTERNET_CONNECTION_ABORTED;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CURLE_OPERATION_TIMEDOUT: return ERROR_INTERNET_TIMEOUT;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_HTTP_REDIRECT_FAILED;
    // A callback returned 0 without a reason in t.error, as when the request was closed.
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED: return ERROR_INTERNET_LOGIN_FAILURE;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR: return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return ERROR_INTERNET_SEC_INVALID_CERT;
    case CURLE_SSL_INVALIDCERTSTATUS: return ERROR_INTERNET_SEC_CERT_REV_FAILED;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CRL_BADFILE: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case CURLE_PROXY: return ERROR_INTERNET_PROXY_SERVER_UNREACHABLE;
    default: return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// The body buffer.

DWORD Request::TakeBody(BYTE* out, DWORD size) {
  // May be less than asked for, down to 0 with an empty buffer. The caller holds the request's
  // lock.
  DWORD n = static_cast<DWORD>(std::min<size_t>(size, Buffered()));
  std::memcpy(out, body.data() + bodyStart, n);
  bodyStart += n;
  if (bodyStart == body.size()) {
    body.clear();
    bodyStart = 0;
  }
  if (cacheFd >= 0 && n > 0) {
    // A body the cache could never keep is not written past its limit.
    cacheWritten += n;
    // A short write counts as failed. Dropping the file costs only the cache entry; the reader
    // still gets its bytes.
    if (cacheWritten > CacheLimit() || ::write(cacheFd, out, n) != static_cast<ssize_t>(n)) DropCacheFile();
  }
  // Resumes only below half the limit, so that libcurl is not stopped and started around a full
  // buffer at each small read. It is posted because the handle belongs to the engine thread.
  if (paused && Buffered() < kBodyBufferLimit / 2) {
    auto self = std::static_pointer_cast<Request>(shared_from_this());
    Engine::Get().Post([self] { ResumeTransfer(self); });
  }
  // The entry is made when the last byte has been read, and not for a body that ended in an error.
  if (eof && Buffered() == 0 && error == 0) CommitCacheFile();
  return n;
}

void Request::ServePendingRead() {
  if (!readPending) return;
  auto self = std::static_pointer_cast<Request>(shared_from_this());
  // Buffered bytes go first, then the end or the error, so a body cut short still hands over what
  // arrived. With none of these the read stays pending.
  if (Buffered() > 0) {
    *readCount = TakeBody(readBuffer, readSize);
  } else if (eof && error == 0) {
    *readCount = 0;
    // The reader had emptied the buffer before the end was known, so TakeBody could not do this.
    CommitCacheFile();
  } else if (eof) {
    readPending = false;
    QueueResult(self, INTERNET_STATUS_REQUEST_COMPLETE, FALSE, error);
    return;
  } else {
    return;
  }
  readPending = false;
  QueueResult(self, INTERNET_STATUS_REQUEST_COMPLETE, TRUE, 0);
}

void Request::DropCacheFile() {
  if (cacheFd >= 0) ::close(cacheFd);
  cacheFd = -1;
  if (!cacheFile.empty()) DiscardCacheFile(cacheFile);
  cacheFile.clear();
}

void Request::CommitCacheFile() {
  // Nothing open: not cached, dropped, or committed before. Repeated calls therefore do no harm.
  if (cacheFd < 0) return;
  // A failed write may show up only at the close, so its result decides whether the entry is kept.
  bool written = ::close(cacheFd) == 0;
  cacheFd = -1;
  CacheEntry entry;
  entry.url = WithoutFragment(currentUrl);
  entry.file = cacheFile;
  entry.type = NORMAL_CACHE_ENTRY;
  entry.headers = Latin1(head.raw);
  entry.extension = ExtensionOf(currentUrl);
  if (auto modified = FieldValue(head.fields, "Last-Modified"))
    if (auto when = ParseHttpDate(*modified)) entry.modified = UnixToFileTime(*when);
  if (auto expires = FieldValue(head.fields, "Expires"))
    if (auto when = ParseHttpDate(*expires)) entry.expire = UnixToFileTime(*when);
  if (!written || !CommitCacheEntry(entry)) DiscardCacheFile(cacheFile);
  // Otherwise the destructor's DropCacheFile would discard the file just committed.
  cacheFile.clear();
}

// Called by Finish with the lock held. When it returns false, phase and head are as before, so the
// failure can still be reported.
bool Request::ServeFromCache() {
  CacheEntry entry;
  std::string host;
  if (!FindCacheEntry(WithoutFragment(currentUrl), entry) || entry.file.empty() ||
      !qx::fs::MapPath(entry.file.c_str(), host))
    return false;
  int fd = qx::fs::OpenMapped(host, O_RDONLY);
  if (fd < 0) return false;
  std::string headers;
  // Turns each character back into the byte it was widened from in CommitCacheFile.
  for (char16_t c : entry.headers) headers += static_cast<char>(c);
  // Stored headers that cannot be parsed are replaced by a plain 200, so the cached body can still
  // be read.
  if (!ParseResponseHead(headers, head)) ParseResponseHead("HTTP/1.1 200 OK\r\n\r\n", head);
  sourceFd = fd;
  phase = Phase::Responded;
  return true;
}

Request::~Request() {
  // A file still open here holds a body that was not read to its end, so it is discarded; after a
  // commit there is nothing left to drop.
  DropCacheFile();
  if (sourceFd >= 0) ::close(sourceFd);
}

}  // namespace qx::inet
