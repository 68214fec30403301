// The boxes the text display draws over its cells for what a person answers
// here (message boxes, menus), each keyed by what it shows.
#include <algorithm>
#include <mutex>

#include "platform/ui/internal.h"

namespace qx::ui {
namespace {

struct Entry {
  const void* key;
  qx::display::TextBox box;
  HWND dialog;           // whose focused button is the box's focus, or null
  std::vector<int> ids;  // the buttons' ids, in the box's order
  bool described = false;  // a dialog drawn with its controls, kept up by its thread
  DWORD thread = 0;        // the thread that shows it
  bool frame = false;      // a framed window, under every dialog and box
};

struct Entries {
  std::mutex lock;
  std::vector<Entry> list;
};

Entries& TheEntries() {
  static Entries* entries = new Entries;
  return *entries;
}

// A framed window (a caption; no dialog) of a program that shows no cells
// of its own: its main window, its help window.
bool DrawnAsFrame(HWND window) {
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  return (style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD) && !qx::display::HasCellSource();
}

// The dialogs (not message boxes: they have boxes of their own) and framed
// windows this thread shows, as the text display draws them.
std::vector<std::pair<HWND, qx::display::TextBox>> DescribeThisThreadsDialogs() {
  std::vector<HWND> all;
  EnumWindows(
      [](HWND window, LPARAM list) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  std::vector<std::pair<HWND, qx::display::TextBox>> out;
  const DWORD thread = GetCurrentThreadId();
  // A window that shows cells of its own (a help page) stands in front of
  // every framed window.
  qx::display::TextScreen handed;
  const bool framesShown = !qx::display::ReadWindowCells(handed);
  for (HWND window : all) {
    if (!IsWindowVisible(window) || GetWindowThreadProcessId(window, nullptr) != thread) continue;
    auto info = Info(window);
    if (!info && framesShown && DrawnAsFrame(window)) out.emplace_back(window, DescribeFrame(window));
    if (!info || info->messageBox || info->ended || (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) continue;
    out.emplace_back(window, DescribeDialog(window));
  }
  return out;
}

// The focus is read on the dialog's own thread (whose paints ask for the
// boxes), and so are the dialogs it shows; other threads get what was read
// last.
void ReadBoxes(std::vector<qx::display::TextBox>& out, void*) {
  // Reading a dialog sends its controls messages; none of them may start
  // another reading on the way.
  static thread_local bool reading = false;
  if (reading) return;
  reading = true;
  auto dialogs = DescribeThisThreadsDialogs();
  reading = false;
  const DWORD thread = GetCurrentThreadId();
  Entries& entries = TheEntries();
  std::lock_guard<std::mutex> hold(entries.lock);
  std::erase_if(entries.list, [&](const Entry& entry) {
    return entry.described && entry.thread == thread &&
           std::none_of(dialogs.begin(), dialogs.end(), [&](const auto& d) { return d.first == entry.dialog; });
  });
  for (auto& described : dialogs) {
    // Named apart: clang 14 cannot capture a structured binding.
    const auto window = described.first;
    auto& box = described.second;
    auto found = std::find_if(entries.list.begin(), entries.list.end(),
                              [&](const Entry& e) { return e.described && e.dialog == window; });
    if (found != entries.list.end()) found->box = std::move(box);
    else entries.list.push_back({window, std::move(box), window, {}, true, thread, !Info(window)});
  }
  // Framed windows lie under everything else.
  std::stable_partition(entries.list.begin(), entries.list.end(), [](const Entry& e) { return e.frame; });
  for (Entry& entry : entries.list) {
    if (!entry.described && entry.dialog && GetWindowThreadProcessId(entry.dialog, nullptr) == thread) {
      const int focused = GetDlgCtrlID(GetFocus());
      for (size_t i = 0; i < entry.ids.size(); ++i)
        if (entry.ids[i] == focused) entry.box.focused = static_cast<int>(i);
    }
    out.push_back(entry.box);
  }
}

// A click on a box's button is that button pressed; on a line of a menu,
// that line taken (the menu's thread is told).
void ClickBox(size_t index, int line, int button) {
  HWND dialog = nullptr;
  int id = 0;
  DWORD thread = 0;
  const void* key = nullptr;
  {
    Entries& entries = TheEntries();
    std::lock_guard<std::mutex> hold(entries.lock);
    if (index >= entries.list.size()) return;
    const Entry& entry = entries.list[index];
    if (entry.described) return;
    if (button >= 0 && entry.dialog && static_cast<size_t>(button) < entry.ids.size()) {
      dialog = entry.dialog;
      id = entry.ids[static_cast<size_t>(button)];
    } else if (line >= 0 && !entry.dialog) {
      thread = entry.thread;
      key = entry.key;
    }
  }
  if (dialog) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  if (thread) PostThreadMessageW(thread, WM_QX_BOX_LINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(key));
}

}  // namespace

void DrawDialogsAsText() {
  qx::display::SetBoxSource(&ReadBoxes, nullptr);
  qx::display::SetBoxClick(&ClickBox);
}

void ShowTextBox(const void* key, qx::display::TextBox box, HWND dialog, std::vector<int> ids) {
  DrawDialogsAsText();
  {
    Entries& entries = TheEntries();
    std::lock_guard<std::mutex> hold(entries.lock);
    auto found = std::find_if(entries.list.begin(), entries.list.end(), [key](const Entry& e) { return e.key == key; });
    if (found != entries.list.end()) {
      found->box = std::move(box);
    } else {
      entries.list.push_back({key, std::move(box), dialog, std::move(ids), false, GetCurrentThreadId()});
    }
  }
  qx::display::RefreshCells();
}

void HideTextBox(const void* key) {
  {
    Entries& entries = TheEntries();
    std::lock_guard<std::mutex> hold(entries.lock);
    std::erase_if(entries.list, [key](const Entry& entry) { return entry.key == key; });
  }
  qx::display::RefreshCells();
}

}  // namespace qx::ui
