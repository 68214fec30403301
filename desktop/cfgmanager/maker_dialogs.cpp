/*
 * Fills dialog controls from an item's data when a dialog opens and takes them back when it is
 * accepted. The item setup works on its own copies of the plain fields, which reach an item only
 * through CopyTo, while the option list and help dialogs hold references and write straight into
 * the item. Lists of lines travel as one text with CR LF after each line, for the help boxes and
 * the clipboard alike, and Split_lines cuts them up again.
 */
#include "desktop/cfgmanager/maker_dialogs.h"

#include <algorithm>

#include "desktop/cfgmanager/drovel_ids.h"
#include "desktop/cfgmanager/value_dialogs.h"
#include "platform/com/global.h"

using namespace drovel;

namespace {

constexpr int kPasswordField = 1050;

constexpr int kEntryField = 1057;
constexpr int kListBox = 1029;
constexpr int kAddButton = 1031;
constexpr int kRemoveButton = 1033;
constexpr int kCopyButton = 1068;
constexpr int kPasteButton = 1069;
constexpr int kOrderSpin = 1047;
constexpr int kDoneButton = 1060;

constexpr int kHelpTitle = 1074;
constexpr int kHelpBody = 1075;
constexpr int kHelpOptions = 1077;
constexpr int kHelpExamples = 1076;
constexpr int kHelpReference = 1078;
constexpr int kHelpRange = 1079;
constexpr int kHelpDefault = 1080;
constexpr int kHelpCopyright = 1081;

// Like the other numbers here, these must match the controls of the dialog template, or the
// lookups by number find no control.
constexpr int kSetupCommand = 1010;
constexpr int kSetupSubcommand = 1009;
constexpr int kSetupType = 1007;
constexpr int kSetupMin = 1054;
constexpr int kSetupMax = 1055;
constexpr int kSetupOrder = 1046;
constexpr int kSetupList = 1052;
constexpr int kSetupName = 1011;
constexpr int kSetupPrompt = 1012;
constexpr int kSetupPath = 1034;
constexpr int kSetupScope = 1045;
constexpr int kSetupHelp = 1051;
constexpr int kSetupHidden = 1048;
constexpr int kSetupRequired = 1065;
constexpr int kSetupMultiple = 1049;

// Lines for a several-line box, each followed by CR LF.
CString Box_text(const std::vector<Text>& lines) {
  CString text;
  for (const Text& line : lines) {
    text += line.c_str();
    text += u"\r\n";
  }
  return text;
}

}  // namespace

// Unsigned arithmetic makes the wrap well defined. For "ab" the value goes 0, 97, then 97 * 17 +
// 98 = 1747; an empty text gives 0.
uint32_t HashAccessPassword(const std::u16string& text) {
  uint32_t value = 0;
  for (const char16_t unit : text) value = value * 17u + unit;
  return value;
}

std::vector<Text> Split_lines(const Text& text) {
  std::vector<Text> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of(u"\r\n", start);
    // Without a further line end the rest of the text is the last line; start then becomes size +
    // 1, which ends the loop.
    const size_t stop = end == Text::npos ? text.size() : end;
    // CR LF counts as two ends with an empty line between them, dropped here: "a", CR, LF, "b"
    // gives "a" (0 to 1), nothing (2 to 2), then "b" (3 to 4).
    if (stop > start) lines.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
  return lines;
}

// The handle is global to the module state, so nested objects must be destroyed in reverse order,
// as locals are, for the right one to come back.
ProgramResources::ProgramResources() : m_previous(AfxGetResourceHandle()) {
  AfxSetResourceHandle(AfxGetInstanceHandle());
}

ProgramResources::~ProgramResources() { AfxSetResourceHandle(m_previous); }

// ---- the password

CSecurityDlg::CSecurityDlg() : CDialog(kSecurityTemplate) {}

BOOL CSecurityDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GotoDlgCtrl(GetDlgItem(kPasswordField));
  // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the first
  // control.
  return FALSE;
}

void CSecurityDlg::OnOK() {
  m_password = Item_text(*this, kPasswordField);
  EndDialog(IDOK);
}

void CSecurityDlg::OnCancel() {
  // After a cancel the caller finds an empty password, not one left from before.
  m_password.Empty();
  EndDialog(IDCANCEL);
}

// ---- the option list

BEGIN_MESSAGE_MAP(CStringListDlg, CDialog)
  ON_LBN_SELCHANGE(kListBox, OnSelChange)
  ON_BN_CLICKED(kAddButton, OnAdd)
  ON_BN_CLICKED(kRemoveButton, OnRemove)
  ON_BN_CLICKED(kCopyButton, OnCopy)
  ON_BN_CLICKED(kPasteButton, OnPaste)
  ON_BN_CLICKED(kDoneButton, OnDone)
END_MESSAGE_MAP()

CStringListDlg::CStringListDlg(std::vector<Text>& list) : CDialog(kStringListTemplate), m_options(list) {}

BOOL CStringListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Ties m_list to the control; the calls on m_list below and in the handlers need this first.
  m_list.SubclassDlgItem(kListBox, this);
  for (const Text& option : m_options) m_list.AddString(option.c_str());
  // The upper arrow moves the entry up the list (a change of -1).
  SendDlgItemMessageW(m_hWnd, kOrderSpin, UDM_SETRANGE32, 100, 0);
  // Half way along the range, so there is room for a step in both directions.
  SendDlgItemMessageW(m_hWnd, kOrderSpin, UDM_SETPOS32, 0, 50);
  GotoDlgCtrl(GetDlgItem(kEntryField));
  return FALSE;
}

BOOL CStringListDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kOrderSpin && header->code == UDN_DELTAPOS) {
    // iDelta can be more than one step when an arrow is held down; MoveSelected limits it.
    MoveSelected(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
    *result = 1;  // the control's own position stays; only the entry moves
    return TRUE;
  }
  return CDialog::OnNotify(wParam, lParam, result);
}

void CStringListDlg::OnSelChange() {
  CString text;
  m_list.GetText(m_list.GetCurSel(), text);
  SetDlgItemText(kEntryField, text);
}

void CStringListDlg::OnAdd() {
  m_list.AddString(Item_text(*this, kEntryField));
  SetDlgItemText(kEntryField, u"");
}

void CStringListDlg::OnRemove() {
  const int selected = m_list.GetCurSel();
  // GetCurSel gives -1 when nothing is selected, and then nothing is removed.
  if (selected >= 0) m_list.DeleteString(static_cast<UINT>(selected));
}

void CStringListDlg::MoveSelected(int change) {
  const int selected = m_list.GetCurSel();
  const int count = m_list.GetCount();
  if (selected < 0 || selected >= count) return;
  // The sum is made in 64 bits so that a large change cannot overflow before it is clamped. In a
  // list of four, entry 0 moved by -1 stays at 0, and entry 2 moved by 5 goes to 7, then back to
  // 3.
  const long long wanted = std::max<long long>(0, static_cast<long long>(selected) + change);
  const int position = static_cast<int>(std::min<long long>(wanted, count - 1));
  CString text;
  m_list.GetText(selected, text);
  m_list.DeleteString(static_cast<UINT>(selected));
  // The position counts in the list without the entry, so it is also the entry's final index;
  // count - 1 then means the end. Deleting dropped the selection, which is why it is set again,
  // letting repeated clicks move the same entry.
  m_list.InsertString(position, text);
  m_list.SetCurSel(position);
}

void CStringListDlg::OnCopy() {
  Text all;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    CString entry;
    m_list.GetText(i, entry);
    all += entry.GetString();
    all += u"\r\n";
  }
  // The clipboard takes movable global memory; the extra unit is for the terminator written below.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (all.size() + 1) * sizeof(char16_t));
  if (!block) return;
  char16_t* at = static_cast<char16_t*>(GlobalLock(block));
  if (!at) {
    GlobalFree(block);
    return;
  }
  std::copy(all.begin(), all.end(), at);
  at[all.size()] = 0;
  GlobalUnlock(block);
  if (!OpenClipboard(m_hWnd)) {
    GlobalFree(block);
    return;
  }
  // Makes this window the clipboard's owner, and has to come before SetClipboardData.
  EmptyClipboard();
  // On success the system owns the block and it must not be freed here; on failure it is still
  // ours.
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
}

// Replaces the whole list with the lines of the clipboard's text. The text is copied while the
// clipboard is open, because the handle belongs to the clipboard and may not be used after
// closing. Without Unicode text on the clipboard the list stays as it was.
void CStringListDlg::OnPaste() {
  if (!OpenClipboard(m_hWnd)) return;
  Text text;
  bool have = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    const SIZE_T units = GlobalSize(data) / sizeof(char16_t);
    if (const char16_t* at = static_cast<const char16_t*>(GlobalLock(data))) {
      // Up to the terminator, never past the block.
      text.assign(at, std::find(at, at + units, u'\0'));
      GlobalUnlock(data);
      have = true;
    }
  }
  CloseClipboard();
  if (!have) return;
  m_list.ResetContent();
  for (const Text& line : Split_lines(text)) m_list.AddString(line.c_str());
}

// The only place that writes the caller's list: until then adding, removing, moving and pasting
// change just the list box, so a cancel leaves the options alone.
void CStringListDlg::OnDone() {
  std::vector<Text> entries;
  for (int i = 0; i < m_list.GetCount(); ++i) {
    CString entry;
    m_list.GetText(i, entry);
    entries.emplace_back(entry.GetString());
  }
  m_options = std::move(entries);
  EndDialog(IDOK);
}

// ---- the help

CHelpXmlDlg::CHelpXmlDlg(ItemHelp& help) : CDialog(kHelpTemplate), m_help(help) {}

BOOL CHelpXmlDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  const std::pair<int, const Text*> singles[] = {{kHelpTitle, &m_help.title},         {kHelpReference, &m_help.reference},
                                                 {kHelpRange, &m_help.range},         {kHelpDefault, &m_help.defaultText},
                                                 {kHelpCopyright, &m_help.copyright}};
  for (const auto& [id, text] : singles) {
    if (!text->empty()) SetDlgItemText(id, text->c_str());
  }
  SetDlgItemText(kHelpBody, Box_text(m_help.body));
  SetDlgItemText(kHelpOptions, Box_text(m_help.options));
  SetDlgItemText(kHelpExamples, Box_text(m_help.examples));
  return TRUE;
}

// Writes through the reference into the caller's help, so there is nothing to copy after DoModal.
// Split_lines undoes Box_text and drops blank lines typed into the boxes.
void CHelpXmlDlg::OnOK() {
  m_help.title = Item_text(*this, kHelpTitle).GetString();
  m_help.reference = Item_text(*this, kHelpReference).GetString();
  m_help.range = Item_text(*this, kHelpRange).GetString();
  m_help.defaultText = Item_text(*this, kHelpDefault).GetString();
  m_help.copyright = Item_text(*this, kHelpCopyright).GetString();
  m_help.body = Split_lines(Item_text(*this, kHelpBody).GetString());
  m_help.options = Split_lines(Item_text(*this, kHelpOptions).GetString());
  m_help.examples = Split_lines(Item_text(*this, kHelpExamples).GetString());
  EndDialog(IDOK);
}

// ---- the item setup

BEGIN_MESSAGE_MAP(CItemSetupDlg, CDialog)
  ON_BN_CLICKED(kSetupList, OnList)
  ON_BN_CLICKED(kSetupHelp, OnHelp)
END_MESSAGE_MAP()

CItemSetupDlg::CItemSetupDlg(CItemType& item)
    : CDialog(kItemSetupTemplate),
      m_item(item),
      m_command(item.command),
      m_subcommand(item.subcommand),
      m_type(item.type),
      m_min(item.min),
      m_max(item.max),
      m_order(item.order),
      m_name(item.name.c_str()),
      m_path(item.path.c_str()),
      m_prompt(item.prompt.c_str()),
      m_scope(item.scope.c_str()),
      m_hidden(item.hidden),
      m_required(item.required),
      m_multiple(item.multiple) {}

BOOL CItemSetupDlg::OnInitDialog() {
  // The base call runs DoDataExchange, which fills the number fields; the other controls are set
  // below.
  CDialog::OnInitDialog();
  HWND types = GetDlgItem(kSetupType);
  // Names are added in code order so that an entry's index is its type code, as OnOK assumes; a
  // sorted box would break this. A type outside 0-13 selects nothing.
  for (int code = 0; code < kTypeCount; ++code)
    ::SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Type_name(code)));
  ::SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(m_type >= 0 && m_type < kTypeCount ? m_type : -1), 0);
  SetDlgItemText(kSetupName, m_name);
  SetDlgItemText(kSetupPrompt, m_prompt);
  SetDlgItemText(kSetupPath, m_path);
  SetDlgItemText(kSetupScope, m_scope);
  CheckDlgButton(m_hWnd, kSetupHidden, m_hidden ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(m_hWnd, kSetupRequired, m_required ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(m_hWnd, kSetupMultiple, m_multiple ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// Runs in both directions: to the controls when the dialog opens, from them on UpdateData(TRUE).
// Each range check must directly follow the exchange of its own field, as it reports on the last
// control exchanged. The 0-255 limits are what let CopyTo narrow both numbers to a byte without
// loss.
void CItemSetupDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kSetupCommand, m_command);
  DDV_MinMaxInt(dx, m_command, 0, 255);
  DDX_Text(dx, kSetupSubcommand, m_subcommand);
  DDV_MinMaxInt(dx, m_subcommand, 0, 255);
  DDX_Text(dx, kSetupMin, m_min);
  DDX_Text(dx, kSetupMax, m_max);
  DDX_Text(dx, kSetupOrder, m_order);
}

void CItemSetupDlg::OnOK() {
  // A number out of its range keeps the dialog open after its message.
  if (!UpdateData(TRUE)) return;
  const LRESULT type = SendDlgItemMessageW(m_hWnd, kSetupType, CB_GETCURSEL, 0, 0);
  // With nothing selected m_type keeps the item's own code, so an unknown type survives OK.
  if (type != CB_ERR) m_type = static_cast<int>(type);
  m_name = Item_text(*this, kSetupName);
  m_prompt = Item_text(*this, kSetupPrompt);
  m_path = QxWindowText(GetDlgItem(kSetupPath));
  m_scope = Item_text(*this, kSetupScope);
  m_hidden = IsDlgButtonChecked(m_hWnd, kSetupHidden) == BST_CHECKED;
  m_required = IsDlgButtonChecked(m_hWnd, kSetupRequired) == BST_CHECKED;
  m_multiple = IsDlgButtonChecked(m_hWnd, kSetupMultiple) == BST_CHECKED;
  EndDialog(IDOK);
}

// No resource module is switched here, so the one the setup was opened with must still be in
// force; the same holds for OnHelp.
void CItemSetupDlg::OnList() {
  CStringListDlg list(m_item.options);
  list.DoModal();
}

void CItemSetupDlg::OnHelp() {
  CHelpXmlDlg help(m_item.help);
  help.DoModal();
}

// Meant for use after OK, since until then the members hold the values the constructor took.
// Options, help, default and records are not touched, so a different target item keeps its own.
void CItemSetupDlg::CopyTo(CItemType* item) const {
  item->command = static_cast<uint8_t>(m_command);
  item->subcommand = static_cast<uint8_t>(m_subcommand);
  item->name = m_name.GetString();
  item->path = m_path.GetString();
  item->prompt = m_prompt.GetString();
  item->type = m_type;
  item->scope = m_scope.GetString();
  item->max = m_max;
  item->min = m_min;
  item->order = m_order;
  item->multiple = m_multiple != FALSE;
  item->hidden = m_hidden != FALSE;
  item->required = m_required != FALSE;
}
