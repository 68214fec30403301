// The default protocols of the binding driver: http and https over the
// module's WinINet, file: for device paths and about:blank.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/fs/fs.h"
#include "platform/inet/urlmon.h"
#include "platform/inet/wininet.h"

namespace qx::inet {
namespace {

// Turns a URL's scheme into a class factory and fetches the URL through the protocol object it
// makes, reporting progress, type, data and result to the caller's sink. The file: and about:
// protocols load their whole body inside Start and serve Read from memory. The http and https
// protocol sends its request in Start and then advances on WinINet's callbacks: headers come
// first, and after them Read starts body reads that may complete later on the callback's thread.
// Start must come before Read, and Terminate lets the sink go.
constexpr DWORD kChunk = 8192;
// The Switch that carries the response: flags 1, state the status code,
// data the raw header block (CoTaskMemAlloc'd, freed by Continue).
constexpr DWORD kSwitchResponseHeaders = 1;

template <class Protocol>
class ProtocolFactory final : public com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // An outer object would need an inner IUnknown of its own, which these protocols do not have.
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) Protocol;
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = made->QueryInterface(iid, object);
    // QueryInterface took the caller's reference, so this one is given up. When the query failed,
    // nobody else holds the object and it goes away here.
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// What every protocol here shares: the interfaces, the held sink, and the
// calls that do nothing.
class ProtocolBase : public com::Object<IInternetProtocol> {
 public:
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 protected:
  void* Find(REFIID iid) override {
    // IInternetProtocol derives from the root interface, so a query for the root is answered with
    // the same object; other interfaces are left to the base.
    if (iid == IID_IInternetProtocolRoot) return static_cast<IInternetProtocolRoot*>(this);
    return Object::Find(iid);
  }
  ~ProtocolBase() override { com::ReleaseAndClear(sink_); }
  // The sink with a reference for the caller, or null once terminated.
  IInternetProtocolSink* Sink() {
    // The reference is taken under the lock. Otherwise another thread could run DropSink between
    // reading the pointer and AddRef, and the caller would get a sink that is gone.
    std::lock_guard<std::mutex> hold(sinkLock_);
    if (sink_) sink_->AddRef();
    return sink_;
  }
  // Expects that no sink is held yet: an earlier pointer would be overwritten without a Release.
  void HoldSink(IInternetProtocolSink* sink) {
    sink->AddRef();
    std::lock_guard<std::mutex> hold(sinkLock_);
    sink_ = sink;
  }
  void DropSink() {
    IInternetProtocolSink* sink;
    {
      std::lock_guard<std::mutex> hold(sinkLock_);
      sink = sink_;
      sink_ = nullptr;
    }
    // Released after the lock is let go, because the last Release runs the sink's own code, which
    // may call back into this object.
    if (sink) sink->Release();
  }
  // The sink is called without the lock, so it may call Terminate from inside the report; the
  // reference from Sink() keeps it alive until the call returns. After DropSink the report is
  // silently skipped. Data and Result work the same way.
  void Progress(ULONG status, LPCWSTR text) {
    if (IInternetProtocolSink* sink = Sink()) {
      sink->ReportProgress(status, text);
      sink->Release();
    }
  }
  void Data(DWORD flags, ULONG progress, ULONG progressMax) {
    if (IInternetProtocolSink* sink = Sink()) {
      sink->ReportData(flags, progress, progressMax);
      sink->Release();
    }
  }
  void Result(HRESULT result, DWORD error) {
    if (IInternetProtocolSink* sink = Sink()) {
      sink->ReportResult(result, error, nullptr);
      sink->Release();
    }
  }

 private:
  std::mutex sinkLock_;
  IInternetProtocolSink* sink_ = nullptr;
};

// A protocol whose whole body is known at Start.
class MemoryProtocol : public ProtocolBase {
 public:
  // Load runs before the sink is held, so a failure is told by the return value alone and leaves
  // nothing to undo. The sink then hears the type, the cache file if there is one, and a single
  // data notification that is first and last at once. The result is not reported here but by the
  // Read that finds the end.
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, ULONG_PTR) override {
    if (!url || !sink) return E_INVALIDARG;
    std::u16string mimeType, cacheFile;
    HRESULT hr = Load(url, mimeType, cacheFile);
    if (FAILED(hr)) return hr;
    HoldSink(sink);
    Progress(BINDSTATUS_MIMETYPEAVAILABLE, mimeType.c_str());
    if (!cacheFile.empty()) Progress(BINDSTATUS_CACHEFILENAMEAVAILABLE, cacheFile.c_str());
    ULONG size = static_cast<ULONG>(body_.size());
    Data(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT reason, DWORD) override {
    Result(reason, 0);
    // Keeps a later Read at the end of the body from reporting a second result.
    done_ = true;
    return S_OK;
  }
  HRESULT Terminate(DWORD) override {
    DropSink();
    return S_OK;
  }
  // A body of 10000 bytes read with an 8192-byte buffer gives 8192 and then 1808 bytes, both with
  // S_OK; the third call returns S_FALSE and reports the result. An empty body, as for
  // about:blank, reports it on the first call.
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && size) return E_INVALIDARG;
    if (at_ == body_.size()) {
      if (!done_) {
        done_ = true;
        Result(S_OK, 0);
      }
      return S_FALSE;
    }
    ULONG count = static_cast<ULONG>(std::min<size_t>(size, body_.size() - at_));
    memcpy(buffer, body_.data() + at_, count);
    at_ += count;
    if (read) *read = count;
    return S_OK;
  }

 protected:
  // Fills body_ and mimeType before returning success. cacheFile may stay empty, and then no cache
  // file is reported.
  virtual HRESULT Load(LPCWSTR url, std::u16string& mimeType, std::u16string& cacheFile) = 0;
  std::vector<BYTE> body_;

 private:
  size_t at_ = 0;
  bool done_ = false;
};

class AboutProtocol final : public MemoryProtocol {
 protected:
  HRESULT Load(LPCWSTR url, std::u16string& mimeType, std::u16string&) override {
    // The body stays empty: a blank page has a type but no bytes. Other about: addresses are not
    // found.
    if (_wcsicmp(url, u"about:blank") != 0) return INET_E_RESOURCE_NOT_FOUND;
    mimeType = u"text/html";
    return S_OK;
  }
};

int HexDigit(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  // A negative value marks a character that is no hex digit, the terminating zero included.
  return -1;
}

}  // namespace

// The device path of a file: URL ("file:///Windows/a.htm",
// "file://\Windows\a.htm", "file:\Windows\a.htm"), %XX escapes read as
// UTF-8; empty when the URL names another host or is not absolute, and
// when the path would hold a control character (a zero, written or
// escaped, would end the name the file system sees before the name whose
// extension says the type) or bytes that are no UTF-8.
std::u16string DevicePathOfFileUrl(LPCWSTR url) {
  if (!url || _wcsnicmp(url, u"file:", 5) != 0) return {};
  const WCHAR* p = url + 5;
  if ((p[0] == u'/' || p[0] == u'\\') && (p[1] == u'/' || p[1] == u'\\')) {
    p += 2;
    // The comparison has matched nine characters, so p[9] is at worst the terminating zero. The
    // slash after the name stays, since it begins the path; "localhostx" is treated as another
    // host.
    if (_wcsnicmp(p, u"localhost", 9) == 0 && (p[9] == u'/' || p[9] == u'\\')) p += 9;
  }
  if (*p != u'/' && *p != u'\\') return {};
  std::string bytes;
  for (; *p && *p != u'?' && *p != u'#'; ++p) {
    // The tests stop at the first failure, so a "%" at the end of the URL does not read p[2]
    // beyond the zero. A "%" without two hex digits is kept as it stands.
    if (*p == u'%' && HexDigit(p[1]) >= 0 && HexDigit(p[2]) >= 0) {
      // Escapes are gathered as bytes and decoded together at the end, because one character may
      // span several: "%C3%A9" gives C3 A9, which is a single letter in UTF-8.
      bytes += static_cast<char>(HexDigit(p[1]) * 16 + HexDigit(p[2]));
      p += 2;
    } else {
      bytes += NarrowUtf8(std::u16string(1, *p == u'/' ? u'\\' : *p));
    }
  }
  std::u16string path = WidenUtf8(bytes);
  for (char16_t c : path)
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD) return {};
  return path;
}

// The name decides first and the content only when the name gives no type. The result is a type in
// either case.
std::u16string DeviceFileType(const std::u16string& path, const void* data, size_t size) {
  // Only the last name's extension counts.
  size_t name = path.find_last_of(u"\\/");
  std::u16string last = path.substr(name == std::u16string::npos ? 0 : name + 1);
  LPWSTR type = nullptr;
  std::u16string answer;
  // FindMimeFromData cuts a name at "?" or "#", so "a.htm#b.bin" would be typed as a page although
  // its extension is .bin. Such names are judged by their content.
  if (last.find_first_of(u"?#") == std::u16string::npos &&
      SUCCEEDED(FindMimeFromData(nullptr, last.c_str(), nullptr, 0, nullptr, 0, &type, 0)) && type) {
    answer = type;
  } else {
    // An empty file with an unknown extension leaves FindMimeFromData nothing to go by; it fails,
    // and the type becomes application/octet-stream.
    if (FAILED(FindMimeFromData(nullptr, nullptr, const_cast<void*>(data), static_cast<DWORD>(std::min<size_t>(size, 0xFFFFFFFF)),
                                nullptr, 0, &type, 0)))
      type = nullptr;
    answer = type ? type : u"application/octet-stream";
    // What the content alone calls markup is text: a file is a page only
    // by its name.
    if (answer == u"text/html" || answer == u"text/xml") answer = u"text/plain";
  }
  // Either branch may have set type; a null pointer is accepted here.
  CoTaskMemFree(type);
  return answer;
}

namespace {

class FileProtocol final : public MemoryProtocol {
 protected:
  HRESULT Load(LPCWSTR url, std::u16string& mimeType, std::u16string& cacheFile) override {
    std::u16string path = DevicePathOfFileUrl(url);
    if (path.empty()) return INET_E_INVALID_URL;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INET_E_RESOURCE_NOT_FOUND;
    BYTE chunk[kChunk];
    DWORD got = 0;
    // The loop below ends on an error and on the end of the file alike, and this flag tells them
    // apart. Without it a file cut short by a read error would pass as complete.
    bool failed = false;
    while (!(failed = !ReadFile(file, chunk, sizeof chunk, &got, nullptr)) && got) body_.insert(body_.end(), chunk, chunk + got);
    CloseHandle(file);
    if (failed) return INET_E_DOWNLOAD_FAILURE;
    mimeType = DeviceFileType(path, body_.data(), body_.size());
    // The file itself serves as its cache file, so no copy is made.
    cacheFile = path;
    return S_OK;
  }
};

// Pairs a flag of the binding with the WinINet flag that has its effect. Several bind flags may
// share one request flag, as the two that suppress the user interface do.
struct FlagMapping {
  DWORD bind;
  DWORD request;
};
constexpr FlagMapping kRequestFlags[] = {
    {BINDF_OFFLINEOPERATION, INTERNET_FLAG_OFFLINE},
    {BINDF_GETNEWESTVERSION, INTERNET_FLAG_RELOAD},
    {BINDF_NOWRITECACHE, INTERNET_FLAG_NO_CACHE_WRITE},
    {BINDF_NEEDFILE, INTERNET_FLAG_NEED_FILE},
    {BINDF_RESYNCHRONIZE, INTERNET_FLAG_RESYNCHRONIZE},
    {BINDF_HYPERLINK, INTERNET_FLAG_HYPERLINK},
    {BINDF_NO_UI, INTERNET_FLAG_NO_UI},
    {BINDF_SILENTOPERATION, INTERNET_FLAG_NO_UI},
    {BINDF_PRAGMA_NO_CACHE, INTERNET_FLAG_PRAGMA_NOCACHE},
    {BINDF_FORMS_SUBMIT, INTERNET_FLAG_FORMS_SUBMIT},
    {BINDF_GETFROMCACHE_IF_NET_FAIL, INTERNET_FLAG_CACHE_IF_NET_FAIL},
    {BINDF_FWD_BACK, INTERNET_FLAG_FWD_BACK},
};

struct ErrorMapping {
  DWORD error;
  HRESULT result;
};
constexpr ErrorMapping kErrorResults[] = {
    {ERROR_INTERNET_NAME_NOT_RESOLVED, INET_E_RESOURCE_NOT_FOUND},
    {ERROR_INTERNET_CANNOT_CONNECT, INET_E_CANNOT_CONNECT},
    {ERROR_INTERNET_PROXY_SERVER_UNREACHABLE, INET_E_CANNOT_CONNECT},
    {ERROR_INTERNET_TIMEOUT, INET_E_CONNECTION_TIMEOUT},
    {ERROR_INTERNET_INVALID_URL, INET_E_INVALID_URL},
    {ERROR_INTERNET_UNRECOGNIZED_SCHEME, INET_E_UNKNOWN_PROTOCOL},
    {ERROR_INTERNET_OPERATION_CANCELLED, E_ABORT},
    {ERROR_HTTP_REDIRECT_FAILED, INET_E_REDIRECT_FAILED},
    {ERROR_INTERNET_SEC_CERT_DATE_INVALID, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_SEC_CERT_CN_INVALID, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_INVALID_CA, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_SEC_CERT_ERRORS, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_SEC_INVALID_CERT, INET_E_SECURITY_PROBLEM},
    {ERROR_INTERNET_SEC_CERT_REVOKED, INET_E_SECURITY_PROBLEM},
};

HRESULT ResultOfError(DWORD error) {
  for (const auto& m : kErrorResults)
    if (m.error == error) return m.result;
  // An error without an entry of its own still has to fail the binding, so it becomes a general
  // download failure.
  return INET_E_DOWNLOAD_FAILURE;
}

// The engine's HTTP negotiation, reached through the sink's services.
IHttpNegotiate* NegotiateOf(IInternetProtocolSink* sink) {
  // The sink need not offer services, so a null result is normal and callers test for it. A
  // pointer that is returned carries a reference the caller must release.
  IServiceProvider* provider = nullptr;
  if (FAILED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) return nullptr;
  IHttpNegotiate* negotiate = nullptr;
  if (FAILED(provider->QueryService(IID_IHttpNegotiate, IID_IHttpNegotiate, reinterpret_cast<void**>(&negotiate))))
    negotiate = nullptr;
  provider->Release();
  return negotiate;
}

// Gives empty text both for a missing header and for a failed query, which OnHeaders reads as "not
// sent".
std::u16string QueryText(HINTERNET request, DWORD level) {
  std::vector<WCHAR> text(1024);
  // Sizes are in bytes here and in WCHARs for the vector: 1024 characters are 2048 bytes. If the
  // query asks for 5000 bytes, the vector grows to 2501 characters and size already holds the 5000
  // for the second call.
  DWORD size = static_cast<DWORD>(text.size() * sizeof(WCHAR));
  if (!HttpQueryInfoW(request, level, text.data(), &size, nullptr)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    text.resize(size / sizeof(WCHAR) + 1);
    if (!HttpQueryInfoW(request, level, text.data(), &size, nullptr)) return {};
  }
  // On success size leaves out the terminating zero, so the text is cut by length.
  return std::u16string(text.data(), size / sizeof(WCHAR));
}

// http and https over WinINet in asynchronous mode. The status callback
// (the module's thread) reports progress and the response; Read (the
// binding's thread) pulls the body through InternetReadFile, so the
// module's bounded buffer paces the server.
class HttpProtocol final : public ProtocolBase {
 public:
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD, ULONG_PTR) override;
  HRESULT Continue(PROTOCOLDATA* data) override;
  // Closing first stops the transfer. The reason reaches the sink unless another path has already
  // reported a result.
  HRESULT Abort(HRESULT reason, DWORD) override {
    CloseHandles();
    Finish(reason, 0);
    return S_OK;
  }
  HRESULT Terminate(DWORD) override {
    CloseHandles();
    DropSink();
    return S_OK;
  }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;

  static void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD length);

 private:
  ~HttpProtocol() override {
    // The callback holds a plain pointer to this object, so the handles must be closed before the
    // members go.
    CloseHandles();
    for (void* copy : switched_) CoTaskMemFree(copy);
  }
  void CloseHandles();
  void OnHeaders(const INTERNET_ASYNC_RESULT& result);
  void OnReadComplete(const INTERNET_ASYNC_RESULT& result);
  // Reports the result once.
  void Finish(HRESULT result, DWORD error);
  void ReportEnd();
  // Frees a header copy handed to the sink, once.
  void Forget_switched(void* copy);

  // Guards the state shared by the callback's thread and the binding's thread. It is let go before
  // calls to the sink or to WinINet, because both can lead back into this object.
  std::mutex lock_;
  HINTERNET session_ = nullptr;
  HINTERNET connection_ = nullptr;
  HINTERNET request_ = nullptr;
  std::u16string url_;
  bool reading_ = false;      // the response's headers are in
  // While this is set, chunk_ and chunkCount_ belong to the read under way and Read keeps away
  // from them.
  bool readPending_ = false;  // an InternetReadFile is under way
  bool atEnd_ = false;        // InternetReadFile gave 0 bytes
  bool finished_ = false;     // the result is reported
  bool sniffType_ = false;    // no Content-Type: the first bytes decide
  // A member and not a local of Read, because a pending read fills it after Read has returned.
  BYTE chunk_[kChunk];
  DWORD chunkCount_ = 0;
  // The bytes from chunkAt_ up to chunkCount_ are read from the module but not yet handed out.
  DWORD chunkAt_ = 0;
  // Counts the bytes handed to Read's caller, not those waiting in chunk_.
  DWORD total_ = 0;
  // Stays 0 when the server names no length; it is reported as the maximum of the progress.
  DWORD contentLength_ = 0;
  std::vector<BYTE> body_;  // the request's body, kept until the send is done
  // Header copies handed to the sink with Switch: Continue frees one; a
  // sink that ends first never hands it back, so the rest go with us.
  std::vector<void*> switched_;
};

// Gathers everything the request needs from the bind info and the sink, then opens the handles and
// sends. Success means that the request is on its way; the response arrives through Callback. A
// failure is told by the return value, without a report to the sink.
HRESULT HttpProtocol::Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo* bindInfo, DWORD,
                            ULONG_PTR) {
  if (!url || !sink || !bindInfo) return E_INVALIDARG;
  url_ = url;
  WCHAR scheme[16], host[256], user[128], password[128], path[4096], extra[4096];
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszScheme = scheme;
  parts.dwSchemeLength = 16;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUserName = user;
  parts.dwUserNameLength = 128;
  parts.lpszPassword = password;
  parts.dwPasswordLength = 128;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 4096;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 4096;
  if (!InternetCrackUrlW(url, 0, 0, &parts) || !host[0]) return INET_E_INVALID_URL;
  bool secure = _wcsicmp(scheme, u"https") == 0;

  DWORD bindFlags = 0;
  BINDINFO info{};
  info.cbSize = sizeof info;
  HRESULT hr = bindInfo->GetBindInfo(&bindFlags, &info);
  if (FAILED(hr)) return hr;
  std::u16string verb = u"GET";
  if (info.dwBindVerb == BINDVERB_POST) verb = u"POST";
  if (info.dwBindVerb == BINDVERB_PUT) verb = u"PUT";
  // A custom verb without a name leaves the verb at GET.
  if (info.dwBindVerb == BINDVERB_CUSTOM && info.szCustomVerb && info.szCustomVerb[0]) verb = info.szCustomVerb;
  // GET carries no body, so data offered with it is ignored.
  if (verb != u"GET" && info.cbstgmedData) {
    if (info.stgmedData.tymed == TYMED_HGLOBAL && info.stgmedData.hGlobal) {
      // The smaller of the two sizes counts: 100 bytes announced for a block of 64 copy 64, and
      // nothing is read past the block.
      DWORD size = static_cast<DWORD>(std::min<SIZE_T>(info.cbstgmedData, GlobalSize(info.stgmedData.hGlobal)));
      if (const BYTE* data = static_cast<const BYTE*>(GlobalLock(info.stgmedData.hGlobal))) {
        body_.assign(data, data + size);
        GlobalUnlock(info.stgmedData.hGlobal);
      }
    } else if (info.stgmedData.tymed == TYMED_ISTREAM && info.stgmedData.pstm) {
      // The stream may stand at its end after an earlier use, so it is rewound. The body is then
      // cut to the bytes that were read, and a failure leaves it empty.
      LARGE_INTEGER start{};
      body_.resize(info.cbstgmedData);
      ULONG got = 0;
      if (FAILED(info.stgmedData.pstm->Seek(start, STREAM_SEEK_SET, nullptr)) ||
          FAILED(info.stgmedData.pstm->Read(body_.data(), info.cbstgmedData, &got)))
        got = 0;
      body_.resize(got);
    }
  }
  // The body and the verb have been copied by now, so the storage of the bind info can go.
  ReleaseBindInfo(&info);

  std::u16string headers;
  LPOLESTR postType = nullptr;
  ULONG fetched = 0;
  // The type describes the posted data, so it is not asked for when there is no body.
  if (!body_.empty() && SUCCEEDED(bindInfo->GetBindString(BINDSTRING_POST_DATA_MIME, &postType, 1, &fetched)) &&
      fetched == 1 && postType) {
    headers += u"Content-Type: " + std::u16string(postType) + u"\r\n";
  }
  if (fetched) CoTaskMemFree(postType);
  if (IHttpNegotiate* negotiate = NegotiateOf(sink)) {
    LPWSTR more = nullptr;
    // The negotiation's lines go behind the Content-Type line, which ends in CRLF so that they
    // start on a line of their own.
    if (SUCCEEDED(negotiate->BeginningTransaction(url, nullptr, 0, &more)) && more) headers += more;
    CoTaskMemFree(more);
    negotiate->Release();
  }

  DWORD flags = INTERNET_FLAG_KEEP_CONNECTION | (secure ? INTERNET_FLAG_SECURE : 0);
  for (const auto& m : kRequestFlags)
    if (bindFlags & m.bind) flags |= m.request;
  // Gives up the checks of the certificate's date and host name; no other check is switched off
  // here.
  if (bindFlags & BINDF_IGNORESECURITYPROBLEM)
    flags |= INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;

  char agent[256];
  DWORD agentSize = sizeof agent;
  std::u16string userAgent = SUCCEEDED(ObtainUserAgentString(0, agent, &agentSize)) ? Widen(agent) : u"";
  // The sink must be in place before the request is sent, since the callback may report before
  // HttpSendRequestW returns.
  HoldSink(sink);
  HINTERNET session = InternetOpenW(userAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                                    INTERNET_FLAG_ASYNC);
  if (!session) return INET_E_CANNOT_CONNECT;
  // Set on the session before the other handles are opened, because they inherit the callback from
  // it.
  InternetSetStatusCallbackW(session, Callback);
  // No reference goes with this pointer; closing the handles is what ends its use.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(this);
  HINTERNET connection = InternetConnectW(session, host, parts.nPort, user[0] ? user : nullptr,
                                          password[0] ? password : nullptr, INTERNET_SERVICE_HTTP, 0, context);
  // The cracked URL holds path and query apart: "/a.asp" and "?x=1" become the object
  // "/a.asp?x=1".
  std::u16string object = std::u16string(path) + extra;
  LPCWSTR accept[] = {u"*/*", nullptr};
  HINTERNET request = connection ? HttpOpenRequestW(connection, verb.c_str(), object.c_str(), nullptr, nullptr,
                                                    accept, flags, context)
                                 : nullptr;
  {
    // The handles are stored before the send: OnHeaders takes request_ from here and treats a null
    // one as a failure.
    std::lock_guard<std::mutex> hold(lock_);
    session_ = session;
    connection_ = connection;
    request_ = request;
  }
  if (!request) {
    DWORD error = GetLastError();
    CloseHandles();
    return ResultOfError(error);
  }
  // In asynchronous mode ERROR_IO_PENDING is the usual answer and means that the request has
  // started; other errors end the attempt.
  if (!HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(), static_cast<DWORD>(headers.size()),
                        body_.empty() ? nullptr : body_.data(), static_cast<DWORD>(body_.size())) &&
      GetLastError() != ERROR_IO_PENDING) {
    DWORD error = GetLastError();
    CloseHandles();
    return ResultOfError(error);
  }
  return S_OK;
}

// Progress notices are passed straight to the sink. Completions carry no word on what completed,
// so reading_ tells: the first is the response to the send, and later ones belong to
// InternetReadFile.
void HttpProtocol::Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
  auto* self = reinterpret_cast<HttpProtocol*>(context);
  if (!self) return;
  auto text = static_cast<LPCWSTR>(information);
  switch (status) {
    case INTERNET_STATUS_RESOLVING_NAME: self->Progress(BINDSTATUS_FINDINGRESOURCE, text); break;
    case INTERNET_STATUS_CONNECTING_TO_SERVER: self->Progress(BINDSTATUS_CONNECTING, text); break;
    case INTERNET_STATUS_SENDING_REQUEST: self->Progress(BINDSTATUS_SENDINGREQUEST, nullptr); break;
    case INTERNET_STATUS_REDIRECT: self->Progress(BINDSTATUS_REDIRECTING, text); break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
      const auto& result = *static_cast<const INTERNET_ASYNC_RESULT*>(information);
      bool headers;
      {
        std::lock_guard<std::mutex> hold(self->lock_);
        headers = !self->reading_;
      }
      if (headers)
        self->OnHeaders(result);
      else
        self->OnReadComplete(result);
      break;
    }
    default: break;
  }
}

void HttpProtocol::OnHeaders(const INTERNET_ASYNC_RESULT& result) {
  HINTERNET request;
  {
    std::lock_guard<std::mutex> hold(lock_);
    request = request_;
    // Set before the sink hears of data, because the sink may call Read from inside the report and
    // Read answers E_PENDING until this is true.
    reading_ = true;
  }
  if (!result.dwResult || !request) {
    Finish(ResultOfError(result.dwError), result.dwError);
    return;
  }
  DWORD status = 0, size = sizeof status;
  HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
  DWORD length = 0;
  size = sizeof length;
  // A response may come without a length, as a chunked one does; 0 then stands for unknown.
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) length = 0;
  std::u16string headers = QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF);
  std::u16string type = QueryText(request, HTTP_QUERY_CONTENT_TYPE);
  {
    std::lock_guard<std::mutex> hold(lock_);
    contentLength_ = length;
    sniffType_ = type.empty();
  }
  // The sink hears the headers, then the type, then the first data notification, so it knows what
  // it gets before it reads. Without a Content-Type the type report is left to Read.
  if (IInternetProtocolSink* sink = Sink()) {
    size_t bytes = (headers.size() + 1) * sizeof(WCHAR);
    if (auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes))) {
      memcpy(copy, headers.c_str(), bytes);
      PROTOCOLDATA data{kSwitchResponseHeaders, status, copy, static_cast<ULONG>(bytes)};
      {
        std::lock_guard<std::mutex> hold(lock_);
        // Entered before Switch is called, since the sink may run Continue inside that call and
        // Continue frees only copies found in this list.
        switched_.push_back(copy);
      }
      if (FAILED(sink->Switch(&data))) Forget_switched(copy);
    }
    if (!type.empty()) sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, type.c_str());
    sink->ReportData(BSCF_FIRSTDATANOTIFICATION, 0, length);
    sink->Release();
  }
}

void HttpProtocol::OnReadComplete(const INTERNET_ASYNC_RESULT& result) {
  DWORD total, length;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Without a read under way the completion has nothing to finish.
    if (!readPending_) return;
    readPending_ = false;
    if (result.dwResult && chunkCount_ == 0) atEnd_ = true;
    // With 8192 bytes handed out and 8192 new ones in chunk_, the sink is told 16384.
    total = total_ + chunkCount_;
    length = contentLength_;
  }
  if (!result.dwResult) {
    Finish(ResultOfError(result.dwError), result.dwError);
    return;
  }
  // Tells the sink to call Read again, which serves the new chunk or, with no bytes, reports the
  // end.
  Data(BSCF_INTERMEDIATEDATANOTIFICATION, total, length);
}

// Serves bytes left in chunk_ first and starts a new InternetReadFile when they are used up.
// E_PENDING means that a data notification or a result will follow. With a 3000-byte buffer a full
// chunk goes out as 3000, 3000 and 2192 bytes before the next is fetched.
HRESULT HttpProtocol::Read(void* buffer, ULONG size, ULONG* read) {
  if (read) *read = 0;
  if (!buffer && size) return E_INVALIDARG;
  HINTERNET request;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (readPending_ || !reading_) return finished_ ? S_FALSE : E_PENDING;
    if (chunkAt_ == chunkCount_ && !atEnd_) {
      if (!request_ || finished_) return S_FALSE;
      request = request_;
      chunkAt_ = chunkCount_ = 0;
      // Claims chunk_ before the lock is let go, so a second Read returns E_PENDING and does not
      // start another fetch.
      readPending_ = true;
    } else {
      request = nullptr;
    }
  }
  if (request) {
    // Called without the lock, because the callback takes the same lock when the read completes.
    if (!InternetReadFile(request, chunk_, sizeof chunk_, &chunkCount_)) {
      DWORD error = GetLastError();
      if (error == ERROR_IO_PENDING) return E_PENDING;
      {
        std::lock_guard<std::mutex> hold(lock_);
        readPending_ = false;
      }
      Finish(ResultOfError(error), error);
      return INET_E_DOWNLOAD_FAILURE;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // The read completed at once, so its result is handled here and not in OnReadComplete.
    readPending_ = false;
    if (chunkCount_ == 0) atEnd_ = true;
  }
  ULONG count;
  bool sniff;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (chunkAt_ == chunkCount_) {
      // The whole body is read.
      if (!atEnd_ || finished_) return S_FALSE;
    }
    count = std::min<ULONG>(size, chunkCount_ - chunkAt_);
    memcpy(buffer, chunk_ + chunkAt_, count);
    chunkAt_ += count;
    total_ += count;
    sniff = sniffType_ && count;
    // Cleared under the lock so that the type is sniffed from the first bytes handed out and
    // reported once.
    if (sniff) sniffType_ = false;
  }
  if (count == 0) {
    ReportEnd();
    return S_FALSE;
  }
  if (sniff) {
    LPWSTR type = nullptr;
    // The URL goes along so that its extension can settle what the bytes leave open.
    if (SUCCEEDED(FindMimeFromData(nullptr, url_.c_str(), buffer, count, nullptr, 0, &type, 0))) {
      Progress(BINDSTATUS_MIMETYPEAVAILABLE, type);
      CoTaskMemFree(type);
    }
  }
  if (read) *read = count;
  return S_OK;
}

// The body is read whole: its cache file (when the module kept one), the
// last notification and the result.
void HttpProtocol::ReportEnd() {
  HINTERNET request;
  DWORD total;
  {
    std::lock_guard<std::mutex> hold(lock_);
    request = request_;
    total = total_;
  }
  WCHAR url[4096];
  DWORD size = sizeof url;
  // The handle is asked for its URL; url_ still holds the address Start was given.
  if (request && InternetQueryOptionW(request, INTERNET_OPTION_URL, url, &size)) {
    // WinINet puts the entry's strings behind the structure in the same buffer, so
    // lpszLocalFileName is valid while this vector lives.
    std::vector<BYTE> entry(8192);
    DWORD entrySize = static_cast<DWORD>(entry.size());
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(entry.data());
    if (GetUrlCacheEntryInfoW(url, info, &entrySize) && info->lpszLocalFileName)
      Progress(BINDSTATUS_CACHEFILENAMEAVAILABLE, info->lpszLocalFileName);
  }
  Data(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, total, total);
  Finish(S_OK, 0);
}

void HttpProtocol::Finish(HRESULT result, DWORD error) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Abort, a failed completion and the end of the body can meet on two threads; the first one in
    // wins.
    if (finished_) return;
    finished_ = true;
  }
  Result(result, error);
}

// Takes back the headers that OnHeaders gave to Switch, shows them to the engine's negotiation
// with the status code, and frees the copy. Other kinds of data are accepted and ignored.
HRESULT HttpProtocol::Continue(PROTOCOLDATA* data) {
  if (!data) return E_POINTER;
  if (data->grfFlags != kSwitchResponseHeaders) return S_OK;
  if (IInternetProtocolSink* sink = Sink()) {
    if (IHttpNegotiate* negotiate = NegotiateOf(sink)) {
      LPWSTR more = nullptr;
      negotiate->OnResponse(data->dwState, static_cast<LPCWSTR>(data->pData), nullptr, &more);
      CoTaskMemFree(more);
      negotiate->Release();
    }
    sink->Release();
  }
  Forget_switched(data->pData);
  // The copy is freed, so the caller's structure must not go on pointing to it.
  data->pData = nullptr;
  return S_OK;
}

void HttpProtocol::Forget_switched(void* copy) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto at = std::find(switched_.begin(), switched_.end(), copy);
    if (at == switched_.end()) return;  // not ours, or freed already
    switched_.erase(at);
  }
  CoTaskMemFree(copy);
}

// Closing waits for a callback that is running, so no lock is held.
void HttpProtocol::CloseHandles() {
  HINTERNET handles[3];
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Ordered from child to parent, so the request is closed before the connection and session it
    // was opened from.
    handles[0] = request_;
    handles[1] = connection_;
    handles[2] = session_;
    // Taking the handles out under the lock means that a second call, from Terminate or the
    // destructor, finds nulls and closes nothing twice.
    request_ = connection_ = session_ = nullptr;
  }
  for (HINTERNET h : handles)
    if (h) InternetCloseHandle(h);
}

}  // namespace

IClassFactory* DefaultProtocolFactory(const WCHAR* scheme, size_t length) {
  // The scheme is given by length and need not end in a zero. Comparing the lengths first keeps
  // "https" from matching "http".
  auto is = [&](const char16_t* name) { return wcslen(name) == length && _wcsnicmp(scheme, name, length) == 0; };
  if (is(u"http") || is(u"https")) return new (std::nothrow) ProtocolFactory<HttpProtocol>;
  if (is(u"file")) return new (std::nothrow) ProtocolFactory<FileProtocol>;
  if (is(u"about")) return new (std::nothrow) ProtocolFactory<AboutProtocol>;
  // A null result means an unknown scheme, and also that the factory could not be allocated.
  return nullptr;
}

}  // namespace qx::inet
