// The ui module's shared parts: the register of open dialogs, dialog
// creation and the modal loop, private messages between its files.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/display/text_lines.h"
#include "platform/loader/resource.h"
#include "platform/ui/automation.h"
#include "platform/ui/dialog.h"

namespace qx::ui {

// Private messages of this module, in a range the system keeps free.
constexpr UINT WM_QX_RUN_HANDLERS = 0x0390;  // dialog: run the queued automation handlers
constexpr UINT WM_QX_GET_FOCUS = 0x0391;     // dialog: the focus window of its thread
constexpr UINT WM_QX_CHOOSE = 0x0392;        // list control: choose item wParam as a person does
constexpr UINT WM_QX_DOUBLE_CLICK = 0x0393;  // list control: double-click item wParam
constexpr UINT WM_QX_PRESS_KEY = 0x0394;     // dialog: key wParam down and up on the focus
constexpr UINT WM_QX_ITEM_TEXT = 0x0395;     // list control: text of item wParam, sub-item in
                                             // the high word, into the std::u16string* lParam
constexpr UINT WM_QX_SELECT_PAGE = 0x0396;   // sheet: go to page wParam; answers 1 when it went
constexpr UINT WM_QX_STEP_PAGE = 0x0397;     // sheet: the next page (wParam 1) or the previous (-1)
constexpr UINT WM_QX_RICH_RUNS = 0x0398;     // rich edit: its runs into the std::vector<RichTextRun>* lParam
constexpr UINT WM_QX_BOX_LINE = 0x0399;      // a menu's thread: line wParam of the box lParam was clicked

struct DialogInfo {
  HWND window = nullptr;
  DWORD thread = 0;
  int templateId = 0;
  bool messageBox = false;
  bool propertySheet = false;
  std::u16string caption;
  std::u16string text;
  bool modal = false;
  bool shown = false;
  std::atomic<bool> ended{false};
  bool dismissed = false;
  std::atomic<INT_PTR> result{0};
  INT_PTR dismissResult = IDCANCEL;  // the answer when nobody attends it
  HFONT font = nullptr;
  bool ownFont = false;
  int baseX = 4;
  int baseY = 8;
  int defaultId = 0;
  bool defaultKnown = false;  // defaultId holds the dialog's own default (DM_SETDEFID or the template's)
  HWND focusBefore = nullptr;  // the focus when the dialog was made
  std::vector<std::function<void(HWND)>> handlers;
};

std::shared_ptr<DialogInfo> Info(HWND dialog);
// While a push button has the focus it is its dialog's default button
// (framed, pressed by Enter); once the focus is elsewhere, the dialog's own
// default is again. `focus` is the window that has or gets the focus.
void MarkDefaultButton(HWND dialog, HWND focus);
void Register(const std::shared_ptr<DialogInfo>& info);
void Unregister(HWND dialog);
void SetCaption(HWND dialog, const std::u16string& caption);
// The dialog is on screen: automation may find it and its handlers run.
void NoteShown(const std::shared_ptr<DialogInfo>& info);
// It ended: its result is recorded.
void NoteEnded(const std::shared_ptr<DialogInfo>& info);
bool Attended(const DialogInfo& info);
// A queued automation handler would take a dialog like this one.
bool HandlerPending(const DialogInfo& info);
void BumpEvents();

// The boxes the text display draws over its cells (display::TextBox) for
// what a person answers: shown (or changed) and hidden by key. A box of a
// dialog with buttons marks the one its thread has focused.
void ShowTextBox(const void* key, qx::display::TextBox box, HWND dialog = nullptr, std::vector<int> ids = {});
void HideTextBox(const void* key);
// The box source is this module's from now on, so that the dialogs a thread
// shows are drawn over the cells (DescribeDialog) whenever it paints.
void DrawDialogsAsText();
// A dialog as the text display draws it: place, title, controls by kind.
qx::display::TextBox DescribeDialog(HWND dialog);
// A framed window (a program's main window) drawn as a dialog is, its menu
// bar's titles along its top.
qx::display::TextBox DescribeFrame(HWND frame);
using qx::display::TextLines;

// The window classes of dialogs and controls, registered once per process.
void EnsureClasses();
LRESULT DialogWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Makes a dialog window (hidden) with its font and base units; controls
// are added by the caller, then FinishDialog sends WM_INITDIALOG.
HWND MakeDialogWindow(const std::shared_ptr<DialogInfo>& info, DWORD style, DWORD exStyle,
                      const RECT& rect, const std::u16string& caption, HWND owner,
                      HINSTANCE instance, DLGPROC proc, HFONT font, bool ownFont);
HWND AddControl(HWND dialog, const std::u16string& className, const std::u16string& title,
                DWORD style, DWORD exStyle, const RECT& rect, int id, HINSTANCE instance,
                void* creationData);
void FinishDialog(HWND dialog, LPARAM param);
// Where windows have no frame (the device), a box this module makes (a
// message box, a file dialog) carries its caption in a band across the top
// of its client area: the band's height for the window's styles and the
// height of its font's text (0 where the frame carries the caption), and
// its painting, as WM_PAINT.
int CaptionBandHeight(int textHeight, DWORD style, DWORD exStyle);
void PaintCaptionBand(HWND window);
// Moves and shrinks a top-level window's rectangle onto the work area.
void KeepOnScreen(RECT& rect, const RECT& work);
// A template given as a pointer (no size: the reader stops at the
// template's own end, at most 64 KiB in).
bool ParseIndirectTemplate(LPCDLGTEMPLATEW dialogTemplate, qx::resource::DialogTemplate& parsed);
// Registers a window class of this library the first time it is needed.
void EnsureClass(const char16_t* name, WNDPROC proc, HBRUSH background = nullptr);
// The clipboard's CF_UNICODETEXT up to its terminator; a text put on it.
std::u16string ClipboardText(HWND window);
void PutOnClipboard(HWND window, const std::u16string& text);
// The cell height of `font` (the system font when null) on `window`.
int FontHeight(HWND window, HFONT font);
// The size in pixels a template's dialog units give with its font.
SIZE TemplatePixelSize(const qx::resource::DialogTemplate& dialogTemplate);
// The whole dialog from a parsed template; null when a part cannot be made.
HWND CreateFromTemplate(const qx::resource::DialogTemplate& dialogTemplate, HINSTANCE instance,
                        HWND owner, DLGPROC proc, LPARAM param, int templateId);
// The modal loop: runs until EndDialog; answers its result.
INT_PTR RunModal(HWND dialog, HWND owner);

// Frames (frame.cpp): a small triangle (arrows of scroll bars and combo
// boxes); a scroll bar drawn in `bar` of the DC, as the window module lays
// it out.
enum class TriangleDirection { kUp, kDown, kLeft, kRight };
void DrawTriangle(HDC dc, POINT centre, TriangleDirection direction, HBRUSH ink);
void DrawScrollBar(HDC dc, const RECT& bar, bool vertical, const SCROLLINFO& info, bool enabled);
// The menu bar (menu.cpp): drawn in `bar` (window coordinates of a window
// DC); a press on it at a screen point; the keyboard's way in (Alt, F10:
// `key` 0; Alt with an item's letter), true when the window has a bar.
void PaintMenuBar(HWND window, HDC dc, const RECT& bar);
// The bar item a person has open or has moved to, -1 for none.
int ShownBarItem(HWND window);
void PressMenuBar(HWND window, POINT screen);
bool KeyMenuBar(HWND window, WCHAR key);

// Test state of the module's parts, cleared by ResetMessageBoxes.
void ResetAutomation();
void ResetMenus();
void ResetFileDialogs();

}  // namespace qx::ui
