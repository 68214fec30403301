// The display settings the client asks for: recorded, and the screen's
// orientation kept at 0 degrees unless a test allows turning.
#include <mutex>
#include <vector>

#include "platform/window/window.h"

namespace qx::window {
namespace {

struct Settings {
  std::mutex lock;
  bool allowTurning = false;
  bool refuseQuery = false;
  DWORD displayOrientation = DMDO_0;
  short paperOrientation = DMORIENT_PORTRAIT;
  std::vector<DEVMODEW> requests;
};

Settings& Display() {
  static Settings settings;
  return settings;
}

}  // namespace

void RefuseDisplayOrientationQuery(bool refuse) {
  std::lock_guard<std::mutex> hold(Display().lock);
  Display().refuseQuery = refuse;
}

int DisplayRotation() {
  std::lock_guard<std::mutex> hold(Display().lock);
  switch (Display().displayOrientation) {
    case DMDO_90: return 90;
    case DMDO_180: return 180;
    case DMDO_270: return 270;
    default: return 0;
  }
}

void AllowDisplayTurning(bool allow) {
  std::lock_guard<std::mutex> hold(Display().lock);
  Display().allowTurning = allow;
}

std::vector<DEVMODEW> TakeDisplaySettingsRequests() {
  std::lock_guard<std::mutex> hold(Display().lock);
  std::vector<DEVMODEW> taken;
  taken.swap(Display().requests);
  return taken;
}

void ResetDisplaySettingsForTest() {
  std::lock_guard<std::mutex> hold(Display().lock);
  Display().allowTurning = false;
  Display().refuseQuery = false;
  Display().displayOrientation = DMDO_0;
  Display().paperOrientation = DMORIENT_PORTRAIT;
  Display().requests.clear();
}

}  // namespace qx::window

LONG ChangeDisplaySettingsExW(LPCWSTR device, LPDEVMODEW mode, HWND, DWORD flags, LPVOID) {
  auto& s = qx::window::Display();
  constexpr DWORD kKnown = DM_ORIENTATION | DM_DISPLAYORIENTATION;
  if (device || !mode || !mode->dmFields || (mode->dmFields & ~kKnown)) return DISP_CHANGE_BADPARAM;
  std::lock_guard<std::mutex> hold(s.lock);
  if (flags & CDS_TEST) {
    if ((mode->dmFields & DM_DISPLAYORIENTATION) && s.refuseQuery) return DISP_CHANGE_BADMODE;
    if (mode->dmFields & DM_DISPLAYORIENTATION) mode->dmDisplayOrientation = s.displayOrientation;
    if (mode->dmFields & DM_ORIENTATION) mode->dmOrientation = s.paperOrientation;
    return DISP_CHANGE_SUCCESSFUL;
  }
  s.requests.push_back(*mode);
  if (mode->dmFields & DM_DISPLAYORIENTATION) {
    const DWORD wanted = mode->dmDisplayOrientation;
    if (wanted != DMDO_0 && wanted != DMDO_90 && wanted != DMDO_180 && wanted != DMDO_270)
      return DISP_CHANGE_BADPARAM;
    if (wanted != DMDO_0 && !s.allowTurning) return DISP_CHANGE_BADMODE;
    s.displayOrientation = wanted;
  }
  if (mode->dmFields & DM_ORIENTATION) {
    if (mode->dmOrientation != DMORIENT_PORTRAIT && mode->dmOrientation != DMORIENT_LANDSCAPE)
      return DISP_CHANGE_BADPARAM;
    s.paperOrientation = mode->dmOrientation;
  }
  return DISP_CHANGE_SUCCESSFUL;
}
