// The session runtime on a shown session without a network (the display
// tests' host-view fixture), with what the session sends to its host kept,
// a main window that keeps what is posted to it, and the runtime's link and
// test-mode state fresh.
#pragma once

#include <string>
#include <vector>

#include "client/net/host_send.h"
#include "client/net/monitor_server.h"
#include "client/net/tcp_session.h"
#include "client/runtime/beeps.h"
#include "tests/client/sound_recorder.h"
#include "client/shell/host_keys.h"
#include "client/shell/key_dispatch.h"
#include "client/runtime/key_queue.h"
#include "client/runtime/session.h"
#include "client/runtime/session_links.h"
#include "client/shell/session_runtime.h"
#include "client/shell/shell_commands.h"
#include "client/shell/startup.h"
#include "tests/client/display/host_view_fixture.h"

namespace qx::test {

void Flush_vt_keys();

class RuntimeScreenTest : public HostViewTest {
 protected:
  void SetUp() override {
    HostViewTest::SetUp();
    Reset_key_queue();
    Reset_key_dispatch();
    Reset_host_keys();
    Reset_beep_counts();
    Reset_shutdown_keys();
    Set_monitor_control_mode(0);
    Reset_session_runtime_state();
    previousSink_ = Set_host_data_sink(&RuntimeScreenTest::Keep, this);
    g_bNonHostMode = 0;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"RuntimeTestMain";
    RegisterClassW(&windowClass);
    main_ = CreateWindowExW(0, u"RuntimeTestMain", u"main", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                            nullptr, nullptr);
    g_hMainWnd = main_;
  }
  void TearDown() override {
    g_hMainWnd = nullptr;
    if (main_) DestroyWindow(main_);
    Set_host_data_sink(previousSink_, nullptr);
    Reset_key_queue();
    Reset_session_runtime_state();
    HostViewTest::TearDown();
  }

  // What the shown session sent to its host (VT keys waiting included).
  std::string Sent() {
    Flush_vt_keys();
    std::string taken;
    taken.swap(sent_);
    return taken;
  }
  // Keys typed for the next key wait, each a key of the queue.
  void Keys(const std::vector<WORD>& keys) {
    for (WORD key : keys) Queue_key(key, kKeyKindKey, 0);
  }
  void Keys(const std::string& text) {
    for (char c : text) Queue_key(static_cast<BYTE>(c), kKeyKindKey, 0);
  }
  // The message and its first argument of everything posted to the main
  // window since the last call.
  std::vector<std::pair<UINT, WPARAM>> Posted() {
    std::vector<std::pair<UINT, WPARAM>> posted;
    MSG message;
    while (PeekMessageW(&message, main_, 0, 0, PM_REMOVE)) posted.push_back({message.message, message.wParam});
    return posted;
  }

  static void Keep(void* context, int, int, const BYTE* data, int length) {
    static_cast<RuntimeScreenTest*>(context)->sent_.append(reinterpret_cast<const char*>(data),
                                                           static_cast<size_t>(length));
  }

  HWND main_ = nullptr;
  std::string sent_;
  HostDataSink previousSink_ = nullptr;
};

}  // namespace qx::test
