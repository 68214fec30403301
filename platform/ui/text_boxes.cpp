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
};

struct Entries {
  std::mutex lock;
  std::vector<Entry> list;
};

Entries& TheEntries() {
  static Entries* entries = new Entries;
  return *entries;
}

// The focus is read on the dialog's own thread (whose paints ask for the
// boxes); other threads get what was read last.
void ReadBoxes(std::vector<qx::display::TextBox>& out, void*) {
  Entries& entries = TheEntries();
  std::lock_guard<std::mutex> hold(entries.lock);
  for (Entry& entry : entries.list) {
    if (entry.dialog && GetWindowThreadProcessId(entry.dialog, nullptr) == GetCurrentThreadId()) {
      const int focused = GetDlgCtrlID(GetFocus());
      for (size_t i = 0; i < entry.ids.size(); ++i)
        if (entry.ids[i] == focused) entry.box.focused = static_cast<int>(i);
    }
    out.push_back(entry.box);
  }
}

}  // namespace

void ShowTextBox(const void* key, qx::display::TextBox box, HWND dialog, std::vector<int> ids) {
  qx::display::SetBoxSource(&ReadBoxes, nullptr);
  {
    Entries& entries = TheEntries();
    std::lock_guard<std::mutex> hold(entries.lock);
    auto found = std::find_if(entries.list.begin(), entries.list.end(), [key](const Entry& e) { return e.key == key; });
    if (found != entries.list.end()) {
      found->box = std::move(box);
    } else {
      entries.list.push_back({key, std::move(box), dialog, std::move(ids)});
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

std::vector<std::u16string> TextLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(u'\n', start);
    std::u16string line = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::u16string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace qx::ui
