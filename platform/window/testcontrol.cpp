// What tests drive and observe: stepping the calling thread's queue,
// recording what a window receives, and a clean slate between tests.
#include <cstring>

#include "platform/window/desktop_focus.h"
#include "platform/window/internal.h"

namespace qx::window {

size_t PumpUntilIdle(size_t limit) {
  size_t handled = 0;
  MSG message;
  // The limit is tested first, so no message is removed and then lost once it is reached.
  while (handled < limit && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    ++handled;
    // Counted but not dispatched, and it does not stop the pumping.
    if (message.message == WM_QUIT) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return handled;
}

void RecordMessages(HWND window, bool on) {
  Lock hold = TakeLock();
  if (auto found = FindLocal(window)) found->recording = on;
}

std::vector<ReceivedMessage> TakeReceivedMessages(HWND window) {
  Lock hold = TakeLock();
  auto found = FindLocal(window);
  if (!found) return {};
  std::vector<ReceivedMessage> taken;
  // Empties the log, so the next call returns just what came later; recording stays as it was.
  taken.swap(found->received);
  return taken;
}

void ResetForTest() {
  SetDesktopProgramInFront(false);
  auto queue = CurrentQueue();
  std::vector<HWND> mine;
  {
    Lock hold = TakeLock();
    // Children are left out since they go with their parents. Handles are gathered first because
    // destroying windows changes the table.
    for (auto& [value, window] : S().windows)
      if (window->queue == queue && (IsTopLevel(*window) || window->messageOnly)) mine.push_back(window->handle);
  }
  for (HWND window : mine) DestroyWindow(window);
  {
    Lock hold = TakeLock();
    State& s = S();
    // Cleared after the windows are destroyed, so messages left behind by their destruction go
    // too.
    queue->posted.clear();
    queue->input.clear();
    ClearTimersLocked(*queue);
    queue->quit = false;
    queue->quitCode = 0;
    queue->newBits = 0;
    std::memset(queue->keys, 0, sizeof queue->keys);
    queue->focus = queue->active = queue->capture = queue->activate = nullptr;
    queue->lastTime = 0;
    queue->lastPos = POINT{};
    queue->lastSource = MSGSRC_UNKNOWN;
    s.foreground = nullptr;
    s.keptKeys.clear();
    s.keptPosts.clear();
    std::memset(s.asyncKeys, 0, sizeof s.asyncKeys);
    s.cursor = POINT{};
    s.workAreaSet = false;
    s.lastDownWindow = s.buttonHolder = nullptr;
    // Remote entries are simply dropped from the table, without DestroyWindow.
    for (auto it = s.windows.begin(); it != s.windows.end();)
      it = it->second->remote ? s.windows.erase(it) : std::next(it);
    auto& classes = s.classes;
    // A class that still counts windows, such as one in use on another thread, stays registered.
    for (auto it = classes.begin(); it != classes.end();) it = (*it)->windows == 0 ? classes.erase(it) : std::next(it);
  }
  ForgetRegisteredMessages();
  remote::Reset();
}

}  // namespace qx::window
