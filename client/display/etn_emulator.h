// The emulator object of one session: the shell's handle on a session's
// keys, idle work and display translation.
#pragma once

#include "client/display/display_types.h"
#include "platform/windows.h"

class CETNEmulator {
 public:
  CETNEmulator(HWND mainWindow, int session);
  virtual ~CETNEmulator();
  CETNEmulator(const CETNEmulator&) = delete;
  CETNEmulator& operator=(const CETNEmulator&) = delete;

  // Closes the session's host connection.
  virtual void Disconnect(int userRequest);
  virtual void OnChar(WCHAR character);
  // Host data must not arrive this way.
  virtual void OnDataIn(void* block);
  // Queued keys, then the runtime's idle pass.
  virtual void OnIdle();
  // On activation the session becomes the active one.
  virtual void SetActive(int active);
  // The answer to a setting change: nonzero when the windows are laid out
  // again.
  virtual int OnSettingChange();
  // The emulation's on-screen keyboard (kind 1: the numeric one).
  virtual int LoadKeyboardFile(int kind);
  virtual WCHAR ToDisplayChar(BYTE hostByte);
  virtual DisplayAttribute MapAttribute(BYTE low, BYTE high);

  int Session() const { return m_nSession; }
  HWND MainWindow() const { return m_hMainWnd; }

 private:
  HWND m_hMainWnd;
  int m_nSession;
};

// Feeds a virtual key with the modifier word to the emulator's session; 0
// when nothing took it.
int AddVirtualKey(CETNEmulator* emulator, WORD key, WORD modifiers);
