// System metrics of the device (screen from the display back-end, the
// rest those of a small stylus-driven screen) and the work area.
#include <atomic>

#include "platform/window/internal.h"

namespace qx::window {
namespace {

constexpr UINT kDefaultSmoothingContrast = 1400;
// Atomic because RefuseFontSmoothingContrast changes both of these without taking the window lock.
std::atomic<UINT> g_smoothingContrast{kDefaultSmoothingContrast};
std::atomic<bool> g_refuseSmoothingContrast{false};

// Sends to other threads' windows without waiting for them, but a window of the calling thread has
// its procedure run at once. Callers therefore copy the window list under the lock and call this
// after releasing it.
void TellWorkAreaChanged(const std::vector<HWND>& windows) {
  for (HWND window : windows) SendNotifyMessageW(window, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

}  // namespace

// While refusal is on, the contrast can still be read but not set. Turning it off also puts the
// default of 1400 back, dropping whatever was set before.
void RefuseFontSmoothingContrast(bool refuse) {
  g_refuseSmoothingContrast = refuse;
  if (!refuse) g_smoothingContrast = kDefaultSmoothingContrast;
}

// The handler gets the actions that SystemParametersInfoW does not know itself; an empty one makes
// those actions fail.
void SetSystemParameterHandler(SystemParameterHandler handler) {
  Lock hold = TakeLock();
  S().parameterHandler = handler;
}

// Called once the display already has its new size, with the old size in `before`. A work area
// that was set keeps its left and top edges and its distance from the right and bottom of the
// screen. On a screen turned from 240x320 to 320x240, an area of {0, 26, 240, 320} becomes {0, 26,
// 320, 240}.
void FollowTurnedScreen(SIZE before) {
  std::vector<HWND> tell;
  {
    Lock hold = TakeLock();
    State& s = S();
    if (s.workAreaSet) {
      const RECT screen = ScreenRect();
      const RECT& old = s.workArea;
      RECT turned{old.left, old.top, screen.right - (before.cx - old.right), screen.bottom - (before.cy - old.bottom)};
      // Edges that no longer fit leave the whole screen to work in.
      if (turned.right <= turned.left || turned.bottom <= turned.top) s.workAreaSet = false;
      else s.workArea = turned;
    }
    // The top-level windows are told even if no work area was set, since the screen itself has
    // changed.
    tell = Lookup(s.desktop)->children;
  }
  TellWorkAreaChanged(tell);
}

}  // namespace qx::window

using namespace qx::window;

int GetSystemMetrics(int index) {
  RECT screen, work;
  {
    // Both rectangles are read under one lock, so they belong to the same state of the screen.
    Lock hold = TakeLock();
    screen = ScreenRect();
    work = WorkArea();
  }
  switch (index) {
    case SM_CXSCREEN: return screen.right;
    case SM_CYSCREEN: return screen.bottom;
    case SM_CXFULLSCREEN: return work.right - work.left;
    case SM_CYFULLSCREEN: return work.bottom - work.top;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return kScrollBarSize;
    case SM_CYCAPTION: return kCaptionHeight;
    case SM_CYMENU: return kMenuBarHeight;
    case SM_CXFRAME:
    case SM_CYFRAME: return kSizingFrame;
    // Room for three caption heights in width, plus the sizing frame on both sides.
    case SM_CXMINTRACK: return 3 * kCaptionHeight + 2 * kSizingFrame;
    case SM_CYMINTRACK: return kCaptionHeight + 2 * kSizingFrame;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 8;
    case SM_MOUSEPRESENT: return 1;
    default: return 0;
  }
}

// The lock is held while the known actions run. Only SPI_SETWORKAREA leaves the switch by `break`,
// to send its notices unlocked; the other cases return directly.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  SystemParameterHandler handler;
  std::vector<HWND> tell;
  {
    Lock hold = TakeLock();
    State& s = S();
    switch (action) {
      case SPI_GETFONTSMOOTHINGCONTRAST:
        if (!pvParam) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        *static_cast<UINT*>(pvParam) = g_smoothingContrast;
        return TRUE;
      case SPI_SETFONTSMOOTHINGCONTRAST:
        // Both ends of the range are allowed: 1000 and 2200 pass, 999 and 2201 fail.
        if (g_refuseSmoothingContrast || uiParam < 1000 || uiParam > 2200) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        g_smoothingContrast = uiParam;
        return TRUE;
      case SPI_GETBATTERYIDLETIMEOUT:
      case SPI_GETEXTERNALIDLETIMEOUT:
        if (!pvParam) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        *static_cast<UINT*>(pvParam) = action == SPI_GETBATTERYIDLETIMEOUT ? s.batteryIdleTimeout : s.externalIdleTimeout;
        return TRUE;
      case SPI_SETBATTERYIDLETIMEOUT:
        s.batteryIdleTimeout = uiParam;
        return TRUE;
      case SPI_SETEXTERNALIDLETIMEOUT:
        s.externalIdleTimeout = uiParam;
        return TRUE;
      case SPI_GETWORKAREA:
        if (!pvParam) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        *static_cast<RECT*>(pvParam) = WorkArea();
        return TRUE;
      case SPI_SETWORKAREA: {
        // Null goes back to the whole screen.
        const RECT* area = static_cast<const RECT*>(pvParam);
        // `inside` starts as the whole screen, which is the value kept when the area is null.
        RECT screen = ScreenRect(), inside = screen;
        // An area reaching past the screen is cut to it: {0, 26, 240, 400} on a 240x320 screen is
        // kept as {0, 26, 240, 320}. One that misses the screen entirely fails and changes
        // nothing.
        if (area && !IntersectRect(&inside, area, &screen)) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return FALSE;
        }
        s.workAreaSet = area != nullptr;
        s.workArea = inside;
        // Without SPIF_SENDCHANGE the list stays empty and the notice below goes to nobody.
        if (winIni & SPIF_SENDCHANGE) tell = Lookup(s.desktop)->children;
        break;
      }
      default:
        handler = s.parameterHandler;
        // The handler was copied under the lock and runs without it, so it may call back into the
        // window functions.
        hold.unlock();
        if (handler) return handler(action, uiParam, pvParam, winIni);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  TellWorkAreaChanged(tell);
  return TRUE;
}
