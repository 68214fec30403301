// The dialog manager: dialog windows from templates, the dialog procedure
// protocol, the modal loop, keyboard navigation and the by-id helpers.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/core/strings.h"
#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/time/time.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/propsheet.h"

namespace qx::ui {
namespace {

constexpr char16_t kDialogClass[] = u"#32770";

// A template given only as a pointer has no size; the reader stops at the
// template's own end, so this bound is never reached by a sound template.
constexpr size_t kIndirectTemplateBound = 64 * 1024;

bool IsDialogWindow(HWND window) {
  WCHAR name[16] = {};
  return GetClassNameW(window, name, 16) > 0 &&
         (_wcsicmp(name, kDialogClass) == 0 || _wcsicmp(name, u"Dialog") == 0);
}

int PointsToPixels(int points) { return -((points * 96 + 36) / 72); }

// Shown as far as its dialog goes: the control and the child windows it
// lies in are visible, whether or not the dialog itself is shown yet (its
// WM_INITDIALOG places the focus before the dialog appears).
bool ShownInDialog(HWND control) {
  for (HWND w = control; w; w = GetParent(w)) {
    const LONG style = GetWindowLongW(w, GWL_STYLE);
    if (!(style & WS_CHILD)) return true;
    if (!(style & WS_VISIBLE)) return false;
  }
  return true;
}

// Every control the dialog's keyboard reaches, in creation order, looking
// into child dialogs (property pages) that are shown.
void Controls(HWND parent, std::vector<HWND>& out, bool intoChildDialogs) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (intoChildDialogs && IsDialogWindow(child)) {
      if (ShownInDialog(child)) Controls(child, out, true);
      continue;
    }
    out.push_back(child);
  }
}

bool Reachable(HWND control) {
  return ShownInDialog(control) && IsWindowEnabled(control) && (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP);
}

void FocusControl(HWND control) {
  if (!control) return;
  SetFocus(control);
}

// A sheet opens with the focus in its page's first field, not on its tab
// strip, so that a person types into the page at once.
HWND FirstTabStop(HWND dialog) {
  auto info = Info(dialog);
  if (info && info->propertySheet) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
    if (HWND first = page ? GetNextDlgTabItem(page, nullptr, FALSE) : nullptr) return first;
  }
  return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

// A dialog keeps the keys when the control that had its focus is disabled
// or hidden under it (a page that disables its first field once filled): the
// focus goes to its first usable control, so that Tab, Return and Escape
// reach the dialog again instead of nothing.
bool RegainFocus(HWND dialog) {
  if (GetFocus() || GetActiveWindow() != dialog || !IsWindowEnabled(dialog) || !IsWindowVisible(dialog)) return false;
  HWND first = FirstTabStop(dialog);
  if (!first) return false;
  FocusControl(first);
  return GetFocus() == first;
}

HWND ButtonOfDefault(HWND dialog, int& id) {
  LRESULT answer = SendMessageW(dialog, DM_GETDEFID, 0, 0);
  id = HIWORD(answer) == DC_HASDEFID ? LOWORD(answer) : IDOK;
  return GetDlgItem(dialog, id);
}

void SendCommand(HWND dialog, int id, HWND control) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

char16_t Folded(char16_t character) {
  return character >= u'a' && character <= u'z' ? static_cast<char16_t>(character - u'a' + u'A') : character;
}

// The letter a control's text marks with "&" ("&&" is a plain "&").
char16_t MnemonicOf(HWND control) {
  WCHAR text[128] = {};
  const int length = GetWindowTextW(control, text, 128);
  for (int i = 0; i + 1 < length; ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return Folded(text[i + 1]);
    ++i;
  }
  return 0;
}

// What a control's mnemonic does: presses it (buttons, check boxes, radio
// buttons), or moves to the control after it (labels and group boxes).
enum class MnemonicRole { None, Press, Label };

MnemonicRole RoleOf(HWND control) {
  WCHAR name[16] = {};
  if (GetClassNameW(control, name, 16) <= 0) return MnemonicRole::None;
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  if (_wcsicmp(name, WC_BUTTON) == 0) return (style & 0x0F) == BS_GROUPBOX ? MnemonicRole::Label : MnemonicRole::Press;
  if (_wcsicmp(name, WC_STATIC) == 0 && !(style & SS_NOPREFIX) && (style & SS_TYPEMASK) != SS_BITMAP &&
      (style & SS_TYPEMASK) != SS_ICON)
    return MnemonicRole::Label;
  return MnemonicRole::None;
}

bool Usable(HWND control) { return IsWindowVisible(control) && IsWindowEnabled(control); }

// The control a label's mnemonic reaches: the next usable one that is not
// a label itself.
HWND AfterLabel(const std::vector<HWND>& controls, size_t label) {
  for (size_t i = label + 1; i < controls.size(); ++i)
    if (Usable(controls[i]) && RoleOf(controls[i]) != MnemonicRole::Label) return controls[i];
  return nullptr;
}

// An edit reached from elsewhere shows its whole text selected.
void EnterControl(HWND control) {
  SetFocus(control);
  if (SendMessageW(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(control, EM_SETSEL, 0, -1);
}

// A typed mnemonic: the only control marked with it acts (a button is
// pressed, a label's control gets the focus); several marked with the same
// letter take the focus in turn, from the one after the focus, round.
bool ActOnMnemonic(HWND dialog, char16_t key) {
  if (!key) return false;
  std::vector<HWND> controls;
  Controls(dialog, controls, true);
  std::vector<size_t> marked;
  for (size_t i = 0; i < controls.size(); ++i) {
    const MnemonicRole role = RoleOf(controls[i]);
    if (role == MnemonicRole::None || !IsWindowVisible(controls[i]) || MnemonicOf(controls[i]) != Folded(key)) continue;
    if (role == MnemonicRole::Press ? IsWindowEnabled(controls[i]) : AfterLabel(controls, i) != nullptr) marked.push_back(i);
  }
  if (marked.empty()) return false;
  const HWND focus = GetFocus();
  const auto focusAt = std::find(controls.begin(), controls.end(), focus);
  size_t chosen = marked.front();
  if (focusAt != controls.end()) {
    const size_t from = static_cast<size_t>(focusAt - controls.begin());
    for (size_t i : marked)
      if (i > from) {
        chosen = i;
        break;
      }
  }
  HWND control = controls[chosen];
  if (RoleOf(control) == MnemonicRole::Label) {
    EnterControl(AfterLabel(controls, chosen));
    return true;
  }
  if (marked.size() > 1) {
    SetFocus(control);
    return true;
  }
  const LRESULT code = SendMessageW(control, WM_GETDLGCODE, 0, 0);
  // A push button is pressed where it is; a check box or radio button
  // takes the focus as it changes.
  if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) SetFocus(control);
  SendMessageW(control, BM_CLICK, 0, 0);
  return true;
}

}  // namespace

bool IsPushButton(HWND control) {
  WCHAR name[16] = {};
  if (GetClassNameW(control, name, 16) <= 0 || _wcsicmp(name, WC_BUTTON) != 0) return false;
  const LONG type = GetWindowLongW(control, GWL_STYLE) & 0x0F;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void MarkDefaultButton(HWND dialog, HWND focus) {
  auto info = Info(dialog);
  if (!info) return;
  if (!info->defaultKnown) {
    info->defaultKnown = true;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsPushButton(child) && (GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON && !info->defaultId)
        info->defaultId = GetDlgCtrlID(child);
  }
  const bool onButton = focus && GetParent(focus) == dialog && IsPushButton(focus);
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsPushButton(child)) continue;
    const bool framed = onButton ? child == focus : GetDlgCtrlID(child) == info->defaultId;
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (((style & 0x0F) == BS_DEFPUSHBUTTON) != framed)
      SendMessageW(child, BM_SETSTYLE, framed ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

void KeepOnScreen(RECT& rect, const RECT& work) {
  // No larger than the work area, and wholly on it.
  const LONG w = std::min(rect.right - rect.left, work.right - work.left);
  const LONG h = std::min(rect.bottom - rect.top, work.bottom - work.top);
  rect.left = std::clamp(rect.left, work.left, work.right - w);
  rect.top = std::clamp(rect.top, work.top, work.bottom - h);
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
}

bool ParseIndirectTemplate(LPCDLGTEMPLATEW dialogTemplate, qx::resource::DialogTemplate& parsed) {
  if (!dialogTemplate || !qx::resource::ParseDialogTemplate(reinterpret_cast<const BYTE*>(dialogTemplate),
                                                            kIndirectTemplateBound, parsed)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

HWND MakeDialogWindow(const std::shared_ptr<DialogInfo>& info, DWORD style, DWORD exStyle,
                      const RECT& rect, const std::u16string& caption, HWND owner,
                      HINSTANCE instance, DLGPROC proc, HFONT font, bool ownFont) {
  EnsureClasses();
  HWND dialog = CreateWindowExW(exStyle, kDialogClass, caption.c_str(), style & ~WS_VISIBLE,
                                rect.left, rect.top, rect.right - rect.left,
                                rect.bottom - rect.top, owner, nullptr, instance, nullptr);
  if (!dialog) {
    if (ownFont) DeleteObject(font);
    return nullptr;
  }
  if (qx::display::Backend* shown = qx::display::Chosen(); shown && shown->DrawsBoxes()) DrawDialogsAsText();
  info->window = dialog;
  info->thread = GetCurrentThreadId();
  info->focusBefore = GetFocus();
  info->caption = caption;
  info->font = font;
  info->ownFont = ownFont;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metric;
  if (GetTextMetricsW(dc, &metric)) {
    info->baseX = std::max<int>(1, metric.tmAveCharWidth);
    info->baseY = std::max<int>(1, metric.tmHeight);
  }
  SelectObject(dc, previous);
  DeleteDC(dc);
  Register(info);
  SetWindowLongPtrW(dialog, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  return dialog;
}

HWND AddControl(HWND dialog, const std::u16string& className, const std::u16string& title,
                DWORD style, DWORD exStyle, const RECT& rect, int id, HINSTANCE instance,
                void* creationData) {
  HWND control = CreateWindowExW(exStyle, className.c_str(), title.c_str(), style | WS_CHILD,
                                 rect.left, rect.top, rect.right - rect.left,
                                 rect.bottom - rect.top, dialog,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance,
                                 creationData);
  if (control) {
    auto info = Info(dialog);
    if (info) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(info->font), 0);
  }
  return control;
}

void FinishDialog(HWND dialog, LPARAM param) {
  // The first stop is looked for again afterwards: initialising may show
  // and hide controls (an edit of another kind put in place of the usual).
  HWND first = FirstTabStop(dialog);
  if (SendMessageW(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog))
    FocusControl(FirstTabStop(dialog));
}

namespace {

// The template's own font (the system font when it names none or cannot
// be made); `ownFont` when the caller must delete it.
HFONT TemplateFont(const qx::resource::DialogTemplate& t, bool& ownFont) {
  ownFont = false;
  HFONT font = nullptr;
  if (t.hasFont) {
    LOGFONTW log{};
    log.lfHeight = PointsToPixels(t.pointSize);
    log.lfWeight = t.weight ? t.weight : FW_NORMAL;
    log.lfItalic = t.italic;
    log.lfCharSet = t.charSet;
    size_t length = std::min<size_t>(t.typeface.size(), LF_FACESIZE - 1);
    std::copy(t.typeface.begin(), t.typeface.begin() + length, log.lfFaceName);
    font = CreateFontIndirectW(&log);
    ownFont = font != nullptr;
  }
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Dialog units of a font: the average character width and the cell height.
void BaseUnits(HFONT font, int& bx, int& by) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  SelectObject(dc, previous);
  DeleteDC(dc);
  bx = std::max<int>(1, metric.tmAveCharWidth);
  by = std::max<int>(1, metric.tmHeight);
}

}  // namespace

SIZE TemplatePixelSize(const qx::resource::DialogTemplate& t) {
  bool ownFont = false;
  HFONT font = TemplateFont(t, ownFont);
  int bx = 1, by = 1;
  BaseUnits(font, bx, by);
  if (ownFont) DeleteObject(font);
  return SIZE{t.cx * bx / 4, t.cy * by / 8};
}

HWND CreateFromTemplate(const qx::resource::DialogTemplate& t, HINSTANCE instance, HWND owner,
                        DLGPROC proc, LPARAM param, int templateId) {
  bool ownFont = false;
  HFONT font = TemplateFont(t, ownFont);
  auto info = std::make_shared<DialogInfo>();
  info->templateId = templateId;
  // Dialog units of the template become pixels of its font.
  int bx = 1, by = 1;
  BaseUnits(font, bx, by);
  auto pixels = [&](int x, int y, int cx, int cy) {
    return RECT{x * bx / 4, y * by / 8, (x + cx) * bx / 4, (y + cy) * by / 8};
  };

  RECT rect = pixels(t.x, t.y, t.cx, t.cy);
  const bool child = (t.style & WS_CHILD) != 0;
  // The template gives the client area; the frame comes around it.
  if (!child) AdjustWindowRectEx(&rect, t.style, FALSE, t.exStyle);
  if (!child) {
    POINT origin{0, 0};
    if (owner && !(t.style & DS_ABSALIGN)) ClientToScreen(owner, &origin);
    OffsetRect(&rect, origin.x, origin.y);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (t.style & DS_CENTER) {
      // Over the window it belongs to when that is shown, else on the screen.
      HWND over = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
      RECT area = work;
      if (over && IsWindowVisible(over)) GetWindowRect(over, &area);
      int w = rect.right - rect.left, h = rect.bottom - rect.top;
      rect.left = area.left + (area.right - area.left - w) / 2;
      rect.top = area.top + (area.bottom - area.top - h) / 2;
      rect.right = rect.left + w;
      rect.bottom = rect.top + h;
    }
    KeepOnScreen(rect, work);
  }
  HWND dialog = MakeDialogWindow(info, t.style, t.exStyle, rect, t.caption, owner, instance, proc,
                                 font, ownFont);
  if (!dialog) return nullptr;
  for (const qx::resource::DialogControl& c : t.controls) {
    std::u16string className = qx::resource::ControlClassName(c.windowClass);
    std::u16string title = c.title.kind == qx::resource::TemplateName::Text ? c.title.text : u"";
    void* data = c.creationData.empty() ? nullptr : const_cast<BYTE*>(c.creationData.data());
    if (!AddControl(dialog, className, title, c.style, c.exStyle, pixels(c.x, c.y, c.cx, c.cy),
                    static_cast<int>(c.id), instance, data)) {
      DestroyWindow(dialog);
      return nullptr;
    }
  }
  FinishDialog(dialog, param);
  // On the text display a dialog with a sizing frame is what the person
  // works in (Quillet's main dialog and its text editor): it takes the
  // whole screen, as a main window takes the terminal, and lays itself out
  // for that size, rather than keeping a few cells of a desktop's screen.
  if (!child && (t.style & WS_THICKFRAME) && IsWindow(dialog))
    if (qx::display::Backend* shown = qx::display::Chosen(); shown && shown->DrawsBoxes() && !shown->ShowsWindows()) {
      RECT work;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      SetWindowPos(dialog, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  if (t.style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

INT_PTR RunModal(HWND dialog, HWND owner) {
  auto info = Info(dialog);
  if (!info) return -1;
  // Owned by a control or a page, the dialog holds the window they stand
  // in: none of it takes keys or clicks until the dialog is answered.
  if (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD))
    if (HWND root = GetAncestor(owner, GA_ROOT)) owner = root;
  info->modal = true;
  // Where the keys went before the dialog was made: they go there again
  // after it, not to a window without focus.
  const HWND typedInto = info->focusBefore;
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  SetForegroundWindow(dialog);
  SetActiveWindow(dialog);
  HWND focus = GetFocus();
  if (focus != dialog && !IsChild(dialog, focus)) FocusControl(FirstTabStop(dialog));
  NoteShown(info);
  MSG msg;
  while (!info->ended) {
    if (!Attended(*info) && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      // Nobody will answer: as if Escape had been pressed (every display
      // that shows a person anything shows dialogs too).
      info->dismissed = true;
      if (!info->messageBox) SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
      // A program ending with nobody left decides nothing a box asks (a
      // save over the file among them): Cancel, where the box has one.
      const bool undecided = info->messageBox && qx::display::EndingUnattended() && GetDlgItem(dialog, IDCANCEL);
      if (!info->ended) EndDialog(dialog, undecided ? IDCANCEL : info->dismissResult);
      break;
    }
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (!info->ended) RegainFocus(dialog);
  }
  if (reenable) EnableWindow(owner, TRUE);
  INT_PTR result = info->result;
  info->ended = true;
  NoteEnded(info);
  DestroyWindow(dialog);
  if (owner && IsWindow(owner) && IsWindowVisible(owner)) {
    // A dialog opened before this one still keeps the owner disabled: it
    // takes the keys, not the window under it.
    HWND still = IsWindowEnabled(owner) ? nullptr : FindDialog(DialogQuery{});
    if (still) SetActiveWindow(still);
    if (!still || GetActiveWindow() != still) SetActiveWindow(owner);
  }
  if (!GetFocus() && typedInto && IsWindow(typedInto) && IsWindowVisible(typedInto) && IsWindowEnabled(typedInto))
    SetFocus(typedInto);
  return result;
}

LRESULT DialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_QX_RUN_HANDLERS) {
    auto info = Info(window);
    if (!info) return 0;
    std::vector<std::function<void(HWND)>> handlers;
    handlers.swap(info->handlers);
    for (auto& handler : handlers) handler(window);
    return 0;
  }
  if (message == WM_QX_GET_FOCUS) return reinterpret_cast<LRESULT>(GetFocus());
  if (message == WM_QX_PRESS_KEY) {
    HWND focus = GetFocus();
    if (focus != window && !IsChild(window, focus)) focus = window;
    MSG down{focus, WM_KEYDOWN, wParam, 1, GetTickCount(), {0, 0}};
    if (!IsDialogMessageW(window, &down)) DispatchMessageW(&down);
    if (IsWindow(focus)) {
      MSG up{focus, WM_KEYUP, wParam, static_cast<LPARAM>(0xC0000001u), GetTickCount(), {0, 0}};
      if (!IsDialogMessageW(window, &up) && IsWindow(focus)) DispatchMessageW(&up);
    }
    return 1;
  }
  if (message == WM_SETTEXT) SetCaption(window, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(window, DWL_DLGPROC));
  if (proc) {
    if (message == WM_NOTIFY) SetWindowLongPtrW(window, DWL_MSGRESULT, 0);
    INT_PTR answer = proc(window, message, wParam, lParam);
    if (answer) {
      switch (message) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
          return answer;
        default:
          return IsWindow(window) ? GetWindowLongPtrW(window, DWL_MSGRESULT) : 0;
      }
    }
  }
  return DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace qx::ui

using namespace qx::ui;

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel)) SendCommand(dialog, IDCANCEL, cancel);
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
      // A dialog's labels and buttons stand on its face: a new text clears
      // the old one.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case DM_GETDEFID: {
      auto info = Info(dialog);
      if (info && info->defaultId) return MAKELONG(info->defaultId, DC_HASDEFID);
      if (info && info->defaultKnown) return 0;
      for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (SendMessageW(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELONG(GetDlgCtrlID(child), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      auto info = Info(dialog);
      if (!info) return FALSE;
      info->defaultKnown = true;
      info->defaultId = static_cast<int>(wParam);
      HWND focus = GetFocus();
      MarkDefaultButton(dialog, focus && IsChild(dialog, focus) ? focus : nullptr);
      return TRUE;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != dialog && !IsChild(dialog, focus)) FocusControl(FirstTabStop(dialog));
      }
      return 0;
    case WM_SETFOCUS: {
      HWND first = FirstTabStop(dialog);
      if (first) SetFocus(first);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      FocusControl(target);
      return 0;
    }
    case WM_NCDESTROY: {
      auto info = Info(dialog);
      if (info && info->ownFont && info->font) DeleteObject(info->font);
      if (info) info->font = nullptr;
      Unregister(dialog);
      // The text display draws it no more.
      qx::display::RefreshCells();
      return DefWindowProcW(dialog, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

namespace {

// A modeless top-level dialog is open from its creation on: automation
// finds it by its template id as it finds modal ones.
HWND NoteModeless(HWND dialog) {
  if (dialog && !(GetWindowLongW(dialog, GWL_STYLE) & WS_CHILD))
    if (auto info = qx::ui::Info(dialog)) qx::ui::NoteShown(info);
  return dialog;
}

}  // namespace

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM param) {
  qx::resource::DialogTemplate parsed;
  if (!ParseIndirectTemplate(dialogTemplate, parsed)) return nullptr;
  return NoteModeless(CreateFromTemplate(parsed, instance, owner, proc, param, 0));
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  qx::resource::DialogTemplate parsed;
  if (!qx::resource::LoadDialogTemplate(instance, name, parsed)) return nullptr;
  return NoteModeless(
      CreateFromTemplate(parsed, instance, owner, proc, param, IS_INTRESOURCE(name) ? LOWORD(name) : 0));
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW dialogTemplate, HWND owner,
                                DLGPROC proc, LPARAM param) {
  qx::resource::DialogTemplate parsed;
  if (!ParseIndirectTemplate(dialogTemplate, parsed)) return -1;
  parsed.style &= ~WS_VISIBLE;
  HWND dialog = CreateFromTemplate(parsed, instance, owner, proc, param, 0);
  return dialog ? RunModal(dialog, owner) : -1;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  qx::resource::DialogTemplate parsed;
  if (!qx::resource::LoadDialogTemplate(instance, name, parsed)) return -1;
  parsed.style &= ~WS_VISIBLE;
  HWND dialog = CreateFromTemplate(parsed, instance, owner, proc, param,
                                   IS_INTRESOURCE(name) ? LOWORD(name) : 0);
  return dialog ? RunModal(dialog, owner) : -1;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto info = Info(dialog);
  if (!info) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (info->ended) return TRUE;
  info->result = result;
  info->ended = true;
  if (info->modal) {
    PostMessageW(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  } else {
    NoteEnded(info);
    if (GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId()) ShowWindow(dialog, SW_HIDE);
    qx::display::RefreshCells();
  }
  return TRUE;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !msg->hwnd) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  // Keys that reach the dialog itself while nothing in it has the focus
  // come as system keys; without Alt they are the person's keys for the
  // control that takes the focus now.
  if (msg->hwnd == dialog && (msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSKEYUP) &&
      !(msg->lParam & (LPARAM{1} << 29)) && RegainFocus(dialog)) {
    msg->hwnd = GetFocus();
    msg->message = msg->message == WM_SYSKEYDOWN ? WM_KEYDOWN : WM_KEYUP;
  }
  if (msg->message == WM_SYSCHAR && msg->wParam == u' ') {
    // Alt+Space: the system menu, opened under the top-left corner.
    HWND top = GetAncestor(dialog, GA_ROOT);
    RECT place{};
    GetWindowRect(top, &place);
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(GetSystemMenu(top, FALSE), TPM_RETURNCMD, place.left, place.top, 0, top, nullptr));
    if (chosen) SendMessageW(top, WM_SYSCOMMAND, chosen, 0);
    return TRUE;
  }
  if (msg->message == WM_SYSCHAR && ActOnMnemonic(dialog, static_cast<char16_t>(msg->wParam))) return TRUE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    HWND focus = msg->hwnd;
    UINT key = static_cast<UINT>(msg->wParam);
    LRESULT code = SendMessageW(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
    if (msg->message == WM_CHAR) {
      // The characters of the navigation keys are the dialog's.
      if (!wantsAll && (key == u'\t' || key == u'\r' || key == 0x1B) && !(key == u'\t' && (code & DLGC_WANTTAB)))
        return TRUE;
      // A character that no control types is a mnemonic.
      if (!wantsAll && !(code & DLGC_WANTCHARS) && ActOnMnemonic(dialog, static_cast<char16_t>(key))) return TRUE;
    } else {
      if (GetKeyState(VK_CONTROL) < 0 && (key == VK_TAB || key == VK_NEXT || key == VK_PRIOR)) {
        // Ctrl+Tab and Ctrl+PgDn turn a property sheet's pages forward,
        // with Shift or PgUp back.
        // The sheet is the dialog, or a sheet inside it that holds the focus.
        HWND sheet = focus;
        while (sheet && sheet != dialog && !(Info(sheet) && Info(sheet)->propertySheet)) sheet = GetParent(sheet);
        if (sheet && Info(sheet) && Info(sheet)->propertySheet) {
          const bool back = key == VK_PRIOR || (key == VK_TAB && GetKeyState(VK_SHIFT) < 0);
          SendMessageW(sheet, WM_QX_STEP_PAGE, static_cast<WPARAM>(back ? -1 : 1), 0);
          return TRUE;
        }
      }
      switch (key) {
        case VK_TAB:
          if (wantsAll || (code & DLGC_WANTTAB)) break;
          if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0); next && next != focus)
            EnterControl(next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (wantsAll || (code & DLGC_WANTARROWS)) break;
          HWND parent = GetParent(focus);
          HWND next = GetNextDlgGroupItem(parent ? parent : dialog, focus, key == VK_LEFT || key == VK_UP);
          if (next && next != focus) {
            FocusControl(next);
            if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          if (wantsAll) break;
          int id;
          HWND target = dialog;
          HWND button;
          if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
            button = focus;
            id = GetDlgCtrlID(focus);
            target = GetParent(focus);
          } else {
            button = ButtonOfDefault(dialog, id);
          }
          if (!button || IsWindowEnabled(button)) SendCommand(target, id, button);
          return TRUE;
        }
        case VK_ESCAPE:
          if (wantsAll) break;
          SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
          return TRUE;
        default:
          break;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND control = GetDlgItem(dialog, id);
  return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  HWND control = GetDlgItem(dialog, id);
  return control ? static_cast<UINT>(GetWindowTextW(control, buffer, size)) : 0;
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  WCHAR text[16];
  std::string narrow = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::copy(narrow.begin(), narrow.end(), text);
  text[narrow.size()] = 0;
  return SetDlgItemTextW(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  WCHAR text[64];
  if (!GetDlgItem(dialog, id)) return 0;
  GetDlgItemTextW(dialog, id, text, 64);
  const WCHAR* p = text;
  while (*p == u' ') ++p;
  bool negative = false;
  if (isSigned && *p == u'-') {
    negative = true;
    ++p;
  }
  if (*p < u'0' || *p > u'9') return 0;
  uint64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - u'0');
    if (value > (isSigned ? 0x80000000ull : 0xFFFFFFFFull)) return 0;
  }
  while (*p == u' ') ++p;
  if (*p || (isSigned && !negative && value > 0x7FFFFFFFull)) return 0;
  if (translated) *translated = TRUE;
  return negative ? static_cast<UINT>(-static_cast<int64_t>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  SendMessageW(control, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (first > last) std::swap(first, last);
  for (int id = first; id <= last; ++id)
    if (HWND control = GetDlgItem(dialog, id))
      SendMessageW(control, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  Controls(dialog, all, true);
  std::vector<HWND> stops;
  for (HWND c : all)
    if (Reachable(c) || c == control) stops.push_back(c);
  if (stops.empty()) return nullptr;
  auto at = std::find(stops.begin(), stops.end(), control);
  if (at == stops.end()) {
    for (HWND c : previous ? std::vector<HWND>(stops.rbegin(), stops.rend()) : stops)
      if (Reachable(c)) return c;
    return nullptr;
  }
  size_t n = stops.size(), index = static_cast<size_t>(at - stops.begin());
  for (size_t step = 1; step <= n; ++step) {
    HWND c = stops[(index + (previous ? n - step : step)) % n];
    if (Reachable(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> siblings;
  Controls(dialog, siblings, false);
  auto at = std::find(siblings.begin(), siblings.end(), control);
  if (at == siblings.end()) return nullptr;
  // The group runs from the control with WS_GROUP at or before it up to
  // the next one with WS_GROUP.
  size_t index = static_cast<size_t>(at - siblings.begin()), start = index;
  while (start > 0 && !(GetWindowLongW(siblings[start], GWL_STYLE) & WS_GROUP)) --start;
  size_t end = index + 1;
  while (end < siblings.size() && !(GetWindowLongW(siblings[end], GWL_STYLE) & WS_GROUP)) ++end;
  size_t n = end - start;
  for (size_t step = 1; step < n; ++step) {
    size_t offset = (index - start + (previous ? n - step : step)) % n;
    HWND c = siblings[start + offset];
    if (IsWindowVisible(c) && IsWindowEnabled(c)) return c;
  }
  return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto info = Info(dialog);
  if (!info || !rect) return FALSE;
  rect->left = rect->left * info->baseX / 4;
  rect->right = rect->right * info->baseX / 4;
  rect->top = rect->top * info->baseY / 8;
  rect->bottom = rect->bottom * info->baseY / 8;
  return TRUE;
}

LONG GetDialogBaseUnits() {
  HDC dc = CreateCompatibleDC(nullptr);
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  DeleteDC(dc);
  return MAKELONG(metric.tmAveCharWidth, metric.tmHeight);
}
