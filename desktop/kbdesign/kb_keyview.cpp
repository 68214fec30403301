/*
 * Shows the document's current keyboard and key in the controls of a form and writes the user's
 * edits straight back into the document. OnUpdate fills the controls from the document, with
 * refreshing_ set so that handlers ignore the notices this filling causes. A handler changes the
 * current key or keyboard, marks the document modified and updates the views: Changed leaves this
 * form out, so text being typed is not refilled, while passing nullptr to UpdateAllViews includes
 * it. The view's own state, format and fineMode, is an index into the matching list and is not
 * stored in the document.
 */
#include "desktop/kbdesign/kb_keyview.h"

#include <algorithm>
#include <cstdio>

#include "desktop/kbdesign/kb_bitmap.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/kbdesign/kb_keynames.h"
#include "desktop/kbdesign/kb_view.h"
#include "platform/mfc/app.h"
#include "platform/mfc/filedlg.h"
#include "platform/ui/trackbar.h"
#include "platform/ui/updown.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string Printf(const char* format, int value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return Wide(buffer);
}

constexpr int kRadios[] = {IDC_KB_KEY_RADIO, IDC_KB_NORMAL, IDC_KB_KEYBOARD_RADIO, IDC_KB_HIDE_RADIO};

}  // namespace

// One value for the whole process, returned by reference so that OnHScroll can store into it; 64
// is the middle of the slider's 0 to 128.
int& Kb_graphics_slider_index() {
  static int index = 64;
  return index;
}

// The added 1 keeps a key's right end below the keyboard's width, the same rule FineAdjust
// applies: a key at column 10 with width 5 needs a width of 16. A keyboard without keys gives 0.
int Kb_smallest_width(const CKeyboardInfo& board) {
  int width = 0;
  for (const CKeyInfo& key : board.keys) width = std::max(width, key.col + key.width + 1);
  return width;
}

// Between the smallest size that holds the keys and the largest; keys that
// lie beyond the largest size keep the keyboard around them.
static int Kb_fit(int size, int smallest, int largest) { return std::clamp(size, smallest, std::max(smallest, largest)); }

int Kb_smallest_height(const CKeyboardInfo& board) {
  int height = 0;
  for (const CKeyInfo& key : board.keys) height = std::max(height, key.row + key.height + 1);
  return height;
}

// The picture is kept as a whole bitmap file: 14 bytes of file header, then the info header with
// the width at byte 18 and the height at 22, lowest byte first. Fewer than 26 bytes means no
// usable picture, and then width and height are left as they were.
bool Kb_picture_size(const CKeyboardInfo& board, int* width, int* height) {
  const std::vector<BYTE>& p = board.picture;
  if (p.size() < 26) return false;
  // Bytes 64, 1, 0, 0 give 64 + 256 = 320. The top byte is made unsigned before the shift because
  // shifting it as an int could run into the sign bit.
  const int32_t w = static_cast<int32_t>(p[18] | p[19] << 8 | p[20] << 16 | static_cast<uint32_t>(p[21]) << 24);
  const int32_t h = static_cast<int32_t>(p[22] | p[23] << 8 | p[24] << 16 | static_cast<uint32_t>(p[25]) << 24);
  *width = w;
  *height = h < 0 ? -h : h;
  return true;
}

IMPLEMENT_DYNCREATE(CKeyView, CFormView)

BEGIN_MESSAGE_MAP(CKeyView, CFormView)
  ON_CBN_SELCHANGE(IDC_KB_KEYBOARDS, OnKeyboardChosen)
  ON_BN_CLICKED(IDC_KB_TEMPORARY, OnTemporary)
  ON_BN_CLICKED(IDC_KB_DELETE_BUTTON, OnDeleteKeyboard)
  ON_BN_CLICKED(IDC_KB_REVERSE, OnReverse)
  ON_EN_CHANGE(IDC_KB_LABEL, OnLabelChanged)
  ON_BN_CLICKED(IDC_KB_KEY_RADIO, OnTypeChosen)
  ON_BN_CLICKED(IDC_KB_NORMAL, OnTypeChosen)
  ON_BN_CLICKED(IDC_KB_KEYBOARD_RADIO, OnTypeChosen)
  ON_BN_CLICKED(IDC_KB_HIDE_RADIO, OnTypeChosen)
  ON_CBN_SELCHANGE(IDC_KB_VALUE_NAMES, OnValueNameChosen)
  ON_CBN_SELCHANGE(IDC_KB_EMULATIONS, OnEmulationChosen)
  ON_EN_CHANGE(IDC_KB_VALUE, OnValueChanged)
  ON_CBN_SELCHANGE(IDC_KB_FORMAT, OnFormatChosen)
  ON_CBN_SELCHANGE(IDC_KB_TARGETS, OnTargetChosen)
  ON_CBN_SELCHANGE(IDC_KB_FINE_MODE, OnFineModeChosen)
  ON_BN_CLICKED(IDC_KB_IMPORT, OnImport)
  ON_BN_CLICKED(IDC_KB_REMOVE_PICTURE, OnRemovePicture)
  ON_BN_CLICKED(IDC_KB_SIZE_TO_PICTURE, OnSizeToPicture)
  ON_EN_CHANGE(IDC_KB_FONT, OnFontChanged)
  ON_BN_CLICKED(IDC_KB_LEFT, OnLeft)
  ON_BN_CLICKED(IDC_KB_UP, OnUp)
  ON_BN_CLICKED(IDC_KB_RIGHT, OnRight)
  ON_BN_CLICKED(IDC_KB_DOWN, OnDown)
  ON_NOTIFY(UDN_DELTAPOS, IDC_KB_HEIGHT_SPIN, OnHeightSpin)
  ON_NOTIFY(UDN_DELTAPOS, IDC_KB_WIDTH_SPIN, OnWidthSpin)
  ON_MESSAGE(WM_HSCROLL, OnHScroll)
END_MESSAGE_MAP()

CKeyView::CKeyView() : CFormView(IDD_KB_FORM) {}

BOOL CKeyView::OnCmdMsg(UINT id, int code, CCmdUI* update) {
  // Printing and zoom act the same from either pane.
  const bool forKeyboard = id == ID_FILE_PRINT || id == ID_FILE_PRINT_DIRECT || id == ID_FILE_PRINT_PREVIEW ||
                           (id >= ID_KB_ZOOM_1 && id <= ID_KB_ZOOM_4);
  if (forKeyboard && keyboardView && keyboardView->OnCmdMsg(id, code, update)) return TRUE;
  return CFormView::OnCmdMsg(id, code, update);
}

void CKeyView::Enable(int id, bool on) {
  if (HWND control = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(control, on ? TRUE : FALSE);
}

void CKeyView::SetText(int id, const std::u16string& text) {
  // Rewriting a box sends EN_CHANGE and moves the caret to the start, so equal text is left alone.
  if (Text(id) != text) ::SetDlgItemTextW(m_hWnd, id, text.c_str());
}

std::u16string CKeyView::Text(int id) const {
  WCHAR buffer[256] = {};
  ::GetDlgItemTextW(m_hWnd, id, buffer, 256);
  return buffer;
}

// This can run again when another document is opened into the same window, so the icons are loaded
// once and the lists are emptied before they are filled.
void CKeyView::OnInitialUpdate() {
  if (!iconsSet_) {
    const struct {
      int button, icon;
    } arrows[] = {{IDC_KB_LEFT, IDI_KB_LEFT}, {IDC_KB_UP, IDI_KB_UP}, {IDC_KB_RIGHT, IDI_KB_RIGHT},
                  {IDC_KB_DOWN, IDI_KB_DOWN}};
    for (const auto& arrow : arrows) {
      HANDLE icon = ::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(arrow.icon), IMAGE_ICON, 16, 16, 0);
      if (icon) ::SendDlgItemMessageW(m_hWnd, arrow.button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
    }
    iconsSet_ = true;
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_BLEND, TBM_SETRANGEMIN, FALSE, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_BLEND, TBM_SETRANGEMAX, TRUE, 128);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_BLEND, TBM_SETPOS, TRUE, Kb_graphics_slider_index());
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_DISTANCE, TBM_SETRANGEMIN, FALSE, 1);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_DISTANCE, TBM_SETRANGEMAX, TRUE, 10);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_LABEL, EM_LIMITTEXT, kKbLabelMax, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE, EM_LIMITTEXT, 4, 0);
  // Steps are refused and applied by hand, so the range only turns the
  // arrows' direction: up and right give a step of -1.
  for (int spin : {IDC_KB_HEIGHT_SPIN, IDC_KB_WIDTH_SPIN}) {
    ::SendDlgItemMessageW(m_hWnd, spin, UDM_SETRANGE32, 100, 0);
    ::SendDlgItemMessageW(m_hWnd, spin, UDM_SETPOS32, 0, 50);
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_RESETCONTENT, 0, 0);
  for (const KbEmulation& emulation : Kb_emulations()) {
    const std::u16string name = Wide(emulation.name);
    const LRESULT at = ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_ADDSTRING, 0,
                                             reinterpret_cast<LPARAM>(name.c_str()));
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_SETITEMDATA, static_cast<WPARAM>(at), emulation.mask);
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_FORMAT, CB_RESETCONTENT, 0, 0);
  // The order fixes the numbers kept in format: 0 character, 1 decimal, 2 hex.
  for (const char16_t* name : {u"Character", u"Decimal", u"Hex"})
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_FORMAT, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_FINE_MODE, CB_RESETCONTENT, 0, 0);
  // The order fixes the numbers in fineMode, which FineAdjust switches on: 0 one key, 1 its row, 2
  // the whole keyboard, 3 the key's size.
  for (const char16_t* name : {u"Key Position", u"Row Position", u"Keyboard Position", u"Key Size"})
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_FINE_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_FINE_MODE, CB_SETCURSEL, static_cast<WPARAM>(fineMode), 0);
  // The base class calls OnUpdate, which looks up the emulation rows, so it comes after the lists
  // are filled.
  CFormView::OnInitialUpdate();
}

void CKeyView::OnUpdate(CView*, LPARAM, CObject*) {
  if (!m_hWnd || !GetDocument()) return;
  // The two refresh methods rely on their caller to set this; without it, filling a box would come
  // back as an edit.
  refreshing_ = true;
  RefreshKeyPart();
  RefreshKeyboardPart();
  refreshing_ = false;
}

void CKeyView::RefreshKeyboardPart() {
  CBrantomeDoc* doc = GetDocument();
  for (int list : {IDC_KB_KEYBOARDS, IDC_KB_TARGETS}) {
    // Emptying the list drops its selection, so it is read before and set again by index after the
    // refill; the keyboard list gets its selection from the document further down.
    const LRESULT selected = ::SendDlgItemMessageW(m_hWnd, list, CB_GETCURSEL, 0, 0);
    ::SendDlgItemMessageW(m_hWnd, list, CB_RESETCONTENT, 0, 0);
    for (const CKeyboardInfo& board : doc->text.keyboards) {
      const std::u16string name = Wide(board.name);
      ::SendDlgItemMessageW(m_hWnd, list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    if (list == IDC_KB_TARGETS) ::SendDlgItemMessageW(m_hWnd, list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  const bool any = !doc->text.keyboards.empty();
  CKeyboardInfo* board = doc->CurrentKeyboard();
  Enable(IDC_KB_KEYBOARDS, any);
  for (int id : {IDC_KB_DELETE_BUTTON, IDC_KB_TEMPORARY, IDC_KB_FONT, IDC_KB_IMPORT, IDC_KB_HEIGHT_SPIN,
                 IDC_KB_WIDTH_SPIN})
    Enable(id, board != nullptr);
  int width = 0, height = 0;
  const bool picture = board && Kb_picture_size(*board, &width, &height);
  for (int id : {IDC_KB_REMOVE_PICTURE, IDC_KB_SIZE_TO_PICTURE, IDC_KB_BLEND}) Enable(id, picture);
  if (!board) {
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_KEYBOARDS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    SetText(IDC_KB_HEIGHT_TEXT, u"");
    SetText(IDC_KB_WIDTH_TEXT, u"");
    SetText(IDC_KB_FONT, u"");
    SetText(IDC_KB_GRAPHIC_TEXT, u"None");
    ::CheckDlgButton(m_hWnd, IDC_KB_TEMPORARY, BST_UNCHECKED);
    return;
  }
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_KEYBOARDS, CB_SETCURSEL, static_cast<WPARAM>(doc->currentKeyboard), 0);
  ::CheckDlgButton(m_hWnd, IDC_KB_TEMPORARY, board->temporary ? BST_CHECKED : BST_UNCHECKED);
  SetText(IDC_KB_HEIGHT_TEXT, Printf("%d", board->height));
  SetText(IDC_KB_WIDTH_TEXT, Printf("%d", board->width));
  // A keyboard without a font of its own is drawn, and shown, in Arial.
  SetText(IDC_KB_FONT, Wide(board->font.empty() ? CKeyboardInfo{}.font : board->font));
  if (picture) {
    char text[64];
    std::snprintf(text, sizeof text, "Width %d, Height %d", width, height);
    SetText(IDC_KB_GRAPHIC_TEXT, Wide(text));
  } else {
    SetText(IDC_KB_GRAPHIC_TEXT, u"None");
  }
}

// With chooseFormat the value picks its own format: 256 and up hex, 33 to 126 as a character, the
// rest decimal. So 65 shows A, 13 shows 13, a space shows 32 and 300 shows 012C. Without it the
// current format stays.
void CKeyView::ShowValue(WORD value, bool chooseFormat) {
  if (chooseFormat) format = value >= 256 ? 2 : (value <= 32 || value > 126) ? 1 : 0;
  std::u16string text;
  if (format == 2) text = Printf("%04X", value);
  else if (format == 1) text = Printf("%d", value);
  else text = std::u16string(1, static_cast<char16_t>(value));
  SetText(IDC_KB_VALUE, text);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(format), 0);
}

// Turns the key's value controls off and then turns on those that fit its type. It is not purely a
// display step: a key that is neither type 1 nor type 2 and has an empty label gets one here, from
// the name or the value shown.
void CKeyView::RefreshKeyPart() {
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc->CurrentKeyboard();
  CKeyInfo* key = doc->CurrentKey();
  const int positions[] = {IDC_KB_KEY_ROW, IDC_KB_KEY_COL, IDC_KB_KEY_HEIGHT, IDC_KB_KEY_WIDTH};
  const int values[] = {IDC_KB_VALUE_NAMES, IDC_KB_EMULATIONS, IDC_KB_TARGETS, IDC_KB_VALUE, IDC_KB_FORMAT};
  const int fine[] = {IDC_KB_FINE_MODE, IDC_KB_LEFT, IDC_KB_UP, IDC_KB_RIGHT, IDC_KB_DOWN, IDC_KB_DISTANCE};
  for (int id : values) Enable(id, false);
  for (int id : kRadios) ::CheckDlgButton(m_hWnd, id, BST_UNCHECKED);
  if (!key) {
    for (int id : {IDC_KB_LABEL, IDC_KB_REVERSE}) Enable(id, false);
    for (int id : kRadios) Enable(id, false);
    for (int id : positions) SetText(id, u"");
    // Moving the whole keyboard's keys needs no current key, so the move controls depend on the
    // keyboard alone.
    for (int id : fine) Enable(id, board != nullptr);
    Enable(ID_KB_ADD_KEY, board != nullptr);
    Enable(ID_KB_NEXT_KEY, board != nullptr);
    Enable(ID_KB_REMOVE_KEY, false);
    SetText(IDC_KB_LABEL, u"");
    SetText(IDC_KB_VALUE, u"");
    ::CheckDlgButton(m_hWnd, IDC_KB_REVERSE, BST_UNCHECKED);
    return;
  }
  for (int id : {IDC_KB_LABEL, IDC_KB_REVERSE}) Enable(id, true);
  for (int id : kRadios) Enable(id, true);
  for (int id : fine) Enable(id, true);
  for (int id : {ID_KB_ADD_KEY, ID_KB_NEXT_KEY, ID_KB_REMOVE_KEY}) Enable(id, true);
  SetText(IDC_KB_VALUE, u"");
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_RESETCONTENT, 0, 0);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_TARGETS, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SetText(IDC_KB_KEY_ROW, Printf("%d", key->row));
  SetText(IDC_KB_KEY_COL, Printf("%d", key->col));
  SetText(IDC_KB_KEY_HEIGHT, Printf("%d", key->height));
  SetText(IDC_KB_KEY_WIDTH, Printf("%d", key->width));
  ::CheckDlgButton(m_hWnd, IDC_KB_REVERSE, key->reverse ? BST_CHECKED : BST_UNCHECKED);
  if (key->type == 1) {
    ::CheckDlgButton(m_hWnd, IDC_KB_KEYBOARD_RADIO, BST_CHECKED);
    Enable(IDC_KB_TARGETS, true);
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_TARGETS, CB_SETCURSEL, key->value, 0);
  } else if (key->type == 2) {
    ::CheckDlgButton(m_hWnd, IDC_KB_HIDE_RADIO, BST_CHECKED);
  } else {
    // The emulation row of the keyboard, "None" when no row has its mask.
    const LRESULT count = ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_GETCOUNT, 0, 0);
    LRESULT chosen = -1, none = 0;
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT mask = ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_GETITEMDATA, static_cast<WPARAM>(i), 0);
      if (static_cast<uint32_t>(mask) == board->emulation) chosen = i;
      if (mask == 1) none = i;
    }
    ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_SETCURSEL, static_cast<WPARAM>(chosen >= 0 ? chosen : none), 0);
    const KbKeyName* found = nullptr;
    for (const KbKeyName* row : Kb_listed_key_names(board->emulation)) {
      const std::u16string name = Wide(row->name);
      const LRESULT at = ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(name.c_str()));
      ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_SETITEMDATA, static_cast<WPARAM>(at),
                            reinterpret_cast<LPARAM>(row));
      if (!found && row->code == key->value) found = row;
    }
    if (found) {
      // The row itself is selected (names repeat across rows).
      const LRESULT n = ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_GETCOUNT, 0, 0);
      for (LRESULT i = 0; i < n; ++i)
        if (::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) ==
            reinterpret_cast<LRESULT>(found))
          ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      ::CheckDlgButton(m_hWnd, IDC_KB_KEY_RADIO, BST_CHECKED);
      Enable(IDC_KB_VALUE_NAMES, true);
      Enable(IDC_KB_EMULATIONS, true);
      // autoLabel notes that the label was made here, which lets LabelFollows replace it later.
      if (key->label.empty()) {
        key->label = std::string(found->name).substr(0, kKbLabelMax);
        key->autoLabel = key->label;
      }
    } else {
      ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_SETCURSEL, 0, 0);
      ::CheckDlgButton(m_hWnd, IDC_KB_NORMAL, BST_CHECKED);
      Enable(IDC_KB_VALUE, true);
      Enable(IDC_KB_FORMAT, true);
    }
    ShowValue(key->value, true);
    // Reads the box ShowValue has just written, so it must follow that call: the value 13 gives
    // the label 13.
    if (!found && key->label.empty()) key->label = Narrow(Text(IDC_KB_VALUE));
  }
  SetText(IDC_KB_LABEL, Wide(key->label));
}

void CKeyView::Changed(bool modified) {
  CBrantomeDoc* doc = GetDocument();
  if (modified) doc->SetModifiedFlag();
  doc->UpdateAllViews(this);
}

// Renames the key only while its label is empty or still the one set automatically. With label and
// autoLabel both Enter, choosing Tab gives Tab; a label the user typed, such as Go, stays.
void CKeyView::LabelFollows(const std::string& name) {
  CKeyInfo* key = GetDocument()->CurrentKey();
  if (!key || !(key->label.empty() || key->label == key->autoLabel)) return;
  key->label = name.substr(0, kKbLabelMax);
  key->autoLabel = key->label;
  refreshing_ = true;
  SetText(IDC_KB_LABEL, Wide(key->label));
  refreshing_ = false;
}

void CKeyView::OnKeyboardChosen() {
  if (refreshing_) return;
  CBrantomeDoc* doc = GetDocument();
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_KEYBOARDS, CB_GETCURSEL, 0, 0);
  if (chosen < 0 || chosen >= static_cast<LRESULT>(doc->text.keyboards.size())) return;
  doc->currentKeyboard = static_cast<int>(chosen);
  // The key index belongs to the keyboard just left; kept, it would point at an unrelated key or
  // past the end of the new one.
  doc->currentKey = -1;
  doc->UpdateAllViews(nullptr);
}

void CKeyView::OnTemporary() {
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board) return;
  board->temporary = ::IsDlgButtonChecked(m_hWnd, IDC_KB_TEMPORARY) == BST_CHECKED ? 1 : 0;
  Changed();
}

void CKeyView::OnDeleteKeyboard() { GetDocument()->OnCmdMsg(ID_KB_DELETE_KEYBOARD, 0, nullptr); }

void CKeyView::OnReverse() {
  CKeyInfo* key = GetDocument()->CurrentKey();
  if (!key) return;
  key->reverse = ::IsDlgButtonChecked(m_hWnd, IDC_KB_REVERSE) == BST_CHECKED ? 1 : 0;
  Changed();
}

void CKeyView::OnLabelChanged() {
  if (refreshing_) return;
  CKeyInfo* key = GetDocument()->CurrentKey();
  if (!key) return;
  const std::string label = Narrow(Text(IDC_KB_LABEL)).substr(0, kKbLabelMax);
  // Equal text leaves before autoLabel is cleared, so an automatic label stays replaceable until
  // the user really edits it.
  if (label == key->label) return;
  key->label = label;
  key->autoLabel.clear();
  Changed();
}

// Takes the code from the selected row and leaves marking the document modified to the callers.
// The row pointer was stored with the entry by RefreshKeyPart.
void CKeyView::ApplyValueName() {
  CKeyInfo* key = GetDocument()->CurrentKey();
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_GETCURSEL, 0, 0);
  if (!key || chosen < 0) return;
  const auto* row = reinterpret_cast<const KbKeyName*>(
      ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  if (!row) return;
  key->value = row->code;
  refreshing_ = true;
  format = row->code >= 256 ? 2 : (row->code >= 33 && row->code <= 126) ? 0 : 1;
  ShowValue(row->code, false);
  refreshing_ = false;
  LabelFollows(row->name);
}

// The radio buttons are the source here: the key and normal buttons both mean type 0 and differ
// just in how the value is entered. That choice is not stored in the key, so RefreshKeyPart works
// it out again from the value.
void CKeyView::OnTypeChosen() {
  if (refreshing_) return;
  CKeyInfo* key = GetDocument()->CurrentKey();
  if (!key) return;
  BYTE type = 0;
  if (::IsDlgButtonChecked(m_hWnd, IDC_KB_KEYBOARD_RADIO) == BST_CHECKED) type = 1;
  else if (::IsDlgButtonChecked(m_hWnd, IDC_KB_HIDE_RADIO) == BST_CHECKED) type = 2;
  const bool byName = ::IsDlgButtonChecked(m_hWnd, IDC_KB_KEY_RADIO) == BST_CHECKED;
  const bool typed = ::IsDlgButtonChecked(m_hWnd, IDC_KB_NORMAL) == BST_CHECKED;
  bool modified = false;
  // The old value meant something else, a keyboard index or a key code, so it cannot be carried
  // over.
  if (type != key->type) {
    key->type = type;
    key->value = 0;
    modified = true;
  }
  Enable(IDC_KB_VALUE_NAMES, byName);
  Enable(IDC_KB_EMULATIONS, byName);
  Enable(IDC_KB_VALUE, typed);
  Enable(IDC_KB_FORMAT, typed);
  Enable(IDC_KB_TARGETS, type == 1);
  if (byName) {
    if (::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE_NAMES, CB_GETCOUNT, 0, 0) == 0) {
      // Coming from another type: the list of the keyboard's emulation.
      refreshing_ = true;
      // This checks a radio by the key's value, which a change of type has just set to 0, and may
      // land on the typed entry; the lines after it put the user's choice back.
      RefreshKeyPart();
      refreshing_ = false;
      ::CheckDlgButton(m_hWnd, IDC_KB_NORMAL, BST_UNCHECKED);
      ::CheckDlgButton(m_hWnd, IDC_KB_KEY_RADIO, BST_CHECKED);
      Enable(IDC_KB_VALUE_NAMES, true);
      Enable(IDC_KB_EMULATIONS, true);
      Enable(IDC_KB_VALUE, false);
      Enable(IDC_KB_FORMAT, false);
    }
    const WORD before = key->value;
    // If no row had the key's code, RefreshKeyPart selected the first row, and that row's code is
    // stored now.
    ApplyValueName();
    modified = modified || key->value != before;
  } else if (typed) {
    const WORD before = key->value;
    OnValueChanged();
    modified = modified || key->value != before;
  }
  Changed(modified);
}

void CKeyView::OnValueNameChosen() {
  if (refreshing_) return;
  ApplyValueName();
  Changed();
}

void CKeyView::OnEmulationChosen() {
  if (refreshing_) return;
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_GETCURSEL, 0, 0);
  if (!board || chosen < 0) return;
  const auto mask = static_cast<uint32_t>(
      ::SendDlgItemMessageW(m_hWnd, IDC_KB_EMULATIONS, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0));
  if (mask == board->emulation) return;
  // The emulation belongs to the keyboard, so this changes the names offered for its other keys as
  // well.
  board->emulation = mask;
  refreshing_ = true;
  // Rebuilds the name list for the new mask; a code that is not listed there is then shown as a
  // typed value.
  RefreshKeyPart();
  refreshing_ = false;
  Changed();
}

// Also called by OnTypeChosen. It stores the value while the user types, then writes it back into
// the box so that what cannot be read disappears: in decimal, 12x is read as 12 and the x goes.
void CKeyView::OnValueChanged() {
  if (refreshing_) return;
  CKeyInfo* key = GetDocument()->CurrentKey();
  if (!key) return;
  std::u16string text = Text(IDC_KB_VALUE);
  int value = 0;
  if (format == 0) {
    if (text.size() > 1) text.resize(1);
    value = text.empty() ? 0 : text[0];
  } else if (format == 1) {
    for (char16_t c : text) {
      if (c < u'0' || c > u'9') break;
      value = std::min(value * 10 + (c - u'0'), 0xFFFF);
    }
  } else {
    for (char16_t c : text) {
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      // Other characters are skipped, so 1G2 reads as 12 hex, which is 18; the mask keeps the
      // lowest four digits.
      if (digit >= 0) value = (value * 16 + digit) & 0xFFFF;
    }
  }
  const bool changed = key->value != value;
  key->value = static_cast<WORD>(value);
  // The text again in its format, the caret where it was.
  DWORD start = 0, end = 0;
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::u16string shown;
  // Not padded to four digits as elsewhere: after typing 1 the box would hold 0001, and its limit
  // of four characters would leave no room for more.
  if (format == 2) shown = text.empty() ? u"" : Printf("%X", value);
  else if (format == 1) shown = text.empty() ? u"" : Printf("%d", value);
  else if (!(value < 32 || value == 127 || value >= 256)) shown = std::u16string(1, static_cast<char16_t>(value));
  refreshing_ = true;
  SetText(IDC_KB_VALUE, shown);
  ::SendDlgItemMessageW(m_hWnd, IDC_KB_VALUE, EM_SETSEL, start, end);
  refreshing_ = false;
  // Just the character format renames the key. A code without a printable character, such as 10,
  // leaves shown empty and the label as it is.
  if (format == 0 && !shown.empty()) LabelFollows(Narrow(shown));
  if (changed) Changed();
}

// Shows the same value in another format and does not touch the key. A value that the format
// cannot show leaves the box empty.
void CKeyView::OnFormatChosen() {
  if (refreshing_) return;
  CKeyInfo* key = GetDocument()->CurrentKey();
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_FORMAT, CB_GETCURSEL, 0, 0);
  if (!key || chosen < 0) return;
  format = static_cast<int>(chosen);
  const int value = key->value;
  std::u16string text;
  if (format == 0) {
    if ((value >= 32 && value <= 126) || (value >= 128 && value <= 255)) text = std::u16string(1, static_cast<char16_t>(value));
  } else if (format == 1) {
    // The box takes four characters, so 10000 and up are not shown in decimal.
    if (value <= 9999) text = Printf("%d", value);
  } else {
    text = Printf("%04X", value);
  }
  // Without the flag an emptied box would be read back by OnValueChanged as the value 0.
  refreshing_ = true;
  SetText(IDC_KB_VALUE, text);
  refreshing_ = false;
}

void CKeyView::OnTargetChosen() {
  if (refreshing_) return;
  CKeyInfo* key = GetDocument()->CurrentKey();
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_TARGETS, CB_GETCURSEL, 0, 0);
  if (!key || chosen < 0) return;
  key->value = static_cast<WORD>(chosen);
  Changed();
}

void CKeyView::OnFineModeChosen() {
  const LRESULT chosen = ::SendDlgItemMessageW(m_hWnd, IDC_KB_FINE_MODE, CB_GETCURSEL, 0, 0);
  if (chosen >= 0) fineMode = static_cast<int>(chosen);
}

void CKeyView::OnImport() {
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board) return;
  // OFN_NOCHANGEDIR matters because the file list of the main window opens keyboard files by bare
  // name from the current folder.
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     u"Bitmap|*.bmp|GIF|*.gif|Icon|*.ico|JPEG|*.jpg; *.jpeg|All Files|*.*||", this);
  dialog.m_ofn.lpstrTitle = u"Import Keyboard Graphic";
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  HBITMAP picture = LoadPictureAsBitmap(path.GetString());
  std::vector<BYTE> bytes;
  if (picture) {
    bytes = BitmapFileBytes(picture);
    DeleteObject(picture);
  }
  // Covers both a file that did not load and a bitmap that gave no bytes; the picture the keyboard
  // had stays.
  if (bytes.empty()) {
    MessageBoxW(m_hWnd, u"Unable to load the picture.", u"File Error", MB_OK | MB_ICONERROR);
    return;
  }
  board->picture = std::move(bytes);
  Changed();
  // Changed skipped this form, so it is refreshed by hand to show the new size and turn on the
  // picture buttons.
  OnUpdate(nullptr, 0, nullptr);
}

void CKeyView::OnRemovePicture() {
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board || board->picture.empty()) return;
  board->picture.clear();
  Changed();
  OnUpdate(nullptr, 0, nullptr);
}

void CKeyView::OnSizeToPicture() {
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  int width = 0, height = 0;
  if (!board || !Kb_picture_size(*board, &width, &height)) return;
  const int oldHeight = board->height;
  // The picture's size gives way to the keys: a picture 200 wide on a keyboard whose keys need 240
  // gives 240.
  board->width = Kb_fit(width, Kb_smallest_width(*board), KB_MAX_WIDTH);
  board->height = Kb_fit(height, Kb_smallest_height(*board), KB_MAX_HEIGHT);
  // Keeps y + height the same: going from 200 to 150 high adds 50 to y.
  board->y += oldHeight - board->height;
  GetDocument()->SetModifiedFlag();
  GetDocument()->UpdateAllViews(nullptr);
}

void CKeyView::OnFontChanged() {
  if (refreshing_) return;
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board) return;
  const std::string font = Narrow(Text(IDC_KB_FONT));
  if (font == board->font) return;
  // An empty name is stored as it is; the box shows the default font for it at the next refresh,
  // not while the user is still typing.
  board->font = font;
  Changed();
}

void CKeyView::OnLeft() { FineAdjust(IDC_KB_LEFT); }
void CKeyView::OnUp() { FineAdjust(IDC_KB_UP); }
void CKeyView::OnRight() { FineAdjust(IDC_KB_RIGHT); }
void CKeyView::OnDown() { FineAdjust(IDC_KB_DOWN); }

void CKeyView::FineAdjust(int button) {
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc->CurrentKeyboard();
  CKeyInfo* key = doc->CurrentKey();
  // The whole-keyboard mode needs just a keyboard, the other modes a key.
  if (fineMode == 2 ? !board : !key) {
    if (!board) MessageBoxW(m_hWnd, u"You must have a keyboard first.", u"No keyboards!", MB_OK);
    else MessageBoxW(m_hWnd, u"You must first select a key.", u"No key selected!", MB_OK);
    return;
  }
  const int d = std::clamp(static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_KB_DISTANCE, TBM_GETPOS, 0, 0)), 1, 10);
  const int dx = button == IDC_KB_LEFT ? -d : button == IDC_KB_RIGHT ? d : 0;
  const int dy = button == IDC_KB_UP ? -d : button == IDC_KB_DOWN ? d : 0;
  // Each direction is taken whole or not at all, never shortened to fit. On a keyboard 100 wide, a
  // key at column 90 with width 8 can move right by 1, ending at 99, but a step of 2 would reach
  // 100 and is refused.
  auto move = [&](CKeyInfo& k) {
    if (k.col + dx >= 0 && k.col + dx + k.width < board->width) k.col = static_cast<WORD>(k.col + dx);
    if (k.row + dy >= 0 && k.row + dy + k.height < board->height) k.row = static_cast<WORD>(k.row + dy);
  };
  switch (fineMode) {
    case 0: move(*key); break;
    case 1: {
      // Copied first because key is one of the keys in the loop; once it moves, its own row no
      // longer names the row being moved.
      const WORD row = key->row;
      for (CKeyInfo& k : board->keys)
        if (k.row == row) move(k);
      break;
    }
    case 2:
      // Each key is tested by itself, so one held by the edge stays while others move.
      for (CKeyInfo& k : board->keys) move(k);
      break;
    default:
      if (key->width + dx >= 0 && key->col + key->width + dx < board->width) key->width = static_cast<WORD>(key->width + dx);
      if (key->height + dy >= 0 && key->row + key->height + dy < board->height)
        key->height = static_cast<WORD>(key->height + dy);
      break;
  }
  doc->SetModifiedFlag();
  doc->UpdateAllViews(nullptr);
}

void CKeyView::OnHeightSpin(NMHDR* header, LRESULT* result) {
  *result = 1;  // the control's own position stays
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board) return;
  // The up arrow gives -1, and subtracting it makes the keyboard one taller: 100 - (-1) = 101.
  const int step = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
  const int height = Kb_fit(board->height - step, Kb_smallest_height(*board), KB_MAX_HEIGHT);
  if (height == board->height) return;
  board->y += board->height - height;
  board->height = height;
  GetDocument()->SetModifiedFlag();
  GetDocument()->UpdateAllViews(nullptr);
}

void CKeyView::OnWidthSpin(NMHDR* header, LRESULT* result) {
  *result = 1;
  CKeyboardInfo* board = GetDocument()->CurrentKeyboard();
  if (!board) return;
  const int step = reinterpret_cast<NMUPDOWN*>(header)->iDelta;
  const int width = Kb_fit(board->width - step, Kb_smallest_width(*board), KB_MAX_WIDTH);
  if (width == board->width) return;
  board->width = width;
  GetDocument()->SetModifiedFlag();
  GetDocument()->UpdateAllViews(nullptr);
}

LRESULT CKeyView::OnHScroll(WPARAM wParam, LPARAM lParam) {
  const HWND from = reinterpret_cast<HWND>(lParam);
  // The distance slider sends the same message, but FineAdjust reads it when a button is pressed.
  if (from != ::GetDlgItem(m_hWnd, IDC_KB_BLEND)) return 0;
  const int code = LOWORD(wParam);
  // Waits until the thumb is let go, so the views are not redrawn all through a drag.
  if (code != TB_ENDTRACK && code != TB_THUMBPOSITION) return 0;
  const int position = static_cast<int>(::SendMessageW(from, TBM_GETPOS, 0, 0));
  // Letting go of the thumb sends both codes, and the second one finds nothing changed.
  if (position == Kb_graphics_slider_index()) return 0;
  Kb_graphics_slider_index() = position;
  // A setting of the program and not of the file: it goes to the profile, and the document is not
  // marked modified.
  AfxGetApp()->WriteProfileInt(u"Settings", u"GraphicsSliderIndex", position);
  GetDocument()->UpdateAllViews(nullptr);
  return 0;
}
