// The engine's side of a binding: the bind information a protocol reads
// (IInternetBindInfo) and, through IServiceProvider, the HTTP negotiation
// (IHttpNegotiate). The HTML engine fills one per fetch; BindingRecorder
// uses one to drive protocols without a browser.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/inet/binding.h"

namespace qx::inet {

class BindRequest final : public com::Object<IInternetBindInfo, IServiceProvider, IHttpNegotiate> {
 public:
  enum class BodyMedium { kGlobal, kStream };
  struct Settings {
    DWORD bindFlags = BINDF_ASYNCHRONOUS;
    DWORD verb = BINDVERB_GET;
    std::u16string customVerb;
    std::string body;                    // handed out as a new HGLOBAL or IStream each time
    BodyMedium medium = BodyMedium::kGlobal;
    std::u16string postDataMime;         // BINDSTRING_POST_DATA_MIME; empty: none
    std::u16string extraHeaders;         // BeginningTransaction's answer
  };
  static BindRequest* Create(const Settings& settings);

  HRESULT GetBindInfo(DWORD* flags, BINDINFO* info) override;
  HRESULT GetBindString(ULONG kind, LPOLESTR* texts, ULONG count, ULONG* fetched) override;
  HRESULT QueryService(REFGUID service, REFIID iid, void** object) override;
  HRESULT BeginningTransaction(LPCWSTR url, LPCWSTR headers, DWORD reserved, LPWSTR* additional) override;
  HRESULT OnResponse(DWORD status, LPCWSTR responseHeaders, LPCWSTR requestHeaders, LPWSTR* additional) override;

  // What the protocol told the engine.
  struct Response {
    DWORD status;
    std::u16string headers;
  };
  std::vector<Response> Responses();
  std::vector<std::u16string> TransactionUrls();

 private:
  explicit BindRequest(const Settings& settings) : settings_(settings) {}
  const Settings settings_;
  std::mutex lock_;
  std::vector<Response> responses_;
  std::vector<std::u16string> transactions_;
};

// Pumps the calling thread's messages until `done` answers true or
// `milliseconds` of real time passed (polled in real time, so it also ends
// under a test's manual clock); true when done.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD milliseconds);

// Test control: a binding client for tests without a browser. It binds a
// URL with a BindRequest on the calling thread, pumps that thread's
// messages and records every report in order with the thread it came on.
class BindingRecorder final : public BindingClient {
 public:
  struct Report {
    enum class Kind { kProgress, kDataNotification, kData, kSwitch, kResult } kind;
    ULONG code;     // status, flags, byte count, switch flags or result
    ULONG progress;  // progress, or the switch's state
    ULONG progressMax;
    DWORD error;
    std::u16string text;
    DWORD thread;
  };

  // Starts the binding; the result of StartBinding.
  HRESULT Start(LPCWSTR url, BindRequest* request, DWORD flags = 0, DWORD silenceLimit = kBindingSilenceLimit);
  // Pumps the thread's messages until the result came or `milliseconds`
  // of real time passed; true when it came.
  bool Wait(DWORD milliseconds = 20000);
  // Pumps until at least `count` reports are in (bounded by real time),
  // also after the end, to show that nothing more comes.
  bool WaitForReports(size_t count, DWORD milliseconds = 20000);
  void Abort();

  std::vector<Report> Reports() const { return reports_; }
  const std::string& Body() const { return body_; }
  bool Ended() const { return ended_; }
  HRESULT Result() const { return result_; }
  // The kinds and codes in order, one line each ("progress 13 text/html",
  // "data 1 0/1000", "bytes 500", "switch 1 200", "result 0x00000000 0").
  std::vector<std::string> Transcript() const;
  ~BindingRecorder() override;

  void OnProgress(ULONG status, LPCWSTR text) override;
  void OnDataNotification(DWORD flags, ULONG progress, ULONG progressMax) override;
  void OnData(const BYTE* data, ULONG size) override;
  void OnSwitch(const PROTOCOLDATA& data) override;
  void OnResult(HRESULT result, DWORD error, LPCWSTR text) override;

 private:
  bool PumpUntil(bool (*done)(const BindingRecorder&, size_t), size_t count, DWORD milliseconds);
  Binding* binding_ = nullptr;
  std::vector<Report> reports_;
  std::string body_;
  bool ended_ = false;
  HRESULT result_ = S_OK;
};

}  // namespace qx::inet
