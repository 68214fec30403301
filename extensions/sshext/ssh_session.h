// One SSH connection of SshExt. A thread of its own connects, checks the
// server's host key, logs in and then moves the data: a direct session's
// shell through a pty, or a tunnel's local connections through direct-tcpip
// channels. The client's calls (all on its main thread) only exchange data
// with that thread, and answer the questions the thread has for the person
// through the client's prompts, so that every prompt runs on the main
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "shared/extension/extension_contract.h"
#include "extensions/include/extension_logger.h"
#include "extensions/sshext/ssh_settings.h"

extern ExtensionLogger g_sshLog;
constexpr DWORD kSshLog = 0x400000;

class SshConnection {
 public:
  SshConnection(HWND window, SshSettings settings, SshMessageBoxCallback messageBox, SshPromptCallback userName,
                SshPromptCallback passphrase);
  ~SshConnection();
  SshConnection(const SshConnection&) = delete;
  SshConnection& operator=(const SshConnection&) = delete;

  bool Start();
  // The client's calls: 0 while the connection lives (Receive: the bytes
  // there are); 1002 once a direct session has ended and everything was
  // read; 1003 once it failed (a tunnel at once, a direct session after
  // its reason was read).
  int Test();
  int Receive(BYTE* buffer, DWORD length, DWORD* received);
  int Send(const BYTE* data, DWORD length);

 private:
  struct Question {
    enum Kind { kMessageBox, kUserName, kPassphrase } kind = kMessageBox;
    std::string text, caption;
    UINT style = 0;
    int result = 0;
    std::string answer;
    bool answered = false;
  };
  enum class State { kConnecting, kOpen, kEnded, kFailed };

  void Run();
  bool Connect_and_log_in(struct ssh_session_struct* session);
  bool Verify_host_key(struct ssh_session_struct* session);
  bool Log_in(struct ssh_session_struct* session, const std::string& user);
  bool Log_in_with_key(struct ssh_session_struct* session);
  void Pump_shell(struct ssh_session_struct* session);
  void Pump_tunnel(struct ssh_session_struct* session);
  // The local port of the client's own connection to the tunnel, as the
  // client named it through Send; 0 until then.
  int Client_port();
  void Log_settings_not_honoured();
  // Waits until the server's descriptor, the wake pipe or one of `more`
  // has something, at most a short while.
  void Wait(int serverFd, const struct pollfd* more, size_t count);
  // The thread's side of a question: waits until the main thread answered
  // it (or the connection is closed: 0).
  int Ask(Question& question);
  // The main thread's side: runs the client's prompt for a waiting
  // question.
  void Answer_waiting_question();
  bool Ask_line(const std::string& prompt, bool hidden, bool forUser, std::string& answer);
  bool Ask_in_stream(const std::string& prompt, bool echo, std::string& answer);
  int Ask_yes_no(const std::string& text, UINT style);
  void Append(const std::string& text);
  void Fail(const std::string& reason);
  bool Stopping() const { return stop_.load(); }
  void Wake();

  HWND window_;
  SshSettings settings_;
  SshMessageBoxCallback messageBox_;
  SshPromptCallback userName_;
  SshPromptCallback passphrase_;
  bool tunnel_ = false;
  std::string server_;  // "host:port" as the host key file names it
  int port_ = 22;

  std::mutex lock_;
  std::condition_variable changed_;
  State state_ = State::kConnecting;
  std::string received_;  // for the client
  std::string toSend_;    // from the client
  Question* waiting_ = nullptr;
  bool answering_ = false;
  bool skipLineFeed_ = false;

  int fd_ = -1;  // the connection under the session (under lock_), closed when the thread ends
  std::atomic<bool> stop_{false};
  int wake_[2] = {-1, -1};
  std::thread thread_;
};
