// The automation interface: how tests (and later the session monitor's
// remote prompts) find open dialogs and message boxes, read and set their
// controls, press their buttons and observe how they ended.
//
// Every call works from any thread: a dialog runs its modal loop on its own
// thread and the calls reach it by SendMessage, so a test may drive a
// dialog that code under test opened on a worker thread. Waiting for a
// dialog is a bounded wait on the signal the dialog layer gives when a
// dialog appears; nothing sleeps.
//
// Dialogs that nobody attends are dismissed (see dialog.h). A test that
// drives dialogs from another thread holds them first:
//
//   qx::ui::HoldDialogs hold;
//   std::thread worker([&] { result = Show_input_dialog(...); });
//   HWND dialog = qx::ui::WaitForDialog(qx::ui::ByTemplate(3005));
//   qx::ui::SetControlText(dialog, 1161, u"abc");
//   qx::ui::ClickButton(dialog, IDOK);
//   worker.join();
//
// or queues a handler that runs on the dialog's own thread when it
// appears (qx::ui::OnDialog), which also works when the code under test
// runs on the test's thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

struct QxTreeItem;
using HTREEITEM = QxTreeItem*;

namespace qx::ui {

// What a dialog is found by; empty fields match anything. Message boxes
// are dialogs of class "#32770" with template id 0.
struct DialogQuery {
  int templateId = 0;
  std::u16string caption;
  std::u16string className;
  bool messageBox = false;  // only message boxes
};
inline DialogQuery ByTemplate(int id) { return DialogQuery{id, {}, {}, false}; }
inline DialogQuery ByCaption(std::u16string caption) { return DialogQuery{0, std::move(caption), {}, false}; }
inline DialogQuery AnyMessageBox() { return DialogQuery{0, {}, {}, true}; }

// While one of these lives, modal dialogs and message boxes without a
// queued answer stay open until they are driven.
// A program started with QX_HOLD_DIALOGS=1 in its environment holds them
// for its whole life (a test that drives it from another process, by
// FindWindow and posted messages, starts it so).
class HoldDialogs {
 public:
  HoldDialogs();
  ~HoldDialogs();
  HoldDialogs(const HoldDialogs&) = delete;
  HoldDialogs& operator=(const HoldDialogs&) = delete;
};
bool DialogsHeld();

// The newest open dialog that matches, or null.
HWND FindDialog(const DialogQuery& query);
// The same, waiting at most `realMs` milliseconds of real time for one to
// appear (real time, so that a test's manual clock cannot stall it).
HWND WaitForDialog(const DialogQuery& query, DWORD realMs = 10000);
// Runs `handler(dialog)` once, on the dialog's thread, when a matching
// dialog or message box appears (after WM_INITDIALOG, inside its loop).
void OnDialog(const DialogQuery& query, std::function<void(HWND dialog)> handler);

// How dialogs ended, oldest first (EndDialog results, message box buttons).
struct EndedDialog {
  HWND window;
  int templateId;
  std::u16string caption;
  std::u16string text;  // message boxes: the message
  bool messageBox;
  bool dismissed;  // ended because nobody attended it
  INT_PTR result;
};
std::vector<EndedDialog> TakeEndedDialogs();
// Waits (real time) until `dialog` has ended; its result in `result`.
bool WaitForDialogEnd(HWND dialog, INT_PTR* result = nullptr, DWORD realMs = 10000);

// Controls by id. Text setting behaves as a person replacing the text
// (EN_CHANGE follows); typing sends characters one by one (limits,
// password characters and number-only edits apply).
std::u16string ControlText(HWND dialog, int id);
bool SetControlText(HWND dialog, int id, const std::u16string& text);
bool TypeText(HWND dialog, int id, const std::u16string& text);
bool ControlEnabled(HWND dialog, int id);
bool ControlVisible(HWND dialog, int id);
// A click as a person makes it: refused (false) on a disabled or hidden
// button; check boxes and radio buttons change as clicking changes them.
bool ClickButton(HWND dialog, int id);
UINT ButtonCheck(HWND dialog, int id);
// List boxes, combo boxes and list views: choose an item as a person does
// (selection notifications follow); double-click one.
int ItemCount(HWND dialog, int id);
std::u16string ItemText(HWND dialog, int id, int index, int subItem = 0);
int SelectedItem(HWND dialog, int id);
bool ChooseItem(HWND dialog, int id, int index);
bool ChooseItemByText(HWND dialog, int id, const std::u16string& text);
bool DoubleClickItem(HWND dialog, int id, int index);
// A stylus press on a tree view's item, with MK_CONTROL or MK_SHIFT as
// held down; false when the item is not shown.
bool ClickTreeItem(HWND dialog, int id, HTREEITEM item, UINT keys = 0);
// A key pressed and released on the dialog's focused control, through the
// dialog manager (Tab, Enter, Escape, arrows, F keys...).
bool PressKey(HWND dialog, int virtualKey);
// The id of the control that has the focus in the dialog's thread.
int FocusedControl(HWND dialog);

// Pointer and key input on the road the sdl display takes (the window
// module's input), for whatever window is there: a click of the left (or
// right) button at a screen point, a double click, a drag with the left
// button held, and a key typed with modifiers held around it (VK_CONTROL,
// VK_SHIFT, VK_MENU) for the window in front. The thread that owns the
// window takes them from its queue as it would a person's.
void ClickAt(POINT screen, bool right = false);
void DoubleClickAt(POINT screen);
void DragFrom(POINT from, POINT to);
// The pointer moved to a screen point and the wheel turned `notches`
// (positive: away from the person); as with a person's wheel, the window
// under the pointer hears of it when it stands in the window that has the
// keys, else the window with the keyboard focus, with the pointer's place.
void WheelAt(POINT screen, int notches);
void TypeKeyWith(const std::vector<BYTE>& held, BYTE key);
// The centre of a control of a dialog on the screen, for ClickAt.
POINT CentreOf(HWND dialog, int id);

// A choice from a window's menu bar by the items' texts as written
// ("&File", "&Open..."): the menus open as for a person (WM_INITMENU,
// WM_INITMENUPOPUP, WM_MENUSELECT) and the item's command goes to the
// window. False when the path names no item or the item cannot be chosen.
bool ChooseMenu(HWND window, const std::vector<std::u16string>& path);

// Common controls, driven as a person drives them (the pointer pressed
// and released on the control's parts, keys) and read back.
//
// Toolbars, by command id: a click (false when the button is disabled,
// hidden or not there), and the button's TBSTATE_ bits (-1: no such
// button).
bool ClickToolbarButton(HWND toolbar, int command);
int ToolbarButtonState(HWND toolbar, int command);
// The text of the tooltip shown now in this process, empty when none is.
std::u16string ShownTooltip();
// A status bar's part (SB_SIMPLEID: simple mode's text).
std::u16string StatusPaneText(HWND status, int part);
// Up-down controls: the upper (steps > 0) or lower arrow clicked that many
// times; the position afterwards.
int Spin(HWND spin, int steps);
// Trackbars: the thumb dragged to where `position` lies; the position
// afterwards.
int Slide(HWND slider, int position);
// Tree views, items named by their texts from the top, joined by
// backslashes ("Resources\Bitmaps\LOGO"); null when no item has the path.
HTREEITEM TreeItemByPath(HWND tree, const std::u16string& path);
// Where on its row an item is clicked.
enum class TreePart { Indent, Button, Icon, Label };
// A click (a double click, the right button) on a part of the item's row;
// the item is scrolled into view first, and false when it cannot be (an
// ancestor is collapsed) or the part is not there.
bool ClickTreePart(HWND tree, HTREEITEM item, TreePart part, bool twice = false, bool right = false);
// The item selected as a person does it: its ancestors expanded by their
// buttons, then a click on its label.
bool SelectTreePath(HWND tree, const std::u16string& path);
// The item's label edited: editing begun (TVM_EDITLABEL), the text put in
// the edit, and Enter (or Escape when `keep` is false). False when the
// editing did not begin (the parent refused).
bool EditTreeLabel(HWND tree, HTREEITEM item, const std::u16string& text, bool keep = true);

// Rich edits: the text in runs of one character format within one
// paragraph, in order (a run ends with its paragraph's "\r" when it has
// one), so that formats are checked without pixels. Sizes and paragraph
// measures in twips.
struct RichTextRun {
  std::u16string text;
  std::u16string face;
  LONG twips = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool protect = false;
  bool link = false;
  bool autoColour = true;
  COLORREF colour = 0;
  LONG startIndent = 0;
  LONG spaceBefore = 0;
};
std::vector<RichTextRun> RichEditRuns(HWND richEdit);

// Property sheets.
HWND CurrentPage(HWND sheet);
bool SelectPage(HWND sheet, int index);  // false when the current page refused to go
std::vector<std::u16string> PageTitles(HWND sheet);  // the tabs' texts in order

// Dialog-layer events for code that waits for a dialog to appear: a
// counter that moves whenever a dialog or message box appears or ends.
uint64_t DialogEvents();
// Waits on the platform clock until the counter differs from `seen` (which
// is updated), `handle` (optional) is signalled, or `milliseconds` pass.
// WAIT_OBJECT_0 for the handle, WAIT_OBJECT_0 + 1 for a dialog event,
// WAIT_TIMEOUT otherwise.
DWORD WaitForDialogEvent(uint64_t& seen, DWORD milliseconds, HANDLE handle = nullptr);

}  // namespace qx::ui
