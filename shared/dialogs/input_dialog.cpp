/*
 * Runs a modal text prompt over a record supplied by the caller. The record is attached to the
 * window as a property during initialisation, and the dialog procedure finds it there for each
 * later message. Every notification from the active edit copies its text into the caller's value
 * buffer and updates the OK button, so the buffer changes even if the user then cancels. Before
 * the dialog is placed it is enlarged to fit the prompt, using the text measurement at the end,
 * which is also available to other callers.
 */
#include "shared/dialogs/input_dialog.h"

#include <algorithm>
#include <string>

namespace {

constexpr WCHAR kDataProperty[] = u"InputDlgData";

BOOL (*g_center)(HWND dialog, HWND owner) = nullptr;

// The alternative edit controls by option bit, first matching bit first.
struct Alternative {
  UINT option;
  int id;
};
constexpr Alternative kAlternatives[] = {
    {kInputAlternative1, IDC_INPUT_EDIT_UPPER},
    {kInputAlternative2, IDC_INPUT_EDIT_LOWER},
    {kInputNumber, IDC_INPUT_EDIT_NUMBER},
};

// Null before initialisation has stored the record and after destruction has removed it; the
// dialog procedure then leaves the message unhandled.
InputDialogData* Data_of(HWND dialog) { return static_cast<InputDialogData*>(GetPropW(dialog, kDataProperty)); }

UINT Text_length(const WCHAR* text) { return text ? static_cast<UINT>(std::char_traits<char16_t>::length(text)) : 0; }

// Reads the edit into the value buffer and answers its length.
UINT Read_value(HWND dialog, InputDialogData& data) {
  // The size passed includes the terminator, hence the added 1; the value buffer must have that
  // much room.
  GetDlgItemTextW(dialog, static_cast<int>(data.editControlId), data.value, static_cast<int>(data.maximumLength + 1));
  return Text_length(data.value);
}

void Enable_ok(HWND dialog, const InputDialogData& data, UINT length) {
  EnableWindow(GetDlgItem(dialog, IDOK), length >= data.minimumLength);
}

void Move_by(HWND dialog, HWND control, int dx, int dy, int grow, int growHeight) {
  if (!control) return;
  RECT rect;
  GetWindowRect(control, &rect);
  // The rectangle comes in screen coordinates, but MoveWindow expects a child's position relative
  // to its parent. The two points are the rectangle's corners.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  MoveWindow(control, rect.left + dx, rect.top + dy, rect.right - rect.left + grow, rect.bottom - rect.top + growHeight, FALSE);
}

// The dialog grows to fit a prompt wider or taller than its control.
void Fit_prompt(HWND dialog, const InputDialogData& data) {
  HWND prompt = GetDlgItem(dialog, IDC_INPUT_PROMPT);
  if (!prompt || !data.prompt || !data.prompt[0]) return;
  RECT box, promptRect;
  GetWindowRect(dialog, &box);
  GetWindowRect(prompt, &promptRect);
  const int promptWidth = promptRect.right - promptRect.left, promptHeight = promptRect.bottom - promptRect.top;
  // The widest prompt for which the enlarged dialog still fits the screen: with a screen of 1280,
  // a dialog of 400 and a prompt of 360, the limit is 1240.
  const int limit = GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left) + promptWidth;
  SIZE needed = Measure_dialog_text(prompt, data.prompt, limit);
  // Negative differences become 0, so the dialog never shrinks for a short prompt.
  const int dw = std::max<int>(0, needed.cx - promptWidth), dh = std::max<int>(0, needed.cy - promptHeight);
  if (!dw && !dh) return;
  SetWindowPos(dialog, nullptr, 0, 0, box.right - box.left + dw, box.bottom - box.top + dh,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The OK button moves by half the added width to keep its relative position, the edit only
  // widens, and the prompt takes the growth both ways.
  Move_by(dialog, GetDlgItem(dialog, IDOK), dw / 2, dh, 0, 0);
  Move_by(dialog, GetDlgItem(dialog, static_cast<int>(data.editControlId)), 0, dh, dw, 0);
  Move_by(dialog, prompt, 0, 0, dw, dh);
}

void Center(HWND dialog) {
  if (g_center) {
    g_center(dialog, nullptr);
    return;
  }
  RECT area{}, box{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dialog, &box);
  const int w = box.right - box.left, h = box.bottom - box.top;
  // The work area's own origin is added because it need not start at 0.
  SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - w) / 2, area.top + (area.bottom - area.top - h) / 2,
               0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR Init_dialog(HWND dialog, InputDialogData& data) {
  // The record is attached first, because setting the edit's text below can send WM_COMMAND back
  // to the procedure, which needs it.
  SetPropW(dialog, kDataProperty, &data);
  data.editControlId = IDC_INPUT_EDIT;
  for (const Alternative& alternative : kAlternatives) {
    // An alternative absent from this template is passed over, so a later match or the standard
    // edit is used instead.
    if (!(data.options & alternative.option) || !GetDlgItem(dialog, alternative.id)) continue;
    ShowWindow(GetDlgItem(dialog, IDC_INPUT_EDIT), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, alternative.id), SW_SHOW);
    data.editControlId = static_cast<UINT>(alternative.id);
    break;
  }
  const int edit = static_cast<int>(data.editControlId);
  if (data.options & kInputPassword) SendDlgItemMessageW(dialog, edit, EM_SETPASSWORDCHAR, u'*', 0);
  SetDlgItemTextW(dialog, IDC_INPUT_PROMPT, data.prompt ? data.prompt : u"");
  if (data.title) SetWindowTextW(dialog, data.title);
  if (data.value && data.value[0]) SetDlgItemTextW(dialog, edit, data.value);
  Enable_ok(dialog, data, Text_length(data.value));
  SendDlgItemMessageW(dialog, edit, EM_LIMITTEXT, data.maximumLength, 0);
  // Fitting comes before centring, which reads the dialog's final size.
  Fit_prompt(dialog, data);
  Center(dialog);
  return TRUE;
}

int Width_of(HDC dc, const std::u16string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

}  // namespace

void Set_input_dialog_centering(BOOL (*center)(HWND dialog, HWND owner)) { g_center = center; }

INT_PTR Input_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return Init_dialog(dialog, *reinterpret_cast<InputDialogData*>(lParam));
  InputDialogData* data = Data_of(dialog);
  if (!data) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      UINT id = LOWORD(wParam);
      // The notification code is not examined, so any message from the edit refreshes the value
      // and the OK button.
      if (id == data->editControlId) {
        Enable_ok(dialog, *data, Read_value(dialog, *data));
        return TRUE;
      }
      if (id == IDOK) {
        // Enter with too short a value cancels.
        EndDialog(dialog, Read_value(dialog, *data) >= data->minimumLength ? 1 : 2);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY:
      RemovePropW(dialog, kDataProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

// The call blocks until the dialog ends, so the record needs to live only that long. Cancelling
// (2) and a failure to create the dialog both become 0; a null value buffer is refused before
// anything opens.
int Run_input_dialog(HINSTANCE module, InputDialogData& data) {
  if (!data.value) return 0;
  const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_INPUT_DIALOG), data.owner, Input_dialog_proc,
                                         reinterpret_cast<LPARAM>(&data));
  return result == 1 ? 1 : 0;
}

SIZE Measure_dialog_text(HWND control, const WCHAR* text, int limit) {

  SIZE result{0, 0};
  if (!text || limit <= 0) return result;
  HDC dc = GetDC(control);
  // A control without a font of its own answers null, and the device context's default font is
  // then measured.
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW metric{};
  GetTextMetricsW(dc, &metric);
  int lines = 0;
  auto line = [&](int width, int count) {
    result.cx = std::max<LONG>(result.cx, width);
    lines += count;
  };
  std::u16string all(text);
  size_t start = 0;
  for (;;) {
    size_t end = all.find(u'\n', start);
    std::u16string paragraph = all.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // Dropping the carriage return makes CR LF count as a single break.
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    std::u16string current;
    size_t at = 0;
    do {
      size_t blank = paragraph.find(u' ', at);
      std::u16string word = paragraph.substr(at, blank == std::u16string::npos ? std::u16string::npos : blank - at);
      std::u16string joined = current.empty() ? word : current + u' ' + word;
      // Words are added while the joined line fits. With a limit of 100, a line of 95 that would
      // become 120 is counted as it stands, and the new word starts the next one.
      if (Width_of(dc, joined) <= limit) {
        current = joined;
      } else {
        if (!current.empty()) line(Width_of(dc, current), 1);
        // At a limit of 100, a word of 250 counts as (250 + 99) / 100 = 3 lines.
        int wordWidth = Width_of(dc, word);
        if (wordWidth > limit) {
          // No blank to wrap at: as many lines of the limit's width as it fills.
          line(limit, (wordWidth + limit - 1) / limit);
          current.clear();
        } else {
          current = word;
        }
      }
      // One past the size ends the loop after the last word; a blank at the very end gives exactly
      // the size and one more pass with an empty word.
      at = blank == std::u16string::npos ? paragraph.size() + 1 : blank + 1;
    } while (at <= paragraph.size());
    // An empty paragraph still takes a line, so blank lines add height; after an overlong last
    // word nothing is left to count.
    if (!current.empty() || paragraph.empty()) line(Width_of(dc, current), 1);
    if (end == std::u16string::npos) break;
    start = end + 1;
  }
  result.cy = lines * metric.tmHeight;
  // The old font goes back before the context is released; the control's font is only borrowed and
  // is not deleted.
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return result;
}
