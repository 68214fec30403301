// The inet module's handle objects, the thread that drives libcurl and the
// delivery of status callbacks. Private to the module.
#pragma once

#include <curl/curl.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/handle.h"
#include "platform/inet/certs.h"
#include "platform/inet/http_text.h"
#include "platform/inet/wininet.h"

namespace qx::inet {

class InternetObject : public KernelObject, public std::enable_shared_from_this<InternetObject> {
 public:
  explicit InternetObject(DWORD type) : handleType(type) {}
  const DWORD handleType;  // INTERNET_HANDLE_TYPE_...
  HINTERNET handle = nullptr;
  std::shared_ptr<InternetObject> parent;
  bool async = false;  // of the session, fixed at creation

  std::mutex lock;
  std::condition_variable changed;
  // Guarded by `lock`.
  INTERNET_STATUS_CALLBACK callback = nullptr;
  DWORD_PTR context = 0;
  bool closed = false;
  int callbacksRunning = 0;
  std::vector<std::weak_ptr<InternetObject>> children;
  DWORD connectTimeout = 60000;
  DWORD receiveTimeout = 60000;
  DWORD sendTimeout = 60000;
  std::u16string userName, password, proxyUserName, proxyPassword;

  // What a child takes over from its parent when it is made.
  void Inherit(InternetObject& from);
};

class Session : public InternetObject {
 public:
  Session() : InternetObject(INTERNET_HANDLE_TYPE_INTERNET) {}
  std::u16string agent;
  DWORD accessType = INTERNET_OPEN_TYPE_DIRECT;
  std::u16string proxy, bypass;
  DWORD flags = 0;
};

class Connect : public InternetObject {
 public:
  Connect() : InternetObject(INTERNET_HANDLE_TYPE_CONNECT_HTTP) {}
  std::u16string server;
  INTERNET_PORT port = 0;
  DWORD flags = 0;
};

// One HTTP request handle and the response it holds.
class Request : public InternetObject {
 public:
  Request() : InternetObject(INTERNET_HANDLE_TYPE_HTTP_REQUEST) {}
  ~Request() override;

  // Fixed when opened.
  std::u16string verb, object, version, referrer;
  std::string accept;  // the Accept value, empty for none
  DWORD flags = 0;
  std::u16string url;  // scheme, server, port and object

  // Guarded by `lock` (as everything below).
  DWORD securityFlags = 0;
  DWORD priority = 0;
  std::u16string serverAddress;  // INTERNET_OPTION_QX_SERVER_ADDRESS
  HeaderList headers;  // added with HttpAddRequestHeaders

  // What the next transfer sends, handed from the caller to the engine.
  std::string pendingUrl;
  std::string pendingBody;
  HeaderList pendingHeaders;

  enum class Phase { Idle, Sending, Responded, Failed };
  Phase phase = Phase::Idle;
  uint64_t generation = 0;  // one per send; callbacks of older sends are ignored
  bool sendAsync = false;
  DWORD error = 0;  // of the send, or of the body once it is drained
  std::string errorText;
  std::u16string currentUrl;  // after redirects followed
  ResponseHead head;
  std::string sentHeaders;  // the request header block as sent
  CertificateInfo certificate;

  // The body between libcurl and the reader.
  std::string body;
  size_t bodyStart = 0;
  bool eof = false;
  bool paused = false;
  size_t peakBuffered = 0;
  int sourceFd = -1;  // a body served from a cache file instead

  // A read that waits for data (asynchronous mode).
  bool readPending = false;
  BYTE* readBuffer = nullptr;
  DWORD readSize = 0;
  LPDWORD readCount = nullptr;

  // The cache file written as the body is read.
  int cacheFd = -1;
  std::u16string cacheFile;
  uint64_t cacheWritten = 0;

  size_t Buffered() const { return body.size() - bodyStart; }
  // Copies up to `size` buffered bytes out (to the cache file too);
  // commits the cache entry when the body has all been read.
  DWORD TakeBody(BYTE* out, DWORD size);
  // Answers a waiting read when it can; the completion goes to the queue.
  void ServePendingRead();
  // Forgets the cache file of an unfinished body.
  void DropCacheFile();
  void CommitCacheFile();
  // Serves the response from the URL's cache entry (offline requests);
  // false when there is none.
  bool ServeFromCache();
};

// The thread that drives libcurl and delivers status callbacks.
class Engine {
 public:
  static Engine& Get();
  // Runs `work` on the engine thread, in order.
  void Post(std::function<void()> work);
  bool OnEngineThread() const { return std::this_thread::get_id() == thread_; }
  CURLM* Multi() const { return multi_; }

  struct Event {
    std::shared_ptr<InternetObject> target;
    DWORD status = 0;
    enum class Form { None, Text, Number, Result } form = Form::None;
    std::u16string text;
    DWORD number = 0;
    INTERNET_ASYNC_RESULT result{};
  };
  // Delivers a status to the target's callback on the engine thread,
  // after anything queued before it.
  void Queue(Event event);

 private:
  Engine();
  void Run();
  void Deliver();
  std::mutex lock_;
  std::vector<std::function<void()>> work_;
  std::vector<Event> events_;
  CURLM* multi_ = nullptr;
  std::thread::id thread_;
};

void QueueStatus(const std::shared_ptr<InternetObject>& target, DWORD status);
void QueueText(const std::shared_ptr<InternetObject>& target, DWORD status, std::u16string text);
void QueueNumber(const std::shared_ptr<InternetObject>& target, DWORD status, DWORD number);
void QueueResult(const std::shared_ptr<InternetObject>& target, DWORD status, DWORD_PTR result, DWORD error);

// Calls the object's callback now, on this thread, unless it is closed.
void Notify(const std::shared_ptr<InternetObject>& object, DWORD status, LPVOID information, DWORD length);
// Waits until no callback of the object runs (except on this thread).
void WaitForCallbacks(InternetObject& object, std::unique_lock<std::mutex>& held);

template <class T>
std::shared_ptr<T> Lookup(HINTERNET handle) {
  auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// The request's transfer on the engine thread: starts it, and takes it
// away (a closed or re-sent handle).
void StartTransfer(const std::shared_ptr<Request>& request, uint64_t generation);
void StopTransfer(const std::shared_ptr<Request>& request);
void StopAllTransfersForTest();
// Test control: called on the engine thread once it has told its maker that
// it runs, before its loop (null: none). Set before the first session.
void SetEngineStartHookForTest(void (*hook)());

// The per-thread text of InternetGetLastResponseInfo.
void SetLastResponseInfo(DWORD error, const std::string& text);

// The HTTP version of requests that name none, and the system's proxy, as
// the registry says (read again on SETTINGS_CHANGED and REFRESH).
struct InternetSettings {
  bool http11 = true;
  bool http11ViaProxy = true;
  bool proxyEnabled = false;
  std::u16string proxyServer, proxyOverride;
};
InternetSettings CurrentSettings();
void ReadSettingsAgain();

void ResetErrorDialogsForTest();

// Sets the last error and answers false.
bool Fail(DWORD error);
// A wide text answer into a caller's buffer, sizes in bytes: too small
// gives ERROR_INSUFFICIENT_BUFFER and the size needed with the terminator.
BOOL AnswerText(const std::u16string& text, LPVOID buffer, LPDWORD length);
// Bytes as they came off the wire, one character each.
std::u16string Latin1(std::string_view bytes);

// The error numbers of libcurl's results (README.md has the table).
DWORD ErrorOfCurl(CURLcode code);

}  // namespace qx::inet
