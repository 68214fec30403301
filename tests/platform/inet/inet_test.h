// What the HTTP tests share: the test web server and curl as references, a
// recorder of status callbacks, and a fixture that starts each test clean.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows.h"
#include "tests/peers/peer_process.h"
#include "tests/support/device_test.h"

namespace qx::test {

// tests/peers/web_server.py on a loopback port of its choosing.
class WebServer {
 public:
  // False when python3 is missing or the server does not start; Failure()
  // then says why, with what the server printed, for the test to fail with:
  // a test that skips where the server cannot start tests nothing in CI.
  bool Start(const std::vector<std::string>& options = {});
  const std::string& Failure() const { return failure_; }
  void Stop() { process_.Stop(); }
  unsigned short Port() const { return port_; }
  std::string Url(const std::string& path, const char* scheme = "http") const;
  // Each request's client port and raw bytes, in the order they came.
  struct Logged {
    int port;
    std::string raw;
  };
  std::vector<Logged> Requests() const;

 private:
  PeerProcess process_;
  unsigned short port_ = 0;
  std::string log_;
  std::string failure_;
};

// The certificates web_server.py --make-certs writes, made once per run.
const std::string& TestCertificates();

// The output of a program (curl, openssl) run with its arguments; empty
// when it cannot run.
std::string ProgramOutput(const std::vector<std::string>& command);

// Records every status callback of the handles whose context points to it.
class StatusRecorder {
 public:
  static void Callback(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);
  DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }
  // Waits (real time, bounded, scaled as the tests' waits are) until
  // `count` REQUEST_COMPLETE have come.
  bool WaitForCompletions(size_t count, int milliseconds = 20000);
  std::vector<DWORD> Statuses();
  std::vector<INTERNET_ASYNC_RESULT> Completions();
  std::vector<std::thread::id> Threads();
  size_t Count(DWORD status);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<DWORD> statuses_;
  std::vector<INTERNET_ASYNC_RESULT> completions_;
  std::vector<std::thread::id> threads_;
};

// The flags the WEB session gives InternetErrorDlg.
constexpr DWORD kErrorDialogFlags =
    FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA;

class InetTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A test web server with these options, stopped at the test's end.
  WebServer& Serve(const std::vector<std::string>& options);
  // InternetErrorDlg on a worker thread, as the request worker calls it;
  // `person` answers the dialog it puts up (held open for it unless
  // `hold` is false). A dialog left open fails the test and is cancelled,
  // so that nothing hangs.
  DWORD AskOnWorker(HINTERNET request, DWORD error, const std::u16string& caption,
                    const std::function<void(HWND)>& person, bool hold = true);

  // A session (asynchronous or not) with the recorder as callback, a
  // connection to 127.0.0.1 and port, and a request.
  HINTERNET Open(bool async);
  HINTERNET Request(HINTERNET session, unsigned short port, const char16_t* object, DWORD flags = 0,
                    const char16_t* verb = u"GET", const char16_t* version = nullptr);
  // Sends (waiting for the completion of an asynchronous send); the error
  // number, 0 for success.
  DWORD Send(HINTERNET request, const std::string& body = "", const char16_t* headers = nullptr);
  // Reads the whole body (pended reads waited for); the error, 0 at the end.
  DWORD ReadAll(HINTERNET request, std::string& body, DWORD chunk = 5000);
  std::string Query(HINTERNET request, DWORD level);

  StatusRecorder recorder_;
  std::vector<std::unique_ptr<WebServer>> servers_;
};

}  // namespace qx::test
