// The calls on request handles: headers, sending, the response's headers
// and body.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/strings.h"
#include "platform/inet/internet.h"

namespace qx::inet {
namespace {

// Implements the WinINet calls that work on a request handle. Each call looks up the Request and
// works on it under its lock. HttpSendRequestW clears the last response, moves the request to
// Sending and posts the transfer to the engine's thread; a synchronous caller waits for the
// outcome, an asynchronous one gets ERROR_IO_PENDING. Once the request has responded,
// HttpQueryInfoW reads the head and InternetReadFile takes the body, from a file descriptor or
// from the buffer. A generation number separates one send from the next, and HttpEndRequestW
// raises it to cut a transfer off.
std::string HeaderText(LPCWSTR headers, DWORD length) {
  if (!headers) return {};
  std::u16string wide = length == static_cast<DWORD>(-1) ? std::u16string(headers) : std::u16string(headers, length);
  return NarrowUtf8(wide);
}

// The field names of the HttpQueryInfo levels that name one field.
const char* FieldOfLevel(DWORD level) {
  // The position is the level's number, so 1 gives Content-Type and 5 gives Content-Length. The
  // null entries keep later names in place for levels that name no single field; removing one
  // would shift everything behind it.
  static const char* const kNames[] = {
      "MIME-Version", "Content-Type", "Content-Transfer-Encoding", "Content-ID", "Content-Description",
      "Content-Length", "Content-Language", "Allow", "Public", "Date", "Expires", "Last-Modified", "Message-ID",
      "URI", "Derived-From", "Cost", "Link", "Pragma", nullptr, nullptr, nullptr, nullptr, nullptr, "Connection",
      "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization", "Content-Encoding",
      "Forwarded", "From", "If-Modified-Since", "Location", "Orig-URI", "Referer", "Retry-After", "Server", "Title",
      "User-Agent", "WWW-Authenticate", "Proxy-Authenticate", "Accept-Ranges", "Set-Cookie", "Cookie", nullptr,
      "Refresh", "Content-Disposition", "Age", "Cache-Control", "Content-Base", "Content-Location", "Content-MD5",
      "Content-Range", "ETag", "Host", "If-Match", "If-None-Match", "If-Range", "If-Unmodified-Since",
      "Max-Forwards", "Proxy-Authorization", "Range", "Transfer-Encoding", "Upgrade", "Vary", "Via", "Warning",
      "Expect", "Proxy-Connection", "Unless-Modified-Since"};
  if (level < sizeof kNames / sizeof kNames[0]) return kNames[level];
  if (level == HTTP_QUERY_P3P) return "P3P";
  return nullptr;
}

// Applies one header line to the request's list by the modifiers.
DWORD AddHeader(HeaderList& list, const std::string& name, const std::string& value, DWORD modifiers) {
  // Finds the first field of that name; later ones of the same name are left alone by the branches
  // below.
  auto found = std::find_if(list.begin(), list.end(), [&](const auto& f) { return EqualNoCase(f.first, name); });
  // Replacing with an empty value deletes the field. A missing field is an error unless the ADD
  // flag allows it to be created.
  if (modifiers & HTTP_ADDREQ_FLAG_REPLACE) {
    if (found == list.end()) {
      if (!(modifiers & HTTP_ADDREQ_FLAG_ADD)) return ERROR_HTTP_HEADER_NOT_FOUND;
      if (!value.empty()) list.emplace_back(name, value);
    } else if (value.empty()) {
      list.erase(found);
    } else {
      found->second = value;
    }
    return ERROR_SUCCESS;
  }
  if (modifiers & HTTP_ADDREQ_FLAG_ADD_IF_NEW) {
    if (found != list.end()) return ERROR_HTTP_HEADER_ALREADY_EXISTS;
    list.emplace_back(name, value);
    return ERROR_SUCCESS;
  }
  if ((modifiers & (HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) &&
      found != list.end()) {
    // "gzip" joined with "deflate" becomes "gzip, deflate"; the semicolon wins if both flags are
    // set.
    found->second += (modifiers & HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON) ? "; " : ", ";
    found->second += value;
    return ERROR_SUCCESS;
  }
  // A plain add puts a second field of the same name into the list.
  list.emplace_back(name, value);
  return ERROR_SUCCESS;
}

// Waits for a state of a synchronous call; false when the handle closed.
template <class Ready>
bool WaitFor(Request& r, std::unique_lock<std::mutex>& held, Ready ready) {
  // The wait lets the lock go and takes it back before it returns, so the caller must check again
  // whatever it read earlier.
  r.changed.wait(held, [&] { return r.closed || ready(); });
  return !r.closed;
}

}  // namespace
}  // namespace qx::inet

using namespace qx::inet;
using qx::NarrowUtf8;
using qx::WidenUtf8;

BOOL HttpAddRequestHeadersW(HINTERNET handle, LPCWSTR headers, DWORD headersLength, DWORD modifiers) {
  auto request = Lookup<Request>(handle);
  if (!request) return FALSE;
  HeaderList lines;
  std::string text = HeaderText(headers, headersLength);
  if (!headers || !ParseHeaderLines(text, lines) || lines.empty()) return Fail(ERROR_HTTP_INVALID_HEADER);
  std::lock_guard<std::mutex> hold(request->lock);
  // Lines are applied in order, and the first error ends the call with the earlier lines in
  // effect.
  for (const auto& [name, value] : lines) {
    DWORD error = AddHeader(request->headers, name, value, modifiers);
    if (error) return Fail(error);
  }
  return TRUE;
}

BOOL HttpSendRequestW(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength) {
  auto request = Lookup<Request>(handle);
  if (!request) return FALSE;
  HeaderList sendHeaders;
  // Parsed before the request is touched, so bad headers leave its state and its last response as
  // they were.
  if (headers && headersLength != 0 && !ParseHeaderLines(HeaderText(headers, headersLength), sendHeaders))
    return Fail(ERROR_HTTP_INVALID_HEADER);
  // The transfer runs on the engine's thread; a synchronous send from there would wait for work
  // that its own thread has to do.
  if (!request->async && Engine::Get().OnEngineThread()) return Fail(ERROR_INTERNET_INVALID_OPERATION);
  std::unique_lock<std::mutex> hold(request->lock);
  if (request->phase == Request::Phase::Sending) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  Request& r = *request;
  // A transfer carries the number of its send, which lets late reports of an older one be told
  // apart.
  const uint64_t generation = ++r.generation;
  r.phase = Request::Phase::Sending;
  r.sendAsync = r.async;
  r.error = 0;
  r.errorText.clear();
  r.head = ResponseHead{};
  r.sentHeaders.clear();
  r.certificate = CertificateInfo{};
  r.body.clear();
  r.bodyStart = 0;
  r.eof = false;
  r.paused = false;
  r.peakBuffered = 0;
  r.readPending = false;
  r.DropCacheFile();
  if (r.sourceFd >= 0) ::close(r.sourceFd);
  r.sourceFd = -1;
  r.currentUrl = r.url;
  // Offline, the cache is the sole source: no transfer is posted, and a missing entry fails the
  // send at once.
  if (r.flags & INTERNET_FLAG_OFFLINE) {
    if (r.ServeFromCache()) return TRUE;
    r.phase = Request::Phase::Failed;
    r.error = ERROR_INTERNET_ITEM_NOT_FOUND;
    return Fail(r.error);
  }
  r.pendingUrl = NarrowUtf8(r.url);
  // The body is copied, and a null pointer gives an empty one whatever length came with it.
  r.pendingBody.assign(static_cast<const char*>(optional), optional ? optionalLength : 0);
  r.pendingHeaders = std::move(sendHeaders);
  // The task holds the request itself, so it stays valid if the handle is closed before the task
  // runs.
  Engine::Get().Post([request, generation] { StartTransfer(request, generation); });
  // FALSE with this error means started, as HttpProtocol::Start expects.
  if (r.async) return Fail(ERROR_IO_PENDING);
  if (!WaitFor(r, hold, [&] { return r.phase != Request::Phase::Sending; }))
    return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
  if (r.phase == Request::Phase::Failed) {
    SetLastResponseInfo(r.error, r.errorText);
    return Fail(r.error);
  }
  return TRUE;
}

BOOL HttpEndRequestW(HINTERNET handle, LPVOID, DWORD, DWORD_PTR) {
  auto request = Lookup<Request>(handle);
  if (!request) return FALSE;
  {
    std::lock_guard<std::mutex> hold(request->lock);
    if (request->phase == Request::Phase::Idle) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    ++request->generation;  // what the old send still reports is dropped
    request->phase = Request::Phase::Idle;
    request->readPending = false;
    request->DropCacheFile();
    // Wakes a synchronous InternetReadFile, which sees the new generation and returns as
    // cancelled.
    request->changed.notify_all();
  }
  Engine::Get().Post([request] { StopTransfer(request); });
  return TRUE;
}

// Works in three steps: choose the head of the request or the response, pick the value by level,
// then write it as a number, a SYSTEMTIME or text. The number and date branches store the needed
// size when the buffer is too small.
BOOL HttpQueryInfoW(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index) {
  auto request = Lookup<Request>(handle);
  if (!request) return FALSE;
  if (!bufferLength) return Fail(ERROR_INVALID_PARAMETER);
  const DWORD level = infoLevel & HTTP_QUERY_HEADER_MASK;
  std::lock_guard<std::mutex> hold(request->lock);
  Request& r = *request;
  ResponseHead head;
  if (infoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) {
    // The request as sent: its request line stands where a status line would.
    if (r.sentHeaders.empty()) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
    std::string_view sent = r.sentHeaders;
    size_t firstEnd = sent.find('\n');
    head.raw = r.sentHeaders;
    if (firstEnd != std::string_view::npos) ParseHeaderLines(sent.substr(firstEnd + 1), head.fields);
  } else {
    if (r.phase != Request::Phase::Responded) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    head = r.head;
  }
  std::string value;
  switch (level) {
    case HTTP_QUERY_STATUS_CODE:
      if (infoLevel & HTTP_QUERY_FLAG_REQUEST_HEADERS) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
      value = std::to_string(head.status);
      break;
    case HTTP_QUERY_STATUS_TEXT: value = head.reason; break;
    case HTTP_QUERY_VERSION: value = head.version; break;
    case HTTP_QUERY_REQUEST_METHOD: value = NarrowUtf8(r.verb); break;
    case HTTP_QUERY_RAW_HEADERS_CRLF: value = head.raw; break;
    case HTTP_QUERY_RAW_HEADERS: {
      // Lines separated by zeros, the list ended by one more.
      std::string raw = head.raw;
      for (size_t at = raw.find("\r\n"); at != std::string::npos; at = raw.find("\r\n", at)) raw.replace(at, 2, 1, '\0');
      std::u16string text = Latin1(raw);
      while (text.size() >= 2 && text[text.size() - 1] == 0 && text[text.size() - 2] == 0) text.pop_back();
      // "A\r\nB\r\n\r\n" has become A, 0, B, 0, 0; the loop above cuts it to one final zero and
      // this adds the one that ends the list.
      text.push_back(0);
      return AnswerText(text, buffer, bufferLength);
    }
    default: {
      std::string name;
      if (level == HTTP_QUERY_CUSTOM) {
        // For a custom level the buffer brings the field's name in and takes the value out. The
        // name is read no further than the buffer's length.
        if (!buffer || *bufferLength < sizeof(WCHAR)) return Fail(ERROR_INVALID_PARAMETER);
        name = NarrowUtf8(std::u16string(static_cast<const WCHAR*>(buffer),
                                         wcsnlen(static_cast<const WCHAR*>(buffer), *bufferLength / sizeof(WCHAR))));
      } else if (const char* known = FieldOfLevel(level)) {
        name = known;
      } else {
        return Fail(ERROR_HTTP_INVALID_QUERY_REQUEST);
      }
      std::vector<std::string_view> values = FieldValues(head.fields, name);
      // With a field sent twice, index 0 gives the first value and becomes 1, the next call gives
      // the second, and the third ends with ERROR_HTTP_HEADER_NOT_FOUND.
      DWORD which = index ? *index : 0;
      if (which >= values.size()) return Fail(ERROR_HTTP_HEADER_NOT_FOUND);
      value = std::string(values[which]);
      if (index) *index = which + 1;
    }
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    char* end = nullptr;
    unsigned long number = std::strtoul(value.c_str(), &end, 10);
    // The whole value must be a number: "120" passes, "120 bytes" does not.
    if (value.empty() || (end && *end)) return Fail(ERROR_HTTP_INVALID_HEADER);
    if (!buffer || *bufferLength < sizeof(DWORD)) {
      *bufferLength = sizeof(DWORD);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    DWORD answer = static_cast<DWORD>(number);
    std::memcpy(buffer, &answer, sizeof answer);
    *bufferLength = sizeof answer;
    return TRUE;
  }
  if (infoLevel & HTTP_QUERY_FLAG_SYSTEMTIME) {
    auto when = ParseHttpDate(value);
    if (!when) return Fail(ERROR_HTTP_INVALID_HEADER);
    if (!buffer || *bufferLength < sizeof(SYSTEMTIME)) {
      *bufferLength = sizeof(SYSTEMTIME);
      return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    FILETIME time = UnixToFileTime(*when);
    FileTimeToSystemTime(&time, static_cast<LPSYSTEMTIME>(buffer));
    *bufferLength = sizeof(SYSTEMTIME);
    return TRUE;
  }
  return AnswerText(Latin1(value), buffer, bufferLength);
}

// Serves a response from its file descriptor when there is one, and otherwise from the buffer the
// transfer fills. TRUE with a count of 0 means the end of the body if bytes were asked for.
BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD toRead, LPDWORD read) {
  auto request = Lookup<Request>(handle);
  if (!request) return FALSE;
  if (!read || (!buffer && toRead)) return Fail(ERROR_INVALID_PARAMETER);
  *read = 0;
  std::unique_lock<std::mutex> hold(request->lock);
  Request& r = *request;
  if (r.closed) return Fail(ERROR_INVALID_HANDLE);
  if (r.phase == Request::Phase::Failed) return Fail(r.error);
  if (r.phase != Request::Phase::Responded) return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  auto* out = static_cast<BYTE*>(buffer);
  if (r.sourceFd >= 0) {
    DWORD got = 0;
    while (got < toRead) {
      ssize_t n = ::read(r.sourceFd, out + got, toRead - got);
      if (n <= 0) break;
      got += static_cast<DWORD>(n);
    }
    *read = got;
    return TRUE;
  }
  if (toRead == 0) return TRUE;
  if (r.async) {
    // An asynchronous read takes what is there, so it may return fewer bytes than asked before the
    // body ends.
    if (r.Buffered() > 0) {
      *read = r.TakeBody(out, toRead);
      return TRUE;
    }
    if (r.eof) {
      if (r.error) {
        SetLastResponseInfo(r.error, r.errorText);
        return Fail(r.error);
      }
      // The body has been read to its end without an error, so its cache file can be kept.
      r.CommitCacheFile();
      return TRUE;
    }
    if (r.readPending) return Fail(ERROR_INTERNET_REQUEST_PENDING);
    // The caller's pointers are kept past this call, so buffer and counter must live until the
    // read completes; HttpProtocol uses members for both.
    r.readPending = true;
    r.readBuffer = out;
    r.readSize = toRead;
    r.readCount = read;
    return Fail(ERROR_IO_PENDING);
  }
  if (Engine::Get().OnEngineThread()) return Fail(ERROR_INTERNET_INVALID_OPERATION);
  // Synchronous reads fill the caller's buffer, or end with the body.
  const uint64_t generation = r.generation;
  DWORD got = 0;
  while (got < toRead) {
    if (!WaitFor(r, hold, [&] { return r.Buffered() > 0 || r.eof || r.generation != generation; }))
      return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    if (r.generation != generation) return Fail(ERROR_INTERNET_OPERATION_CANCELLED);
    // The wait ended with nothing buffered, so the body is over and the loop stops with what it
    // has.
    if (r.Buffered() == 0) break;
    got += r.TakeBody(out + got, toRead - got);
  }
  *read = got;
  // Bytes that arrived before an error are delivered first, and the next read reports the error.
  if (got == 0 && r.error) {
    SetLastResponseInfo(r.error, r.errorText);
    return Fail(r.error);
  }
  if (got == 0) r.CommitCacheFile();
  return TRUE;
}
