// The display settings the client asks for: recorded; the screen turns
// (its width and height swap at 90 and 270 degrees, the work area and the
// windows follow) unless a test makes it a display that cannot turn.
#include <mutex>
#include <vector>

#include "platform/display/display.h"
#include "platform/window/internal.h"

namespace qx::window {
namespace {

// Records the display changes asked for and turns the screen when the orientation really changes.
// ChangeDisplaySettingsExW either answers a CDS_TEST query from these settings or records the
// request, checks it, stores it and then turns the screen. The mutex guards the settings alone and
// is released before TurnScreen runs. The remaining functions let a test refuse queries or
// turning, collect the requests and put everything back.
struct Settings {
  std::mutex lock;
  bool allowTurning = true;
  bool refuseQuery = false;
  DWORD displayOrientation = DMDO_0;
  short paperOrientation = DMORIENT_PORTRAIT;
  std::vector<DEVMODEW> requests;
};

Settings& Display() {
  static Settings settings;
  return settings;
}

int DegreesOf(DWORD orientation) {
  switch (orientation) {
    case DMDO_90: return 90;
    case DMDO_180: return 180;
    case DMDO_270: return 270;
    default: return 0;
  }
}

// Outside the settings' lock: the window module takes its own.
void TurnScreen(int degrees) {
  // The old size has to be read before the turn, because the windows are then moved from that size
  // to the new one.
  const RECT before = ScreenRect();
  display::Current().Turn(degrees);
  FollowTurnedScreen(SIZE{before.right, before.bottom});
}

}  // namespace

void RefuseDisplayOrientationQuery(bool refuse) {
  std::lock_guard<std::mutex> hold(Display().lock);
  Display().refuseQuery = refuse;
}

int DisplayRotation() {
  std::lock_guard<std::mutex> hold(Display().lock);
  return DegreesOf(Display().displayOrientation);
}

void AllowDisplayTurning(bool allow) {
  std::lock_guard<std::mutex> hold(Display().lock);
  Display().allowTurning = allow;
}

std::vector<DEVMODEW> TakeDisplaySettingsRequests() {
  std::lock_guard<std::mutex> hold(Display().lock);
  std::vector<DEVMODEW> taken;
  // The swap empties the list under the lock, so each request is handed over once.
  taken.swap(Display().requests);
  return taken;
}

void ResetDisplaySettingsForTest() {
  bool turned;
  {
    std::lock_guard<std::mutex> hold(Display().lock);
    Display().allowTurning = true;
    Display().refuseQuery = false;
    // Remembered before the reset, so a screen already at DMDO_0 is not turned again.
    turned = Display().displayOrientation != DMDO_0;
    Display().displayOrientation = DMDO_0;
    Display().paperOrientation = DMORIENT_PORTRAIT;
    Display().requests.clear();
  }
  if (turned) TurnScreen(0);
}

}  // namespace qx::window

LONG ChangeDisplaySettingsExW(LPCWSTR device, LPDEVMODEW mode, HWND, DWORD flags, LPVOID) {
  auto& s = qx::window::Display();
  constexpr DWORD kKnown = DM_ORIENTATION | DM_DISPLAYORIENTATION;
  // At least one of the two orientation fields must be set and no other; a request refused here is
  // not recorded.
  if (device || !mode || !mode->dmFields || (mode->dmFields & ~kKnown)) return DISP_CHANGE_BADPARAM;
  // -1 means no turn, since 0 is a real answer: back to upright.
  int turnTo = -1;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // A query writes the present values into the caller's structure; it records and changes
    // nothing.
    if (flags & CDS_TEST) {
      if ((mode->dmFields & DM_DISPLAYORIENTATION) && s.refuseQuery) return DISP_CHANGE_BADMODE;
      if (mode->dmFields & DM_DISPLAYORIENTATION) mode->dmDisplayOrientation = s.displayOrientation;
      if (mode->dmFields & DM_ORIENTATION) mode->dmOrientation = s.paperOrientation;
      return DISP_CHANGE_SUCCESSFUL;
    }
    // Recorded before the values are checked, so requests refused below are in the list too.
    s.requests.push_back(*mode);
    // Every field is checked before anything changes: a refused request
    // leaves the screen as it was.
    const DWORD wanted = mode->dmDisplayOrientation;
    if (mode->dmFields & DM_DISPLAYORIENTATION) {
      if (wanted != DMDO_0 && wanted != DMDO_90 && wanted != DMDO_180 && wanted != DMDO_270)
        return DISP_CHANGE_BADPARAM;
      // Going back to DMDO_0 is allowed even on a display that cannot turn.
      if (wanted != DMDO_0 && !s.allowTurning) return DISP_CHANGE_BADMODE;
    }
    if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation != DMORIENT_PORTRAIT &&
        mode->dmOrientation != DMORIENT_LANDSCAPE)
      return DISP_CHANGE_BADPARAM;
    // Asking for DMDO_90 from DMDO_0 sets 90 here; asking again leaves -1, and the windows are not
    // laid out anew.
    if ((mode->dmFields & DM_DISPLAYORIENTATION) && wanted != s.displayOrientation) {
      s.displayOrientation = wanted;
      turnTo = qx::window::DegreesOf(wanted);
    }
    if (mode->dmFields & DM_ORIENTATION) s.paperOrientation = mode->dmOrientation;
  }
  if (turnTo >= 0) qx::window::TurnScreen(turnTo);
  return DISP_CHANGE_SUCCESSFUL;
}
