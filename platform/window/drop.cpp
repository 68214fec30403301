// Files dropped on a window: the names travel in a handle of their own,
// which the receiver reads with DragQueryFile and frees with DragFinish.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/window/window.h"

namespace {

// Carries dropped file names to a window as a handle in a posted WM_DROPFILES. InjectDroppedFiles
// finds the accepting window and makes the handle; the receiver reads it with DragQueryFileW and
// DragQueryPoint and must end with DragFinish. DragAcceptFiles sets the style bit that makes a
// window a target.
struct DroppedFiles : qx::KernelObject {
  std::vector<std::u16string> paths;
  POINT point{0, 0};  // client coordinates of the receiver
};

std::shared_ptr<DroppedFiles> DropOf(HDROP drop) {
  return qx::LookupHandleAs<DroppedFiles>(reinterpret_cast<HANDLE>(drop));
}

bool Accepts(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0; }

}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  if (!IsWindow(window)) return;
  const LONG style = GetWindowLongW(window, GWL_EXSTYLE);
  SetWindowLongW(window, GWL_EXSTYLE, accept ? style | WS_EX_ACCEPTFILES : style & ~WS_EX_ACCEPTFILES);
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  auto files = DropOf(drop);
  if (!files) return 0;
  // This index asks for the number of files instead of a name.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(files->paths.size());
  if (index >= files->paths.size()) return 0;
  const std::u16string& path = files->paths[index];
  // The length leaves out the terminator, so a caller needs a buffer one longer.
  if (!buffer) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  // A name of 10 characters and a size of 5 copy 4 characters and the null, and answer 4.
  const size_t count = std::min<size_t>(path.size(), size - 1);
  std::copy_n(path.begin(), count, buffer);
  buffer[count] = 0;
  return static_cast<UINT>(count);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point) {
  auto files = DropOf(drop);
  if (!files || !point) return FALSE;
  *point = files->point;
  return TRUE;
}

void DragFinish(HDROP drop) {
  // Looked up first, so a handle of another kind is not released by mistake.
  if (DropOf(drop)) qx::ReleaseHandle(reinterpret_cast<HANDLE>(drop));
}

bool qx::window::InjectDroppedFiles(const std::vector<std::u16string>& paths, POINT screen) {
  if (paths.empty()) return false;
  // The search climbs from the window under the point to its parents. It stops at the first window
  // without WS_CHILD, whose GetParent would be its owner.
  HWND target = WindowFromPoint(screen);
  while (target && !Accepts(target)) target = (GetWindowLongW(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
  if (!target) return false;
  auto files = std::make_shared<DroppedFiles>();
  files->paths = paths;
  files->point = screen;
  ScreenToClient(target, &files->point);
  auto drop = reinterpret_cast<HDROP>(qx::NewHandle(files));
  if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
    // With no message posted nobody else would free the handle.
    DragFinish(drop);
    return false;
  }
  return true;
}
