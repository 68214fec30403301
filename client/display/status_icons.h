// The client's small status indicators: network signal, battery, keyboard
// case and modifiers, colour keys, function lock, the secure-page mark of
// WEB sessions and the speech-to-text listening state. Each shows its state
// as a command bar button, a notification icon or an icon in a corner of
// the terminal screen, as the configuration chooses. The screen view owns
// the one object and lets it draw when it paints. Where the shell keeps a
// band for them beside the terminal window (SetBand), the icons of the
// screen's corner stand there instead, over no host cell.
#pragma once

#include "platform/windows.h"

class CScreenView;
struct TerminalConfig;

class CStatusIcons {
 public:
  static constexpr int kIndicatorCount = 8;
  static constexpr int kMaxStates = 10;
  static constexpr int kSessions = 4;
  enum Indicator {
    kSignalIndicator = 0,
    kBatteryIndicator = 1,
    kModifierIndicator = 2,      // the case: lower, upper, numeric, function, shift
    kKeyboardModeIndicator = 3,  // the held modifiers and input modes
    kColourKeyIndicator = 4,
    kFunctionLockIndicator = 5,
    kSecurePageIndicator = 6,
    kSpeechIndicator = 7,
  };
  // The first command of the eight command bar buttons (40992-40999).
  static constexpr int kFirstCommand = 40992;

  struct IndicatorRecord {
    IndicatorRecord() = default;
    IndicatorRecord(const IndicatorRecord&) = delete;
    IndicatorRecord& operator=(const IndicatorRecord&) = delete;
    virtual ~IndicatorRecord();

    CStatusIcons* owner = nullptr;  // none until first set up
    int32_t commandId = 0;
    int32_t iconId = 0;
    int32_t displayMode = 0;  // 0 off, 1 up to the threshold, 2 every state
    int32_t useNotifyIcon = 1;
    int32_t useCommandBar = 1;
    int32_t notifyIconAdded = 0;
    int32_t commandBarButton = 0;
    int32_t corner = 0;  // 0 top left, 1 top right, 2 bottom left, 3 bottom right
    int32_t large = 0;
    int32_t state = -1;
    int32_t highest = -1;
    int32_t threshold = -1;
    int32_t changed = 0;
    int32_t firstImage = 0;
    // A state's icons are loaded when the state is first shown (most never
    // are); `iconIds` says which, `iconsLoaded` which states were.
    HICON smallIcons[kMaxStates]{};
    HICON largeIcons[kMaxStates]{};
    int32_t iconIds[kMaxStates]{};
    uint32_t iconsLoaded = 0;
    const WCHAR* texts[kMaxStates]{};
    int32_t drawn = 0;
    RECT rect{};
    int32_t closed = 0;
  };

  explicit CStatusIcons(CScreenView* view);
  ~CStatusIcons();
  CStatusIcons(const CStatusIcons&) = delete;
  CStatusIcons& operator=(const CStatusIcons&) = delete;

  // Sets the indicators up on first use, reads the display settings when a
  // configuration is given and shows every indicator in its place; with
  // `draw` the screen icons are drawn at once, else at the next paint.
  void Update(const TerminalConfig* config, int draw);
  // Draws the indicators that sit on the screen, when they stand in
  // `window` (the paint of the view's window, or of the band's).
  void Draw(HDC dc, HWND window);
  // Where Draw draws in the view's window, in its coordinates (none when
  // the icons stand in a band of their own).
  void AddAreas(std::vector<RECT>& areas) const;
  // The terminal's window was enabled or disabled (a modal dialog or box
  // came or went) or shown: the screen icons are drawn again, or taken away.
  void RedrawOnScreen();
  // The band the shell keeps for the icons of the screen's corner, in
  // `window`'s client coordinates; empty while the shell gives no room.
  // Once a window is given the icons never stand over the view's cells.
  void SetBand(HWND window, const RECT& band);
  // The height of the band those icons need (0: none stands on the
  // screen), and whether it goes below the terminal (the bottom corners).
  int BandHeight() const { return m_nBandWanted; }
  bool BandAtBottom() const { return m_indicators[0].corner >= 2; }

  // 1 when the state was taken. A state is refused when the indicator is not
  // set up, removed for good, off, already in it, above its highest or
  // below -1 (hidden).
  int SetSignalState(int state);
  int SetBatteryState(int state);
  int SetModifierState(int state);
  int SetKeyboardModeState(int state);
  // The active session's secure-page flag; with `refresh` the secure-page
  // indicator follows it (shown only for a session with a browser window).
  void SetSecurePageState(int ignored, int secure, int refresh);
  // The speech state of a session (-1 none): nothing when it was -1 and
  // `force` is 0; the speech indicator follows the active session's.
  void SetIconState(int session, int state, int force);
  // Removes an indicator's notification icon for good (at shutdown).
  void RemoveNotifyIcon(int indicator);
  // The command bar the indicators put their buttons on, given the strip of
  // their pictures (bitmap 248 on a colour display, 259 otherwise).
  void AddCommandBarBitmaps(HWND commandBar);
  // The tip of an indicator's command bar button: its state's text; null
  // for another command.
  const WCHAR* TipText(int command) const;
  // Whether the shell's notification icons can be seen (the taskbar shows).
  void SetNotifyIconsUsable(BOOL usable) { m_bNotifyIconsUsable = usable; }

  // 1 when an indicator shows as a notification icon.
  int HasNotifyIcons() const;
  int GetIndicatorState(int indicator) const;
  int GetIconState(int session) const;
  int GetSecurePage(int session) const;
  const IndicatorRecord& Record(int indicator) const { return m_indicators[indicator]; }

 private:
  int SetState(int indicator, int state);
  void SetUp(int indicator);
  void ReadSettings(const TerminalConfig* config);
  int Pass(int draw);
  void ShowOnCommandBar(int indicator, bool wanted, int& buttonsBefore, int& changed);
  void ShowAsNotifyIcon(int indicator, bool wanted);
  void ShowOnScreen(int indicator, bool wanted, RECT* used, int usedCount, int draw);
  bool ScreenIconsHidden() const;
  // The window the screen icons stand in and the area they take their
  // corner from, in its client coordinates.
  HWND IconWindow(RECT* area) const;
  int NotifyIcon(DWORD message, IndicatorRecord& record);
  // The state's icon, loaded at its first use; null when the module has none.
  static HICON Icon(IndicatorRecord& record, int state, bool large);

  CScreenView* m_pView;
  IndicatorRecord m_indicators[kIndicatorCount];
  HWND m_hMainWindow = nullptr;
  BOOL m_bColourDisplay = TRUE;
  BOOL m_bNotifyIconsUsable = TRUE;
  HWND m_hCommandBar = nullptr;
  int m_nFirstBarImage = 0;  // where the strip starts in the command bar's pictures
  int m_nBarOwnButtons = 0;  // the bar's own first button (its menu), 0 or 1
  int m_anSecurePage[kSessions] = {0, 0, 0, 0};
  int m_anSpeechStates[kSessions] = {-1, -1, -1, -1};
  HWND m_hBandWindow = nullptr;
  RECT m_rcBand{};
  int m_nBandWanted = 0;
  // Only the main window's thread updates the indicators (the speech thread
  // posts its state there).
  bool m_bUpdating = false;
};
