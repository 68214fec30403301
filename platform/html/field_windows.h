// The kind-1 control's page windows: each frame gets a window of the page
// window class inside its parent's, and each form field a real child
// window of the platform's controls standing on the field's placeholder
// box ("ATL:EDIT", "ATL:sbedit" for a multi-line field, "ATL:BUTTON" for
// push, check and radio buttons, "ATL:COMBOBOX"), among its siblings in
// form and element order. The windows and the model are kept in step both
// ways: what a person or a program does in a window reaches the field, and a script's
// change reaches the window at the next Sync. As on the device, an edit
// field acts on the Return key's key-down (its character is not needed).
#pragma once

#include <map>
#include <string>

#include "platform/html/layout.h"

namespace qx::html {

inline constexpr const char16_t* kFieldEditClass = u"ATL:EDIT";
inline constexpr const char16_t* kFieldMultiLineClass = u"ATL:sbedit";
inline constexpr const char16_t* kFieldButtonClass = u"ATL:BUTTON";
inline constexpr const char16_t* kFieldComboClass = u"ATL:COMBOBOX";

class FieldWindows {
 public:
  // `page` is the top page's window (the control window); frame windows
  // are made of `pageClass`.
  FieldWindows(Browser& browser, PageView& view, HWND page, const char16_t* pageClass);
  ~FieldWindows();
  FieldWindows(const FieldWindows&) = delete;
  FieldWindows& operator=(const FieldWindows&) = delete;

  // Makes, places, orders and destroys the windows for the page as it
  // stands, and brings each window's state from its field. A field gone
  // from the page takes its window with it.
  void Sync();
  // A notification from a field window (WM_COMMAND to its parent): the
  // field follows. True when it was one.
  bool Command(HWND parent, WPARAM wParam, LPARAM lParam);
  // The window standing for a field, null for none; and the field a
  // window stands for.
  HWND WindowOf(const Node* field) const;
  Node* FieldOf(HWND window) const;
  // The page window of a frame's context (the top's is the control
  // window), null for none.
  HWND PageWindowOf(const Context* context) const;
  // Paints a frame window: the view's pixels under it.
  void PaintFrame(HWND window);
  // The page changed: each frame window paints again (a parent's
  // invalidation leaves its child windows alone).
  void InvalidateFrames();
  // The context a frame window stands for, null for other windows.
  Context* ContextOfWindow(HWND window) const;

 private:
  struct Field {
    NodeRef node;  // a field a script removes stays until its window goes
    HWND window = nullptr;
    int kind = 0;
    std::u16string text;  // what the window was last given
    long selection = -2;
    int check = -1;
    size_t options = 0;
  };
  void DestroyAll();
  // Return in a field's window: a single-line field submits its form as
  // Enter does, a multi-line one takes a line break; Shift-Tab, which makes
  // no character, moves the focus back.
  static LRESULT FieldProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // A check box, radio button or list set by message, as a program does
  // it, sends no notice: the field takes the window's new state at once,
  // or the next Sync would put the old one back and a submission send it.
  static LRESULT ChoiceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT TabFromField(HWND window, LPARAM lParam);
  void TakeChoice(HWND window);
  // The entry of a window of `parent`; `*node` is its field, null when a
  // script has removed the field since the last Sync.
  Field* FieldOfWindow(HWND parent, HWND window, Node** node);

  Browser& browser_;
  PageView& view_;
  HWND page_;
  const char16_t* pageClass_;
  std::map<const Node*, Field> fields_;
  std::map<const Context*, HWND> frames_;
  bool syncing_ = false;
  int clicking_ = 0;
};

}  // namespace qx::html
