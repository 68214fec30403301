/*
 * Answers MessageBoxW and records each call, along with the types given to MessageBeep, in one
 * process-wide state guarded by a mutex. MessageBoxW takes a queued answer first; without one it
 * turns to the presenter, to a modal window built by ShowBoxWindow, or to an answer read from the
 * style bits. The window path, its dialog procedure and the headless answer share the same small
 * helpers for the button set and the default button. The lock is held only while the state is read
 * or changed, not while a box is open.
 */
#include "platform/ui/messagebox.h"

#include <deque>
#include <mutex>
#include <utility>

#include "platform/core/strings.h"
#include "platform/core/world.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/internal.h"

namespace qx::ui {
namespace {

struct MessageBoxState {
  std::mutex lock;
  // Used first in, first out, one for each MessageBoxW call; an answer is returned as queued,
  // without a check that the box has that button.
  std::deque<int> answers;
  std::vector<MessageBoxRecord> shown;
  std::vector<UINT> beeps;
  MessageBoxPresenter presenter = nullptr;
};

MessageBoxState& State() {
  static MessageBoxState* state = new MessageBoxState;  // usable during static teardown
  return *state;
}

// The buttons of each button set, left to right.
struct ButtonSet {
  int count;
  int ids[3];
};
// Indexed by the style's type bits, so the rows must stay in the order of the MB_ values: MB_YESNO
// is 4 and finds {IDYES, IDNO}.
constexpr ButtonSet kButtonSets[] = {
    {1, {IDOK}},           {2, {IDOK, IDCANCEL}}, {3, {IDABORT, IDRETRY, IDIGNORE}},
    {3, {IDYES, IDNO, IDCANCEL}}, {2, {IDYES, IDNO}}, {2, {IDRETRY, IDCANCEL}},
};

// A type past the end of the table (6 to 15) gets row 0, a lone OK button.
const ButtonSet& ButtonsOf(UINT style) {
  UINT type = style & MB_TYPEMASK;
  return kButtonSets[type < sizeof(kButtonSets) / sizeof(kButtonSets[0]) ? type : 0];
}

// The button a person gets by pressing Enter: the default button of the
// box's button set.
int DefaultAnswer(UINT style) {
  const ButtonSet& set = ButtonsOf(style);
  // MB_DEFBUTTON2 is 0x100, which shifts down to index 1, so MB_YESNO with it gives IDNO. An index
  // the set does not reach, such as MB_DEFBUTTON3 with two buttons, falls back to the first
  // button.
  UINT which = (style & MB_DEFMASK) >> 8;
  return set.ids[which < static_cast<UINT>(set.count) ? which : 0];
}

// Callers pass ids from kButtonSets, so the default case stands for IDNO; a new id in that table
// needs its own case here.
const char16_t* ButtonText(int id) {
  switch (id) {
    case IDOK: return u"OK";
    case IDCANCEL: return u"Cancel";
    case IDABORT: return u"&Abort";
    case IDRETRY: return u"&Retry";
    case IDIGNORE: return u"&Ignore";
    case IDYES: return u"&Yes";
    default: return u"&No";
  }
}

bool HasButton(UINT style, int id) {
  const ButtonSet& set = ButtonsOf(style);
  for (int i = 0; i < set.count; ++i)
    if (set.ids[i] == id) return true;
  return false;
}

// Measuring the caption band, sizing the frame and making the window all use this one style; if
// they differed, the controls would not fit the client area.
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// The message box style is read from DWL_USER, where ShowBoxWindow stores it before FinishDialog
// and RunModal.
INT_PTR BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  UINT style = static_cast<UINT>(GetWindowLongPtrW(box, DWL_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetFocus(GetDlgItem(box, DefaultAnswer(style)));
      // FALSE keeps the focus set here; TRUE would let the dialog manager choose the control
      // itself.
      return FALSE;
    case WM_ACTIVATE:
      // Active again after a box opened over it: Enter means its default
      // button, as when it first came up.
      if (LOWORD(wParam) == WA_INACTIVE) return FALSE;
      SetFocus(GetDlgItem(box, DefaultAnswer(style)));
      return TRUE;
    case WM_PAINT:
      PaintCaptionBand(box);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      // Escape and closing mean Cancel, or OK for a box with only OK.
      if (id == IDCANCEL && !HasButton(style, IDCANCEL)) {
        // Yes/No and Abort/Retry/Ignore boxes have no button that Escape could stand for, so the
        // command is swallowed and the box stays open.
        if ((style & MB_TYPEMASK) == MB_OK) EndDialog(box, IDOK);
        return TRUE;
      }
      if (HasButton(style, id)) EndDialog(box, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The box's icon: a disc in the kind's colour with its sign (a stop's
// cross, a question mark, an exclamation mark, an "i").
constexpr char16_t kIconClass[] = u"QxBoxIcon";
constexpr int kIconSide = 32;

LRESULT CALLBACK IconProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return 0;
  // ShowBoxWindow leaves the whole style in the icon window's user data. A kind other than stop,
  // question or exclamation is drawn as the blue "i".
  const UINT kind = static_cast<UINT>(GetWindowLongPtrW(window, GWLP_USERDATA)) & MB_ICONMASK;
  const COLORREF disc = kind == MB_ICONHAND ? RGB(200, 30, 30) : kind == MB_ICONEXCLAMATION ? RGB(240, 190, 20)
                                                                                            : RGB(30, 80, 200);
  const char16_t* sign = kind == MB_ICONHAND ? u"X" : kind == MB_ICONQUESTION ? u"?" : kind == MB_ICONEXCLAMATION ? u"!" : u"i";
  HBRUSH brush = CreateSolidBrush(disc);
  const int r = kIconSide / 2;
  for (int y = 0; y < kIconSide; ++y) {
    const int dy = y - r;
    // Finds the widest half row inside the circle, the largest half with half² + dy² <= r². With r
    // = 16 and y = 8, dy is -8 and half ends at 13 (169 + 64 = 233, while 14 gives 260), so the
    // row runs from 3 to 29.
    int half = 0;
    while ((half + 1) * (half + 1) + dy * dy <= r * r) ++half;
    RECT row{r - half, y, r + half, y + 1};
    FillRect(dc, &row, brush);
  }
  DeleteObject(brush);
  RECT all{0, 0, kIconSide, kIconSide};
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kind == MB_ICONEXCLAMATION ? RGB(0, 0, 0) : RGB(255, 255, 255));
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DrawTextW(dc, sign, 1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, previous);
  EndPaint(window, &paint);
  return 0;
}

// A real box window: icon, text, buttons, modal until a button is pressed.
int ShowBoxWindow(HWND owner, const std::u16string& text, const std::u16string& caption, UINT style) {
  EnsureClasses();
  HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // This memory DC only measures text. The font is a stock object, so it needs no deleting.
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  const int margin = 8;
  const bool icon = (style & MB_ICONMASK) != 0;
  const int indent = icon ? kIconSide + margin : 0;
  // The text wraps within the screen, and on a wide screen within five
  // eighths of it, so that a long message reads as a paragraph.
  const LONG room = work.right - work.left - 4 * margin - indent;
  // On a work area 800 wide without an icon, room is 768 and five eighths is 500, so the text
  // wraps at 500. At 240 wide, room is 208 and wins over the minimum of 280. The floor of 20 keeps
  // the width positive on a tiny screen.
  RECT textRect{0, 0, std::max<LONG>(std::min<LONG>(room, std::max<LONG>(280, (work.right - work.left) * 5 / 8)), 20), 0};
  // Long words (paths) are broken, so the box stays on the screen.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
  DeleteDC(dc);
  const ButtonSet& set = ButtonsOf(style);
  // The size is 40 by 14 dialog units, a quarter of the average character width and an eighth of
  // the text height: an 8 by 16 font gives 80 by 28 pixels.
  const int buttonW = 40 * metric.tmAveCharWidth / 4, buttonH = 14 * metric.tmHeight / 8, gap = 4;
  const int buttonsW = set.count * buttonW + (set.count - 1) * gap;
  const int band = CaptionBandHeight(metric.tmHeight, kBoxStyle, WS_EX_DLGMODALFRAME);
  const int width = std::max<int>(indent + textRect.right, buttonsW) + 2 * margin;
  // The three margins lie above the text, between text and buttons, and below the buttons. The
  // band is 0 when the frame has its own caption space.
  const int height = band + std::max<int>(textRect.bottom, icon ? kIconSide : 0) + buttonH + 3 * margin;
  RECT rect{0, 0, width, height};
  AdjustWindowRectEx(&rect, kBoxStyle, FALSE, WS_EX_DLGMODALFRAME);
  // Centres the outer rectangle. Subtracting rect.left and rect.top cancels the negative origin
  // AdjustWindowRectEx leaves: 300 wide at -3 in an area of 800 moves by 253, to 250.
  OffsetRect(&rect, work.left + (work.right - work.left - (rect.right - rect.left)) / 2 - rect.left,
             work.top + (work.bottom - work.top - (rect.bottom - rect.top)) / 2 - rect.top);

  auto info = std::make_shared<DialogInfo>();
  info->messageBox = true;
  info->text = text;
  info->dismissResult = DefaultAnswer(style);
  HWND box = MakeDialogWindow(info, kBoxStyle,
                              WS_EX_DLGMODALFRAME | ((style & MB_TOPMOST) ? WS_EX_TOPMOST : 0), rect,
                              caption, owner, nullptr, BoxProc, font, false);
  // Without a window the answer is 0, which is no button's id; MessageBoxW records and returns it
  // as it is.
  if (!box) return 0;
  SetWindowLongPtrW(box, DWL_USER, static_cast<LONG_PTR>(style));
  if (icon) {
    EnsureClass(kIconClass, IconProc, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1)));
    HWND sign = CreateWindowExW(0, kIconClass, u"", WS_CHILD | WS_VISIBLE, margin, band + margin, kIconSide, kIconSide,
                                box, nullptr, nullptr, nullptr);
    if (sign) SetWindowLongPtrW(sign, GWLP_USERDATA, static_cast<LONG_PTR>(style));
  }
  // SS_EDITCONTROL and SS_NOPREFIX match the DT_ flags used for measuring, so the text breaks into
  // the lines that were counted and "&" shows as itself.
  AddControl(box, WC_STATIC, text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, 0,
             {margin + indent, band + margin, margin + indent + textRect.right, band + margin + textRect.bottom},
             0xFFFF, nullptr, nullptr);
  int x = (width - buttonsW) / 2, y = height - margin - buttonH;
  const int defaultId = DefaultAnswer(style);
  for (int i = 0; i < set.count; ++i) {
    int id = set.ids[i];
    // Only the first button starts a group, so the arrow keys move among all of them.
    DWORD buttonStyle = WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) | (id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    AddControl(box, WC_BUTTON, ButtonText(id), buttonStyle, 0, {x, y, x + buttonW, y + buttonH}, id, nullptr, nullptr);
    x += buttonW + gap;
  }
  // BS_DEFPUSHBUTTON gives the button its look; this message tells the dialog which id Enter
  // stands for.
  SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  FinishDialog(box, 0);
  qx::display::TextBox shown;
  shown.title = caption;
  shown.lines = TextLines(text);
  for (int i = 0; i < set.count; ++i) {
    shown.buttons.push_back(ButtonText(set.ids[i]));
    if (set.ids[i] == defaultId) shown.focused = i;
  }
  // The ids go in the same order as shown.buttons, so a position in one list finds its command in
  // the other.
  ShowTextBox(box, std::move(shown), box, std::vector<int>(set.ids, set.ids + set.count));
  const int answer = static_cast<int>(RunModal(box, owner));
  HideTextBox(box);
  return answer;
}

}  // namespace

// An empty rectangle is grown by the frame: a negative top means the frame already takes space
// there and no band is needed. Otherwise the band is the text height plus 4, so 16 gives 20.
// Layout and painting must pass the same styles and font height.
int CaptionBandHeight(int textHeight, DWORD style, DWORD exStyle) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  return frame.top < 0 ? 0 : textHeight + 4;
}

// Call this only while handling WM_PAINT: it begins and ends the paint itself, which validates the
// window even when the band is empty and nothing is drawn.
void PaintCaptionBand(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT band;
  GetClientRect(window, &band);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  band.bottom = band.top + CaptionBandHeight(metric.tmHeight, DWORD(GetWindowLongPtrW(window, GWL_STYLE)),
                                             DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
  if (!IsRectEmpty(&band)) {
    FillRect(dc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
    // Room for 255 characters and the terminator; a longer title is cut.
    WCHAR caption[256] = {};
    GetWindowTextW(window, caption, 256);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
    band.left += 4;
    DrawTextW(dc, caption, -1, &band, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
  if (previous) SelectObject(dc, previous);
  EndPaint(window, &paint);
}

void QueueMessageBoxAnswer(int answer) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.answers.push_back(answer);
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  // Hands over the whole list and leaves an empty one, so a record is returned once.
  return std::exchange(state.shown, {});
}

std::vector<UINT> TakeBeeps() {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return std::exchange(state.beeps, {});
}

// The inner block releases the lock before the other resets run. The presenter stays set.
void ResetMessageBoxes() {
  {
    MessageBoxState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.answers.clear();
    state.shown.clear();
    state.beeps.clear();
  }
  ResetAutomation();
  ResetMenus();
  ResetFileDialogs();
}

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  MessageBoxState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.presenter = presenter;
}

}  // namespace qx::ui

BOOL MessageBeep(UINT type) {
  qx::ui::MessageBoxState& state = qx::ui::State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.beeps.push_back(type);
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  qx::ui::MessageBoxState& state = qx::ui::State();
  qx::ui::MessageBoxPresenter presenter;
  // A path of the desktop's machine reads as the person types it there.
  const std::u16string body = qx::platform::PathsAsTyped(text ? std::u16string(text) : std::u16string());
  // The system's caption for a box without one.
  const std::u16string title = caption ? std::u16string(caption) : std::u16string(u"Error");
  int answer = 0;
  bool answered = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    // Copied under the same lock that pops the answer; a presenter changed later does not affect
    // this call, and two threads cannot take the same queued answer.
    presenter = state.presenter;
    if (!state.answers.empty()) {
      answer = state.answers.front();
      state.answers.pop_front();
      answered = true;
    }
  }
  if (!answered) {
    // Describes the box before any window exists, so that HandlerPending can be asked about it.
    qx::ui::DialogInfo like;
    like.messageBox = true;
    like.caption = title;
    // A person-facing box is shown without the lock: it may take minutes
    // and other threads may raise boxes meanwhile.
    if (qx::display::EndingUnattended()) {
      // Nobody left to decide: Cancel where the box has one.
      answer = qx::ui::HasButton(style, IDCANCEL) ? IDCANCEL : qx::ui::DefaultAnswer(style);
    } else if (presenter) {
      // The presenter sees a null text or caption as null, not as the empty text or "Error" used
      // for the window.
      answer = presenter(owner, text ? body.c_str() : nullptr, caption, style);
    } else if (qx::ui::DialogsHeld() || qx::ui::HandlerPending(like) || qx::display::ShowsMessageBoxes()) {
      answer = qx::ui::ShowBoxWindow(owner, body, title, style);
    } else {
      answer = qx::ui::DefaultAnswer(style);
    }
  }
  {
    std::lock_guard<std::mutex> hold(state.lock);
    // Added once the answer is known, so an open box is not in the list yet, and one raised and
    // answered over it comes first.
    state.shown.push_back({owner, body, caption ? std::u16string(caption) : std::u16string(), caption != nullptr, style, answer});
  }
  qx::ui::BumpEvents();
  return answer;
}
