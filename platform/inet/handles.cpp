// Internet, connection and request handles; status callbacks; options;
// the registry settings; the last response information; test control.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/fs/fs.h"
#include "platform/inet/cache.h"
#include "platform/inet/cookies.h"
#include "platform/inet/internet.h"
#include "platform/inet/urlmon.h"
#include "platform/inet/url.h"
#include "platform/registry/registry.h"

namespace qx::inet {
namespace {

// Keeps sessions, connections and requests as shared objects behind HINTERNET values, in a tree
// built by InternetOpenW, InternetConnectW and HttpOpenRequestW. A child copies its parent's
// settings through Inherit when it is opened, and Register enters it in the open list and under
// its parent. Statuses are queued as engine events or passed straight to the callback by Notify,
// which counts running calls so that CloseObject can wait for them. An object's own lock guards
// its options and state; where the open list's lock is needed as well, it is taken first. Registry
// settings are cached for each device root.
struct OpenHandles {
  std::mutex lock;
  std::vector<std::weak_ptr<InternetObject>> all;
};

OpenHandles& Handles() {
  static auto* handles = new OpenHandles;
  return *handles;
}

HINTERNET Register(const std::shared_ptr<InternetObject>& object) {
  object->handle = NewHandle(object);
  OpenHandles& handles = Handles();
  std::lock_guard<std::mutex> hold(handles.lock);
  // Entries are weak and dropped here once expired, so the list doesn't grow with each handle ever
  // opened.
  std::erase_if(handles.all, [](const std::weak_ptr<InternetObject>& h) { return h.expired(); });
  handles.all.push_back(object);
  if (object->parent) {
    std::lock_guard<std::mutex> parentHold(object->parent->lock);
    // A child holds its parent by a strong pointer, so the way back is weak; two strong ones would
    // keep both alive.
    object->parent->children.push_back(object);
  }
  return object->handle;
}

// Closes the object and what was opened under it, deepest first, so a request reports
// HANDLE_CLOSING before its connection, and that before its session. An object already closed is
// left at the first test.
void CloseObject(const std::shared_ptr<InternetObject>& object) {
  std::vector<std::shared_ptr<InternetObject>> children;
  {
    std::lock_guard<std::mutex> hold(object->lock);
    if (object->closed) return;
    for (auto& weak : object->children)
      if (auto child = weak.lock()) children.push_back(child);
  }
  // No lock is held here, because a child's callback may call the API for this object, and locking
  // the same std::mutex again on one thread would hang.
  for (auto& child : children) CloseObject(child);
  HINTERNET handle = object->handle;
  // Has to come before closed is set, since Notify drops statuses for a closed object.
  Notify(object, INTERNET_STATUS_HANDLE_CLOSING, &handle, sizeof handle);
  {
    std::unique_lock<std::mutex> hold(object->lock);
    object->closed = true;
    if (auto* request = dynamic_cast<Request*>(object.get())) {
      request->readPending = false;
      request->DropCacheFile();
    }
    // Wakes threads waiting on the object so that they can see closed. After the wait that
    // follows, no other thread is inside a callback of this object, and closed keeps new ones from
    // starting.
    object->changed.notify_all();
    WaitForCallbacks(*object, hold);
  }
  // Stopping is posted to the engine instead of being done here. The captured pointer keeps the
  // request alive until that has run, whatever other owners release.
  if (auto request = std::dynamic_pointer_cast<Request>(object))
    Engine::Get().Post([request] { StopTransfer(request); });
  ReleaseHandle(handle);
}

// The last failure met on each thread, and the latest anywhere (an
// asynchronous failure is met on the module's thread).
thread_local DWORD t_responseError = 0;
thread_local std::string t_responseText;
// Guards the two values below. The thread_local pair above needs no lock.
std::mutex g_latestLock;
DWORD g_latestError = 0;
std::string g_latestText;

struct Settings {
  std::mutex lock;
  std::string root;  // the device root they were read for
  InternetSettings values;
};

Settings& S() {
  static auto* settings = new Settings;
  return *settings;
}

constexpr char16_t kSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A missing key leaves the defaults of InternetSettings. A value that is absent or of another type
// falls back on its own, so one bad entry doesn't affect the others.
InternetSettings ReadSettings() {
  InternetSettings values;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
  auto number = [&](const char16_t* name, DWORD fallback) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
      return fallback;
    return value;
  };
  auto text = [&](const char16_t* name) {
    WCHAR buffer[1024] = {};
    // One WCHAR is held back, so a string stored without its terminator still ends inside the
    // zeroed buffer. wcsnlen then drops a terminator that was counted in size.
    DWORD type = 0, size = sizeof buffer - sizeof(WCHAR);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return std::u16string();
    return std::u16string(buffer, wcsnlen(buffer, size / sizeof(WCHAR)));
  };
  values.http11 = number(u"EnableHttp1_1", 1) != 0;
  values.http11ViaProxy = number(u"ProxyHttp1.1", 1) != 0;
  values.proxyEnabled = number(u"ProxyEnable", 0) != 0;
  values.proxyServer = text(u"ProxyServer");
  values.proxyOverride = text(u"ProxyOverride");
  RegCloseKey(key);
  return values;
}

// Sizes are in bytes. A missing or short buffer fails but reports the size needed, so a caller can
// ask first and allocate. length must not be null, which InternetQueryOptionW has checked.
template <class T>
BOOL AnswerValue(const T& value, LPVOID buffer, LPDWORD length) {
  if (!buffer || *length < sizeof(T)) {
    *length = sizeof(T);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, &value, sizeof(T));
  *length = sizeof(T);
  return TRUE;
}

std::u16string CertificateText(const CertificateInfo& c) {
  if (!c.present) return u"";
  return WidenUtf8("Subject:\r\n" + c.subject + "\r\nIssuer:\r\n" + c.issuer + "\r\nEffective Date:\t" + c.validFrom +
                   "\r\nExpiration Date:\t" + c.validTo + "\r\nFingerprint:\t" + c.fingerprint + "\r\n");
}

}  // namespace

// Locks just the parent, because the new object isn't registered yet and no other thread can reach
// it. The values are copied once, so an option set on a session later isn't passed to connections
// already open. The context isn't copied: InternetConnectW and HttpOpenRequestW take their own.
void InternetObject::Inherit(InternetObject& from) {
  std::lock_guard<std::mutex> hold(from.lock);
  callback = from.callback;
  connectTimeout = from.connectTimeout;
  receiveTimeout = from.receiveTimeout;
  sendTimeout = from.sendTimeout;
  userName = from.userName;
  password = from.password;
  proxyUserName = from.proxyUserName;
  proxyPassword = from.proxyPassword;
  async = from.async;
}

// The objects whose callbacks this thread is inside, innermost last.
thread_local std::vector<const InternetObject*> t_inCallback;

// Runs the callback on the calling thread with no lock held, so that it may use the API on the
// same handle. Testing closed and raising callbacksRunning under one lock matters: a closing
// thread either sees the count and waits, or has set closed already and the callback isn't called.
void Notify(const std::shared_ptr<InternetObject>& object, DWORD status, LPVOID information, DWORD length) {
  INTERNET_STATUS_CALLBACK callback;
  DWORD_PTR context;
  {
    std::lock_guard<std::mutex> hold(object->lock);
    if (object->closed || !object->callback || object->callback == INTERNET_INVALID_STATUS_CALLBACK) return;
    callback = object->callback;
    context = object->context;
    ++object->callbacksRunning;
  }
  t_inCallback.push_back(object.get());
  callback(object->handle, context, status, information, length);
  t_inCallback.pop_back();
  {
    std::lock_guard<std::mutex> hold(object->lock);
    --object->callbacksRunning;
  }
  object->changed.notify_all();
}

void WaitForCallbacks(InternetObject& object, std::unique_lock<std::mutex>& held) {
  // A callback that closes its own handle must not wait for itself; the
  // callbacks of other threads it waits for, however they overlap.
  const auto mine = std::count(t_inCallback.begin(), t_inCallback.end(), &object);
  // held must own the object's lock, which the wait gives up meanwhile. If this thread is two deep
  // in the object's callbacks and another thread is in one, callbacksRunning is 3 and mine is 2,
  // so the wait ends when the other thread returns.
  object.changed.wait(held, [&] { return object.callbacksRunning <= mine; });
}

// This and the three functions below fill an Engine::Event and leave delivery to the engine, so
// they don't call the callback themselves. form says which field carries the information; a plain
// status leaves it at its default.
void QueueStatus(const std::shared_ptr<InternetObject>& target, DWORD status) {
  Engine::Event e;
  e.target = target;
  e.status = status;
  Engine::Get().Queue(std::move(e));
}

void QueueText(const std::shared_ptr<InternetObject>& target, DWORD status, std::u16string text) {
  Engine::Event e;
  e.target = target;
  e.status = status;
  e.form = Engine::Event::Form::Text;
  e.text = std::move(text);
  Engine::Get().Queue(std::move(e));
}

void QueueNumber(const std::shared_ptr<InternetObject>& target, DWORD status, DWORD number) {
  Engine::Event e;
  e.target = target;
  e.status = status;
  e.form = Engine::Event::Form::Number;
  e.number = number;
  Engine::Get().Queue(std::move(e));
}

void QueueResult(const std::shared_ptr<InternetObject>& target, DWORD status, DWORD_PTR result, DWORD error) {
  Engine::Event e;
  e.target = target;
  e.status = status;
  e.form = Engine::Event::Form::Result;
  e.result = INTERNET_ASYNC_RESULT{result, error};
  Engine::Get().Queue(std::move(e));
}

// Returns false so that a function can set the error and leave in one statement.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// Lengths are in bytes both ways, but the size needed counts the terminator and the size returned
// doesn't: abc needs 8 and gives 6 on success.
BOOL AnswerText(const std::u16string& text, LPVOID buffer, LPDWORD length) {
  DWORD needed = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  if (!buffer || *length < needed) {
    *length = needed;
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  auto* out = static_cast<WCHAR*>(buffer);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  *length = static_cast<DWORD>(text.size() * sizeof(WCHAR));
  return TRUE;
}

std::u16string Latin1(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size());
  // The unsigned type matters: byte 0xE9 becomes U+00E9, while a signed char would be extended to
  // 0xFFE9.
  for (unsigned char b : bytes) text += static_cast<char16_t>(b);
  return text;
}

// Stored twice so that InternetGetLastResponseInfoW can prefer the calling thread's own failure
// and fall back on the latest from any thread.
void SetLastResponseInfo(DWORD error, const std::string& text) {
  t_responseError = error;
  t_responseText = text;
  std::lock_guard<std::mutex> hold(g_latestLock);
  g_latestError = error;
  g_latestText = text;
}

// Reads the registry again when the device root differs from the one the cached values came from.
// Otherwise a changed registry goes unnoticed until ReadSettingsAgain. The caller gets a copy made
// under the lock.
InternetSettings CurrentSettings() {
  Settings& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string root = qx::fs::DeviceRoot();
  if (root != s.root) {
    s.root = root;
    s.values = ReadSettings();
  }
  return s.values;
}

void ReadSettingsAgain() {
  Settings& s = S();
  std::lock_guard<std::mutex> hold(s.lock);
  s.root = qx::fs::DeviceRoot();
  s.values = ReadSettings();
}

}  // namespace qx::inet

using namespace qx::inet;
using qx::NarrowUtf8;
using qx::WidenUtf8;

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags) {
  if (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
      accessType != INTERNET_OPEN_TYPE_PROXY && accessType != INTERNET_OPEN_TYPE_PRECONFIG_WITH_NO_AUTOPROXY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (accessType == INTERNET_OPEN_TYPE_PROXY && (!proxy || !*proxy)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Engine::Get();  // the thread exists before the first request
  auto session = std::make_shared<Session>();
  session->agent = agent ? agent : u"";
  session->accessType = accessType;
  if (accessType == INTERNET_OPEN_TYPE_PROXY) {
    session->proxy = proxy;
    session->bypass = proxyBypass ? proxyBypass : u"";
  }
  session->flags = flags;
  // Decided here for the whole tree; connections and requests get it through Inherit.
  session->async = (flags & INTERNET_FLAG_ASYNC) != 0;
  return Register(session);
}

HINTERNET InternetConnectW(HINTERNET sessionHandle, LPCWSTR serverName, INTERNET_PORT port, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context) {
  auto session = Lookup<Session>(sessionHandle);
  if (!session) return nullptr;
  if (service != INTERNET_SERVICE_HTTP) {
    SetLastError(ERROR_INTERNET_INVALID_OPERATION);
    return nullptr;
  }
  if (!serverName || !*serverName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connect = std::make_shared<Connect>();
  connect->parent = session;
  connect->Inherit(*session);
  connect->context = context;
  connect->server = serverName;
  connect->flags = flags;
  // Port 0 asks for the scheme's default, 443 with INTERNET_FLAG_SECURE and 80 without.
  connect->port = port ? port : ((flags & INTERNET_FLAG_SECURE) ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
  // Empty credentials count as not given and leave what Inherit copied.
  if (userName && *userName) connect->userName = userName;
  if (password && *password) connect->password = password;
  HINTERNET handle = Register(connect);
  // Comes after Register because the event carries the handle. An asynchronous caller gets the
  // handle from the return value as well.
  if (connect->async) QueueResult(connect, INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
  return handle;
}

HINTERNET HttpOpenRequestW(HINTERNET connectHandle, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context) {
  auto connect = Lookup<Connect>(connectHandle);
  if (!connect) return nullptr;
  auto request = std::make_shared<Request>();
  request->parent = connect;
  request->Inherit(*connect);
  request->context = context;
  request->verb = verb && *verb ? verb : u"GET";
  request->object = objectName && *objectName ? objectName : u"/";
  request->version = version ? version : u"";
  request->referrer = referrer ? referrer : u"";
  request->flags = flags;
  // The array ends with a null pointer and may itself be null. Its types are joined with a comma
  // and a space.
  for (LPCWSTR* type = acceptTypes; type && *type; ++type)
    request->accept += (request->accept.empty() ? "" : ", ") + NarrowUtf8(*type);
  // Either the request or its connection can ask for security; the connection's flags are not
  // copied into the request's.
  const bool secure = ((flags | connect->flags) & INTERNET_FLAG_SECURE) != 0;
  std::u16string object = PercentEncode(request->object, false, false);
  std::u16string lowerObject = object.substr(0, 8);
  for (char16_t& c : lowerObject) c = towlower(c);
  if (lowerObject.starts_with(u"http://") || lowerObject.starts_with(u"https://")) {
    // An object name that is a full URL is taken whole, so the connection's server and port don't
    // enter the request's URL.
    request->url = object;
  } else {
    // A colon in the server name is taken as an IPv6 address, which a URL needs in brackets: ::1
    // becomes [::1], and one that already starts with a bracket stays as it is.
    std::u16string host = connect->server.find(u':') != std::u16string::npos && connect->server[0] != u'['
                              ? u"[" + connect->server + u"]"
                              : connect->server;
    const INTERNET_PORT standard = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    request->url = (secure ? u"https://" : u"http://") + host +
                   (connect->port == standard ? u"" : u":" + WidenUtf8(std::to_string(connect->port))) +
                   (object.starts_with(u'/') ? u"" : u"/") + object;
  }
  request->currentUrl = request->url;
  HINTERNET handle = Register(request);
  if (request->async) QueueResult(request, INTERNET_STATUS_HANDLE_CREATED, reinterpret_cast<DWORD_PTR>(handle), 0);
  return handle;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  auto object = Lookup<InternetObject>(handle);
  if (!object) return FALSE;
  CloseObject(object);
  return TRUE;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET handle, INTERNET_STATUS_CALLBACK callback) {
  auto object = Lookup<InternetObject>(handle);
  if (!object) return INTERNET_INVALID_STATUS_CALLBACK;
  std::unique_lock<std::mutex> hold(object->lock);
  INTERNET_STATUS_CALLBACK previous = object->callback;
  object->callback = callback;
  // Removing the callback waits for calls still running on other threads, so once this returns
  // they no longer use the old function or its context. The wait has to release the lock, hence
  // the unique_lock.
  if (!callback) WaitForCallbacks(*object, hold);
  return previous;
}

BOOL InternetSetOptionW(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  // Without a handle, the options accepted are those that concern the whole process.
  if (!handle) {
    switch (option) {
      case INTERNET_OPTION_SETTINGS_CHANGED:
      case INTERNET_OPTION_REFRESH:
        ReadSettingsAgain();
        return TRUE;
      case INTERNET_OPTION_END_BROWSER_SESSION:
        DropSessionCookies();
        return TRUE;
      default:
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
  }
  auto object = Lookup<InternetObject>(handle);
  if (!object) return FALSE;
  // A connection leaves both pointers null, so options meant for requests or sessions turn it
  // away.
  auto* request = dynamic_cast<Request*>(object.get());
  auto* session = dynamic_cast<Session*>(object.get());
  auto number = [&](DWORD& target) {
    if (!buffer || length < sizeof(DWORD)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
    std::memcpy(&target, buffer, sizeof(DWORD));
    return true;
  };
  auto text = [&](std::u16string& target) {
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
    // length counts characters here, while number takes bytes. The text ends at a terminator
    // within that range, so a caller may count the terminator or not.
    target.assign(static_cast<const WCHAR*>(buffer), wcsnlen(static_cast<const WCHAR*>(buffer), length));
    return true;
  };
  // Credentials belong to connections and requests.
  auto credential = [&](std::u16string& target) {
    return session ? Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE) : text(target);
  };
  // Held for the whole switch, because Notify and Inherit read these fields under the same lock.
  std::lock_guard<std::mutex> hold(object->lock);
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return number(object->connectTimeout);
    case INTERNET_OPTION_RECEIVE_TIMEOUT: return number(object->receiveTimeout);
    case INTERNET_OPTION_SEND_TIMEOUT: return number(object->sendTimeout);
    case INTERNET_OPTION_CONTEXT_VALUE: {
      // Both widths are accepted. value starts at zero, so on a little-endian machine a 4-byte
      // context fills the low half and the upper half stays 0.
      if (!buffer || (length != sizeof(DWORD_PTR) && length != sizeof(DWORD))) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      DWORD_PTR value = 0;
      std::memcpy(&value, buffer, length);
      object->context = value;
      return TRUE;
    }
    case INTERNET_OPTION_USERNAME: return credential(object->userName);
    case INTERNET_OPTION_PASSWORD: return credential(object->password);
    case INTERNET_OPTION_PROXY_USERNAME: return credential(object->proxyUserName);
    case INTERNET_OPTION_PROXY_PASSWORD: return credential(object->proxyPassword);
    case INTERNET_OPTION_SECURITY_FLAGS: {
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      DWORD value = 0;
      if (!number(value)) return FALSE;
      // Replaces the earlier flags and drops bits outside SECURITY_SET_MASK, which is why the
      // value goes through a local first.
      request->securityFlags = value & SECURITY_SET_MASK;
      return TRUE;
    }
    case INTERNET_OPTION_REQUEST_PRIORITY:
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return number(request->priority);
    case INTERNET_OPTION_QX_SERVER_ADDRESS: {
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      std::u16string address;
      if (!text(address)) return FALSE;
      in_addr parsed = {};
      // Parsing just validates; the text itself is stored. AF_INET takes dotted IPv4, so host
      // names and IPv6 addresses are refused, and an empty text clears the address.
      if (!address.empty() && inet_pton(AF_INET, NarrowUtf8(address).c_str(), &parsed) != 1)
        return Fail(ERROR_INVALID_PARAMETER);
      request->serverAddress = address;
      return TRUE;
    }
    case INTERNET_OPTION_USER_AGENT:
      if (!session) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return text(session->agent);
    case INTERNET_OPTION_PROXY: {
      if (!session) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      if (!buffer || length < sizeof(INTERNET_PROXY_INFO)) return Fail(ERROR_INTERNET_BAD_OPTION_LENGTH);
      const auto* info = static_cast<const INTERNET_PROXY_INFO*>(buffer);
      session->accessType = info->dwAccessType;
      session->proxy = info->lpszProxy ? info->lpszProxy : u"";
      session->bypass = info->lpszProxyBypass ? info->lpszProxyBypass : u"";
      return TRUE;
    }
    case INTERNET_OPTION_CALLBACK:
    case INTERNET_OPTION_HANDLE_TYPE:
    case INTERNET_OPTION_URL:
    case INTERNET_OPTION_SECURITY_CERTIFICATE:
      return Fail(ERROR_INTERNET_OPTION_NOT_SETTABLE);
    default:
      return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
}

BOOL InternetQueryOptionW(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD length) {
  if (!length) return Fail(ERROR_INVALID_PARAMETER);
  if (!handle) {
    if (option == INTERNET_OPTION_VERSION) return AnswerValue(INTERNET_VERSION_INFO{4, 70}, buffer, length);
    return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
  }
  auto object = Lookup<InternetObject>(handle);
  if (!object) return FALSE;
  auto* request = dynamic_cast<Request*>(object.get());
  auto* session = dynamic_cast<Session*>(object.get());
  std::lock_guard<std::mutex> hold(object->lock);
  switch (option) {
    case INTERNET_OPTION_CALLBACK: return AnswerValue(object->callback, buffer, length);
    case INTERNET_OPTION_CONNECT_TIMEOUT: return AnswerValue(object->connectTimeout, buffer, length);
    case INTERNET_OPTION_RECEIVE_TIMEOUT: return AnswerValue(object->receiveTimeout, buffer, length);
    case INTERNET_OPTION_SEND_TIMEOUT: return AnswerValue(object->sendTimeout, buffer, length);
    case INTERNET_OPTION_HANDLE_TYPE: return AnswerValue(object->handleType, buffer, length);
    case INTERNET_OPTION_CONTEXT_VALUE: return AnswerValue(object->context, buffer, length);
    case INTERNET_OPTION_PARENT_HANDLE:
      // The parent's handle can be read without the parent's lock, since Register set it before
      // this object could be opened. A session has no parent and answers null.
      return AnswerValue(object->parent ? object->parent->handle : HINTERNET(nullptr), buffer, length);
    case INTERNET_OPTION_USERNAME: return AnswerText(object->userName, buffer, length);
    case INTERNET_OPTION_PASSWORD: return AnswerText(object->password, buffer, length);
    case INTERNET_OPTION_PROXY_USERNAME: return AnswerText(object->proxyUserName, buffer, length);
    case INTERNET_OPTION_PROXY_PASSWORD: return AnswerText(object->proxyPassword, buffer, length);
    case INTERNET_OPTION_SECURITY_FLAGS: {
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      const bool secure = request->url.starts_with(u"https:");
      // SECURITY_FLAG_SECURE is worked out from the URL's scheme for each query and added to the
      // stored flags.
      return AnswerValue(request->securityFlags | (secure ? SECURITY_FLAG_SECURE : 0u), buffer, length);
    }
    case INTERNET_OPTION_REQUEST_PRIORITY:
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return AnswerValue(request->priority, buffer, length);
    case INTERNET_OPTION_REQUEST_FLAGS:
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return AnswerValue(request->flags, buffer, length);
    case INTERNET_OPTION_URL:
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return AnswerText(request->currentUrl, buffer, length);
    case INTERNET_OPTION_SECURITY_CERTIFICATE:
      if (!request) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      if (!request->certificate.present) return Fail(ERROR_INTERNET_INVALID_OPERATION);
      return AnswerText(CertificateText(request->certificate), buffer, length);
    case INTERNET_OPTION_USER_AGENT:
      if (!session) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
      return AnswerText(session->agent, buffer, length);
    case INTERNET_OPTION_VERSION: return AnswerValue(INTERNET_VERSION_INFO{4, 70}, buffer, length);
    default: return Fail(ERROR_INTERNET_INVALID_OPTION);
  }
}

// Answers with the calling thread's own failure or, if it has none, the latest from any thread.
// Unlike in the option queries, lengths count characters: abc needs 4 and gives 3 on success. The
// error is filled in even when the buffer is too small.
BOOL InternetGetLastResponseInfoW(LPDWORD error, LPWSTR buffer, LPDWORD bufferLength) {
  if (!error || !bufferLength) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string text = WidenUtf8(t_responseText);
  *error = t_responseError;
  if (!t_responseError) {
    std::lock_guard<std::mutex> hold(g_latestLock);
    text = WidenUtf8(g_latestText);
    *error = g_latestError;
  }
  if (!buffer || *bufferLength < text.size() + 1) {
    *bufferLength = static_cast<DWORD>(text.size() + 1);
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  *bufferLength = static_cast<DWORD>(text.size());
  return TRUE;
}

namespace qx::inet {

bool TrustCertificateAuthority(const std::string& pemFile) { return TrustAuthorityFile(pemFile); }

size_t PeakBufferedBytes(HINTERNET handle) {
  auto request = Lookup<Request>(handle);
  if (!request) return 0;
  std::lock_guard<std::mutex> hold(request->lock);
  return request->peakBuffered;
}

// A closed object can live on while something still points to it, so closed is tested besides the
// weak pointer.
size_t OpenHandleCount() {
  OpenHandles& handles = Handles();
  std::lock_guard<std::mutex> hold(handles.lock);
  size_t count = 0;
  for (auto& weak : handles.all)
    if (auto object = weak.lock()) {
      std::lock_guard<std::mutex> objectHold(object->lock);
      count += object->closed ? 0 : 1;
    }
  return count;
}

void ResetForTest() {
  // Strong pointers are gathered first and the list's lock released, because CloseObject runs
  // callbacks that may open handles, and Register needs that lock. Children already closed through
  // their parents return at once.
  std::vector<std::shared_ptr<InternetObject>> open;
  {
    OpenHandles& handles = Handles();
    std::lock_guard<std::mutex> hold(handles.lock);
    for (auto& weak : handles.all)
      if (auto object = weak.lock()) open.push_back(object);
    handles.all.clear();
  }
  for (auto& object : open) CloseObject(object);
  // Everything the engine had still queued goes before the next test.
  std::mutex done;
  std::condition_variable finished;
  bool ran = false;
  // The task refers to locals of this function, so the wait below must not be left before it has
  // run.
  Engine::Get().Post([&] {
    StopAllTransfersForTest();
    std::lock_guard<std::mutex> hold(done);
    ran = true;
    // Notified with done still held, so the waiting thread can't return and destroy the condition
    // variable while this call is using it.
    finished.notify_all();
  });
  {
    std::unique_lock<std::mutex> hold(done);
    finished.wait(hold, [&] { return ran; });
  }
  // The stores are emptied after the transfers were stopped, so that those can't fill them again.
  ClearCookiesForTest();
  ForgetNameSpacesForTest();
  ResetCertificatesForTest();
  ResetErrorDialogsForTest();
  ResetCacheForTest();
  ReadSettingsAgain();
  // Clears this thread's entry and the latest one; other threads keep their own.
  SetLastResponseInfo(0, "");
}

}  // namespace qx::inet
