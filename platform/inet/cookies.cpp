// The cookie jar over libcurl's engine, its "cookie:" cache entries, and
// InternetSetCookie(Ex)/InternetGetCookie.
#include "platform/inet/cookies.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/inet/cache.h"
#include "platform/inet/curl_calls.h"
#include "platform/inet/http_text.h"
#include "platform/inet/internet.h"
#include "platform/inet/url.h"

namespace qx::inet {
namespace {

// Keeps one cookie jar for the process inside a libcurl share handle and mirrors its persistent
// cookies into cache entries. EnsureCookiesLoaded fills the jar from the entries of the current
// device root; after that the jar is the source, and SyncEntry rewrites an entry from it when a
// response or a caller changes a persistent cookie. Cookies pass to and from the engine as lines
// of seven tab-separated fields, which ParseJarLine and JarLine convert. The Win32 calls check the
// URL first, then load, then list or change the jar.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

// The access kind is ignored, so two readers of the same data also wait for each other; a plain
// mutex per kind of data is enough because unlock is told the kind but not the access.
void LockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { g_shareLocks[data].lock(); }
void UnlockShare(CURL*, curl_lock_data data, void*) { g_shareLocks[data].unlock(); }

// One cookie as the engine lists it.
struct JarCookie {
  std::string domain;  // lower case, without a leading dot
  bool tailMatch = false;
  std::string path;
  bool secure = false;
  int64_t expires = 0;  // 0: a session cookie
  std::string name, value;
  bool httpOnly = false;
};

// Fields in order: domain, subdomain flag, path, secure flag, expiry, name, value. The line
// ".example.com TRUE / FALSE 0 id 7", with tabs between, gives domain example.com, tailMatch true
// and a session cookie id=7. Pass a fresh JarCookie: httpOnly is set here but not cleared, and a
// refused line leaves the cookie as it was.
bool ParseJarLine(std::string_view line, JarCookie& cookie) {
  std::vector<std::string_view> fields = SplitFields(line, '\t');
  if (fields.size() != 7) return false;
  std::string_view domain = fields[0];
  if (domain.starts_with("#HttpOnly_")) {
    cookie.httpOnly = true;
    domain.remove_prefix(10);
  }
  if (domain.starts_with('.')) domain.remove_prefix(1);
  cookie.domain = std::string(domain);
  // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
  // may hold.
  for (char& c : cookie.domain) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // Subdomain matching comes from this flag, not from the leading dot, which was dropped above so
  // that domains compare equal in either spelling.
  cookie.tailMatch = fields[1] == "TRUE";
  cookie.path = std::string(fields[2]);
  cookie.secure = fields[3] == "TRUE";
  cookie.expires = std::strtoll(std::string(fields[4]).c_str(), nullptr, 10);
  cookie.name = std::string(fields[5]);
  cookie.value = std::string(fields[6]);
  return true;
}

// The inverse of ParseJarLine: it puts back the HttpOnly prefix and the leading dot, so a parsed
// cookie can return to the engine or go to an entry's file with its attributes intact.
std::string JarLine(const JarCookie& c) {
  std::string domain = (c.httpOnly ? "#HttpOnly_" : "") + std::string(c.tailMatch ? "." : "") + c.domain;
  return domain + "\t" + (c.tailMatch ? "TRUE" : "FALSE") + "\t" + c.path + "\t" + (c.secure ? "TRUE" : "FALSE") +
         "\t" + std::to_string(c.expires) + "\t" + c.name + "\t" + c.value;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

class Jar {
 public:
  // The lock callbacks are set before any data is shared, since request handles on other threads
  // use the same share. The easy handle makes no transfer here; it is only the means to list and
  // edit the shared cookies.
  Jar() {
    share_ = Curl().share_init();
    Curl().share_setopt(share_, CURLSHOPT_LOCKFUNC, LockShare);
    Curl().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, UnlockShare);
    Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    Curl().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    easy_ = Curl().easy_init();
    Curl().easy_setopt(easy_, CURLOPT_SHARE, share_);
  }
  CURLSH* Share() const { return share_; }

  // Returns a copy, so callers can filter or move from it without holding the lock; the jar may
  // change meanwhile. An empty jar leaves the list null, which both the loop and slist_free_all
  // accept.
  std::vector<JarCookie> List() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<JarCookie> cookies;
    struct curl_slist* list = nullptr;
    Curl().easy_getinfo(easy_, CURLINFO_COOKIELIST, &list);
    for (struct curl_slist* item = list; item; item = item->next) {
      JarCookie cookie;
      if (ParseJarLine(item->data, cookie)) cookies.push_back(std::move(cookie));
    }
    Curl().slist_free_all(list);
    return cookies;
  }
  // A line in the engine's text form, or one of its commands.
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    Curl().easy_setopt(easy_, CURLOPT_COOKIELIST, line.c_str());
  }
  // An expired copy replaces a cookie; the engine never sends it again.
  void Expire(JarCookie cookie) {
    // 1 is a time long past, whereas 0 would turn the cookie into a session cookie and keep it
    // alive.
    cookie.expires = 1;
    Add(JarLine(cookie));
  }

  // Guards loadedRoot and is held for a whole load. It is taken before lock_, which Add takes
  // inside; the opposite order could deadlock.
  std::mutex loadLock;
  std::string loadedRoot;

 private:
  CURLSH* share_;
  CURL* easy_;
  // An easy handle must not be used by two threads at once, so List and Add take this lock. The
  // share's own locks protect the cookies from transfers running on other handles.
  std::mutex lock_;
};

// Never deleted, so the share stays valid for requests still running while the process exits.
Jar& TheJar() {
  static Jar* jar = new Jar;
  return *jar;
}

// Domain example.com and path /shop give "cookie:example.com/shop". The prefix is the one
// EnsureCookiesLoaded searches for, so the two must change together.
std::u16string EntryUrl(const std::string& domain, const std::string& path) {
  return u"cookie:" + WidenUtf8(domain + path);
}

// A cookie whose expiry equals the current second is already dead.
bool Live(const JarCookie& c, int64_t now) { return c.expires == 0 || c.expires > now; }

// Rewrites the "cookie:" entry of one domain and path from the jar.
void SyncEntry(const std::string& domain, const std::string& path) {
  int64_t now = Now();
  std::string text;
  int64_t latest = 0;
  for (const JarCookie& c : TheJar().List()) {
    // The expiry test also leaves out session cookies, whose 0 is below any current time. With now
    // at 1000, expiries 0, 900, 1500 and 2000 leave the last two, and the entry expires at 2000.
    if (c.domain != domain || c.path != path || c.expires <= now) continue;
    text += JarLine(c) + "\n";
    latest = std::max(latest, c.expires);
  }
  std::u16string url = EntryUrl(domain, path);
  if (text.empty()) {
    CacheEntry old;
    // With no persistent cookie left the entry goes too; looking it up first avoids a delete call
    // for an entry that never existed.
    if (FindCacheEntry(url, old)) DeleteUrlCacheEntryW(url.c_str());
    return;
  }
  CacheEntry entry;
  entry.url = url;
  entry.type = COOKIE_CACHE_ENTRY;
  entry.extension = u"txt";
  entry.expire = UnixToFileTime(latest);
  if (!NewCacheFile(url, entry.extension, entry.file)) return;
  std::string host;
  if (!qx::fs::MapPath(entry.file.c_str(), host)) return;
  int fd = qx::fs::OpenMapped(host, O_WRONLY | O_CREAT | O_TRUNC, qx::fs::kPrivateFileMode);
  size_t put = 0;
  // The entry is committed only after the whole text is written, so the index does not come to
  // name a partly written file; on failure the new file is discarded.
  const bool written = fd >= 0 && qx::fs::WriteFully(fd, text.data(), text.size(), put);
  if (fd >= 0) ::close(fd);
  if (!written || !CommitCacheEntry(entry)) DiscardCacheFile(entry.file);
}

// Splits a URL for cookie matching: host in lower case, path, secure.
// False, with the error set, for a missing or unusable URL.
bool CookieTarget(LPCWSTR url, std::string& host, std::string& path, bool& secure) {
  UrlParts parts;
  DWORD error = 0;
  if (!url) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!SplitUrl(url, parts, error) || !parts.hasAuthority || parts.host.empty()) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return false;
  }
  host = NarrowUtf8(std::u16string(parts.host));
  for (char& c : host) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  path = parts.path.empty() ? "/" : NarrowUtf8(std::u16string(parts.path));
  secure = SchemeNumber(parts.scheme) == INTERNET_SCHEME_HTTPS;
  return true;
}

// One parsed Set-Cookie value from `host` for `requestPath` in the
// engine's form; false when its domain is not the host's.
bool BuildCookie(const SetCookie& parsed, const std::string& host, const std::string& requestPath,
                 JarCookie& stored) {
  stored = JarCookie{};
  if (parsed.domain) {
    // Without this check a page could set cookies for a domain its host does not belong to.
    if (!DomainMatches(host, *parsed.domain)) return false;
    stored.domain = *parsed.domain;
    stored.tailMatch = true;
  } else {
    // No Domain attribute means a host-only cookie: tailMatch stays false and subdomains do not
    // receive it.
    stored.domain = host;
  }
  stored.path = parsed.path ? *parsed.path : DefaultCookiePath(requestPath);
  stored.secure = parsed.secure;
  stored.httpOnly = parsed.httpOnly;
  stored.expires = parsed.expires ? *parsed.expires : 0;
  stored.name = parsed.name;
  stored.value = parsed.value;
  return true;
}

// Whether a cookie set by a page (not by a server) would replace or stand
// beside a live HttpOnly cookie of the same name that the page's host
// receives or that lives at the same domain, on an overlapping path.
bool ShadowsHttpOnly(const JarCookie& wanted, const std::string& host) {
  const int64_t now = Now();
  for (const JarCookie& c : TheJar().List()) {
    if (!c.httpOnly || !Live(c, now) || c.name != wanted.name) continue;
    const bool hostGetsIt = c.tailMatch ? DomainMatches(host, c.domain) : host == c.domain;
    if (!hostGetsIt && c.domain != wanted.domain) continue;
    // Tested in both directions because either path may contain the other: a new cookie at /
    // overlaps an HttpOnly one at /app, and so does the reverse.
    if (PathMatches(wanted.path, c.path) || PathMatches(c.path, wanted.path)) return true;
  }
  return false;
}

}  // namespace

CURLSH* CookieShare() { return TheJar().Share(); }

void EnsureCookiesLoaded() {
  Jar& jar = TheJar();
  std::lock_guard<std::mutex> hold(jar.loadLock);
  std::string root = qx::fs::DeviceRoot();
  if (root == jar.loadedRoot) return;
  // The jar holds one root's cookies at a time. A change of root therefore empties it first,
  // session cookies included, before the new root's entries are read.
  jar.loadedRoot = root;
  jar.Add("ALL");
  int64_t now = Now();
  for (const CacheEntry& entry : CacheEntries(u"cookie:")) {
    std::string host;
    if (entry.file.empty() || !qx::fs::MapPath(entry.file.c_str(), host)) continue;
    std::string text;
    if (!qx::fs::ReadMapped(host, text)) continue;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      JarCookie cookie;
      // Lines that do not parse, have expired or carry expiry 0 are skipped; one bad line does not
      // stop the rest of the file from loading.
      if (ParseJarLine(line, cookie) && cookie.expires > now) jar.Add(JarLine(cookie));
    }
  }
}

// Does not add cookies to the jar; the engine takes them from the response itself. A value that
// cannot be parsed is skipped and does not make the answer false.
bool NoteResponseCookies(const std::string& host, const std::string& path,
                         const std::vector<std::string>& setCookieValues) {
  bool accepted = true;
  std::vector<std::pair<std::string, std::string>> entries;  // domain, path of persistent cookies
  int64_t now = Now();
  for (const std::string& value : setCookieValues) {
    SetCookie parsed;
    if (!ParseSetCookie(value, now, parsed)) continue;
    JarCookie cookie;
    cookie.domain = parsed.domain ? *parsed.domain : host;
    cookie.tailMatch = parsed.domain.has_value();
    cookie.path = parsed.path ? *parsed.path : DefaultCookiePath(path);
    cookie.name = parsed.name;
    cookie.secure = parsed.secure;
    cookie.httpOnly = parsed.httpOnly;
    if (value.size() > kCookieTextLimit) {
      // The engine may have taken it already; it must not stay.
      TheJar().Expire(cookie);
      accepted = false;
      continue;
    }
    if (parsed.expires) entries.emplace_back(cookie.domain, cookie.path);
  }
  // unique removes only neighbouring duplicates, hence the sort. Three persistent cookies for one
  // domain and path then cause one rewrite of their entry instead of three.
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  for (const auto& [domain, cookiePath] : entries) SyncEntry(domain, cookiePath);
  return accepted;
}

void ForgetPersistentCookies(const std::string& fileText) {
  std::istringstream in(fileText);
  std::string line;
  while (std::getline(in, line)) {
    JarCookie cookie;
    if (ParseJarLine(line, cookie)) TheJar().Expire(cookie);
  }
}

void DropSessionCookies() { TheJar().Add("SESS"); }

void ClearCookiesForTest() {
  Jar& jar = TheJar();
  jar.Add("ALL");
  std::lock_guard<std::mutex> hold(jar.loadLock);
  // The next EnsureCookiesLoaded sees a different root and reads the entries again; they are not
  // deleted here.
  jar.loadedRoot.clear();
}

}  // namespace qx::inet

DWORD InternetSetCookieExW(LPCWSTR url, LPCWSTR cookieName, LPCWSTR cookieData, DWORD flags, DWORD_PTR) {
  using namespace qx::inet;
  using qx::NarrowUtf8;
  using qx::WidenUtf8;
  std::string host, path;
  bool secure = false;
  if (!CookieTarget(url, host, path, secure)) return COOKIE_STATE_UNKNOWN;
  if (!cookieData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return COOKIE_STATE_UNKNOWN;
  }
  // Name "id" with data "7; path=/shop" becomes "id=7; path=/shop". With a null or empty name the
  // data must hold the whole text, name included.
  std::u16string text = cookieName && *cookieName ? std::u16string(cookieName) + u"=" + cookieData : cookieData;
  std::string narrow = NarrowUtf8(text);
  if (narrow.size() > kCookieTextLimit) {
    SetLastError(ERROR_HTTP_COOKIE_DECLINED);
    return COOKIE_STATE_UNKNOWN;
  }
  // Must come before the jar is examined or changed: ShadowsHttpOnly would miss stored cookies,
  // and a later first load would wipe the cookie added below.
  EnsureCookiesLoaded();
  SetCookie parsed;
  JarCookie stored;
  if (!ParseSetCookie(narrow, Now(), parsed) || !BuildCookie(parsed, host, path, stored)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return COOKIE_STATE_UNKNOWN;
  }
  // What only a server may do: a page's script would otherwise plant a
  // cookie that scripts cannot see, or overwrite a server's session.
  if (!(flags & INTERNET_COOKIE_HTTPONLY) && (stored.httpOnly || ShadowsHttpOnly(stored, host))) {
    SetLastError(ERROR_HTTP_COOKIE_DECLINED);
    return COOKIE_STATE_UNKNOWN;
  }
  // The jar is changed first because SyncEntry writes what the jar lists.
  TheJar().Add(JarLine(stored));
  // A persistent cookie, or one that ends one, changes its entry.
  if (stored.expires != 0) SyncEntry(stored.domain, stored.path);
  return COOKIE_STATE_ACCEPT;
}

BOOL InternetSetCookieW(LPCWSTR url, LPCWSTR cookieName, LPCWSTR cookieData) {
  // Flags of 0 mean this call can neither set an HttpOnly cookie nor shadow one.
  return InternetSetCookieExW(url, cookieName, cookieData, 0, 0) == COOKIE_STATE_ACCEPT;
}

BOOL InternetGetCookieW(LPCWSTR url, LPCWSTR cookieName, LPWSTR cookieData, LPDWORD size) {
  using namespace qx::inet;
  using qx::NarrowUtf8;
  using qx::WidenUtf8;
  std::string host, path;
  bool secure = false;
  if (!CookieTarget(url, host, path, secure)) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  EnsureCookiesLoaded();
  std::string name = cookieName ? NarrowUtf8(cookieName) : std::string();
  int64_t now = Now();
  std::vector<JarCookie> matching;
  for (JarCookie& c : TheJar().List()) {
    // HttpOnly cookies are withheld from callers, and secure ones are returned only for an https
    // URL.
    if (!Live(c, now) || c.httpOnly || (c.secure && !secure)) continue;
    bool domainOk = c.tailMatch ? DomainMatches(host, c.domain) : host == c.domain;
    if (!domainOk || !PathMatches(path, c.path)) continue;
    if (!name.empty() && c.name != name) continue;
    matching.push_back(std::move(c));
  }
  // Longer paths first, as a browser sends them.
  std::stable_sort(matching.begin(), matching.end(),
                   [](const JarCookie& a, const JarCookie& b) { return a.path.size() > b.path.size(); });
  // The sort above is stable, so /shop precedes / while paths of equal length keep the engine's
  // order.
  if (matching.empty()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  std::string text;
  for (const JarCookie& c : matching) text += (text.empty() ? "" : "; ") + c.name + "=" + c.value;
  std::u16string wide = WidenUtf8(text);
  // A null buffer asks for the size, counted in UTF-16 units with the terminator: "a=1; b=2" needs
  // 9.
  if (!cookieData) {
    *size = static_cast<DWORD>(wide.size() + 1);
    return TRUE;
  }
  // Too small a buffer is left untouched and the needed size is reported, so the caller can
  // allocate and call again.
  if (wide.size() + 1 > *size) {
    *size = static_cast<DWORD>(wide.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(wide.begin(), wide.end(), cookieData);
  cookieData[wide.size()] = 0;
  *size = static_cast<DWORD>(wide.size());
  return TRUE;
}
