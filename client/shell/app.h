// The client's one application object. It owns the main frame window, the
// terminal window in which the active session is drawn, the screen view,
// one emulator object per session, the menu bar and the on-screen keyboard,
// and holds the keyboard modifier state. Run hands over to a client that is
// already running, sets every subsystem up in a fixed order, runs the main
// message loop until the main window is destroyed, and shuts the sessions
// down; Teardown releases the rest.
//
// Everything here runs on the main thread.
#pragma once

#include "client/display/display_properties.h"
#include "client/runtime/active_state.h"
#include "client/runtime/app_messages.h"
#include "platform/windows.h"

struct ScreenCapture;  // client/script/screen_capture.h

class CScreenView;
class CETNEmulator;
class COnScreenKeyboard;

// Exit codes of Run.
constexpr int kRunNormal = 0;
constexpr int kRunHandedOver = 1;
constexpr int kRunNoClasses = 2;
constexpr int kRunNoWindows = 3;
constexpr int kRunEmulationFailed = 4;
constexpr int kRunNoEmulators = 5;
// The device root cannot hold the lock that keeps a second client out.
constexpr int kRunNoInstanceLock = 6;
// HandOverToRunningClient: the running client was asked to close, as
// "shutdown" asks; the run then ends with kRunNormal.
constexpr int kRunShutdownDelivered = -1;

// Published by the application object (the active view and emulator:
// runtime/active_state.h).
extern BYTE g_bSpeechAvailable;
extern BYTE g_bVoiceAvailable;
// Flags of the key and foreground handling that the main window reads.
extern BYTE g_bMenuOpened;     // a menu opened while sticky keys are on
// The current key-down was passed on for translation: its character
// message is to be taken.
extern BYTE g_bCharFromKeyDown;

class CSablirox {
 public:
  CSablirox(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show);
  ~CSablirox();
  CSablirox(const CSablirox&) = delete;
  CSablirox& operator=(const CSablirox&) = delete;

  int Run();
  void Teardown();
  BOOL RegisterWindowClasses(HINSTANCE instance);
  BOOL CreateWindows(HINSTANCE instance, int show);
  void LayoutWindows(UINT settingChange);
  HWND CreateMenuBar(HINSTANCE instance, HWND mainWindow, DWORD flags);
  void LoadSplashIcon();
  void LoadSplashImage();

  // The main window (main_window.cpp).
  void UpdateOptionsCheckMark();
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The main loop's step and the nested pump (message_pump.cpp).
  void TranslateAndDispatch(MSG* message, WORD modifiers);
  int PumpMessages(int whileStopping);
  LRESULT OnKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Keyboard modifiers, Caps Lock, the cursor type and the special keys
  // (app_modifiers.cpp, key_conversion.cpp). Each Check* answers 1 when it
  // took the key.
  void UpdateCursorType();
  // Shift, Ctrl, Alt and Caps Lock presses and releases: S_OK when handled,
  // E_FAIL for any other key.
  HRESULT SystemKeyCheck(WORD key, BOOL up, BOOL stickyKeys);
  // After a key was used: releases one-shot modifiers, counts keys pressed
  // while a sticky modifier is held.
  void UpdateModifiers();
  void SetCapsLock(BOOL on);
  // Without `pump` the check runs when whichever loop holds the thread
  // (a menu's, a dialog's) dispatches it.
  void SetDesiredCapsLock(BOOL on, BOOL store, BOOL pump = TRUE);
  // Drops bits of the modifier word (the key-map dialogs start and end
  // without held, latched or Caps Lock state) and shows the cursor for it.
  void ClearModifierBits(WORD bits);
  // Forgets Shift, Ctrl and Alt held while their keys are up: their release
  // went to a menu or a dialog instead of the terminal.
  void DropReleasedModifiers();
  // WM_SABLIROX_CHECK_CAPS: one step of bringing the device's Caps Lock to
  // the wanted state.
  void OnCheckCaps();
  int CheckCapsLockKey(WORD key);
  int CheckHideMenuKey(WORD key);
  int CheckHotKey(WORD key);
  int PassKeyToSystem(WORD key);
  // A long press of a digit gives a function key: 1 when the key is held
  // back or used up.
  int ConvertKey(WORD key, BOOL down);
  // The multi-tap modes (bit 0x1000 function, 0x4000 custom); alpha mode
  // cycles lower, upper, off.
  void ToggleModeBit(WORD bit, int forceOff);
  void ToggleAlphaMode(int forceOff);
  // Foreground state, taskbar and menu bar.
  void SetForegroundState(int starting);
  void LoseForeground();
  void UpdateSipButton();
  void ShowMenu(int show);
  void ApplyMenuVisibility();
  BOOL MenuBarVisible() const;
  // The configured smoothed-text contrast on entering the foreground, the
  // saved one back on leaving it.
  void ApplyFontSmoothing(BOOL foreground);
  BOOL InitialCapsLock() const { return m_bInitialCapsLock; }
  // Active session, session menu and on-screen keyboard.
  void ActivateSession(int session);
  void SetActiveEmulator(int session);
  void BuildSessionMenu();
  // A pop-up of the options menu about to open: the Scripting pop-up's
  // entries follow the active session as it is now.
  void OnInitMenuPopup(HMENU popup);
  // Takes the session's pop-ups (Scripting, Web) out of the options menu.
  void RemoveSessionPopups();
  void ToggleOnScreenKeyboard(int show);
  // The view takes the session's host screen size (view_window.cpp): 1
  // when it was resized; nothing for a session that is not the active one,
  // or, unless forced, when the size is the view's already.
  int ResizeScreen(int session, int force);
  int ResizeForSession(int session);
  // Host settings of one host.
  int EditHostSettings(HWND owner, DWORD pageSet, int hostIndex, void* record);
  // A hidden taskbar is shown while the host settings sheet is open: TRUE
  // when it was lent, and TakeBackTaskbar then hides it again.
  BOOL LendTaskbar();
  void TakeBackTaskbar();

  // The command line kept for the start host choice, handed over once.
  WCHAR* TakeCommandLineCopy();

  HWND MainWindow() const { return m_hMainWnd; }
  HWND TerminalWindow() const { return m_hTerminalWnd; }
  HWND MenuBar() const { return m_hMenuBar; }
  // The toolbar of the menu bar, which holds the status indicators' buttons.
  HWND CommandBar() const { return m_hCommandBar; }
  HMENU OptionsMenu() const { return m_hOptionsMenu; }
  CScreenView* View() const { return m_pView; }
  CETNEmulator* Emulator(int session) const;
  COnScreenKeyboard* OnScreenKeyboard() const { return m_pOnScreenKeyboard; }
  WORD ModifierKeys() const { return m_wModifierKeys; }
  // Set while a page has turned the stylus off (messages 9469 and 9470).
  BOOL HidesInputPanelOnTimer() const { return m_bHideInputPanelOnTimer; }
  void SetModifierKeys(WORD keys) { m_wModifierKeys = keys; }
  BOOL IsRunning() const { return m_bRunning; }
  BOOL IsFirstInstance() const { return m_bFirstInstance; }
  BOOL SplashShown() const { return m_bSplashShown; }
  HBITMAP SplashBitmap() const { return m_hSplashBitmap; }
  BOOL IsForeground() const { return m_bForeground; }
  BOOL HidTaskbar() const { return m_bHidTaskbar; }
  void SetHidTaskbar(BOOL hid) { m_bHidTaskbar = hid; }
  BOOL LockedTaskbar() const { return m_bLockedTaskbar; }
  BOOL LeaveTaskbarAlone() const { return m_bLeaveTaskbarAlone; }
  BOOL& PageFullScreenRequest() { return m_bPageFullScreenRequest; }
  BOOL& DesiredCapsLock() { return m_bDesiredCapsLock; }
  ::ScreenCapture* ScreenCapture() const { return m_pScreenCapture; }
  BOOL OnBattery() const { return m_bOnBattery; }

 private:
  // PumpMessages's loop over the queue.
  int PumpQueue(int whileStopping);
  friend class CSabliroxTestAccess;

  // Run's steps.
  int HandOverToRunningClient();
  void LoadDeviceExtension();
  void LoadOtherExtensions();
  void LoadNetworkExtension();
  void LoadSpeechEngines();
  int SetUpEmulation();
  int CreateEmulators();
  void BindAllKeys();
  void ReleaseAllKeys();
  void WaitSinceSplash(DWORD milliseconds);
  void SetUpTaskbar();
  void RunMainLoop();
  void DrawSplash(HDC dc, const RECT& client);

  // The main window's parts (main_window.cpp).
  LRESULT OnShutdown(WPARAM wParam);
  LRESULT OnTimer(UINT_PTR timer);
  int ForegroundOwner(HWND foreground) const;
  void EnterForeground(BOOL subWindow);
  void LeaveForeground();
  void CheckIdleSuspend();
  void CheckBackgroundSwitch();
  // Why an idle pass runs: the timer's tick, keys queued, a host's data
  // come (host_data_watch.h), a screen read and not yet shown.
  enum IdlePassReason { kPassForTick, kPassForKeys, kPassForHostData, kPassForScreen };
  void OnIdleTimer(IdlePassReason reason = kPassForTick);
  // In the main loop, once it has taken every message: the idle pass when
  // keys were queued or a host's data came since the last one.
  void RunDueIdlePass();
  void OnBlinkTimer();
  void OnNetworkRetryTimer();
  void OnPowerTimer();
  void OnMemoryTimer();
  void StartTimers();
  LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
  LRESULT OnPrivateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);
  LRESULT OnRegisteredMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                              BOOL* handled);
  void OnPaint(HWND window);
  void FitToScreen();
  void SwitchSession(WPARAM wParam, LPARAM lParam);
  void ShowOptionsPopup();
  void ToggleScreenCapture();
  void TellCapturedCursor(int session);
  void KeyboardCommand(WORD command, LPARAM lParam);
  void DisconnectActiveSession(BOOL ask);
  void ShowConfidence(WPARAM force, LPARAM session);

  // The terminal window's key, character, scroll and private messages
  // (key_paths.cpp). The paths start at a step: the input method and the
  // keymap editor feed keys back in part way.
  enum KeyDownStep { kKeyDownFromStart, kKeyDownFromActivity, kKeyDownFromKeymapEditor };
  LRESULT OnKeyDown(HWND window, UINT message, WPARAM wParam, LPARAM lParam, KeyDownStep from);
  LRESULT OnKeyUp(HWND window, UINT message, WPARAM wParam, LPARAM lParam, BOOL fromActivity);
  LRESULT OnCharacter(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OfferToMultiTap(WORD key);
  BOOL OfferToSpecialKeys(WORD key);
  void OnViewScroll(UINT message, WPARAM wParam);
  LRESULT OnMouseWheel(HWND window, WPARAM wParam, LPARAM lParam);
  LRESULT OnTerminalPrivateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   BOOL* handled);
  void OnScreenButton(WPARAM wParam, LPARAM lParam);
  void ConvertDigit(WORD digit, WORD modifiers);

  // Members in the order of the object's record.
  CProperty_DWORD m_property1;
  CProperty_DWORD m_property2;
  CScreenView* m_pView = nullptr;
  CETNEmulator** m_ppEmulators = nullptr;
  HWND m_hMainWnd = nullptr;
  HWND m_hTerminalWnd = nullptr;
  BOOL m_bKeyboardShown = FALSE;
  WORD m_wModifierKeys = 0;
  BOOL m_bModifierLock = FALSE;
  WORD m_wCapsLockKey = 0;
  BYTE m_bCapsLockModifier = 0;
  int m_iAltKeyPressed = 0;
  int m_iCtrlKeyPressed = 0;
  int m_iShiftKeyPressed = 0;
  HWND m_hMenuBar = nullptr;
  HWND m_hCommandBar = nullptr;
  BOOL m_bOnBattery = FALSE;
  int m_nCapsState = 0;
  BOOL m_bDesiredCapsLock = FALSE;
  BOOL m_bInitialCapsLock = FALSE;
  BOOL m_bFirstInstance = TRUE;
  BOOL m_bSplashShown = FALSE;
  HBITMAP m_hSplashBitmap = nullptr;
  HBITMAP m_hSplashImage = nullptr;
  COnScreenKeyboard* m_pOnScreenKeyboard = nullptr;
  HMENU m_hOptionsMenu = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HINSTANCE m_hPrevInstance = nullptr;
  LPWSTR m_pszCommandLine = nullptr;
  int m_nShowCommand = 0;
  UINT_PTR m_uIdleTimer = 0;
  UINT m_uIdleTimerMs = 0;  // the idle timer's period now
  UINT_PTR m_uBlinkTimer = 0;
  WCHAR* m_pszCommandLineCopy = nullptr;
  BOOL m_bHidTaskbar = FALSE;
  BOOL m_bLockedTaskbar = FALSE;
  BOOL m_bLeaveTaskbarAlone = TRUE;
  BOOL m_bLentLeaveTaskbarAlone = TRUE;  // kept while the taskbar is lent
  BOOL m_bHideInputPanelOnTimer = FALSE;
  // A page that locked the stylus hid the menu bar, which was shown then.
  BOOL m_bMenuBarHiddenForPage = FALSE;
  BOOL m_bPageFullScreenRequest = FALSE;
  BOOL m_bStarted = FALSE;
  BOOL m_bForeground = FALSE;
  BOOL m_bSubWindowFocus = FALSE;
  int m_nSavedFontSmoothing = 0;
  BOOL m_bRunning = FALSE;
  // A shutdown asked for inside a nested pump waits until the outermost
  // pump returns: the handler that pumped still uses its session.
  int m_nPumpDepth = 0;
  // The main loop's own wait (no nested loop's): where RunDueIdlePass runs.
  BOOL m_bMainLoopWaiting = FALSE;
  BOOL m_bHostDataArrived = FALSE;  // the watch's message came since the last pass
  BOOL m_bScreenOwed = FALSE;  // the last pass left a screen to show
  BOOL m_bCursorTypeOwed = FALSE;  // UpdateCursorType waited for keys still queued
  unsigned long m_nKeysAtLastPass = 0;  // the key queue's count at the last pass's end
  BOOL m_bShutdownDeferred = FALSE;
  WPARAM m_deferredShutdownParam = 0;
  HMENU m_hScriptMenu = nullptr;
  HMENU m_hWebMenu = nullptr;
  int16_t m_nSavedOrientation = -1;
  DWORD m_dwSavedDisplayOrientation = 0;

  // The main window's state (main_window.cpp) and start-up's.
  BOOL m_bMenuLoop = FALSE;
  int m_nBackgroundSession = 0;
  DWORD m_dwTimerMessages = 0;
  int m_nNetworkRetries = 0;
  DWORD m_dwLastLowBatteryWarning = 0;
  BOOL m_bLowBatteryWarned = FALSE;
  DWORD m_dwFirstBlinkTick = 0;
  ::ScreenCapture* m_pScreenCapture = nullptr;
  int m_nSplashScale = 0;  // -1 halved, 0 own size, 1 doubled
  DWORD m_dwSplashStart = 0;
  HMODULE m_hCoreLibrary = nullptr;
  BOOL (*m_pfnAllKeys)(BOOL) = nullptr;
  BOOL m_bClassesRegistered = FALSE;
  BOOL m_bInLayout = FALSE;
  int m_nLastConfidence = 0;
  int m_nMenuBarHeight = 0;
  int m_nKeyboardKind = 0;  // 0 the emulation keyboard, 1 the numeric one
  char m_szChosenFont[51] = {};
  int m_nLastBatteryIndicator = -1;
  int m_nLastSignalIndicator = -1;

  // The keyboard state beside the modifier word (app_modifiers.cpp,
  // key_conversion.cpp).
  BOOL m_bAlphaSavedCapsLock = FALSE;  // Caps Lock when alpha mode began
  WORD m_wPendingDigit = 0;            // a digit held back for conversion
  WORD m_wPendingDigitModifiers = 0;
  DWORD m_dwPendingDigitTick = 0;
  DWORD m_dwConvertedTick = 0;         // 0 until the pending digit converted
};

// The session index encoded in a menu command of the session menu.
inline int Session_of_command(WORD command) { return command - kCmdSessionFirst; }

// The running client's object, or none.
CSablirox* Get_app();
// A window of the main window's menu-bar class on `parent` holding `menu`
// (none: an empty bar); null when it cannot be made.
HWND Create_menu_bar_window(HINSTANCE instance, HWND parent, HMENU menu);

// The session entries of the options menu (41000 + session), counted in
// g_nSessionMenuItems, with the separator above them.
extern int g_nSessionMenuItems;
void Clear_session_menu_items(HMENU menu);
void Build_session_menu_items(HMENU menu);
// A connected session's security as the menu shows it: " (SSH)",
// " (SSL/TLS)" or "".
int Session_uses_ssl(int session);
int Session_uses_ssh(int session);
const char* Session_security_suffix(int session);

// The foreground transitions (each calls its hook).
void AppBecomesForeground(CSablirox& app);
void AppNoLongerForeground(CSablirox& app);
void AppSubWindowGetsFocus(CSablirox& app);
void AppSubWindowLosesFocus(CSablirox& app);

// The background switch's latches of Shift, Ctrl and Alt, and whether it
// fired since the combination was last released.
struct BackgroundSwitchState {
  BYTE shiftLatch;
  BYTE ctrlLatch;
  BYTE altLatch;
  BYTE fired;
};
extern BackgroundSwitchState g_BackgroundSwitch;

class CStatusIcons;
// Removes the shell notification icons of the status indicators (at
// shutdown).
void Remove_status_notify_icons(CStatusIcons* icons);
