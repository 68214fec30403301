// The emulator object of one session: the main window's handle on the
// session. It carries the session's display resources, takes the keys of
// the on-screen keyboard, runs the client's idle operation from the main
// window's 50 ms timer, disconnects its session, chooses the on-screen
// keyboard file that suits the session's emulation, and maps the
// emulations' screen attributes to display attributes. Host data never
// reaches it: the runtime hands that to the emulations directly.
//
// One object per session, created at start-up; only CETNEmulator is ever
// made.
#pragma once

#include "client/display/display_types.h"
#include "platform/windows.h"

class CSessionGraphicInfo;

class CEmulatorBase {
 public:
  // Makes the display resources; without memory the object works without
  // them.
  explicit CEmulatorBase(HWND owner);
  virtual ~CEmulatorBase();
  CEmulatorBase(const CEmulatorBase&) = delete;
  CEmulatorBase& operator=(const CEmulatorBase&) = delete;

  virtual int Disconnect(int userRequest) = 0;
  virtual int OnKey(WORD key) = 0;
  virtual int OnChar(WORD key) = 0;
  virtual int RequestRedraw(int value) = 0;
  virtual int OnKeyPointer(const WORD* key) = 0;
  virtual int OnDataIn(void* block) = 0;
  virtual void OnIdle() = 0;
  virtual int SetActive(int active);
  int IsActive() const { return m_bActive; }
  // Nonzero: the main window lays its windows out again after a session
  // switch or a settings change.
  virtual int NeedsLayout() { return 1; }

  HWND Owner() const { return m_hOwner; }
  CSessionGraphicInfo* GetDisplayResources() const { return m_pDisplayResources; }

 protected:
  HWND m_hOwner;
  CSessionGraphicInfo* m_pDisplayResources;
  int32_t m_bActive = 0;
};

class CETNEmulator : public CEmulatorBase {
 public:
  CETNEmulator(HWND owner, int session);
  ~CETNEmulator() override;

  // Sets the status text of message 37, closes the session's connection
  // and, for the active session, asks for a display update; 0.
  int Disconnect(int userRequest) override;
  // Tab is dropped; any other key is queued; 0.
  int OnKey(WORD key) override;
  // A key tapped on the on-screen keyboard; 0.
  int OnChar(WORD key) override;
  int RequestRedraw(int value) override;
  int OnKeyPointer(const WORD* key) override;
  // Never expected: says so in a message box; 0.
  int OnDataIn(void* block) override;
  // The client's idle operation; it does not depend on which object runs it.
  void OnIdle() override;
  // On activation the object's session becomes the active one and the main
  // window is given the keyboard file (twice, as it always was).
  int SetActive(int active) override;
  virtual void SetStatusText(const WCHAR* text);

  // Chooses the on-screen keyboard file from the keyboard mode and the
  // active session's emulation; for the active session tells the main
  // window (reload 0: message 9237, 1: message 9238), whose wParam is the
  // session: the handler reads the session's KeyboardDescription and
  // KeyboardPath when it takes the message. 0.
  int LoadKeyboardFile(int reload);
  // The display character of a host character of the object's session.
  WCHAR ToDisplayChar(WORD character) const;
  // The attribute mappers; they read the configuration in force and the
  // active session.
  DisplayAttribute MapAttribute(BYTE attribute, BYTE second) const;
  DisplayAttribute MapAttribute5250(BYTE attribute) const;
  DisplayAttribute MapAttribute3270(BYTE fieldAttribute, BYTE extended) const;
  DisplayAttribute MapAttributeVT(BYTE rendition, BYTE colours) const;

  int Session() const { return m_nSession; }
  HWND MainWindow() const { return m_hOwner; }
  const WCHAR* StatusText() const { return m_pszStatusText; }
  const WCHAR* KeyboardPath() const { return m_pszKeyboardPath; }
  const WCHAR* KeyboardDescription() const { return m_pszKeyboardDescription; }

 private:
  void PostKeyboardFile(UINT message);

  WCHAR* m_pszStatusText = nullptr;
  int32_t m_nSession;
  WCHAR* m_pszKeyboardPath = nullptr;
  WCHAR* m_pszKeyboardDescription = nullptr;
};

// Translates a virtual key with the modifier word through the active
// session's key table and queues the KeyCode or character; 1 (the key is
// consumed, also when its entry swallows it).
int AddVirtualKey(CETNEmulator* emulator, WORD key, WORD modifiers);

// Test control: forgets the tick of the last idle call.
void Reset_emulator_idle_state();
