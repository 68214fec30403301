// The input method as the device's windows see it. No composition is ever
// drawn here: a back-end (or a test) hands in finished text, which a window
// reads back as its result string.
#include <cstring>

#include "platform/window/internal.h"

namespace {
HWND WindowOf(HIMC context) { return reinterpret_cast<HWND>(context); }
}  // namespace

HIMC ImmGetContext(HWND window) {
  qx::window::Lock hold = qx::window::TakeLock();
  return qx::window::FindLocal(window) ? reinterpret_cast<HIMC>(window) : nullptr;
}

BOOL ImmReleaseContext(HWND window, HIMC context) { return context && WindowOf(context) == window; }

LONG ImmGetCompositionStringW(HIMC context, DWORD index, LPVOID buffer, DWORD bufferBytes) {
  if (!context) return IMM_ERROR_GENERAL;
  std::u16string result;
  {
    qx::window::Lock hold = qx::window::TakeLock();
    auto window = qx::window::FindLocal(WindowOf(context));
    if (!window) return IMM_ERROR_GENERAL;
    result = window->compositionResult;
  }
  if (index == GCS_COMPSTR) return 0;
  if (index != GCS_RESULTSTR) return IMM_ERROR_NODATA;
  const DWORD bytes = static_cast<DWORD>(result.size() * sizeof(WCHAR));
  if (bufferBytes == 0) return static_cast<LONG>(bytes);
  if (!buffer || bufferBytes < bytes) return IMM_ERROR_GENERAL;
  memcpy(buffer, result.data(), bytes);
  return static_cast<LONG>(bytes);
}

namespace qx::window {

BOOL InjectComposition(HWND window, const WCHAR* text, size_t length) {
  if (!text || length == 0) return FALSE;
  {
    Lock hold = TakeLock();
    auto found = FindLocal(window);
    if (!found) return FALSE;
    found->compositionResult.assign(text, length);
  }
  return PostMessageW(window, WM_IME_STARTCOMPOSITION, 0, 0) &&
         PostMessageW(window, WM_IME_COMPOSITION, text[0], GCS_RESULTSTR) &&
         PostMessageW(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

}  // namespace qx::window
