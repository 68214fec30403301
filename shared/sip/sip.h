// The soft input panel: the on-screen input method of the device, shown
// for dialogs that need typing. Its functions are bound by name from the
// core library at run time; a device without them answers as a device
// without a panel: nothing is shown, nothing visible.
#pragma once

#include "platform/windows.h"

// SIPINFO, the input-method records and the flags are the platform's
// (platform/ui/sip.h), which the core library's panel functions take.
#include "platform/ui/sip.h"

// The six panel functions as the core library exports them.
struct SipFunctions {
  DWORD (*SipStatus)();
  BOOL (*SipShowIM)(DWORD flags);
  BOOL (*SipGetInfo)(SIPINFO* info);
  BOOL (*SipGetCurrentIM)(ImClsid* method);
  BOOL (*SipEnumIM)(IMENUMPROC proc);
  BOOL (*SipSetInfo)(SIPINFO* info);
};

// Setting codes of CheckSipInfo: the panel's settings changed, it moved;
// and the query of its shown state.
constexpr UINT kSipSettingChanged = 224;
constexpr UINT kSipMoved = 226;
constexpr UINT kSipShownQuery = 250;

int IsSipAPISupported();
int MySipShowIM(int show);
int ShowSIP(int show);  // reference-counted request (1) and release (0)
void ShowSIPForced(int show);
int IsSIPVisible();
int GetSIPRect(RECT* rect);
int CheckSipInfo(UINT setting, RECT* rect, int* shown);
void ShowSipOnFocus();
int MoveSipToDefaultPosition(int menuBarHeight);
int InitSip();
int Sip_takes_screen_space();

// Test control: panel functions to use instead of the core library's
// (null: back to binding by name), and a fresh start of the module state.
void Sip_use_functions_for_test(const SipFunctions* functions);
void Sip_reset_for_test();
