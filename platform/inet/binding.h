// The binding driver: runs one URL's protocol object for the HTML engine.
//
// The driver creates the scheme's protocol (the newest registered
// namespace handler, else the default one), starts it with a sink, the
// engine's bind information and flags, and passes everything the protocol
// reports to the engine's BindingClient, always on the thread that
// started the binding and from inside that thread's message loop (reports
// made on other threads travel through its message queue). It reads with
// Read until S_FALSE, hands Switch data back through Continue and ends
// with Terminate.
#pragma once

#include "platform/inet/urlmon.h"

namespace qx::inet {

// A binding that hears nothing from its protocol for this long ends with
// INET_E_DOWNLOAD_FAILURE. Longer than the request worker's two waits of
// 70 s for a sent request, so a worker that retries is not cut off.
inline constexpr DWORD kBindingSilenceLimit = 180000;

// What the engine hears of one binding, on the binding's thread.
class BindingClient {
 public:
  virtual ~BindingClient() = default;
  virtual void OnProgress(ULONG status, LPCWSTR text) = 0;
  // The protocol's ReportData, before the driver reads.
  virtual void OnDataNotification(DWORD flags, ULONG progress, ULONG progressMax) = 0;
  // Bytes the driver read.
  virtual void OnData(const BYTE* data, ULONG size) = 0;
  // A Switch, just before its data goes back through Continue.
  virtual void OnSwitch(const PROTOCOLDATA& data) = 0;
  // The end, exactly once: the protocol's result, E_ABORT for Abort, or
  // INET_E_DOWNLOAD_FAILURE after the silence limit.
  virtual void OnResult(HRESULT result, DWORD error, LPCWSTR text) = 0;
};

class Binding;

// Starts binding `url` on the calling thread, which must run a message
// loop for the reports to arrive. On success *binding holds a reference
// for the caller. A failure (INET_E_UNKNOWN_PROTOCOL for a scheme nobody
// serves, or the protocol's own) is answered here and nothing is reported.
HRESULT StartBinding(LPCWSTR url, IInternetBindInfo* bindInfo, DWORD flags, BindingClient* client,
                     Binding** binding, DWORD silenceLimit = kBindingSilenceLimit);

// Stops the binding (the engine's Stop): the protocol's Abort, then
// Terminate; the client hears OnResult(E_ABORT) unless it already had its
// result. On the binding's thread nothing reaches the client after this
// returns; from another thread the stop is queued to the binding's
// thread.
void AbortBinding(Binding* binding);
bool BindingEnded(Binding* binding);
void ReleaseBinding(Binding* binding);

}  // namespace qx::inet
