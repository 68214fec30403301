/*
 * Keeps the state of eight indicators and shows each visible one in a single place: a command bar
 * button, else a notification icon, else an icon in a corner of the screen or of the shell's band.
 * The setters store a state through SetState, which refuses it until the first Update has set the
 * records up, and then call Update. Update reads a configuration if given and runs Pass, which
 * tries the three places in that order, each going by the flags the earlier ones left in the
 * record. Draw repaints from the rectangles the last pass stored.
 */
#include "client/display/status_icons.h"
#include "client/display/display_services.h"

#include <algorithm>
#include <iterator>

#include "client/config/terminal_config.h"
#include "client/display/display_depth.h"
#include "client/display/screen_view.h"
#include "client/net/monitor_server.h"
#include "shared/log/logging.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "platform/ui/notifyicon.h"
#include "platform/ui/toolbar.h"

namespace {

constexpr DWORD kStateLogMask = 0x100040;
constexpr int kSmall = 16;
constexpr int kLarge = 32;
// The strips hold an image for every image number of the table (1-41).
constexpr int kStripImages = 42;
// A stale button of an indicator is looked for among the bar's first ones.
constexpr int kStaleButtonSearch = 18;
// Above this button height the command bar is a large one: square buttons.
constexpr int kLargeBarButton = 29;

// The arrays are indexed by state, and `highest` is the last state's number, not a count: 4 stands
// for the five states 0-4.
struct IndicatorSpec {
  int command;
  int iconId;
  int highest;
  // Used in display mode 1, which shows states up to this one: with 1, battery states 0 and 1 show
  // and 2-4 stay hidden.
  int threshold;
  // The strip image of state 0; the other states follow in order, so battery state 2 is image 7 +
  // 2 = 9.
  int firstImage;
  int colourIcons[CStatusIcons::kMaxStates];
  int monoIcons[CStatusIcons::kMaxStates];  // 0: the colour ones
  const WCHAR* texts[CStatusIcons::kMaxStates];
};

// Rows must keep the order of CStatusIcons::Indicator, since SetUp picks a row by the indicator's
// number. The image ranges must not run into each other: the keyboard modes take 13 to 13 + 8 =
// 21, and the secure page starts at 22.
const IndicatorSpec kSpecs[CStatusIcons::kIndicatorCount] = {
    {40999, 101, 4, 1, 1, {247, 246, 245, 244, 243}, {258, 257, 256, 255, 254},
     {u"Network: Disconnected", u"Network: Low", u"Network: Fair", u"Network: Good", u"Network: Very Good"}},
    {40998, 102, 4, 1, 7, {242, 241, 240, 239, 238}, {253, 252, 251, 250, 249},
     {u"Battery: Charging", u"Battery: Low", u"Battery: Fair", u"Battery: Good", u"Battery: Very Good"}},
    {40995, 105, 4, -1, 23, {288, 287, 289, 290, 326}, {},
     {u"Lowercase", u"Uppercase", u"Numeric", u"Function", u"Shift"}},
    {40997, 103, 8, -1, 13, {270, 271, 272, 273, 274, 275, 276, 270, 277}, {},
     {u"Alt", u"Ctrl", u"Shift", u"Custom", u"Caps", u"Num", u"Func", u"Alpha Upper", u"Alpha Lower"}},
    {40994, 106, 9, -1, 30, {332, 342, 333, 314, 315, 316, 317, 312, 313, 320}, {},
     {u"Orange", u"Orange Lock", u"Gray", u"Orange", u"Orange Lock", u"Green", u"Green Lock", u"Orange", u"Blue",
      u"Yellow"}},
    {40992, 108, 1, -1, 28, {331, 341}, {}, {u"Function", u"Function Lock"}},
    {40996, 104, 0, -1, 22, {280}, {}, {u"SSL Secure"}},
    {40993, 107, 1, -1, 40, {325, 324}, {}, {u"Speech-To-Text Not Listening", u"Speech-To-Text Listening"}},
};

HICON Load_icon(int id, int size) {
  HMODULE module = Get_resource_module();
  if (!module || !id) return nullptr;
  // Loaded without LR_SHARED, so the icon belongs to the caller and has to be destroyed; the
  // record's destructor does that.
  return static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

bool Overlaps(const RECT& a, const RECT& b) {
  // Strict comparisons: places that only touch, such as 0-16 and 16-32, do not overlap, so icons
  // can stand edge to edge.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

CStatusIcons::IndicatorRecord::~IndicatorRecord() {
  for (HICON& icon : smallIcons)
    if (icon) DestroyIcon(icon);
  for (HICON& icon : largeIcons)
    if (icon) DestroyIcon(icon);
}

CStatusIcons::CStatusIcons(CScreenView* view) : m_pView(view), m_hMainWindow(g_hMainWnd.load()) {
  // 8 bits per pixel and more count as colour. This has to be known before the first SetUp, which
  // chooses the icon ids once.
  m_bColourDisplay = Get_display_bits_per_pixel() > 7;
}

CStatusIcons::~CStatusIcons() {
  // The records still exist here; their icon handles are destroyed after this body, when the
  // members go.
  for (int i = 0; i < kIndicatorCount; ++i) RemoveNotifyIcon(i);
}

void CStatusIcons::SetUp(int indicator) {
  IndicatorRecord& record = m_indicators[indicator];
  // The owner marks a finished set-up, so Update can call this on every run without undoing
  // anything.
  if (record.owner) return;
  const IndicatorSpec& spec = kSpecs[indicator];
  record.owner = this;
  record.commandId = spec.command;
  record.iconId = spec.iconId;
  record.highest = spec.highest;
  record.threshold = spec.threshold;
  record.firstImage = spec.firstImage;
  for (int state = 0; state <= spec.highest; ++state) {
    // Below 8 bits per pixel battery state 0 takes icon 253 instead of 242; a row with an empty
    // mono list has 0 there and keeps its colour icon.
    record.iconIds[state] =
        !m_bColourDisplay && spec.monoIcons[state] ? spec.monoIcons[state] : spec.colourIcons[state];
    record.texts[state] = spec.texts[state];
  }
}

HICON CStatusIcons::Icon(IndicatorRecord& record, int state, bool large) {
  if (state < 0 || state >= kMaxStates) return nullptr;
  if (!(record.iconsLoaded & (1u << state))) {
    // Marked before loading, so an icon that fails to load stays null and is not looked for again
    // at each paint.
    record.iconsLoaded |= 1u << state;
    record.smallIcons[state] = Load_icon(record.iconIds[state], kSmall);
    record.largeIcons[state] = Load_icon(record.iconIds[state], kLarge);
  }
  return large ? record.largeIcons[state] : record.smallIcons[state];
}

// Changes only where and when indicators show; their states stay, and the pass that follows in
// Update moves the icons.
void CStatusIcons::ReadSettings(const TerminalConfig* config) {
  const int flags = config->StatusIcon244;
  const int placement = config->StatusIcon74;
  for (int i = 0; i < kIndicatorCount; ++i) {
    IndicatorRecord& record = m_indicators[i];
    record.useNotifyIcon = (flags & 2) != 0;
    record.useCommandBar = (flags & 1) != 0;
    // The low two bits are the corner and 16 or more means large: 18 gives 18 & 3 = 2, bottom
    // left, with large icons.
    record.corner = placement & 3;
    record.large = placement > 15;
  }
  // Signal and battery take their mode straight from the configuration, so they can have mode 1;
  // the indicators below get 0 or 2.
  m_indicators[kSignalIndicator].displayMode = config->StatusIcon241;
  m_indicators[kBatteryIndicator].displayMode = config->StatusIcon242;
  m_indicators[kModifierIndicator].displayMode = config->status_case_indicator == 2 ? 2 : 0;
  m_indicators[kKeyboardModeIndicator].displayMode =
      config->status_case_indicator == 1 || config->view_keyboard_mode_indicator ? 2 : 0;
  const int colourKeys = config->status_colour_keys == 1 ? 2 : 0;
  m_indicators[kColourKeyIndicator].displayMode = colourKeys;
  m_indicators[kFunctionLockIndicator].displayMode = colourKeys;
  m_indicators[kSecurePageIndicator].displayMode = config->status_secure_page ? 2 : 0;
  m_indicators[kSpeechIndicator].displayMode = config->status_speech_indicator ? 2 : 0;
}

int CStatusIcons::SetState(int indicator, int state) {
  if (indicator < 0 || indicator >= kIndicatorCount) return 0;
  IndicatorRecord& record = m_indicators[indicator];
  // A state sent while the indicator is off is not remembered: once it is turned on, it shows its
  // earlier state until a new one is sent.
  if (!record.owner || record.closed || record.displayMode == 0 || record.state == state) return 0;
  if (state > record.highest || state < -1) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, kStateLogMask, "Screen status state requested %d exceeds %d", state, record.highest);
    return 0;
  }
  record.state = state;
  // Tells the next pass to refresh a button or notification icon that already stands; Pass clears
  // it.
  record.changed = 1;
  return 1;
}

int CStatusIcons::SetSignalState(int state) {
  if (!SetState(kSignalIndicator, state)) return 0;
  // Reached only for a state that was taken, so repeated or refused states are not reported.
  Monitor_notify_signal_state(state);
  // The first pass invalidates the icon's old and new places, the second draws the new icon
  // without waiting for the paint.
  Update(nullptr, 0);
  Update(nullptr, 1);
  return 1;
}

int CStatusIcons::SetBatteryState(int state) {
  if (!SetState(kBatteryIndicator, state)) return 0;
  Monitor_notify_battery_state(state);
  Update(nullptr, 0);
  Update(nullptr, 1);
  return 1;
}

int CStatusIcons::SetModifierState(int state) {
  if (!SetState(kModifierIndicator, state)) return 0;
  Update(nullptr, 0);
  Update(nullptr, 1);
  return 1;
}

int CStatusIcons::SetKeyboardModeState(int state) {
  if (!SetState(kKeyboardModeIndicator, state)) return 0;
  Update(nullptr, 0);
  Update(nullptr, 1);
  return 1;
}

void CStatusIcons::SetSecurePageState(int, int secure, int refresh) {
  const int session = g_nActiveSession;
  if (session < 0 || session >= kSessions) return;
  // Kept even without `refresh`: Update reads this array for the active session, so the flag still
  // shows at the next update.
  m_anSecurePage[session] = secure ? 1 : 0;
  if (!refresh) return;
  SetState(kSecurePageIndicator, secure && Display_services().web_connection_get_document_window(session) ? 0 : -1);
  Update(nullptr, 1);
}

void CStatusIcons::SetIconState(int session, int state, int force) {
  if (session < 0 || session >= kSessions) return;
  if (state < -1 || state > kSpecs[kSpeechIndicator].highest) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, kStateLogMask, "Screen status state requested %d exceeds %d", state,
               kSpecs[kSpeechIndicator].highest);
    return;
  }
  // A session at -1 ignores new states until a call with `force` brings it out of it.
  if (m_anSpeechStates[session] == -1 && !force) return;
  m_anSpeechStates[session] = state;
  // Another session's state is only stored here; Update applies it once that session is the active
  // one.
  if (session == g_nActiveSession) SetState(kSpeechIndicator, state);
  Update(nullptr, 1);
}

void CStatusIcons::RemoveNotifyIcon(int indicator) {
  if (indicator < 0 || indicator >= kIndicatorCount) return;
  IndicatorRecord& record = m_indicators[indicator];
  if (record.notifyIconAdded) NotifyIcon(NIM_DELETE, record);
  record.notifyIconAdded = 0;
  // Closes the indicator as a whole: SetState refuses it from now on, and the next pass also takes
  // away its button or screen icon.
  record.closed = 1;
}

int CStatusIcons::HasNotifyIcons() const {
  for (const IndicatorRecord& record : m_indicators)
    if (record.notifyIconAdded) return 1;
  return 0;
}

int CStatusIcons::GetIndicatorState(int indicator) const {
  return indicator >= 0 && indicator < kIndicatorCount ? m_indicators[indicator].state : -1;
}

int CStatusIcons::GetIconState(int session) const {
  return session >= 0 && session < kSessions ? m_anSpeechStates[session] : -1;
}

int CStatusIcons::GetSecurePage(int session) const {
  return session >= 0 && session < kSessions ? m_anSecurePage[session] : 0;
}

void CStatusIcons::Update(const TerminalConfig* config, int draw) {
  // Showing an indicator can bring sent messages that ask for another
  // update; that one is dropped, and a changed command bar runs one more
  // pass here. Posted states (the speech thread's) wait for the pass's end.
  if (m_bUpdating) return;
  m_bUpdating = true;
  for (int i = 0; i < kIndicatorCount; ++i) SetUp(i);
  if (config) ReadSettings(config);
  const int session = g_nActiveSession;
  if (session >= 0 && session < kSessions) {
    // Both depend on the session, so they are worked out again on every update; a switch of
    // sessions needs no call of its own, just an Update.
    SetState(kSecurePageIndicator,
             m_anSecurePage[session] && Display_services().web_connection_get_document_window(session) ? 0 : -1);
    SetState(kSpeechIndicator, m_anSpeechStates[session]);
  }
  if (Pass(draw)) {
    if (m_hCommandBar) {
      InvalidateRect(m_hCommandBar, nullptr, TRUE);
      UpdateWindow(m_hCommandBar);
    }
    Pass(1);
  }
  // The band grows, shrinks or goes with the icons that stand in it: the
  // shell lays its windows out again and the icons take the band given.
  if (m_hBandWindow && m_nBandWanted != m_rcBand.bottom - m_rcBand.top) {
    Display_services().layout_windows();
    Pass(draw);
  }
  m_bUpdating = false;
}

// Runs every indicator through the three places and returns 1 when a command bar button was added
// or removed. The order matters: the notification icon yields to a button, and the screen icon
// yields to both.
int CStatusIcons::Pass(int draw) {
  int commandBarChanged = 0;
  int buttonsBefore = 0;
  RECT used[kIndicatorCount];
  int usedCount = 0;
  // Built up afresh by ShowOnScreen as the largest icon size wanted, and 0 when no icon wants the
  // screen.
  m_nBandWanted = 0;
  for (int i = 0; i < kIndicatorCount; ++i) {
    IndicatorRecord& record = m_indicators[i];
    const bool visible = record.state >= 0 && !record.closed &&
                         (record.displayMode == 2 || (record.displayMode == 1 && record.state <= record.threshold));
    ShowOnCommandBar(i, visible, buttonsBefore, commandBarChanged);
    ShowAsNotifyIcon(i, visible);
    ShowOnScreen(i, visible, used, usedCount, draw);
    // Later indicators move aside for these places, so the lowest numbered one stands nearest the
    // corner.
    if (record.drawn) used[usedCount++] = record.rect;
    record.changed = 0;
  }
  return commandBarChanged;
}

void CStatusIcons::AddCommandBarBitmaps(HWND commandBar) {
  if (!commandBar) return;
  const int first = CommandBar_AddBitmap(commandBar, Get_resource_module(),
                                         m_bColourDisplay ? IDB_STATUS_STRIP_COLOUR : IDB_STATUS_STRIP_MONO,
                                         kStripImages, kSmall, kSmall);
  if (first < 0) return;
  m_nFirstBarImage = first;
  // With a button already on the bar the indicators go in at position 1, behind it; on an empty
  // bar they start at 0.
  m_nBarOwnButtons = SendMessageW(commandBar, TB_BUTTONCOUNT, 0, 0) > 0 ? 1 : 0;
  m_hCommandBar = commandBar;
}

const WCHAR* CStatusIcons::TipText(int command) const {
  for (const IndicatorRecord& record : m_indicators)
    if (record.owner && record.commandId == command && record.state >= 0 && record.state < kMaxStates)
      return record.texts[record.state];
  return nullptr;
}

void CStatusIcons::ShowOnCommandBar(int indicator, bool wanted, int& buttonsBefore, int& changed) {
  IndicatorRecord& record = m_indicators[indicator];
  HWND bar = m_hCommandBar;
  // A hidden bar counts as no bar: the button is deleted and the indicator moves on to its next
  // place in the same pass.
  const bool usable = bar && IsWindow(bar) && IsWindowVisible(bar) && record.useCommandBar;
  const WPARAM command = static_cast<WPARAM>(record.commandId);
  if (!usable || !wanted) {
    if (record.commandBarButton && bar) {
      // TB_DELETEBUTTON wants a position, not a command, and positions shift as buttons come and
      // go, so it is asked for each time.
      const LRESULT index = SendMessageW(bar, TB_COMMANDTOINDEX, command, 0);
      if (index >= 0) SendMessageW(bar, TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
      changed = 1;
    }
    record.commandBarButton = 0;
    return;
  }
  const int image = m_nFirstBarImage + record.firstImage + record.state;
  if (!record.commandBarButton) {
    if (buttonsBefore > 0) {
      // A button of this command left from before would stand twice.
      const int count = static_cast<int>(std::min<LRESULT>(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), kStaleButtonSearch));
      // From the end backwards, since deleting a button moves the later ones down by one.
      for (int i = count - 1; i >= 0; --i) {
        TBBUTTON old{};
        if (SendMessageW(bar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&old)) &&
            old.idCommand == record.commandId)
          SendMessageW(bar, TB_DELETEBUTTON, static_cast<WPARAM>(i), 0);
      }
    }
    TBBUTTON button{};
    button.iBitmap = image;
    button.idCommand = record.commandId;
    button.fsState = TBSTATE_ENABLED;
    button.fsStyle = TBSTYLE_BUTTON;
    // After the bar's own first button: each indicator left of the earlier
    // ones, the signal rightmost.
    const WPARAM at = static_cast<WPARAM>(m_nBarOwnButtons);
    // On failure commandBarButton stays 0, so the notification area or the screen takes the
    // indicator in this same pass.
    if (!SendMessageW(bar, TB_INSERTBUTTON, at, reinterpret_cast<LPARAM>(&button))) return;
    record.commandBarButton = 1;
    changed = 1;
  } else if (record.changed) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_IMAGE;
    info.iImage = image;
    SendMessageW(bar, TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info));
    // Hidden and shown again, so that the button is drawn anew.
    SendMessageW(bar, TB_HIDEBUTTON, command, TRUE);
    SendMessageW(bar, TB_HIDEBUTTON, command, FALSE);
  }
  const int height = HIWORD(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0));
  // Done on every pass, also for a standing button, so the width follows the bar: at a button
  // height of 36 the button becomes 36 wide.
  if (height > kLargeBarButton) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_SIZE;
    info.cx = static_cast<WORD>(height);
    SendMessageW(bar, TB_SETBUTTONINFO, command, reinterpret_cast<LPARAM>(&info));
  }
  ++buttonsBefore;
}

int CStatusIcons::NotifyIcon(DWORD message, IndicatorRecord& record) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = m_hMainWindow ? m_hMainWindow : g_hMainWnd.load();
  data.uID = static_cast<UINT>(record.iconId);
  // A delete needs just the window and the id. The state may be -1 by then and must not be used as
  // an index.
  if (message != NIM_DELETE) {
    const int state = record.state;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = Icon(record, state, false) ? Icon(record, state, false) : Icon(record, state, true);
    const WCHAR* text = record.texts[state] ? record.texts[state] : u"";
    // Stops one short of the buffer; the zeroed structure supplies the ending null.
    size_t length = 0;
    for (; text[length] && length < std::size(data.szTip) - 1; ++length) data.szTip[length] = text[length];
  }
  // The device's own handler is asked first, and the shell gets the message only when that handler
  // does not take it.
  if (int result = 0; Display_services().device_notify_icon(message, &data, &result)) return result;
  return Shell_NotifyIconW(message, &data);
}

void CStatusIcons::ShowAsNotifyIcon(int indicator, bool wanted) {
  IndicatorRecord& record = m_indicators[indicator];
  if (wanted && m_bNotifyIconsUsable && record.useNotifyIcon && !record.commandBarButton) {
    if (!record.notifyIconAdded) {
      // A failed add leaves 0: the icon falls to the screen now, and the add is tried again at the
      // next pass.
      record.notifyIconAdded = NotifyIcon(NIM_ADD, record) ? 1 : 0;
    } else if (record.changed) {
      NotifyIcon(NIM_MODIFY, record);
    }
  } else if (record.notifyIconAdded) {
    NotifyIcon(NIM_DELETE, record);
    record.notifyIconAdded = 0;
  }
}

void CStatusIcons::ShowOnScreen(int indicator, bool wanted, RECT* used, int usedCount, int draw) {
  IndicatorRecord& record = m_indicators[indicator];
  RECT client{};
  HWND window = IconWindow(&client);
  const bool onScreen = wanted && window && !record.commandBarButton && !record.notifyIconAdded;
  const int state = record.state;
  // Without a small icon the large size is used even when small ones are configured, and the band
  // is asked for 32.
  const int size = !onScreen ? 0 : record.large || !Icon(record, state, false) ? kLarge : kSmall;
  // Raised before the height check below, so that a band still too small is reported and Update
  // can have it enlarged.
  m_nBandWanted = std::max(m_nBandWanted, size);
  // A band not given yet (or too small) shows nothing rather than cover cells.
  if (!onScreen || client.bottom - client.top < size) {
    if (record.drawn && window) InvalidateRect(window, &record.rect, FALSE);
    record.drawn = 0;
    return;
  }
  const bool right = record.corner == 1 || record.corner == 3;
  const bool bottom = record.corner >= 2;
  RECT place;
  // In an area 240 wide, a small icon in a right corner starts at 240 - 16 = 224.
  place.left = right ? client.right - size : client.left;
  place.top = bottom ? client.bottom - size : client.top;
  place.right = place.left + size;
  place.bottom = place.top + size;
  // Sideways, away from the corner, past every place an earlier indicator took.
  for (bool moved = true; moved;) {
    moved = false;
    for (int i = 0; i < usedCount; ++i) {
      if (!Overlaps(place, used[i])) continue;
      place.left = right ? used[i].left - size : used[i].right;
      place.right = place.left + size;
      moved = true;
    }
  }
  const RECT old = record.rect;
  const bool wasDrawn = record.drawn != 0;
  record.rect = place;
  record.drawn = 1;
  if (draw && !ScreenIconsHidden()) {
    // When drawing at once the old place needs a repaint only if the icon has moved; otherwise the
    // new icon is drawn over it.
    if (wasDrawn && !EqualRect(&old, &place)) InvalidateRect(window, &old, FALSE);
    HDC dc = GetDC(window);
    if (dc) {
      HICON icon =
          size == kLarge && Icon(record, state, true) ? Icon(record, state, true) : Icon(record, state, false);
      if (icon) DrawIconEx(dc, place.left, place.top, icon, size, size, 0, nullptr, DI_NORMAL);
      ReleaseDC(window, dc);
    }
  } else {
    // Not drawn now: old and new places are invalidated, and the paint brings the icon through
    // Draw.
    if (wasDrawn) InvalidateRect(window, &old, FALSE);
    InvalidateRect(window, &place, FALSE);
  }
}

// The band window, once given, goes before the view. With neither window the area is empty and
// ShowOnScreen shows nothing.
HWND CStatusIcons::IconWindow(RECT* area) const {
  if (m_hBandWindow) {
    if (area) *area = m_rcBand;
    return m_hBandWindow;
  }
  HWND window = m_pView ? m_pView->GetWindow() : nullptr;
  if (area) {
    *area = RECT{};
    if (window) GetClientRect(window, area);
  }
  return window;
}

void CStatusIcons::SetBand(HWND window, const RECT& band) {
  if (window == m_hBandWindow && EqualRect(&band, &m_rcBand)) return;
  // Taken away where they stood; the pass below places them in the band.
  HWND old = IconWindow(nullptr);
  for (IndicatorRecord& record : m_indicators) {
    if (record.drawn && old) InvalidateRect(old, &record.rect, FALSE);
    record.drawn = 0;
  }
  m_hBandWindow = window;
  m_rcBand = band;
  // Dropped when an update is already running; that update makes its own pass after the layout.
  Update(nullptr, 0);
}

// While a modal dialog or box waits (it disables the terminal's window),
// the icons of the screen are not drawn: they would stand at the edge of a
// dialog centred over the screen, as if on it. Nor while the terminal's
// window is hidden (the start-up picture shows).
void CStatusIcons::AddAreas(std::vector<RECT>& areas) const {
  if (m_hBandWindow || ScreenIconsHidden()) return;
  for (const IndicatorRecord& record : m_indicators)
    if (record.drawn) areas.push_back(record.rect);
}

bool CStatusIcons::ScreenIconsHidden() const {
  if (!m_pView) return false;
  HWND view = m_pView->GetWindow();
  // A minimized or otherwise hidden parent also makes IsWindowVisible false where it is not shown,
  // so this covers the view's parents too.
  return m_pView->DialogWaits() || (view && !IsWindowVisible(view));
}

// Only invalidates; whether the icons come back or stay away is settled in Draw, through
// ScreenIconsHidden.
void CStatusIcons::RedrawOnScreen() {
  HWND window = IconWindow(nullptr);
  if (!window) return;
  for (IndicatorRecord& record : m_indicators)
    if (record.drawn) InvalidateRect(window, &record.rect, FALSE);
}

void CStatusIcons::Draw(HDC dc, HWND window) {
  // Both the view's and the band's paint may call this; only the window the icons stand in gets
  // them.
  if (window != IconWindow(nullptr) || ScreenIconsHidden()) return;
  for (IndicatorRecord& record : m_indicators) {
    if (!record.drawn || record.state < 0 || record.state >= kMaxStates) continue;
    // The size comes from the stored place, so the icon fills what the pass reserved even if the
    // settings have changed since.
    const int size = record.rect.right - record.rect.left;
    HICON icon = size == kLarge && Icon(record, record.state, true) ? Icon(record, record.state, true)
                                                                    : Icon(record, record.state, false);
    if (!icon) icon = Icon(record, record.state, true);
    if (icon) DrawIconEx(dc, record.rect.left, record.rect.top, icon, size, size, 0, nullptr, DI_NORMAL);
  }
}
