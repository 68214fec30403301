// Multi-tap key sets (Function.kmt, Alpha.kmt, Custom.kmt): in a set's
// mode, repeated taps of one key step through that key's characters, as on
// a telephone keypad; a pause, another key, or a key with one character
// commits the character, which goes back to the terminal window as
// messages 9453 and 9454.
#pragma once

#include <cstddef>

#include "platform/windows.h"

class CScreenView;

// The messages that carry a committed character back (bit 31 of wParam:
// a UTF-16 character in the low half, else a virtual key).
constexpr UINT kMsgTapKeyDown = 9453;
constexpr UINT kMsgTapKeyUp = 9454;
constexpr DWORD kTapUnicode = 0x80000000u;

constexpr int kTapMaxKeys = 50;
constexpr int kTapMaxCharacters = 6;
constexpr size_t kTapMaxLine = 1000;
constexpr UINT kTapFirstTimerId = 211;

class CKeyTapSequence {
 public:
  using ModeToggle = void (*)(int forceOff);
  // Reads the set's file (a name without a backslash is looked for in the
  // program's folder); a set without a mode key or without keys stays
  // inactive. Only the file system is used: the sets are built before the
  // program's main function.
  CKeyTapSequence(const WCHAR* fileName, ModeToggle toggle, UINT timeoutMs);
  ~CKeyTapSequence();
  CKeyTapSequence(const CKeyTapSequence&) = delete;
  CKeyTapSequence& operator=(const CKeyTapSequence&) = delete;

  // The same settings from a text in memory (the file's form).
  void Parse(const char* text, size_t length);

  BOOL IsActive() const { return m_pKeys && m_bModeKey && m_nKeys > 0; }
  WORD ModeKey() const { return m_bModeKey; }
  BOOL NeedsCtrl() const { return m_bCtrl; }
  BOOL NeedsAlt() const { return m_bAlt; }
  BOOL NeedsShift() const { return m_bShift; }
  BOOL AllowsModifiers() const { return m_bEvaluateWithModifier; }
  BOOL Wraps() const { return m_bWrap; }
  BOOL ExitsMode() const { return m_bExitMode; }
  UINT Timeout() const { return m_uTimeoutMs; }
  int KeyCount() const { return m_nKeys; }
  UINT TimerId() const { return m_uTimerId; }
  // The virtual key of key `index` and its character entries (0 ends a
  // shorter list); 0 beyond the keys.
  BYTE Key(int index) const;
  DWORD Character(int index, int position) const;
  DWORD PendingCharacter() const { return m_dwPending; }

  // Forgets the pending key.
  void Reset();
  // 1 when the key goes on (not the set's), 0 when the set took it.
  int OnKey(WORD key, HWND mainWindow, HWND terminalWindow, CScreenView* view);
  // Commits the pending character when its time-out has come.
  void OnTimer(UINT_PTR timer);

 private:
  void Read_file(const WCHAR* fileName);
  void Parse_line(const char* line, size_t length);
  void Deactivate();
  int Find(WORD key) const;
  enum CommitCause { kCommitSingle, kCommitOtherKey, kCommitTimeout };
  void Commit(CommitCause cause);
  void Clear_pending();
  void Show_pending(WCHAR character);
  void Kill_timer();

  ModeToggle m_pToggle;
  BYTE m_bModeKey = 0;
  BOOL m_bCtrl = FALSE;
  BOOL m_bAlt = FALSE;
  BOOL m_bShift = FALSE;
  BOOL m_bEvaluateWithModifier = TRUE;
  BOOL m_bWrap = FALSE;
  UINT m_uTimeoutMs;
  UINT m_uDefaultTimeoutMs;
  BOOL m_bExitMode = FALSE;
  int m_nKeys = 0;
  UINT m_uTimerId;
  BOOL m_bTimerArmed = FALSE;
  DWORD m_dwLastTap = 0;
  // Committed entries on their way back through the key path, oldest
  // first: a key can commit the pending character and its own at once.
  static constexpr int kMaxReinjected = 2;
  int m_nReinjected = 0;
  DWORD m_adwReinjected[kMaxReinjected] = {};
  int m_nCurrent = -1;
  int m_nPosition = 0;
  DWORD m_dwPending = 0;
  BYTE* m_pKeys = nullptr;
  DWORD* m_pCharacters = nullptr;  // kTapMaxKeys x kTapMaxCharacters
  HWND m_hWindow = nullptr;  // where the timer runs and the characters go
  CScreenView* m_pView = nullptr;
};

// The three sets, built with the program's global objects.
extern CKeyTapSequence* g_pFunctionTaps;
extern CKeyTapSequence* g_pAlphaTaps;
extern CKeyTapSequence* g_pCustomTaps;
