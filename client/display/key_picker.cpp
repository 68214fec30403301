/*
 * Lets the user choose one key with at most one modifier by pressing it in a modal dialog. The
 * subclassed field passes its key messages to the dialog, whose procedure updates a Picked through
 * Key_pressed and Key_released and redraws the text after each change. That Picked is a local of
 * Pick_key_assignment, reached through the dialog's DWL_USER slot, so it lives as long as the
 * modal call. Its last value goes back to the caller, however the dialog ended.
 */
#include "client/display/key_picker.h"

#include <cstdlib>

#include "client/display/key_names.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/resource_ids.h"

namespace {

constexpr const WCHAR* kPrevProc = u"PrevProc";
constexpr BYTE kShift = VK_SHIFT;
constexpr BYTE kCtrl = VK_CONTROL;
constexpr BYTE kAlt = VK_MENU;

struct Picked {
  int key;
  BYTE modifier;
};

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

// Setting a modifier replaces the one before, so two are not combined: with Ctrl (17) chosen,
// wanting Shift (16) gives 16, and wanting Shift again gives 0.
BYTE Toggled(BYTE modifier, BYTE wanted) { return modifier == wanted ? 0 : wanted; }

void Show(HWND dialog, const Picked& picked) {
  WCHAR* text = Format_key_assignment(picked.key, picked.modifier);
  // Format_key_assignment gives null without memory; the field is then emptied.
  SetDlgItemTextW(dialog, IDC_KEY_PICKER_FIELD, text ? text : u"");
  std::free(text);
}

Picked* State(HWND dialog) { return reinterpret_cast<Picked*>(GetWindowLongPtrW(dialog, DWL_USER)); }

// A modifier is latched by its press and stays after its release, so the key can follow
// separately. Alt goes before Ctrl and Ctrl before Shift: with Alt held, a press of Shift leaves
// 18 in place.
void Key_pressed(Picked& picked, WPARAM key, LPARAM flags) {
  if (flags & (LPARAM{1} << 30)) return;  // auto-repeat
  switch (key) {
    case kShift:
    case kCtrl:
    case kAlt:
      // The key state already includes the key being pressed, so the third of the three modifiers
      // to go down clears the assignment, in whatever order they come.
      if (Held(kShift) && Held(kCtrl) && Held(kAlt)) {
        picked = {kKeyUnassigned, 0};
      } else if (key == kAlt) {
        picked.modifier = Toggled(picked.modifier, kAlt);
      } else if (key == kCtrl) {
        if (!Held(kAlt)) picked.modifier = Toggled(picked.modifier, kCtrl);
      } else if (!Held(kAlt) && !Held(kCtrl)) {
        picked.modifier = Toggled(picked.modifier, kShift);
      }
      return;
    case VK_CAPITAL:
      return;
    default:
      picked.key = static_cast<int>(key & 0xFF);
      return;
  }
}

void Key_released(Picked& picked, WPARAM key) {
  switch (key) {
    // The dialog manager takes the presses of these.
    case VK_TAB:
    case VK_RETURN:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      picked.key = static_cast<int>(key);
      return;
    // Letting go of the stronger modifier falls back to one still held. For example, Ctrl pressed
    // over a held Shift gives 17, and releasing Ctrl first gives 16.
    case kAlt:
      if (!picked.modifier) return;
      if (Held(kCtrl)) picked.modifier = picked.modifier == kCtrl ? 0 : kCtrl;
      else if (Held(kShift)) picked.modifier = kShift;
      return;
    case kCtrl:
      if (picked.modifier && Held(kShift)) picked.modifier = Toggled(picked.modifier, kShift);
      return;
    default:
      return;
  }
}

// The field asks for every key and hands the key messages to the dialog.
LRESULT CALLBACK Field_proc(HWND field, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropW(field, kPrevProc));
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return SendMessageW(GetParent(field), message, wParam, lParam);
  // The old procedure is restored before the property's value is lost with the window; this last
  // message still reaches it through the local copy.
  if (message == WM_DESTROY) {
    RemovePropW(field, kPrevProc);
    if (previous) SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return previous ? CallWindowProcW(previous, field, message, wParam, lParam)
                  : DefWindowProcW(field, message, wParam, lParam);
}

struct Start {
  const WCHAR* title;
  Picked* picked;
};

INT_PTR CALLBACK Picker_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const Start* start = reinterpret_cast<const Start*>(lParam);
      SetWindowLongPtrW(dialog, DWL_USER, reinterpret_cast<LONG_PTR>(start->picked));
      if (start->title) SetWindowTextW(dialog, start->title);
      HWND field = GetDlgItem(dialog, IDC_KEY_PICKER_FIELD);
      const LONG_PTR previous = SetWindowLongPtrW(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Field_proc));
      SetPropW(field, kPrevProc, reinterpret_cast<HANDLE>(previous));
      Show(dialog, *start->picked);
      Center_window(dialog, nullptr);
      SetFocus(field);
      // FALSE keeps the focus just set; TRUE would let the dialog manager move it to its own first
      // choice.
      return FALSE;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (Picked* picked = State(dialog)) {
        Key_pressed(*picked, wParam, lParam);
        Show(dialog, *picked);
      }
      return TRUE;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      if (Picked* picked = State(dialog)) {
        Key_released(*picked, wParam);
        Show(dialog, *picked);
      }
      return TRUE;
    case WM_CHAR:
      // Characters some devices give without a key of their own.
      if (Picked* picked = State(dialog); picked && wParam >= 193 && wParam <= 196) {
        picked->key = static_cast<int>(wParam);
        Show(dialog, *picked);
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

int Pick_key_assignment(HWND owner, HMODULE module, const WCHAR* title, int* key, BYTE* modifier) {
  Picked picked{key ? *key : kKeyUnassigned, modifier ? *modifier : BYTE{0}};
  // A negative key becomes exactly -1 and loses its modifier, so "Unassigned" is not stored with a
  // stray Shift.
  if (picked.key < 0) picked = {kKeyUnassigned, 0};
  Start start{title, &picked};
  DialogBoxParamW(module, MAKEINTRESOURCEW(IDD_KEY_PICKER), owner, Picker_proc, reinterpret_cast<LPARAM>(&start));
  if (key) *key = picked.key;
  if (modifier) *modifier = picked.modifier;
  return 1;
}

// A key without a known name is shown by its low byte in hexadecimal, so an unnamed 0xE8 with
// modifier 17 gives "<Ctrl><0xE8>".
WCHAR* Format_key_assignment(int key, BYTE modifier) {
  WCHAR text[48];
  if (key < 0) {
    StringCchPrintfW(text, std::size(text), u"Unassigned");
  } else {
    char name[24];
    const char* known = Virtual_key_name(static_cast<BYTE>(key));
    if (known) qx_snprintf(name, sizeof name, "%s", known);
    else qx_snprintf(name, sizeof name, "0x%02X", key & 0xFF);
    switch (modifier) {
      case kShift: StringCchPrintfW(text, std::size(text), u"<Shift><%hs>", name); break;
      case kCtrl: StringCchPrintfW(text, std::size(text), u"<Ctrl><%hs>", name); break;
      case kAlt: StringCchPrintfW(text, std::size(text), u"<Alt><%hs>", name); break;
      default: StringCchPrintfW(text, std::size(text), u"%hs", name); break;
    }
  }
  return _wcsdup(text);
}
