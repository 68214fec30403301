// Fuzz targets that browse never reach the network. http and https are
// answered from memory by a protocol registered in the internet session
// (a page, a style sheet or a script by the URL's ending), and a network
// socket that anything opens all the same ends the run at once, so that a
// target which would have reached out fails instead of doing it.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com.h"
#include "platform/inet/urlmon.h"

namespace qx::fuzz {

// A reply known at Start, chosen by what the URL ends with.
class Memory_protocol final : public qx::com::Object<IInternetProtocol> {
 public:
  HRESULT Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD, ULONG_PTR) override {
    if (!url || !sink) return E_INVALIDARG;
    std::u16string address(url);
    address = address.substr(0, address.find_first_of(u"?#"));
    const char16_t* type = u"text/html";
    body_ = "<title>Fetched</title><p id=fetched>fetched<script>var fetched = 1;</script>";
    if (address.ends_with(u".css")) {
      type = u"text/css";
      body_ = "@import 'more.css'; p { color: red }";
    } else if (address.ends_with(u".js")) {
      type = u"application/javascript";
      body_ = "var fetchedScript = (typeof fetchedScript === 'number' ? fetchedScript : 0) + 1;";
    } else if (address.ends_with(u".missing")) {
      return INET_E_RESOURCE_NOT_FOUND;
    }
    sink_ = sink;
    sink_->AddRef();
    sink_->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, type);
    ULONG size = static_cast<ULONG>(body_.size());
    sink_->ReportData(BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size, size);
    return S_OK;
  }
  HRESULT Continue(PROTOCOLDATA*) override { return S_OK; }
  HRESULT Abort(HRESULT reason, DWORD) override {
    if (sink_ && !done_) sink_->ReportResult(reason, 0, nullptr);
    done_ = true;
    return S_OK;
  }
  HRESULT Terminate(DWORD) override {
    qx::com::ReleaseAndClear(sink_);
    return S_OK;
  }
  HRESULT Suspend() override { return E_NOTIMPL; }
  HRESULT Resume() override { return E_NOTIMPL; }
  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && size) return E_INVALIDARG;
    if (at_ == body_.size()) {
      if (!done_ && sink_) sink_->ReportResult(S_OK, 0, nullptr);
      done_ = true;
      return S_FALSE;
    }
    ULONG count = static_cast<ULONG>(std::min<size_t>(size, body_.size() - at_));
    std::memcpy(buffer, body_.data() + at_, count);
    at_ += count;
    if (read) *read = count;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_FAIL; }
  HRESULT LockRequest(DWORD) override { return S_OK; }
  HRESULT UnlockRequest() override { return S_OK; }

 protected:
  ~Memory_protocol() override { qx::com::ReleaseAndClear(sink_); }
  void* Find(REFIID iid) override {
    return iid == IID_IInternetProtocolRoot ? static_cast<IInternetProtocolRoot*>(this) : Object::Find(iid);
  }

 private:
  IInternetProtocolSink* sink_ = nullptr;
  std::string body_;
  size_t at_ = 0;
  bool done_ = false;
};

class Memory_protocol_factory final : public qx::com::Object<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* made = new Memory_protocol;
    HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

// Linux's address families, by number: the platform's own socket header
// stands where the system's would.
constexpr unsigned kFamilyInet = 2, kFamilyInet6 = 10, kFamilyPacket = 17;

inline void Network_socket_opened(int) {
  static const char kMessage[] = "fuzz target opened a network socket\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  std::abort();
}

// From here on, a socket of the internet families (or a raw one) ends the
// process with a message, in every thread of it.
inline void Forbid_network_sockets() {
  static bool done = [] {
    std::signal(SIGSYS, Network_socket_opened);
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the network guard knows no other architecture"
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFamilyInet, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFamilyInet6, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kFamilyPacket, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
      static const char kMessage[] = "the network guard could not be set\n";
      ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
      (void)ignored;
      std::abort();
    }
    return true;
  }();
  (void)done;
}

// http and https answered from memory for the whole run, and the guard on.
inline void Answer_web_from_memory() {
  static bool done = [] {
    Forbid_network_sockets();
    IInternetSession* session = nullptr;
    if (CoInternetGetSession(0, &session, 0) != S_OK) std::abort();
    // The harness keeps its reference for the whole run: the session's list
    // goes at exit without releasing, and a factory only it held would then
    // count as a leak of every run.
    static Memory_protocol_factory* const factory = new Memory_protocol_factory;
    for (const char16_t* scheme : {u"http", u"https"})
      if (session->RegisterNameSpace(factory, CLSID_NULL, scheme, 0, nullptr, 0) != S_OK) std::abort();
    session->Release();
    return true;
  }();
  (void)done;
}

}  // namespace qx::fuzz
