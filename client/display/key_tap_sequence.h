// Multi-tap tables (Function.kmt, Alpha.kmt, Custom.kmt): in their mode,
// repeated taps of one key step through its characters.
#pragma once

#include "platform/windows.h"

class CScreenView;

class CKeyTapSequence {
 public:
  using ModeToggle = void (*)(int forceOff);
  // Reads the table file; a missing file gives an empty table.
  CKeyTapSequence(const WCHAR* fileName, ModeToggle toggle, UINT timeoutMs);
  CKeyTapSequence(const CKeyTapSequence&) = delete;
  CKeyTapSequence& operator=(const CKeyTapSequence&) = delete;

  WORD ModeKey() const { return m_wModeKey; }
  BOOL NeedsCtrl() const { return m_bCtrl; }
  BOOL NeedsAlt() const { return m_bAlt; }
  BOOL NeedsShift() const { return m_bShift; }
  BOOL AllowsModifiers() const { return m_bAllowModifiers; }
  int KeyCount() const { return m_nKeys; }
  // Forgets the pending key.
  void Reset();
  // 0 when it took the key.
  int OnKey(WORD key, HWND mainWindow, HWND terminalWindow, CScreenView* view);
  // Commits the pending character when its timer is due.
  void OnTimer(UINT_PTR timer);

 protected:
  WORD m_wModeKey = 0;
  BOOL m_bCtrl = FALSE;
  BOOL m_bAlt = FALSE;
  BOOL m_bShift = FALSE;
  BOOL m_bAllowModifiers = FALSE;
  int m_nKeys = 0;
  ModeToggle m_pToggle;
  UINT m_uTimeoutMs;
};

// The three tables; null while not loaded.
extern CKeyTapSequence* g_pFunctionTaps;
extern CKeyTapSequence* g_pAlphaTaps;
extern CKeyTapSequence* g_pCustomTaps;
