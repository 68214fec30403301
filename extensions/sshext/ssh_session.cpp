// The host's socket headers and libssh come before the platform's (see
// platform/net/README.md): this file talks to the host's sockets.
#include <libssh/libssh.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extensions/sshext/libssh_calls.h"
#include "extensions/sshext/ssh_host_keys.h"
#include "extensions/sshext/ssh_proxy.h"
#include "extensions/sshext/ssh_session.h"
#include "shared/sshauth/ssh_auth_file.h"

// Runs one SSH connection on a thread of its own and lets the client use it through plain calls
// that do not wait for the network. Start launches Run, which connects, checks the host key, logs
// in and then pumps either a terminal or a local tunnel until it is stopped or the connection
// ends. Bytes cross between the two sides in received_ and toSend_, which lock_ guards together
// with state_ and the pending question. The worker cannot show a prompt itself: it parks a
// question, and the client's next Test, Receive or Send call shows it and hands back the answer.
ExtensionLogger g_sshLog;

namespace {

constexpr int kConnectTimeoutMs = 30000;
constexpr long kSessionTimeoutSeconds = 30;
// Tested before a read, not after, so a buffer can pass it by what one pass reads. A terminal
// holding 1048575 bytes may still take 8192 from each of its two streams and reach 1064959.
constexpr size_t kReceivedLimit = 1 << 20;
constexpr int kAttempts = 3;
constexpr int kKeyboardRounds = 10;
// Counts the closing null of the prompt buffer, so an answer has at most 255 bytes. Ask_in_stream
// keeps to the same limit when the answer is typed on the terminal.
constexpr int kAnswerSize = 256;
constexpr int kPollMs = 100;
constexpr int kPtyColumns = 80;
constexpr int kPtyRows = 24;
constexpr char kCaption[] = "Quorvane SSH";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// A fingerprint in lines short enough for the device's narrow screen.
std::string Broken(const std::string& text) {
  // A SHA-256 fingerprint has 50 characters, "SHA256:" and 43 of base64, so it comes out as lines
  // of 22, 22 and 6. The last line gets its line feed too.
  constexpr size_t kLine = 22;
  std::string lines;
  for (size_t at = 0; at < text.size(); at += kLine) lines += text.substr(at, kLine) + "\n";
  return lines;
}

// A key's SHA-256 fingerprint as "SHA256:..."; empty when it cannot be made.
std::string Fingerprint(ssh_key key) {
  // libssh allocates both the hash and the printable text, and each goes back through its own
  // release call. The text is copied into the string before it is freed.
  unsigned char* hash = nullptr;
  size_t hashLength = 0;
  std::string fingerprint;
  if (Libssh().ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) == 0) {
    char* printable = Libssh().ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    if (printable) fingerprint = printable;
    Libssh().ssh_string_free_char(printable);
    Libssh().ssh_clean_pubkey_hash(&hash);
  }
  return fingerprint;
}

// A connection to the tunnel's port not yet admitted: it waits until the
// client has named the local port of its own connection.
struct Caller {
  int fd;
  unsigned short port;  // the peer's, host order
  bool loopback;
};
// Callers kept while the client has not yet named its port; older ones go.
constexpr size_t kCallersKept = 4;

// One admitted connection and its SSH channel. Copies share the descriptor and the channel because
// there is no destructor, so only the copy kept in the list may be closed, and only through
// Close_forward. toLocal holds bytes from the server that the local socket has not taken yet.
struct Forward {
  int fd = -1;
  ssh_channel channel = nullptr;
  std::string toLocal;
  bool closed = false;
};

// Resetting the fields makes a second call harmless, since neither a channel nor a descriptor is
// left to release. The closed mark lets Pump_tunnel go on walking its list and erase the entry
// afterwards; erasing at once would upset the loop.
void Close_forward(Forward& forward) {
  if (forward.channel) {
    Libssh().ssh_channel_close(forward.channel);
    Libssh().ssh_channel_free(forward.channel);
  }
  if (forward.fd >= 0) close(forward.fd);
  forward = Forward{};
  forward.closed = true;
}

}  // namespace

SshConnection::SshConnection(HWND window, SshSettings settings, SshMessageBoxCallback messageBox,
                             SshPromptCallback userName, SshPromptCallback passphrase)
    : window_(window),
      settings_(std::move(settings)),
      messageBox_(messageBox),
      userName_(userName),
      passphrase_(passphrase) {
  // The mere presence of the setting chooses the mode. It decides which pump runs, whether notices
  // are written into the stream, and how Test and Receive report a failure.
  tunnel_ = settings_.Has("PortForwardings");
}

// A thread still in a blocking step of libssh (connecting, logging in) is
// woken by the end of its connection.
SshConnection::~SshConnection() {
  // Set before the notification, because the waits in Ask and Ask_in_stream test it when they
  // wake. Notifying under lock_ keeps a thread that has just tested its condition, but does not
  // sleep yet, from missing the call.
  stop_ = true;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
    changed_.notify_all();
  }
  // Ends a poll in Wait at once. The pipe may be closed only after the join below, as the thread
  // polls and reads it until it finishes.
  Wake();
  if (thread_.joinable()) thread_.join();
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

bool SshConnection::Start() {
  // Both ends must be non-blocking: Wait reads until the pipe is empty, and a blocking read would
  // hang there, while a blocking write could hold up the client once the pipe is full.
  if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    return false;
  }
  return true;
}

void SshConnection::Wake() {
  if (wake_[1] >= 0) {
    const char byte = 1;
    if (write(wake_[1], &byte, 1) < 0) {
      // A full pipe wakes the thread as well.
    }
  }
}

int SshConnection::Test() {
  // Must come before lock_ is taken: the call locks the same mutex itself and runs the client's
  // prompt with it released. Receive and Send keep the same order.
  Answer_waiting_question();
  std::lock_guard<std::mutex> hold(lock_);
  // A direct session's reason waits in the received text: the client,
  // however soon it asks, reads it before it learns of the failure.
  if (state_ == State::kFailed && (tunnel_ || received_.empty())) return kSshFailed;
  // An ended session counts as closed only once its last output has been fetched, so the client
  // does not drop text that is still waiting.
  if (state_ == State::kEnded && received_.empty()) return kSshClosed;
  return 0;
}

int SshConnection::Receive(BYTE* buffer, DWORD length, DWORD* received) {
  Answer_waiting_question();
  std::lock_guard<std::mutex> hold(lock_);
  // Hands over what is there and never waits. With 10 bytes waiting and room for 4, the caller
  // gets 4 and the other 6 stay for the next call. Zero bytes with a result of 0 means nothing has
  // come yet.
  const size_t count = std::min<size_t>(length, received_.size());
  if (count) memcpy(buffer, received_.data(), count);
  received_.erase(0, count);
  *received = static_cast<DWORD>(count);
  if (count) {
    // Taking bytes may bring the buffer back under its limit, so a pump that had stopped reading
    // from the server is woken to go on.
    changed_.notify_all();
    Wake();
    return 0;
  }
  // A direct session has by now delivered its reason as text, so it reports a plain close; a
  // tunnel reports the failure itself.
  if (state_ == State::kFailed) return tunnel_ ? kSshFailed : kSshClosed;
  if (state_ == State::kEnded) return kSshClosed;
  return 0;
}

int SshConnection::Send(const BYTE* data, DWORD length) {
  Answer_waiting_question();
  std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::kFailed || state_ == State::kEnded) return kSshFailed;
  // Only queues the bytes: success means accepted for sending, not sent. While Ask_in_stream waits
  // they are the answer to its prompt, later they go to the shell, and in a tunnel Client_port
  // searches them for the client's port.
  toSend_.append(reinterpret_cast<const char*>(data), length);
  changed_.notify_all();
  Wake();
  return 0;
}

void SshConnection::Append(const std::string& text) {
  std::lock_guard<std::mutex> hold(lock_);
  received_ += text;
}

void SshConnection::Fail(const std::string& reason) {
  g_sshLog.Line(3, kSshLog, "SshExt: %s: %s", server_.c_str(), reason.c_str());
  std::lock_guard<std::mutex> hold(lock_);
  // The first reason stands. Later failures are logged but change neither the state nor the text,
  // and a session that ended normally does not turn into a failed one.
  if (state_ == State::kFailed || state_ == State::kEnded) return;
  // Must be read before the state changes: only a tunnel that had not opened yet gets the aborted
  // line in front of its reason.
  const bool opened = state_ == State::kOpen;
  state_ = State::kFailed;
  if (tunnel_) received_ += (opened ? "" : std::string(kSshTunnelAborted) + "\r\n") + reason + "\r\n";
  else received_ += "\r\n" + reason + "\r\n";
}

// Parks a question and blocks the worker until a client call has answered it or the connection is
// being stopped. The result is then 0, which callers take as a refusal, as it is neither IDYES nor
// 1. The question lives on the caller's stack, so waiting_ must not point to it after the return;
// either this method or the answering one clears it.
int SshConnection::Ask(Question& question) {
  std::unique_lock<std::mutex> hold(lock_);
  waiting_ = &question;
  changed_.wait(hold, [&] { return question.answered || stop_.load(); });
  if (!question.answered) {
    if (waiting_ == &question) waiting_ = nullptr;
    return 0;
  }
  return question.result;
}

// A question is answered once; a call that comes while its prompt is open
// (the prompt lets the client's messages flow) leaves it alone.
void SshConnection::Answer_waiting_question() {
  std::unique_lock<std::mutex> hold(lock_);
  if (!waiting_ || answering_) return;
  answering_ = true;
  // A copy, because the prompt runs unlocked and the worker may give up meanwhile and take its
  // question off the stack. For the same reason waiting_ is looked at again once the lock is back.
  const Question question = *waiting_;
  // The prompt may let the client's messages flow and so lead back into Test, Receive or Send.
  // Holding lock_ here would deadlock them; answering_ makes them skip the question instead.
  hold.unlock();
  int result = 0;
  std::string answer;
  if (question.kind == Question::kMessageBox) {
    result = messageBox_ ? messageBox_(window_, question.text.c_str(), question.caption.c_str(), question.style) : IDNO;
  } else {
    SshPromptCallback prompt = question.kind == Question::kUserName ? userName_ : passphrase_;
    char buffer[kAnswerSize] = {};
    result = prompt ? prompt(buffer, sizeof buffer, question.text.empty() ? nullptr : question.text.c_str()) : 0;
    // Only a result of 1 carries an answer; with any other the text stays empty. strnlen keeps the
    // copy within the buffer even if the prompt left no closing null.
    if (result == 1) answer.assign(buffer, strnlen(buffer, sizeof buffer));
  }
  hold.lock();
  answering_ = false;
  if (waiting_) {
    waiting_->result = result;
    waiting_->answer = answer;
    waiting_->answered = true;
    waiting_ = nullptr;
  }
  changed_.notify_all();
}

int SshConnection::Ask_yes_no(const std::string& text, UINT style) {
  Question question;
  question.kind = Question::kMessageBox;
  question.text = text;
  question.caption = kCaption;
  question.style = style;
  return Ask(question);
}

// A tunnel asks through the client's prompts; a direct session, whose
// client hands no prompts over, asks in its own stream: the question is
// shown on the terminal and the answer is the line typed.
bool SshConnection::Ask_line(const std::string& prompt, bool hidden, bool forUser, std::string& answer) {
  // Echoed input goes through the user name prompt, hidden input through the passphrase prompt.
  // Log_in picks between them for keyboard-interactive questions by the server's echo flag.
  SshPromptCallback callback = forUser ? userName_ : passphrase_;
  if (!callback) return Ask_in_stream(prompt.empty() ? "login as: " : prompt, !hidden, answer);
  Question question;
  question.kind = forUser ? Question::kUserName : Question::kPassphrase;
  question.text = prompt;
  while (!question.text.empty() && question.text.back() == ' ') question.text.pop_back();
  if (Ask(question) != 1) return false;
  answer = question.answer;
  return true;
}

// Reads one line out of the bytes the client sends, echoing them only when asked to. Returns false
// on a stop and on Ctrl+C or Ctrl+D (3 and 4), even if part of a line was typed. The lock is
// released only while waiting, so no bytes can slip in between taking toSend_ and putting the rest
// back.
bool SshConnection::Ask_in_stream(const std::string& prompt, bool echo, std::string& answer) {
  std::unique_lock<std::mutex> hold(lock_);
  received_ += prompt;
  std::string line;
  for (;;) {
    changed_.wait(hold, [&] { return !toSend_.empty() || stop_.load(); });
    if (stop_.load()) return false;
    std::string bytes;
    bytes.swap(toSend_);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      // A carriage return already ended the previous line, so a line feed right behind it belongs
      // to that same key press. Without this the next question would get an empty answer.
      if (skipLineFeed_) {
        skipLineFeed_ = false;
        if (c == '\n') continue;
      }
      if (c == '\r' || c == '\n' || c == 3 || c == 4) {
        skipLineFeed_ = c == '\r';
        received_ += "\r\n";
        // What follows the line end goes back for the next reader. From "bob\r\nls" the answer is
        // "bob" and "\nls" returns to the queue; the flag then drops the line feed, and "ls" is
        // left for the next question or the shell.
        toSend_ = bytes.substr(i + 1) + toSend_;
        if (c == 3 || c == 4) return false;
        answer = line;
        return true;
      }
      if (c == 8 || c == 127) {
        if (line.empty()) continue;
        line.pop_back();
        if (echo) received_ += "\b \b";
      } else if (c >= 0x20 && line.size() + 1 < kAnswerSize) {
        line += static_cast<char>(c);
        if (echo) received_ += static_cast<char>(c);
      }
    }
  }
}

void SshConnection::Log_settings_not_honoured() {
  for (const auto& [key, value] : settings_.values) {
    if (!Ssh_setting_is_known(key)) {
      g_sshLog.Line(2, kSshLog, "SshExt: the setting %s is not known and is ignored", key.c_str());
    } else if (key.rfind("Bug", 0) == 0 && value != "0") {
      g_sshLog.Line(2, kSshLog, "SshExt: the work-around %s is not available and is ignored", key.c_str());
    } else if (key == "AuthTIS" && value != "0") {
      g_sshLog.Line(2, kSshLog, "SshExt: TIS authentication belongs to SSH-1 and is not used");
    } else if (key == "ChangeUsername" && value != "0") {
      g_sshLog.Line(2, kSshLog, "SshExt: the user name cannot be changed between attempts; the setting is ignored");
    } else if (key == "SavePasswords" && value != "0") {
      g_sshLog.Line(1, kSshLog, "SshExt: passwords are never stored by this library");
    }
  }
  if (settings_.Number("SshProt", 2) == 1)
    g_sshLog.Line(2, kSshLog, "SshExt: SSH-1 is asked for first but only SSH-2 is spoken");
}

void SshConnection::Run() {
  std::string why;
  if (!Load_libssh(why)) {
    Fail(why);
    return;
  }
  ssh_session session = Libssh().ssh_new();
  if (!session) {
    Fail("No memory for the SSH session");
    return;
  }
  // Connect_and_log_in reports its own failures through Fail, so nothing is added here. A pump
  // returns only after freeing its channels, which have to go before their session.
  if (Connect_and_log_in(session) && !Stopping()) {
    if (tunnel_) Pump_tunnel(session);
    else Pump_shell(session);
  }
  Libssh().ssh_disconnect(session);
  Libssh().ssh_free(session);
  std::lock_guard<std::mutex> hold(lock_);
  // Closing and clearing fd_ under one lock keeps the destructor from shutting down a descriptor
  // number that the system may have given to something else by then.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool SshConnection::Connect_and_log_in(ssh_session session) {
  const std::string host = settings_.Text("HostName");
  long port = settings_.Number("Port", 22);
  // Zero, negative and too large numbers fall back to the standard port, so 70000 becomes 22.
  // port_ and server_ are built from the corrected value, and the host key lookups use them.
  if (port <= 0 || port > 65535) port = 22;
  port_ = static_cast<int>(port);
  server_ = host + ":" + std::to_string(port);
  Log_settings_not_honoured();
  if (settings_.Number("SshProt", 2) == 0) {
    Fail("This SSH library speaks only SSH-2; the connection asks for SSH-1 only");
    return false;
  }
  if (host.empty()) {
    Fail("No SSH server is named");
    return false;
  }
  std::string user = settings_.Text("UserName");
  // An empty prompt text lets Ask_line choose its own wording. Giving no name and cancelling are
  // treated alike.
  if (user.empty() && (!Ask_line("", false, true, user) || user.empty())) {
    Fail("No user name was given");
    return false;
  }
  SshProxy proxy;
  proxy.method = static_cast<int>(settings_.Number("ProxyMethod", 0));
  proxy.dns = static_cast<int>(settings_.Number("ProxyDNS", 1));
  proxy.host = settings_.Text("ProxyHost");
  proxy.port = static_cast<int>(settings_.Number("ProxyPort", 0));
  proxy.user = settings_.Text("ProxyUsername");
  proxy.password = settings_.Text("ProxyPassword");
  proxy.command = settings_.Text("ProxyTelnetCommand");
  std::string why;
  const int fd = Ssh_connect_socket(host, static_cast<int>(port), proxy, kConnectTimeoutMs, stop_, why);
  if (fd < 0) {
    Fail(why);
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    fd_ = fd;
    // The destructor may have run its shutdown while fd_ was still -1. Testing stop_ again under
    // the same lock closes that gap; otherwise ssh_connect could hold up the join until its own
    // timeout.
    if (stop_.load()) shutdown(fd_, SHUT_RDWR);
  }
  // The session reads and waits through its own calls.
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  if (settings_.Number("TCPKeepalives", 0)) {
    const int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  }
  const int portNumber = static_cast<int>(port);
  const bool processConfig = false;
  const long timeout = kSessionTimeoutSeconds;
  socket_t descriptor = fd_;
  // With a descriptor set, libssh talks over this socket and opens none itself, which is how the
  // proxy's connection gets used. Host, port and user are still set for the session.
  Libssh().ssh_options_set(session, SSH_OPTIONS_FD, &descriptor);
  Libssh().ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str());
  Libssh().ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
  Libssh().ssh_options_set(session, SSH_OPTIONS_USER, user.c_str());
  // Keeps libssh from reading the user's and the system's SSH configuration files, so that only
  // these settings count.
  Libssh().ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
  Libssh().ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
  Libssh().ssh_options_set(session, SSH_OPTIONS_COMPRESSION, settings_.Number("Compression", 0) ? "yes" : "no");
  // The setting is in minutes and libssh wants seconds: 60 becomes 3600. A zero for time or bytes
  // leaves the library's own limit in place.
  const uint32_t rekeySeconds = static_cast<uint32_t>(settings_.Number("RekeyTime", 0)) * 60;
  if (rekeySeconds) Libssh().ssh_options_set(session, SSH_OPTIONS_REKEY_TIME, &rekeySeconds);
  const uint64_t rekeyBytes = Parse_rekey_bytes(settings_.Text("RekeyBytes"));
  if (rekeyBytes) Libssh().ssh_options_set(session, SSH_OPTIONS_REKEY_DATA, &rekeyBytes);
  if (Libssh().ssh_connect(session) != SSH_OK) {
    Fail(std::string("The SSH connection failed: ") + Libssh().ssh_get_error(session));
    return false;
  }
  // The order matters: no password or key signature may go out before the host key is accepted.
  return Verify_host_key(session) && Log_in(session, user);
}

// Decides in steps: a matching provisioned key accepts, a different key provisioned for this
// server by name refuses, a profile-only setting refuses the rest, and only then do the remembered
// keys and the person decide. Each refusal calls Fail before returning false.
bool SshConnection::Verify_host_key(ssh_session session) {
  ssh_key key = nullptr;
  if (Libssh().ssh_get_server_publickey(session, &key) != SSH_OK) {
    Fail("The server's host key could not be read");
    return false;
  }
  char* text = nullptr;
  std::string encoded;
  const char* typeName = Libssh().ssh_key_type_to_char(Libssh().ssh_key_type(key));
  const std::string type = typeName ? typeName : "?";
  if (Libssh().ssh_pki_export_pubkey_base64(key, &text) == SSH_OK) encoded = text;
  Libssh().ssh_string_free_char(text);
  const std::string fingerprint = Fingerprint(key);
  if (encoded.empty()) {
    Libssh().ssh_key_free(key);
    Fail("The server's host key could not be read");
    return false;
  }
  const std::u16string folder = Ssh_config_folder();
  // The keys provisioned for the server decide without a question.
  bool provisioned = false;
  std::string others;
  for (const ProvisionedHostKey& known : Provisioned_host_keys(folder, settings_.Text("HostName"), port_)) {
    ssh_key parsed = nullptr;
    const enum ssh_keytypes_e knownType = Libssh().ssh_key_type_from_name(known.type.c_str());
    if (Libssh().ssh_pki_import_pubkey_base64(known.key.c_str(), knownType, &parsed) != SSH_OK) {
      g_sshLog.Line(2, kSshLog, "SshExt: a known host key of SSHAUTH.DAT (%s) cannot be read", known.type.c_str());
      continue;
    }
    if (Libssh().ssh_key_cmp(parsed, key, SSH_KEY_CMP_PUBLIC) == 0) provisioned = true;
    else if (known.named) others += "\r\nProvisioned: " + known.type + " " + Fingerprint(parsed);
    Libssh().ssh_key_free(parsed);
  }
  Libssh().ssh_key_free(key);
  if (provisioned) {
    g_sshLog.Line(1, kSshLog, "SshExt: the host key of %s is a provisioned one", server_.c_str());
    return true;
  }
  // Refuses without asking, so a person cannot click past a mismatch with the provisioned key. The
  // reason lists the expected fingerprints and the presented one for comparison.
  if (!others.empty()) {
    Fail("The host key of " + server_ + " is not the one provisioned for it; the connection is refused." + others +
         "\r\nPresented: " + type + " " + fingerprint);
    return false;
  }
  // Only the provisioned keys count for a profile that allows no other.
  if (settings_.Number("WithProfileOnly", 0) != 0) {
    Fail("The host key of " + server_ + " is not among the known host keys");
    return false;
  }
  const HostKeyCheck check = Check_host_key(folder, server_, type, encoded);
  if (check == HostKeyCheck::kKnown) return true;
  // No is the default: a question nobody answers (no display) trusts
  // nothing.
  if (check == HostKeyCheck::kUnknown) {
    const std::string question = "The host key of\n" + server_ + "\nis not known.\n" + type + " fingerprint:\n" +
                                 Broken(fingerprint) + "\nTrust this host\nand connect?";
    if (Ask_yes_no(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
      Fail("The host key of " + server_ + " was not accepted");
      return false;
    }
  } else {
    const std::string question = "WARNING: the host key of\n" + server_ + "\nhas changed! Someone may\nbe listening in.\nNew " +
                                 type + " fingerprint:\n" + Broken(fingerprint) + "\nAccept the new key\nand connect?";
    if (Ask_yes_no(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
      Fail("The changed host key of " + server_ + " was not accepted");
      return false;
    }
  }
  // Reached only after a yes, for a new key as well as a changed one. If the key cannot be stored,
  // the connection still goes on and the failure is only logged.
  if (!Remember_host_key(folder, server_, type, encoded))
    g_sshLog.Line(3, kSshLog, "SshExt: the host key of %s could not be kept", server_.c_str());
  return true;
}

// The private key PrivateKeyID of SSHAUTH.DAT (an OpenSSH private key);
// an encrypted one asks for its passphrase.
bool SshConnection::Log_in_with_key(ssh_session session) {
  const long id = settings_.Number("PrivateKeyID", 0);
  // The id is passed on as a 16-bit WORD; without this check 65537 would be cut to 1 and pick
  // another key. Zero, the default, means no key is set.
  if (id <= 0 || id > 0xFFFF) return false;
  std::vector<BYTE> data;
  if (!Find_ssh_auth_key_in_file((Ssh_config_folder() + u"\\SSHAUTH.DAT").c_str(), static_cast<WORD>(id), data)) {
    g_sshLog.Line(3, kSshLog, "SshExt: the private key %ld is not in SSHAUTH.DAT", id);
    return false;
  }
  const std::string pem(data.begin(), data.end());
  ssh_key key = nullptr;
  // The first try goes without a passphrase, so a key that is not encrypted raises no question.
  // After that come at most three questions, and a cancelled one ends the tries.
  int result = Libssh().ssh_pki_import_privkey_base64(pem.c_str(), nullptr, nullptr, nullptr, &key);
  for (int attempt = 0; result != SSH_OK && attempt < kAttempts && !Stopping(); ++attempt) {
    std::string passphrase;
    if (!Ask_line("Passphrase for key " + std::to_string(id) + ": ", true, false, passphrase)) break;
    result = Libssh().ssh_pki_import_privkey_base64(pem.c_str(), passphrase.c_str(), nullptr, nullptr, &key);
    std::fill(passphrase.begin(), passphrase.end(), '\0');
    if (result != SSH_OK && !tunnel_) Append("Wrong passphrase\r\n");
  }
  if (result != SSH_OK) {
    g_sshLog.Line(3, kSshLog, "SshExt: the private key %ld could not be read", id);
    return false;
  }
  const int accepted = Libssh().ssh_userauth_publickey(session, nullptr, key);
  Libssh().ssh_key_free(key);
  if (accepted == SSH_AUTH_SUCCESS) return true;
  // Returns false without calling Fail, so Log_in can go on to the other methods the server
  // offers.
  g_sshLog.Line(2, kSshLog, "SshExt: the server did not accept the private key %ld", id);
  return false;
}

bool SshConnection::Log_in(ssh_session session, const std::string& user) {
  // Asking for the "none" method makes the server name the methods it accepts, which
  // ssh_userauth_list returns; it must therefore come first. A server that needs no login lets the
  // user in right here.
  int result = Libssh().ssh_userauth_none(session, nullptr);
  if (result == SSH_AUTH_SUCCESS) return true;
  if (result == SSH_AUTH_ERROR) {
    Fail(std::string("Logging in failed: ") + Libssh().ssh_get_error(session));
    return false;
  }
  const int methods = Libssh().ssh_userauth_list(session, nullptr);
  if ((methods & SSH_AUTH_METHOD_PUBLICKEY) && Log_in_with_key(session)) return true;
  const std::string stored = settings_.Text("Password");
  bool storedUsed = false;
  const std::string question = user + "@" + settings_.Text("HostName") + "'s password: ";
  if (methods & SSH_AUTH_METHOD_PASSWORD) {
    for (int attempt = 0; attempt < kAttempts && !Stopping(); ++attempt) {
      std::string password;
      // The stored password is offered once and counts as one of the three attempts, so the person
      // is asked at most twice more. Repeating it would waste attempts on a password already
      // refused.
      if (!stored.empty() && !storedUsed) {
        password = stored;
        storedUsed = true;
      } else if (!Ask_line(question, true, false, password)) {
        Fail("Logging in was cancelled");
        return false;
      }
      result = Libssh().ssh_userauth_password(session, nullptr, password.c_str());
      std::fill(password.begin(), password.end(), '\0');
      if (result == SSH_AUTH_SUCCESS) return true;
      if (result == SSH_AUTH_ERROR) break;
      if (!tunnel_) Append("Access denied\r\n");
    }
  } else if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && settings_.Number("AuthKI", 1)) {
    for (int round = 0; round < kKeyboardRounds && !Stopping(); ++round) {
      // The first call starts the exchange, and each later one sends the answers set in the round
      // before. SSH_AUTH_INFO means the server has more to ask; the limit on rounds keeps a server
      // from asking forever.
      result = Libssh().ssh_userauth_kbdint(session, nullptr, nullptr);
      if (result == SSH_AUTH_SUCCESS) return true;
      if (result != SSH_AUTH_INFO) break;
      const int prompts = Libssh().ssh_userauth_kbdint_getnprompts(session);
      for (int i = 0; i < prompts; ++i) {
        char echo = 0;
        const char* prompt = Libssh().ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
        std::string answer;
        // The stored password answers the first hidden prompt only. An echoed prompt asks for
        // something else, such as a name, so it goes to the person.
        if (!echo && !stored.empty() && !storedUsed) {
          answer = stored;
          storedUsed = true;
        } else if (!Ask_line(prompt ? prompt : "", !echo, echo != 0, answer)) {
          Fail("Logging in was cancelled");
          return false;
        }
        Libssh().ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i), answer.c_str());
        std::fill(answer.begin(), answer.end(), '\0');
      }
    }
  }
  Fail("Access denied: the server accepted none of the ways to log in");
  return false;
}

// Sleeps until the server, the wake pipe or one of the extra descriptors has something, or 100 ms
// have passed. A byte written just before the poll stays in the pipe and ends it at once, so a
// Wake between the pump's last look and this call is not lost.
void SshConnection::Wait(int serverFd, const pollfd* more, size_t count) {
  std::vector<pollfd> items{{serverFd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  items.insert(items.end(), more, more + count);
  poll(items.data(), items.size(), kPollMs);
  char drain[64];
  while (read(wake_[0], drain, sizeof drain) > 0) {
  }
}

// Opens a channel with a terminal and, unless the settings forbid it, a shell, then moves bytes
// both ways. Each pass takes all of toSend_ under the lock but talks to libssh without it, so the
// client's calls are not held up by the network.
void SshConnection::Pump_shell(ssh_session session) {
  ssh_channel channel = Libssh().ssh_channel_new(session);
  std::string term = Lower(settings_.Text("TerminalType"));
  if (term.empty()) term = "vt100";
  if (!channel || Libssh().ssh_channel_open_session(channel) != SSH_OK ||
      Libssh().ssh_channel_request_pty_size(channel, term.c_str(), kPtyColumns, kPtyRows) != SSH_OK ||
      (!settings_.Number("SshNoShell", 0) && Libssh().ssh_channel_request_shell(channel) != SSH_OK)) {
    Fail(std::string("The server did not open a terminal session: ") + Libssh().ssh_get_error(session));
    if (channel) Libssh().ssh_channel_free(channel);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (state_ == State::kConnecting) state_ = State::kOpen;
  }
  g_sshLog.Line(1, kSshLog, "SshExt: terminal session open on %s as %s", server_.c_str(), term.c_str());
  char buffer[8192];
  while (!Stopping()) {
    bool busy = false;
    std::string out;
    bool room = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // The last line typed at a prompt may have ended in a carriage return whose line feed is
      // still queued or arrives only now. Without this the shell would get an empty line right
      // after login.
      if (skipLineFeed_ && !toSend_.empty()) {
        skipLineFeed_ = false;
        if (toSend_[0] == '\n') toSend_.erase(0, 1);
      }
      out.swap(toSend_);
      room = received_.size() < kReceivedLimit;
    }
    if (!out.empty()) {
      if (Libssh().ssh_channel_write(channel, out.data(), static_cast<uint32_t>(out.size())) == SSH_ERROR) {
        Fail(std::string("Sending failed: ") + Libssh().ssh_get_error(session));
        break;
      }
      busy = true;
    }
    // Reads standard output first, then standard error, both into the same stream. When the client
    // is slow and the buffer is full, neither is read until Receive makes room.
    for (int standardError = 0; room && standardError < 2; ++standardError) {
      const int count = Libssh().ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, standardError);
      if (count == SSH_ERROR) {
        Fail(std::string("The connection was lost: ") + Libssh().ssh_get_error(session));
        break;
      }
      if (count > 0) {
        Append(std::string(buffer, static_cast<size_t>(count)));
        busy = true;
      }
    }
    {
      std::lock_guard<std::mutex> hold(lock_);
      // The break after a failed read leaves only the inner loop; the state set by Fail is what
      // ends the outer one.
      if (state_ == State::kFailed) break;
    }
    if (Libssh().ssh_channel_is_eof(channel) || !Libssh().ssh_channel_is_open(channel)) {
      std::lock_guard<std::mutex> hold(lock_);
      if (state_ == State::kOpen) state_ = State::kEnded;
      break;
    }
    // Waits only after a pass that moved nothing, as more data may be ready right after a busy
    // one.
    if (!busy) Wait(Libssh().ssh_get_fd(session), nullptr, 0);
  }
  Libssh().ssh_channel_close(channel);
  Libssh().ssh_channel_free(channel);
}

// Listens on the loopback address, admits the client's own connection and carries it over a
// forwarding channel. Every socket is non-blocking, so one loop serves the listener, the waiting
// callers and the forwards in turn. The tunnel counts as open as soon as the listener is ready,
// because the client connects only after reading the connected line.
void SshConnection::Pump_tunnel(ssh_session session) {
  SshForwarding forwarding;
  if (!Parse_ssh_forwarding(settings_.Text("PortForwardings"), forwarding)) {
    Fail("The tunnel's port forwarding " + settings_.Text("PortForwardings") + " is not understood");
    return;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(forwarding.localPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int on = 1;
  if (listener >= 0) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 4) != 0) {
    Fail("The local port " + std::to_string(forwarding.localPort) + " cannot be opened: " + strerror(errno));
    if (listener >= 0) close(listener);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    state_ = State::kOpen;
    received_ += std::string(kSshTunnelConnected) + "\r\n";
  }
  g_sshLog.Line(1, kSshLog, "SshExt: tunnel from 127.0.0.1:%u through %s to %s:%u", forwarding.localPort,
                server_.c_str(), forwarding.host.c_str(), forwarding.port);
  ssh_event event = Libssh().ssh_event_new();
  if (event) Libssh().ssh_event_add_session(event, session);
  std::vector<Forward> forwards;
  std::vector<Caller> callers;
  int listening = listener;
  char buffer[16384];
  while (!Stopping()) {
    bool busy = false;
    if (listening >= 0) {
      sockaddr_in peer{};
      socklen_t peerSize = sizeof peer;
      const int fd = accept4(listening, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        callers.push_back({fd, ntohs(peer.sin_port), peer.sin_addr.s_addr == htonl(INADDR_LOOPBACK)});
        // On the fifth waiting caller the oldest is closed, so connections that are never admitted
        // cannot pile up while the client's port is unknown.
        if (callers.size() > kCallersKept) {
          close(callers.front().fd);
          callers.erase(callers.begin());
        }
        busy = true;
      }
    }
    // The tunnel logs in as the person: it serves only the connection the
    // client opened for the session (named by its local port), never
    // another program nor another part of the client (a WEB page), and
    // once it has it, takes no other.
    int accepted = -1;
    const int clientPort = Client_port();
    if (clientPort > 0 && !callers.empty()) {
      for (const Caller& caller : callers) {
        // Port and loopback address must both match, as another machine could use the same port
        // number. The admitted descriptor moves on to a Forward; the listener closes at once, and
        // the other callers are closed by the same loop.
        if (accepted < 0 && listening >= 0 && caller.loopback && caller.port == clientPort) {
          accepted = caller.fd;
          close(listening);
          listening = -1;
          continue;
        }
        g_sshLog.Line(2, kSshLog,
                      "SshExt: a connection to the tunnel's port %u that is not the session's own is closed",
                      forwarding.localPort);
        close(caller.fd);
      }
      callers.clear();
      busy = true;
    }
    if (accepted >= 0) {
      Forward forward;
      forward.fd = accepted;
      forward.channel = Libssh().ssh_channel_new(session);
      if (!forward.channel || Libssh().ssh_channel_open_forward(forward.channel, forwarding.host.c_str(),
                                                                forwarding.port, "127.0.0.1",
                                                                forwarding.localPort) != SSH_OK) {
        g_sshLog.Line(3, kSshLog, "SshExt: the server did not open the way to %s:%u: %s", forwarding.host.c_str(),
                      forwarding.port, Libssh().ssh_get_error(session));
        Close_forward(forward);
      } else {
        forwards.push_back(forward);
      }
      busy = true;
    }
    for (Forward& forward : forwards) {
      const ssize_t got = recv(forward.fd, buffer, sizeof buffer, 0);
      if (got > 0) {
        if (Libssh().ssh_channel_write(forward.channel, buffer, static_cast<uint32_t>(got)) == SSH_ERROR)
          Close_forward(forward);
        busy = true;
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Libssh().ssh_channel_send_eof(forward.channel);
        Close_forward(forward);
        continue;
      }
      if (forward.closed) continue;
      if (forward.toLocal.size() < kReceivedLimit) {
        const int count = Libssh().ssh_channel_read_nonblocking(forward.channel, buffer, sizeof buffer, 0);
        if (count > 0) {
          forward.toLocal.append(buffer, static_cast<size_t>(count));
          busy = true;
        } else if (count == SSH_ERROR) {
          Close_forward(forward);
          continue;
        }
      }
      if (!forward.toLocal.empty()) {
        // The socket may take only part of the data. The rest stays in toLocal, and the wait below
        // then asks for POLLOUT as well. MSG_NOSIGNAL turns a closed peer into an error instead of
        // a SIGPIPE that would end the process.
        const ssize_t sent = send(forward.fd, forward.toLocal.data(), forward.toLocal.size(), MSG_NOSIGNAL);
        if (sent > 0) forward.toLocal.erase(0, static_cast<size_t>(sent));
        else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Close_forward(forward);
      }
      // The server's end of data closes the forward only after everything received has been passed
      // on; otherwise the tail of a transfer would be lost.
      if (!forward.closed && forward.toLocal.empty() &&
          (Libssh().ssh_channel_is_eof(forward.channel) || !Libssh().ssh_channel_is_open(forward.channel)))
        Close_forward(forward);
    }
    forwards.erase(std::remove_if(forwards.begin(), forwards.end(), [](const Forward& f) { return f.closed; }),
                   forwards.end());
    // A zero timeout lets libssh handle what has arrived without sleeping here; the sleeping is
    // left to Wait, which watches the local sockets too.
    if (event) Libssh().ssh_event_dopoll(event, 0);
    if (!Libssh().ssh_is_connected(session)) {
      Fail("The SSH connection was lost");
      break;
    }
    if (!busy) {
      std::vector<pollfd> more;
      if (listening >= 0) more.push_back({listening, POLLIN, 0});
      for (const Forward& forward : forwards)
        more.push_back({forward.fd, static_cast<short>(POLLIN | (forward.toLocal.empty() ? 0 : POLLOUT)), 0});
      Wait(Libssh().ssh_get_fd(session), more.data(), more.size());
    }
  }
  for (Forward& forward : forwards) Close_forward(forward);
  for (const Caller& caller : callers) close(caller.fd);
  if (event) {
    Libssh().ssh_event_remove_session(event, session);
    Libssh().ssh_event_free(event);
  }
  if (listening >= 0) close(listening);
}

// Finds the last marker in the sent text and reads the number behind it, so a later announcement
// replaces an earlier one. Returns 0 when there is no marker, no digits, or a number outside 1 to
// 65535; the callers then keep waiting. The text is left in place, so each pass can read it again.
int SshConnection::Client_port() {
  std::lock_guard<std::mutex> hold(lock_);
  const size_t at = toSend_.rfind(kSshTunnelClientPort);
  if (at == std::string::npos) return 0;
  const char* digits = toSend_.c_str() + at + strlen(kSshTunnelClientPort);
  char* end = nullptr;
  const long port = strtol(digits, &end, 10);
  return end != digits && port > 0 && port < 65536 ? static_cast<int>(port) : 0;
}
