/*
 * Controls the on-screen input panel through six coredll.dll functions looked up at run time.
 * Functions() binds them once under the lock and hands out null unless all six are there, and each
 * operation that touches the panel starts with it. Showing and hiding go through MySipShowIM,
 * which records in g_sip the last state it set; ShowSIP adds a request count on top. InitSip has
 * to run before ShowSipOnFocus can recognise the clip-on keypad.
 */
#include "shared/sip/sip.h"

#include <cstring>

#include "shared/log/logging.h"

namespace {

struct SipState {
  // Set once binding was tried, even when it failed, so a missing library is not looked for on
  // each call.
  bool bound = false;
  CRITICAL_SECTION lock;
  bool lockMade = false;
  SipFunctions functions{};
  const SipFunctions* injected = nullptr;
  int supported = 0;
  int showCount = 0;
  int shownByUs = 0;
  int present = 0;
  int initiallyShown = 0;
  ImClsid currentMethod{};
  int clipOnKnown = 0;
  int clipOnCurrent = 0;
  ImClsid clipOnMethod{};
  // Where the panel stood when last shown; a zero bottom means there is no earlier place to
  // compare with.
  RECT lastRect{};
  int lastMenuBarHeight = 0;
};

SipState g_sip;

void Unavailable(const char* function) {
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_TIMING, "%s: SIP API unavailable.", function);
}

template <class F>
void Bind(HMODULE library, const char* name, F& slot) {
  slot = library ? reinterpret_cast<F>(GetProcAddress(library, name)) : nullptr;
}

// Binds the six functions on the first call; the library stays loaded.
const SipFunctions* Functions() {
  // The static's initializer runs once even when threads race here, so the lock exists before the
  // first EnterCriticalSection.
  static bool once = [] {
    InitializeCriticalSection(&g_sip.lock);
    g_sip.lockMade = true;
    return true;
  }();
  (void)once;
  EnterCriticalSection(&g_sip.lock);
  if (!g_sip.bound) {
    g_sip.bound = true;
    if (g_sip.injected) {
      g_sip.functions = *g_sip.injected;
    } else {
      HMODULE library = LoadLibraryW(u"coredll.dll");
      Bind(library, "SipStatus", g_sip.functions.SipStatus);
      Bind(library, "SipShowIM", g_sip.functions.SipShowIM);
      Bind(library, "SipGetInfo", g_sip.functions.SipGetInfo);
      Bind(library, "SipGetCurrentIM", g_sip.functions.SipGetCurrentIM);
      Bind(library, "SipEnumIM", g_sip.functions.SipEnumIM);
      Bind(library, "SipSetInfo", g_sip.functions.SipSetInfo);
    }
    const SipFunctions& f = g_sip.functions;
    // One missing entry point turns the whole set off, so callers that get a pointer need not test
    // single functions.
    g_sip.supported = f.SipStatus && f.SipShowIM && f.SipGetInfo && f.SipGetCurrentIM && f.SipEnumIM && f.SipSetInfo;
    if (g_sip.supported) {
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_TIMING, "%s: SIP API initialized using coredll.dll.", "IsSipAPISupported");
    } else {
      g_sip.functions = {};
      if (Log_enabled(LOG_VERBOSE))
        Log_line(LOG_VERBOSE, LOGMOD_TIMING,
                 "%s: SIP API couldn't be initialized - missing required coredll.dll entry points",
                 "IsSipAPISupported");
    }
  }
  const SipFunctions* answer = g_sip.supported ? &g_sip.functions : nullptr;
  LeaveCriticalSection(&g_sip.lock);
  return answer;
}

bool ReadInfo(const SipFunctions& f, SIPINFO& info) {
  std::memset(&info, 0, sizeof(info));
  info.cbSize = sizeof(SIPINFO);
  return f.SipGetInfo(&info) != 0;
}

int FindClipOnKeypad(IMENUMINFO* info) {
  if (info && std::u16string(info->szName) == u"Clip-on Keypad") {
    g_sip.clipOnMethod = info->clsid;
    g_sip.clipOnKnown = 1;
  }
  // Nonzero keeps the enumeration going, so of two methods with this name the later one is kept.
  return 1;
}

}  // namespace

int IsSipAPISupported() { return Functions() ? 1 : 0; }

int MySipShowIM(int show) {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("MySipShowIM");
    return 0;
  }
  int done = f->SipShowIM(show ? SIPF_ON : SIPF_OFF) ? 1 : 0;
  if (done) g_sip.shownByUs = show ? 1 : 0;
  return done;
}

// Two requests and two releases run the count 1, 2, 1, 0, and only the first and the last call
// reach the panel. A surplus release leaves the count at 0 and asks to hide again.
int ShowSIP(int show) {
  if (!Functions()) {
    Unavailable("ShowSIP");
    return 0;
  }
  if (show) {
    int result = g_sip.showCount == 0 ? MySipShowIM(1) : 1;
    ++g_sip.showCount;
    return result;
  }
  if (g_sip.showCount >= 2) {
    --g_sip.showCount;
    return 1;
  }
  g_sip.showCount = 0;
  return MySipShowIM(0);
}

void ShowSIPForced(int show) {
  if (!Functions()) {
    Unavailable("ShowSIPForced");
    return;
  }
  MySipShowIM(show);
  // Earlier requests are forgotten: after a forced show a single release hides the panel.
  g_sip.showCount = show ? 1 : 0;
}

int IsSIPVisible() {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("IsSIPVisible");
    return 0;
  }
  SIPINFO info;
  bool shown = ReadInfo(*f, info) && (info.fdwFlags & SIPF_ON);
  // A panel closed from elsewhere cancels the open requests; otherwise the next ShowSIP(1) would
  // only count and show nothing.
  if (!shown) g_sip.showCount = 0;
  return shown ? 1 : 0;
}

int GetSIPRect(RECT* rect) {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("GetSIPRect");
    if (rect) *rect = RECT{};
    return 0;
  }
  SIPINFO info;
  if (!ReadInfo(*f, info)) {
    if (rect) *rect = RECT{};
    return 0;
  }
  if (rect) *rect = info.rcSipRect;
  return (info.fdwFlags & SIPF_ON) ? 1 : 0;
}

// The two change codes return 1 even when the panel could not be read, with the outputs left
// cleared; the query fills only shown and returns 0.
int CheckSipInfo(UINT setting, RECT* rect, int* shown) {
  const SipFunctions* f = Functions();
  if (rect) *rect = RECT{};
  if (shown) *shown = 0;
  if (!f) {
    Unavailable("CheckSipInfo");
    return 0;
  }
  SIPINFO info;
  bool read = ReadInfo(*f, info);
  if (setting == kSipSettingChanged || setting == kSipMoved) {
    if (read && rect) *rect = info.rcSipRect;
    if (read && shown) *shown = (info.fdwFlags & SIPF_ON) ? 1 : 0;
    return 1;
  }
  if (setting == kSipShownQuery && read && shown) *shown = (info.fdwFlags & SIPF_ON) ? 1 : 0;
  return 0;
}

void ShowSipOnFocus() {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("ShowSipOnFocus");
    return;
  }
  ImClsid current{};
  bool clipOnCurrent = g_sip.clipOnKnown && f->SipGetCurrentIM(&current) &&
                       std::memcmp(&current, &g_sip.clipOnMethod, sizeof(ImClsid)) == 0;
  if (g_sip.shownByUs || clipOnCurrent) MySipShowIM(1);
}

int MoveSipToDefaultPosition(int menuBarHeight) {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("MoveSipToDefaultPosition");
    return 0;
  }
  SIPINFO info;
  if (!ReadInfo(*f, info)) return 0;
  bool shown = (info.fdwFlags & SIPF_ON) != 0;
  // A hidden panel is placed by the menu bar the window last laid out with.
  if (shown) g_sip.lastMenuBarHeight = menuBarHeight;
  else menuBarHeight = g_sip.lastMenuBarHeight;
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // With a work area ending at 320, a menu bar of 26 and a panel ending at 320, dy is 320 - 294 =
  // 26, so the panel moves up by 26.
  LONG dx = info.rcSipRect.right - work.right, dy = info.rcSipRect.bottom - (work.bottom - menuBarHeight);
  int result = 0;
  if (dx || dy) {
    OffsetRect(&info.rcSipRect, -dx, -dy);
    f->SipSetInfo(&info);
    result = 1;
  }
  HWND panel = FindWindowW(u"SipWndClass", nullptr);
  RECT panelRect;
  if (panel && GetWindowRect(panel, &panelRect) && !EqualRect(&panelRect, &info.rcSipRect))
    SetWindowPos(panel, nullptr, info.rcSipRect.left, info.rcSipRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (shown) {
    // Also reports a change when the panel needed no move but its rectangle differs from the last
    // shown one, such as after a change of height.
    if (!result && g_sip.lastRect.bottom != 0 && !EqualRect(&g_sip.lastRect, &info.rcSipRect)) result = 1;
    g_sip.lastRect = info.rcSipRect;
  } else {
    g_sip.lastRect = RECT{};
  }
  return result;
}

int InitSip() {
  const SipFunctions* f = Functions();
  if (!f) {
    Unavailable("InitSip");
    return 0;
  }
  if (f->SipStatus() != SIP_STATUS_AVAILABLE) return 0;
  g_sip.present = 1;
  f->SipGetCurrentIM(&g_sip.currentMethod);
  f->SipEnumIM(FindClipOnKeypad);
  g_sip.clipOnCurrent = g_sip.clipOnKnown &&
                        std::memcmp(&g_sip.currentMethod, &g_sip.clipOnMethod, sizeof(ImClsid)) == 0;
  SIPINFO info;
  if (ReadInfo(*f, info)) g_sip.initiallyShown = (info.fdwFlags & SIPF_ON) ? 1 : 0;
  // Asks for the panel only when the clip-on keypad is current; with another method it starts
  // hidden.
  MySipShowIM(g_sip.clipOnCurrent);
  return 1;
}

int Sip_takes_screen_space() { return 1; }

void Sip_use_functions_for_test(const SipFunctions* functions) {
  Functions();  // the lock exists from here on
  EnterCriticalSection(&g_sip.lock);
  g_sip.injected = functions;
  // The next Functions() call binds again and copies the injected set then, so that struct must
  // live until then.
  g_sip.bound = false;
  g_sip.supported = 0;
  g_sip.functions = {};
  LeaveCriticalSection(&g_sip.lock);
}

void Sip_reset_for_test() {
  Sip_use_functions_for_test(nullptr);
  g_sip.showCount = 0;
  g_sip.shownByUs = 0;
  g_sip.present = 0;
  g_sip.initiallyShown = 0;
  g_sip.clipOnKnown = 0;
  g_sip.clipOnCurrent = 0;
  g_sip.lastRect = RECT{};
  g_sip.lastMenuBarHeight = 0;
}
