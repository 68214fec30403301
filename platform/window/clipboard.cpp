// The clipboard: blocks of global memory by format, for the process. Text
// put in one form is given in the other too, made when first asked for.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/com/global.h"
#include "platform/core/codepage.h"
#include "platform/window/window.h"

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

namespace {

struct Clipboard {
  std::mutex lock;
  HWND openedBy = nullptr;
  bool open = false;
  DWORD openThread = 0;
  HWND owner = nullptr;
  std::map<UINT, HGLOBAL> data;
};

Clipboard& C() {
  static auto* clipboard = new Clipboard;
  return *clipboard;
}

void FreeAll(Clipboard& c) {
  for (auto& [format, block] : c.data) GlobalFree(block);
  c.data.clear();
}

bool OpenedHere(const Clipboard& c) {
  if (c.open && c.openThread == GetCurrentThreadId()) return true;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return false;
}

HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  void* at = block ? GlobalLock(block) : nullptr;
  if (!at) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  std::memcpy(at, bytes, size);
  GlobalUnlock(block);
  return block;
}

// The text of a block up to its first terminator, never past its size.
template <class Char>
std::basic_string<Char> TextOf(HGLOBAL block) {
  const SIZE_T size = GlobalSize(block);
  const auto* at = static_cast<const Char*>(GlobalLock(block));
  if (!at) return {};
  std::basic_string<Char> text;
  for (size_t i = 0; i < size / sizeof(Char) && at[i]; ++i) text.push_back(at[i]);
  GlobalUnlock(block);
  return text;
}

// The missing one of the two text forms, made from the other.
HGLOBAL MadeText(Clipboard& c, UINT format) {
  if (format == CF_UNICODETEXT && c.data.count(CF_TEXT)) {
    const std::string narrow = TextOf<char>(c.data[CF_TEXT]);
    std::u16string wide(narrow.size() + 1, u'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(),
                                      static_cast<int>(narrow.size()));
    wide.resize(static_cast<size_t>(std::max(n, 0)));
    return c.data[CF_UNICODETEXT] = Block(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  }
  if (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) {
    const std::u16string wide = TextOf<char16_t>(c.data[CF_UNICODETEXT]);
    std::string narrow(wide.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                                      static_cast<int>(narrow.size()), nullptr, nullptr);
    narrow.resize(static_cast<size_t>(std::max(n, 0)));
    return c.data[CF_TEXT] = Block(narrow.c_str(), narrow.size() + 1);
  }
  return nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.open && c.openThread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.openThread = GetCurrentThreadId();
  c.openedBy = owner;
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!OpenedHere(c)) return FALSE;
  c.open = false;
  c.openThread = 0;
  c.openedBy = nullptr;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!OpenedHere(c)) return FALSE;
  FreeAll(c);
  c.owner = c.openedBy;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!OpenedHere(c)) return nullptr;
  if (!data || GlobalSize(data) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A new text form replaces the one made from the old text.
  if (format == CF_TEXT || format == CF_UNICODETEXT) {
    const UINT other = format == CF_TEXT ? CF_UNICODETEXT : CF_TEXT;
    if (auto made = c.data.find(other); made != c.data.end()) {
      GlobalFree(made->second);
      c.data.erase(made);
    }
  }
  if (auto old = c.data.find(format); old != c.data.end() && old->second != data) GlobalFree(old->second);
  c.data[format] = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (!OpenedHere(c)) return nullptr;
  if (auto found = c.data.find(format); found != c.data.end()) return found->second;
  return MadeText(c, format);
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.data.count(format)) return TRUE;
  return (format == CF_TEXT && c.data.count(CF_UNICODETEXT)) || (format == CF_UNICODETEXT && c.data.count(CF_TEXT));
}

HWND GetClipboardOwner() {
  Clipboard& c = C();
  std::lock_guard<std::mutex> hold(c.lock);
  return IsWindow(c.owner) ? c.owner : nullptr;
}
