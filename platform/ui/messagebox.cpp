#include "platform/ui/messagebox.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/strings.h"

namespace qx::ui {
namespace {

struct MessageBoxState {
  std::mutex lock;
  std::deque<int> answers;
  std::vector<MessageBoxRecord> shown;
  MessageBoxPresenter presenter = nullptr;
};

MessageBoxState& State() {
  static MessageBoxState* state = new MessageBoxState;  // usable during static teardown
  return *state;
}

// The button a person gets by pressing Enter: the default button of the
// box's button set.
int DefaultAnswer(UINT style) {
  static const int kButtons[][3] = {
      {IDOK, IDOK, IDOK},            {IDOK, IDCANCEL, IDCANCEL},   {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},       {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL},
  };
  UINT type = style & MB_TYPEMASK;
  if (type >= sizeof(kButtons) / sizeof(kButtons[0])) type = 0;
  UINT which = (style & MB_DEFMASK) >> 8;
  if (which > 2) which = 0;
  return kButtons[type][which];
}

}  // namespace

void QueueMessageBoxAnswer(int answer) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return std::exchange(state.shown, {});
}

void ResetMessageBoxes() {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.answers.clear();
  state.shown.clear();
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.presenter = presenter;
}

}  // namespace qx::ui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  qx::ui::MessageBoxState& state = qx::ui::State();
  qx::ui::MessageBoxPresenter presenter;
  int answer;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    presenter = state.presenter;
    if (!state.answers.empty()) {
      answer = state.answers.front();
      state.answers.pop_front();
      presenter = nullptr;  // a queued answer is for the headless box
    } else {
      answer = qx::ui::DefaultAnswer(style);
    }
  }
  // A person-facing box is shown without the lock: it may take minutes and
  // other threads may raise boxes meanwhile.
  if (presenter) answer = presenter(owner, text, caption, style);
  std::lock_guard<std::mutex> hold(state.lock);
  state.shown.push_back({owner, text ? std::u16string(text) : std::u16string(),
                         caption ? std::u16string(caption) : std::u16string(), caption != nullptr,
                         style, answer});
  return answer;
}
