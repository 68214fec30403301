// The clipboard: one text, held as UTF-16 and given out as CF_UNICODETEXT or
// CF_TEXT. The sdl display joins it to the desktop's clipboard.
#include <cstring>
#include <mutex>

#include "platform/com/global.h"
#include "platform/core/codepage.h"
#include "platform/window/window.h"

namespace {

// Keeps one text for the process behind a mutex and serves the clipboard calls from it.
// OpenClipboard reserves the board for the calling thread and takes over a differing desktop text;
// closing, emptying, reading and setting then need that same thread. GetClipboardData makes a
// block per format on first request, and SetClipboardData takes over the caller's block and passes
// the text on to the desktop. The desktop's callbacks run with the mutex released.
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Text longer than this is cut when it comes from the desktop.
constexpr size_t kMaxClipboardText = 1u << 20;

struct Clipboard {
  std::mutex lock;
  bool open = false;
  // Means something only while open is true; closing leaves the old value behind, so
  // Held_by_caller tests both.
  DWORD openThread = 0;
  HWND openedBy = nullptr;
  HWND owner = nullptr;  // the window that opened the clipboard to empty it
  bool hasText = false;
  std::u16string text;
  // Slot 0 is CF_TEXT, slot 1 CF_UNICODETEXT. The board owns these blocks, and a caller must not
  // free them.
  HGLOBAL given[2] = {nullptr, nullptr};  // the blocks handed out, by format
  const qx::window::DesktopClipboard* desktop = nullptr;
};

Clipboard& Board() {
  // Never deleted, so that calls made while the process is shutting down still find it.
  static Clipboard* board = new Clipboard;
  return *board;
}

// Called with the lock held and before the text changes, since the blocks would otherwise show the
// old text. Handles given out earlier are dead afterwards.
void Free_given(Clipboard& board) {
  for (HGLOBAL& block : board.given) {
    if (block) GlobalFree(block);
    block = nullptr;
  }
}

std::string Narrow(const std::u16string& text) {
  if (text.empty()) return {};
  // The first call only measures and the second fills. The length is passed explicitly, so no
  // terminator is counted; a failed measurement gives an empty string.
  const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string narrow(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                        nullptr);
  return narrow;
}

std::u16string Wide(const char* text, size_t length) {
  if (!length) return {};
  const int size = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  std::u16string wide(static_cast<size_t>(size > 0 ? size : 0), u'\0');
  if (size > 0) MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), wide.data(), size);
  return wide;
}

bool Held_by_caller(const Clipboard& board) { return board.open && board.openThread == GetCurrentThreadId(); }

}  // namespace

BOOL OpenClipboard(HWND window) {
  Clipboard& board = Board();
  std::u16string desktopText;
  bool fromDesktop = false;
  const qx::window::DesktopClipboard* desktop;
  {
    std::lock_guard<std::mutex> hold(board.lock);
    // A second open fails even from the thread that already holds the clipboard.
    if (board.open) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Marked open before the lock is dropped, so no other thread can get in while the desktop is
    // being read.
    board.open = true;
    board.openThread = GetCurrentThreadId();
    board.openedBy = window;
    desktop = board.desktop;
  }
  if (desktop && desktop->read) fromDesktop = desktop->read(&desktopText);
  std::lock_guard<std::mutex> hold(board.lock);
  // An unchanged text keeps the blocks already handed out valid.
  if (fromDesktop && desktopText != board.text) {
    if (desktopText.size() > kMaxClipboardText) desktopText.resize(kMaxClipboardText);
    Free_given(board);
    board.text = desktopText;
    board.hasText = !desktopText.empty();
  }
  return TRUE;
}

BOOL CloseClipboard() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  if (!Held_by_caller(board)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  board.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  if (!Held_by_caller(board)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  Free_given(board);
  board.text.clear();
  board.hasText = false;
  // The owner is the window given to OpenClipboard, which may be null.
  board.owner = board.openedBy;
  return TRUE;
}

HWND GetClipboardOwner() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  return board.owner;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  return board.hasText && (format == CF_TEXT || format == CF_UNICODETEXT);
}

HANDLE GetClipboardData(UINT format) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  if (!Held_by_caller(board)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!board.hasText || (format != CF_TEXT && format != CF_UNICODETEXT)) return nullptr;
  const int slot = format == CF_TEXT ? 0 : 1;
  // Asking again gives the same block until the text changes.
  if (board.given[slot]) return board.given[slot];
  HGLOBAL block = nullptr;
  if (format == CF_TEXT) {
    const std::string narrow = Narrow(board.text);
    // One more for the terminator: "abc" takes 4 bytes here and 8 as UTF-16 below.
    block = GlobalAlloc(GMEM_MOVEABLE, narrow.size() + 1);
    if (block) std::memcpy(GlobalLock(block), narrow.c_str(), narrow.size() + 1);
  } else {
    block = GlobalAlloc(GMEM_MOVEABLE, (board.text.size() + 1) * sizeof(WCHAR));
    if (block) std::memcpy(GlobalLock(block), board.text.c_str(), (board.text.size() + 1) * sizeof(WCHAR));
  }
  if (!block) return nullptr;
  GlobalUnlock(block);
  board.given[slot] = block;
  return block;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clipboard& board = Board();
  const qx::window::DesktopClipboard* desktop;
  std::u16string text;
  {
    std::lock_guard<std::mutex> hold(board.lock);
    if (!Held_by_caller(board) || !data || (format != CF_TEXT && format != CF_UNICODETEXT)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    const SIZE_T size = GlobalSize(data);
    const void* bytes = GlobalLock(data);
    // Nothing has changed yet, so on this failure the old text stays and the block is still the
    // caller's.
    if (!bytes) return nullptr;
    if (format == CF_TEXT) {
      const char* narrow = static_cast<const char*>(bytes);
      // The block's size bounds the search, since the text may lack a terminator.
      text = Wide(narrow, strnlen(narrow, size));
    } else {
      const WCHAR* wide = static_cast<const WCHAR*>(bytes);
      // Stops at the first null or at the end of the block; the division leaves out an odd last
      // byte.
      size_t length = 0;
      while (length < size / sizeof(WCHAR) && wide[length]) ++length;
      text.assign(wide, length);
    }
    GlobalUnlock(data);
    Free_given(board);
    board.text = text;
    board.hasText = true;
    // From here the board owns the block. The other format's slot is empty and is filled from the
    // text on request.
    board.given[format == CF_TEXT ? 0 : 1] = data;
    desktop = board.desktop;
  }
  if (desktop && desktop->write) desktop->write(text);
  return data;
}

namespace qx::window {

std::u16string ClipboardTextForTest() {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  return board.hasText ? board.text : std::u16string();
}

void SetClipboardTextForTest(const std::u16string& text) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  // These test calls need no OpenClipboard, but the old blocks must still go along with the old
  // text.
  Free_given(board);
  board.text = text;
  board.hasText = !text.empty();
}

void SetDesktopClipboard(const DesktopClipboard* clipboard) {
  Clipboard& board = Board();
  std::lock_guard<std::mutex> hold(board.lock);
  // Only the pointer is kept, so the object must outlive its use here; null detaches the desktop.
  board.desktop = clipboard;
}

}  // namespace qx::window
