#include "platform/mfc/help.h"

#include <mutex>

namespace {

struct HelpState {
  std::mutex lock;
  std::vector<qx::mfc::HelpRequest> requests;
  bool fail = false;
  ULONG_PTR failTopic = 0;
};

HelpState& State() {
  static HelpState state;
  return state;
}

// Records the request; true when it succeeds.
bool Record(bool html, LPCWSTR file, UINT command, ULONG_PTR data) {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  qx::mfc::HelpRequest request;
  request.html = html;
  request.file = file != nullptr ? std::u16string(file) : std::u16string();
  request.command = command;
  request.data = data;
  request.failed = state.fail && (state.failTopic == 0 || state.failTopic == data);
  state.requests.push_back(request);
  return !request.failed;
}

}  // namespace

BOOL WinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data) {
  return Record(false, file, command, data) ? TRUE : FALSE;
}

HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data) {
  if (!Record(true, file, command, data)) return nullptr;
  // The viewer shows itself over the caller; its window stands in.
  return caller != nullptr ? caller : GetDesktopWindow();
}

namespace qx::mfc {

std::vector<HelpRequest> TakeHelpRequests() {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  std::vector<HelpRequest> taken;
  taken.swap(state.requests);
  return taken;
}

void FailHelpForTest(bool fail, ULONG_PTR failTopic) {
  HelpState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.fail = fail;
  state.failTopic = failTopic;
}

}  // namespace qx::mfc
