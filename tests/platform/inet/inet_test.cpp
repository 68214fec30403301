/*
 * Runs the peers of the HTTP tests and drives the WinINet calls under test. Serve starts a web
 * server process, whose port is read from its output and whose requests are read back from its
 * log. Open installs the recorder's callback on a session, and Request passes the recorder as
 * context, so that status reports from other threads land in its locked lists. Send and ReadAll
 * note how many completions there are before a call and then wait for the next one, so a test must
 * have only one operation pending on its recorder at a time.
 */
#include "tests/platform/inet/inet_test.h"
#include "tests/support/wait_scale.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

namespace qx::test {
namespace {

// Collects six bits per character and emits a byte as soon as eight are there. "TWE=" gives 19,
// 22, 4: after W, 1238 >> 4 is 77, 'M'; after E, 79236 >> 2 ends in the byte 97, 'a'. Characters
// outside the alphabet, such as the padding, are skipped, and leftover bits are dropped.
std::string FromBase64(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    size_t at = kAlphabet.find(c);
    if (at == std::string::npos) continue;
    // Bits already emitted stay in the upper part and in time shift off the top, which is well
    // defined for an unsigned value. The mask below keeps them out of the byte.
    value = (value << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

// The text of a JSON field in one of the log's flat lines.
std::string JsonField(const std::string& line, const std::string& name) {
  size_t at = line.find("\"" + name + "\": ");
  if (at == std::string::npos) return {};
  // Steps over the name, its two quotes, the colon and the space: for "port" that is 4 + 4
  // characters.
  at += name.size() + 4;
  // The value runs to the next quote and escapes are not undone, so this suits only strings
  // without quotes inside, such as base64.
  if (line[at] == '"') return line.substr(at + 1, line.find('"', at + 1) - at - 1);
  return line.substr(at, line.find_first_of(",}", at) - at);
}

}  // namespace

bool WebServer::Start(const std::vector<std::string>& options) {
  std::string python = Find_program("python3");
  if (python.empty()) {
    failure_ = "python3 is not installed (apt-get install python3): no test web server";
    return false;
  }
  const std::string folder = Make_temp_folder();
  log_ = folder + "/requests.jsonl";
  // The server takes a port the system chooses and says which: a port
  // chosen here may be taken by a test running beside this one before the
  // server listens, and that test's listener would get this one's requests.
  const std::string said = folder + "/server.out";
  std::vector<std::string> command = {python, std::string(QX_PEERS_DIR) + "/web_server.py", "--port", "0", "--root",
                                      std::string(QX_FIXTURES_DIR) + "/web", "--log", log_};
  command.insert(command.end(), options.begin(), options.end());
  // Set before the attempt, so that the early return below already has its reason; it is cleared
  // only once a port is known.
  failure_ = "tests/peers/web_server.py cannot run";
  if (!process_.Start(command, said)) return false;
  const auto end = std::chrono::steady_clock::now() + Scaled(std::chrono::milliseconds(kPeerStartLimitMs));
  // Polls until the server names its port, ends or runs out of time. The output file is opened
  // again and read from its start in each round.
  while (process_.Running() && std::chrono::steady_clock::now() < end) {
    std::ifstream output(said);
    for (std::string line; std::getline(output, line);)
      if (line.rfind("listening on ", 0) == 0) {
        // 13 is the length of "listening on ". Text that is no number gives 0, which counts as a
        // failed start.
        port_ = static_cast<unsigned short>(std::atoi(line.c_str() + 13));
        if (port_ != 0) failure_.clear();
        return port_ != 0;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::ifstream output(said);
  // Tells a server that hangs from one that exited, and adds its output, which is where a Python
  // error would show.
  failure_ = std::string(process_.Running() ? "the test web server never said its port" : "the test web server ended") +
             "; it printed:\n" + std::string(std::istreambuf_iterator<char>(output), {});
  return false;
}

std::string WebServer::Url(const std::string& path, const char* scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Reads the whole log again on each call, so a later call also sees requests that came in between.
// The raw bytes are base64 in the log, which keeps the line breaks of a request from splitting its
// record.
std::vector<WebServer::Logged> WebServer::Requests() const {
  std::vector<Logged> requests;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line))
    requests.push_back({std::atoi(JsonField(line, "port").c_str()), FromBase64(JsonField(line, "raw"))});
  return requests;
}

const std::string& TestCertificates() {
  // The initializer runs once, even with several threads calling, and an empty result is kept as
  // well: a failed attempt is not repeated.
  static const std::string folder = [] {
    std::string made = Make_temp_folder() + "/certs";
    std::string python = Find_program("python3");
    if (python.empty() || Find_program("openssl").empty()) return std::string();
    ProgramOutput({python, std::string(QX_PEERS_DIR) + "/web_server.py", "--make-certs", made});
    // ProgramOutput does not report an exit status, so the presence of the file is the proof of
    // success.
    return std::ifstream(made + "/good.pem") ? made : std::string();
  }();
  return folder;
}

std::string ProgramOutput(const std::vector<std::string>& command) {
  std::string line;
  for (const std::string& part : command) {
    // Each part in single quotes; a quote inside closes, is escaped, reopens.
    std::string quoted;
    // The part it's becomes 'it'\''s', which the shell reads back as the same four characters.
    for (char c : part) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'" + quoted + "' ";
  }
  // Error output is discarded, so a shell message about a missing program does not get into the
  // result.
  FILE* pipe = popen((line + "2>/dev/null").c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

void StatusRecorder::Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  auto* self = reinterpret_cast<StatusRecorder*>(context);
  // A session handle has no context of its own, so its reports come with 0 and are not recorded.
  if (!self) return;
  std::lock_guard<std::mutex> hold(self->lock_);
  self->statuses_.push_back(status);
  self->threads_.push_back(std::this_thread::get_id());
  // The info pointer has this type only for this status. The result is copied because the pointer
  // is good only during the callback.
  if (status == INTERNET_STATUS_REQUEST_COMPLETE) self->completions_.push_back(*static_cast<INTERNET_ASYNC_RESULT*>(info));
  self->changed_.notify_all();
}

// The count is the total since the recorder was made, not the number of new completions. One that
// came before this call satisfies the wait at once, so no wakeup can be missed.
bool StatusRecorder::WaitForCompletions(size_t count, int milliseconds) {
  std::unique_lock<std::mutex> hold(lock_);
  return changed_.wait_for(hold, Scaled(std::chrono::milliseconds(milliseconds)),
                           [&] { return completions_.size() >= count; });
}

// Returns a copy made under the lock, so the caller can walk it while callbacks go on appending.
std::vector<DWORD> StatusRecorder::Statuses() {
  std::lock_guard<std::mutex> hold(lock_);
  return statuses_;
}

std::vector<INTERNET_ASYNC_RESULT> StatusRecorder::Completions() {
  std::lock_guard<std::mutex> hold(lock_);
  return completions_;
}

std::vector<std::thread::id> StatusRecorder::Threads() {
  std::lock_guard<std::mutex> hold(lock_);
  return threads_;
}

size_t StatusRecorder::Count(DWORD status) {
  std::lock_guard<std::mutex> hold(lock_);
  return std::count(statuses_.begin(), statuses_.end(), status);
}

void InetTest::SetUp() {
  DeviceTest::SetUp();
  qx::inet::ResetForTest();
}

void InetTest::TearDown() {
  for (auto& server : servers_) server->Stop();
  qx::inet::ResetForTest();
  DeviceTest::TearDown();
}

WebServer& InetTest::Serve(const std::vector<std::string>& options) {
  // The servers are held by pointer, so references returned earlier stay valid when the vector
  // grows.
  servers_.push_back(std::make_unique<WebServer>());
  EXPECT_TRUE(servers_.back()->Start(options));
  return *servers_.back();
}

DWORD InetTest::AskOnWorker(HINTERNET request, DWORD error, const std::u16string& caption,
                            const std::function<void(HWND)>& person, bool hold) {
  // The hold lasts until this function returns, and so covers the whole life of the dialog.
  std::optional<qx::ui::HoldDialogs> held;
  if (hold) held.emplace();
  DWORD answer = 0;
  // InternetErrorDlg blocks until the dialog is answered, so it needs a thread of its own while
  // this one finds and answers the dialog.
  std::thread worker([&] { answer = InternetErrorDlg(nullptr, request, error, kErrorDialogFlags, nullptr); });
  HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(caption));
  EXPECT_NE(dialog, nullptr);
  if (dialog) {
    person(dialog);
    if (!qx::ui::WaitForDialogEnd(dialog)) {
      ADD_FAILURE() << "the dialog is still open";
      // Either button may be the one this dialog has. Without an answer the join below would wait
      // forever.
      qx::ui::ClickButton(dialog, IDCANCEL);
      qx::ui::ClickButton(dialog, IDNO);
    }
  }
  // The worker writes to a local variable, so it must end before the answer is read.
  worker.join();
  return answer;
}

HINTERNET InetTest::Open(bool async) {
  HINTERNET session = InternetOpenW(u"curl/7.88.1", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr,
                                    async ? INTERNET_FLAG_ASYNC : 0);
  EXPECT_NE(session, nullptr);
  // Handles opened from the session inherit its callback, so it must be set before Request makes
  // them.
  InternetSetStatusCallbackW(session, StatusRecorder::Callback);
  return session;
}

HINTERNET InetTest::Request(HINTERNET session, unsigned short port, const char16_t* object, DWORD flags,
                            const char16_t* verb, const char16_t* version) {
  HINTERNET connect = InternetConnectW(session, u"127.0.0.1", port, nullptr, nullptr, INTERNET_SERVICE_HTTP,
                                       flags & INTERNET_FLAG_SECURE, recorder_.Context());
  EXPECT_NE(connect, nullptr);
  const WCHAR* accept[] = {u"*/*", nullptr};
  // Automatic redirects are off so that a test sees the 3xx response itself.
  HINTERNET request = HttpOpenRequestW(connect, verb, object, version, nullptr, accept,
                                       flags | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT,
                                       recorder_.Context());
  EXPECT_NE(request, nullptr);
  return request;
}

DWORD InetTest::Send(HINTERNET request, const std::string& body, const char16_t* headers) {
  // Counted before the call, because the completion may arrive before the call returns. With 2
  // earlier completions, Send waits for 3 and reads index 2.
  size_t before = recorder_.Completions().size();
  BOOL sent = HttpSendRequestW(request, headers, headers ? static_cast<DWORD>(-1) : 0,
                               body.empty() ? nullptr : const_cast<char*>(body.data()), static_cast<DWORD>(body.size()));
  if (sent) return 0;
  DWORD error = GetLastError();
  if (error != ERROR_IO_PENDING) return error;
  if (!recorder_.WaitForCompletions(before + 1)) return ERROR_TIMEOUT;
  INTERNET_ASYNC_RESULT result = recorder_.Completions()[before];
  return result.dwResult ? 0 : result.dwError;
}

DWORD InetTest::ReadAll(HINTERNET request, std::string& body, DWORD chunk) {
  std::vector<char> buffer(chunk);
  while (true) {
    // A pended read fills this in later, by the time its completion is reported, so the check for
    // 0 below serves both kinds of read.
    DWORD got = 0;
    size_t before = recorder_.Completions().size();
    if (!InternetReadFile(request, buffer.data(), chunk, &got)) {
      DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return error;
      if (!recorder_.WaitForCompletions(before + 1)) return ERROR_TIMEOUT;
      INTERNET_ASYNC_RESULT result = recorder_.Completions()[before];
      if (!result.dwResult) return result.dwError;
    }
    if (got == 0) return 0;
    body.append(buffer.data(), got);
  }
}

std::string InetTest::Query(HINTERNET request, DWORD level) {
  DWORD size = 0;
  if (HttpQueryInfoW(request, level, nullptr, &size, nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return "<none>";
  // Sizes are in bytes, two for each character. The first call counts the terminator and the
  // second does not: "close" gives 12 and then 10, so the text is cut from 6 to 5 characters.
  std::u16string text(size / 2, u'\0');
  if (!HttpQueryInfoW(request, level, text.data(), &size, nullptr)) return "<fail>";
  text.resize(size / 2);
  std::string narrow;
  for (char16_t c : text) narrow += static_cast<char>(c);
  return narrow;
}

}  // namespace qx::test
