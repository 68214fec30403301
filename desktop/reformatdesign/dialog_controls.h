// The small control calls the designer's dialogs share: messages to a
// control by id, its text, entries of combo boxes by text or item data,
// help by template, and the loaded scripts and the editor program.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "platform/mfc/afx.h"
#include "platform/ui/updown.h"

namespace gridmorph_dialogs {

// Set_spin gives this range to every spin control it sets, so positions run from 1 to 10000.
constexpr int kSpinMin = 1;
constexpr int kSpinMax = 10000;

inline CString Loaded(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

inline LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return ::SendDlgItemMessageW(dialog, id, message, wParam, lParam);
}

inline void Enable(HWND dialog, int id, bool enable) { ::EnableWindow(::GetDlgItem(dialog, id), enable ? TRUE : FALSE); }
inline bool Checked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
inline void Check(HWND dialog, int id, bool on) { ::CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }
inline void Limit(HWND dialog, int id, int chars) { Send(dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(chars)); }

// The buffer is the reported length plus one for the terminator, so "abc" asks for 4 units. A
// control with no text still gets one zeroed unit and yields an empty string.
inline CString Text_of(HWND dialog, int id) {
  const int length = ::GetWindowTextLengthW(::GetDlgItem(dialog, id));
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  ::GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()));
  return CString(text.c_str());
}

// The data goes to the index the combo reports, which in a sorted combo need not be the last one.
// A negative result means the entry was not added, and then no data is set.
inline int Add_entry(HWND dialog, int id, const WCHAR* text, LPARAM data) {
  const int index = static_cast<int>(Send(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
  if (index >= 0) Send(dialog, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
  return index;
}

// The start index of -1 makes the combo search its whole list from the top. The match covers the
// full text but ignores case, and -1 comes back for none.
inline int Find_exact(HWND dialog, int id, const WCHAR* text) {
  return static_cast<int>(Send(dialog, id, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
}

// The entry whose text equals `text` in case too (the combo's own search
// ignores case); -1 for none.
inline int Find_same_case(HWND dialog, int id, const CString& text) {
  const int count = static_cast<int>(Send(dialog, id, CB_GETCOUNT));
  for (int index = 0; index < count; ++index) {
    const int length = static_cast<int>(Send(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    // CB_GETLBTEXT takes no buffer size, so the buffer must be sized from CB_GETLBTEXTLEN first.
    // An error length of -1 counts as 0 and leaves room for the terminator.
    std::u16string entry(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    Send(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
    if (text == entry.c_str()) return index;
  }
  return -1;
}

// With nothing selected the result is 0, the same as for an entry whose data is 0.
inline LPARAM Selected_data(HWND dialog, int id) {
  const int index = static_cast<int>(Send(dialog, id, CB_GETCURSEL));
  return index < 0 ? 0 : static_cast<LPARAM>(Send(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index)));
}

// The first entry with this data wins; when none has it, the current selection stays.
inline void Select_data(HWND dialog, int id, LPARAM data) {
  const int count = static_cast<int>(Send(dialog, id, CB_GETCOUNT));
  for (int index = 0; index < count; ++index) {
    if (static_cast<LPARAM>(Send(dialog, id, CB_GETITEMDATA, static_cast<WPARAM>(index))) == data) {
      Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(index));
      return;
    }
  }
}

inline void Set_spin(HWND dialog, int id, int value) {
  // The range must be set before the position, because the control clamps a position to its
  // current range. A value of 20000 therefore ends as 10000, and 0 as 1.
  Send(dialog, id, UDM_SETRANGE32, static_cast<WPARAM>(kSpinMin), kSpinMax);
  Send(dialog, id, UDM_SETPOS32, 0, value);
}

inline int Spin_position(HWND dialog, int id) { return static_cast<int>(Send(dialog, id, UDM_GETPOS32)); }

inline void Help(CWnd* dialog, UINT templateId) { dialog->WinHelp(HELP_TOPIC_BASE + templateId); }

inline bool Editor_present() {
  const std::u16string path = Gridmorph_program_folder() + u"\\QUILLET.EXE";
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The name must match in case, and null means none. The result points into the loaded list rather
// than to a copy, so look it up again after Launch_script_editor, which may free and reload the
// scripts.
inline const QX_Macro* Loaded_script(const char* name) {
  for (const QX_Macro* script = Client_scripts().scripts; script; script = script->next)
    if (strcmp(script->name, name) == 0) return script;
  return nullptr;
}

}  // namespace gridmorph_dialogs
