// The soft input panel: the device's on-screen input method, a top-level
// window of class "SipWndClass" that never takes the activation and draws
// a small keyboard (letters, digits, Shift, Backspace, Enter, Space).
// Its taps reach the focused window of the program in front as characters
// (qx::window::InjectCharacter) and keys (keybd_event). The core library
// module (platform/coredll) exports the six functions below under their
// plain names; SystemParametersInfo answers SPI_GETSIPINFO and
// SPI_SETSIPINFO (uiParam unused) as SipGetInfo and SipSetInfo do;
// showing, hiding and moving the panel post WM_SETTINGCHANGE
// (224 settings changed, 226 moved) to every top-level window of the
// process.
#pragma once

#include "platform/core/wintypes.h"

#define SIPF_OFF 0x00000000
#define SIPF_ON 0x00000001
#define SIP_STATUS_UNAVAILABLE 0
#define SIP_STATUS_AVAILABLE 1
#define SPI_SETSIPINFO 224
#define SPI_GETSIPINFO 225
#define SPI_SIPMOVE 226

struct SIPINFO {
  DWORD cbSize;
  DWORD fdwFlags;  // SIPF_ON while the panel is shown
  RECT rcVisibleDesktop;
  RECT rcSipRect;
  DWORD dwImDataSize;
  void* pvImData;
};

// The identifier of an input method.
struct ImClsid {
  BYTE bytes[16];
};

struct IMENUMINFO {
  WCHAR szName[MAX_PATH];
  ImClsid clsid;
};
using IMENUMPROC = int (*)(IMENUMINFO* info);

namespace qx::ui {

DWORD SipStatus();
// SIPF_ON shows the panel (its window made on the calling thread when it
// has none), SIPF_OFF hides it.
BOOL SipShowIM(DWORD flags);
// cbSize must be sizeof(SIPINFO). The visible desktop is the work area
// above a shown panel.
BOOL SipGetInfo(SIPINFO* info);
// Moves the panel to rcSipRect (its size kept when the rectangle is empty
// or larger than the screen) and shows or hides it by SIPF_ON.
BOOL SipSetInfo(SIPINFO* info);
BOOL SipGetCurrentIM(ImClsid* method);
// Calls `proc` for each input method ("Keyboard", and "Clip-on Keypad"
// when offered) until it answers 0.
BOOL SipEnumIM(IMENUMPROC proc);

// The panel's window, null until it was first shown.
HWND SipWindow();
// The rectangle of the panel's key at `column`, `row` (0-based), in
// screen coordinates; false for no key there.
bool SipKeyRect(int column, int row, RECT* rect);

// Test control: offer "Clip-on Keypad" as a second input method, and make
// it the current one; and a fresh start (panel hidden, its window gone,
// the default place, "Keyboard" the only method).
void OfferClipOnKeypadForTest(bool offered, bool current);
void ResetSipForTest();

}  // namespace qx::ui
