/*
 * Runs the modal dialogs in which a person sets sizes, colours, texts, field values, speech and
 * script actions, and tests. The caller fills a dialog's members before showing it and reads them
 * back after OK. Plain controls travel through DoDataExchange; lists, radio buttons and spins are
 * mostly filled by OnInitDialog after the base class has done its loading, and are read back on
 * saving or in OnOK. The styled dialogs share one packed attribute. Scripts and persistent
 * variables come from the lists of Client_scripts(), and the script combo keeps pointers into
 * them, so it must be refilled when the scripts are reloaded.
 */
#include "desktop/reformatdesign/rule_dialogs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "desktop/reformatdesign/client_files.h"
#include "desktop/reformatdesign/dialog_controls.h"
#include "desktop/reformatdesign/editor_launch.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/ui/updown.h"
#include "shared/text/text.h"

using namespace gridmorph_dialogs;

namespace {

// The limits named Chars count UTF-16 units in a control, those named Bytes count the converted
// ANSI or UTF-8 text without its final zero. One character can need several bytes, so the two
// kinds must not be exchanged.
constexpr int kTestTextChars = 300;
constexpr int kFieldValueChars = 100;
constexpr int kSpeechTextChars = 1000;
// Lies below the 1999 bytes that an appended action keeps, so settings of one byte per character
// are stored whole.
constexpr int kSpeechSettingsChars = 1900;
// Far larger than a script name because the combo also shows a reference with its old arguments,
// written name(arguments).
constexpr int kScriptComboChars = 2099;
constexpr int kScriptNameBytes = 99;
constexpr int kScriptArgumentBytes = 1999;
// Serves twice: as the typing limit of the combo in characters, and as the limit in bytes when the
// name is converted to ANSI.
constexpr int kHostNameChars = 59;
constexpr int kVariableNameBytes = 99;
constexpr int kVariableValueBytes = 4299;
// A UTF-8 name never becomes longer in UTF-16 units than it was in bytes, so a name of 99 bytes
// fits with its final zero.
constexpr int kVariableChars = 100;

// The position in this table is the colour value itself, the number stored in the attribute and in
// the item data of the combos. Reordering the names would give existing layouts other colours on
// the screen of these dialogs.
const WCHAR* const kColourNames[kColourCount] = {
    u"Black",        u"Red",        u"Green",        u"Yellow",        u"Blue",        u"Magenta",
    u"Cyan",         u"White",      u"Bright Black", u"Bright Red",    u"Bright Green", u"Bright Yellow",
    u"Bright Blue",  u"Bright Magenta", u"Bright Cyan", u"Bright White"};

// A weight as one choice out of several, although the attribute keeps it as flags. The flags are
// in the form they have after the attribute is shifted right by 16.
struct Weight {
  const WCHAR* name;
  DWORD flags;
};
// Normal has to stay first: it has no flag to test for, and ShowStyle takes entry 0 as the choice
// when no later entry matches.
const Weight kWeights[] = {{u"Normal", 0}, {u"Faint", kFlagFaint}, {u"Bold", kFlagBold}};

// The style boxes and the flag each stands for.
struct StyleBox {
  int id;
  DWORD flag;
};
// ShowStyle and ReadStyle both walk this table, so a new style needs a row here.
// CCopyAttributes::OnModeChanged has its own list of controls to enable and must be extended as
// well.
const StyleBox kStyleBoxes[] = {{IDC_ITALIC, kFlagItalic},
                                {IDC_UNDERLINED, kFlagUnderlined},
                                {IDC_CROSSED_OUT, kFlagCrossedOut},
                                {IDC_REVERSED, kFlagReversed},
                                {IDC_BLINKING, kFlagBlinking}};


// The whole-character prefix of `text` whose ANSI form has at most `limit`
// bytes.
std::string Ansi_prefix(const std::u16string& text, int limit) {
  // Two bytes per unit leave room for a double-byte code page. Zero units are handled apart
  // because WideCharToMultiByte reports a zero length as an error; a failed call likewise ends as
  // an empty string.
  auto convert = [&](int units) {
    std::string out(static_cast<size_t>(units) * 2 + 1, '\0');
    const int bytes = units ? WideCharToMultiByte(CP_ACP, 0, text.c_str(), units, out.data(),
                                                  static_cast<int>(out.size()), nullptr, nullptr)
                            : 0;
    out.resize(static_cast<size_t>(std::max(bytes, 0)));
    return out;
  };
  int units = static_cast<int>(text.size());
  std::string out = convert(units);
  // The number of bytes per character varies, so the prefix is converted anew after each
  // shortening instead of cutting the bytes, which could split a double-byte character.
  while (static_cast<int>(out.size()) > limit && units > 0) {
    --units;
    // When the unit just dropped was the second half of a surrogate pair, the first half goes too.
    // With one letter followed by a pair, 3 units first become 2, the last of which is a lone high
    // half, and so become 1.
    if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
    out = convert(units);
  }
  return out;
}

}  // namespace

namespace {
// A null pointer counts as an empty text, so names from the lists can be passed without a test.
CString Wide_of_utf8_text(const char* text) { return CString(gridmorph::Wide_of(text ? text : "").c_str()); }
}  // namespace

// Null stands for a value outside the table, so a caller must test the result before using it as
// text.
const WCHAR* Colour_name(int value) { return value >= 0 && value < kColourCount ? kColourNames[value] : nullptr; }

// The buffer has one byte more than the limit, for the final zero. The count returned by the
// conversion becomes the length of the result, and a negative count gives an empty string.
std::string Utf8_cut(const CString& text, int limit) {
  std::string out(static_cast<size_t>(limit) + 1, '\0');
  const int written = Utf16_to_utf8(out.data(), limit + 1, text.GetString(), -1);
  out.resize(static_cast<size_t>(std::max(written, 0)));
  return out;
}

// The limit counts bytes of the ANSI form, and the cut falls between whole characters.
std::string Ansi_cut(const CString& text, int limit) { return Ansi_prefix(text.GetString(), limit); }

CString Wide_of_ansi(const char* text) {
  if (!text || !*text) return CString();
  const int length = static_cast<int>(strlen(text));
  // One unit per byte is enough, since a multibyte character never yields more units than it has
  // bytes. The length is passed without the final zero, so none is written; the extra unit, zero
  // from the start, ends the text.
  std::u16string out(static_cast<size_t>(length) + 1, u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), static_cast<int>(out.size()));
  return CString(out.c_str());
}

// Builds a text such as "Name (String), Count (Number)". A null name, a script that is not loaded
// and a script without parameters all give an empty hint, and ShowParameterHint treats the three
// alike.
std::u16string Script_parameter_hint(const char* name) {
  const QX_Macro* script = name ? Loaded_script(name) : nullptr;
  std::u16string hint;
  for (const QX_Macro_Parameter* parameter = script ? script->parameters : nullptr; parameter;
       parameter = parameter->next) {
    if (!hint.empty()) hint += u", ";
    hint += Wide_of_ansi(parameter->name).GetString();
    // A parameter with another type character is listed by its name alone.
    switch (parameter->typeCharacter) {
      case '!': hint += u" (String)"; break;
      case '"': hint += u" (Number)"; break;
      case '$': hint += u" (Boolean)"; break;
      default: break;
    }
  }
  return hint;
}

// --- Screen Size ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScreenSize, CDialog)
  ON_BN_CLICKED(IDC_HELP_SCREEN_SIZE, OnHelp)
END_MESSAGE_MAP()

CScreenSize::CScreenSize(UINT deviceRows, UINT deviceColumns, CWnd* parent)
    : CDialog(IDD_SCREEN_SIZE, parent), m_nDeviceRows(deviceRows), m_nDeviceColumns(deviceColumns) {}

BOOL CScreenSize::OnInitDialog() {
  // Zero in either size means that there is no device area to tell about, and the template's text
  // then stays as it is.
  if (m_nDeviceRows > 0 && m_nDeviceColumns > 0) {
    WCHAR area[128] = {};
    StringCchPrintfW(area, 128, u"\nThe device area is %u Rows and %u Columns.", m_nDeviceRows, m_nDeviceColumns);
    ::SetDlgItemTextW(m_hWnd, IDC_SIZE_TEXT, Text_of(m_hWnd, IDC_SIZE_TEXT) + area);
  }
  return CDialog::OnInitDialog();
}

// Each range check directly follows the exchange of its own value, because MFC puts the focus on
// the control exchanged last when a check fails. Moving both checks to the end would send the
// person to the wrong field.
void CScreenSize::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_ROWS, m_nRows);
  DDV_MinMaxInt(dx, m_nRows, 1, 28);
  DDX_Text(dx, IDC_COLUMNS, m_nColumns);
  // As wide as the modified pane lets its edge be dragged.
  DDV_MinMaxInt(dx, m_nColumns, 1, 132);
  DDX_Check(dx, IDC_APPLY_ALL, m_bApplyToAll);
}

void CScreenSize::OnHelp() { Help(this, IDD_SCREEN_SIZE); }

// --- Font Size ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFontSize, CDialog)
  ON_BN_CLICKED(IDC_DEFAULT_RADIO, OnDefault)
  ON_BN_CLICKED(IDC_POINT_SIZE_RADIO, OnPointSize)
  ON_BN_CLICKED(IDC_HELP_SIZE, OnHelp)
END_MESSAGE_MAP()

CFontSize::CFontSize(CWnd* parent) : CDialog(IDD_FONT_SIZE, parent) {}

// A size of 0 means the default. The field then still shows a number, but greyed: with m_nFontSize
// 0 and m_nDefaultShown 12, the Default button is chosen and 12 stands in the disabled field.
BOOL CFontSize::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // The range begins at 1, which leaves 0 free to mean the default. It is set before the position
  // so that the position falls within it.
  Send(m_hWnd, IDC_POINT_SIZE_SPIN, UDM_SETRANGE32, 1, 99);
  const int shown = m_nFontSize ? m_nFontSize : m_nDefaultShown;
  Send(m_hWnd, IDC_POINT_SIZE_SPIN, UDM_SETPOS32, 0, shown);
  ::SetDlgItemInt(m_hWnd, IDC_POINT_SIZE, static_cast<UINT>(shown), TRUE);
  Check(m_hWnd, IDC_POINT_SIZE_RADIO, m_nFontSize != 0);
  Check(m_hWnd, IDC_DEFAULT_RADIO, m_nFontSize == 0);
  Enable(m_hWnd, IDC_POINT_SIZE, m_nFontSize != 0);
  Enable(m_hWnd, IDC_POINT_SIZE_SPIN, m_nFontSize != 0);
  return result;
}

void CFontSize::DoDataExchange(CDataExchange* dx) {
  // On loading, the number and the radio buttons are left to OnInitDialog, which sets them after
  // this call.
  if (!dx->m_bSaveAndValidate) {
    DDX_Check(dx, IDC_APPLY_ALL, m_bApplyToAll);
    return;
  }
  int size = 0;
  DDX_Text(dx, IDC_POINT_SIZE, size);
  // Runs before the radio buttons are looked at, so the number has to lie between 1 and 99 even
  // when Default is chosen. For the same reason m_nDefaultShown must be in that range.
  DDV_MinMaxInt(dx, size, 1, 99);
  DDX_Check(dx, IDC_APPLY_ALL, m_bApplyToAll);
  m_nFontSize = Checked(m_hWnd, IDC_DEFAULT_RADIO) ? 0 : size;
}

// Greys the number but leaves it standing, so a return to the point size finds it again.
void CFontSize::OnDefault() {
  Enable(m_hWnd, IDC_POINT_SIZE, false);
  Enable(m_hWnd, IDC_POINT_SIZE_SPIN, false);
}

void CFontSize::OnPointSize() {
  Enable(m_hWnd, IDC_POINT_SIZE, true);
  Enable(m_hWnd, IDC_POINT_SIZE_SPIN, true);
}

void CFontSize::OnHelp() { Help(this, IDD_FONT_SIZE); }

// --- Background Color -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackgroundColor, CDialog)
  ON_BN_CLICKED(IDC_DEFAULT_RADIO, OnDefault)
  ON_BN_CLICKED(IDC_CHOSEN_BACKGROUND, OnChosen)
  ON_BN_CLICKED(IDC_APPLY_ALL, OnAllScreens)
END_MESSAGE_MAP()

CBackgroundColor::CBackgroundColor(CWnd* parent) : CDialog(IDD_BACKGROUND_COLOR, parent) {}

BOOL CBackgroundColor::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  for (int value = 0; value < kColourCount; ++value) Add_entry(m_hWnd, IDC_BACKGROUND, kColourNames[value], value);
  // The member is the colour value plus 1, which keeps 0 for the default although Black has the
  // value 0. For the default this asks for -1, a value that no entry carries.
  Select_data(m_hWnd, IDC_BACKGROUND, m_nBackground - 1);
  // Set after the base class has loaded the members into these boxes, so the dialog opens in this
  // state whatever the caller put into them.
  Check(m_hWnd, IDC_APPLY_TO_ITEMS, true);
  Check(m_hWnd, IDC_APPLY_COLLECTION_BACKGROUND, false);
  Check(m_hWnd, IDC_APPLY_ALL, false);
  Check(m_hWnd, IDC_CHOSEN_BACKGROUND, m_nBackground != 0);
  Check(m_hWnd, IDC_DEFAULT_RADIO, m_nBackground == 0);
  Enable(m_hWnd, IDC_BACKGROUND, m_nBackground != 0);
  return result;
}

void CBackgroundColor::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, IDC_APPLY_TO_ITEMS, m_bApplyToItems);
  DDX_Check(dx, IDC_APPLY_COLLECTION_BACKGROUND, m_bApplyToCollection);
  DDX_Check(dx, IDC_APPLY_ALL, m_bApplyToAll);
  if (dx->m_bSaveAndValidate) {
    const int index = static_cast<int>(Send(m_hWnd, IDC_BACKGROUND, CB_GETCURSEL));
    // Default, or a combo without a selection, gives 0. Black with value 0 becomes 1 and Red
    // becomes 2, the reverse of the subtraction in OnInitDialog.
    m_nBackground = Checked(m_hWnd, IDC_DEFAULT_RADIO) || index < 0
                        ? 0
                        : static_cast<int>(Selected_data(m_hWnd, IDC_BACKGROUND)) + 1;
  }
}

void CBackgroundColor::OnDefault() { Enable(m_hWnd, IDC_BACKGROUND, false); }

// Opens the list at once, since choosing this button is of use only with a colour.
void CBackgroundColor::OnChosen() {
  Enable(m_hWnd, IDC_BACKGROUND, true);
  Send(m_hWnd, IDC_BACKGROUND, CB_SHOWDROPDOWN, TRUE);
}

// Applying to all screens includes the collection's background, so that box is ticked and locked.
// It is still read on OK, because DDX_Check also reads a disabled box. Unticking all screens
// unlocks the box but leaves its tick.
void CBackgroundColor::OnAllScreens() {
  if (Checked(m_hWnd, IDC_APPLY_ALL)) {
    Check(m_hWnd, IDC_APPLY_COLLECTION_BACKGROUND, true);
    Enable(m_hWnd, IDC_APPLY_COLLECTION_BACKGROUND, false);
  } else {
    Enable(m_hWnd, IDC_APPLY_COLLECTION_BACKGROUND, true);
  }
}

// --- The style controls ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStyledDialog, CDialog)
  ON_BN_CLICKED(IDC_DOUBLE_WIDTH, OnDoubleWidth)
  ON_BN_CLICKED(IDC_DOUBLE_HEIGHT, OnDoubleHeight)
END_MESSAGE_MAP()

void CStyledDialog::ShowStyle() {
  // The attribute is packed: the lowest byte is the foreground, the next one the background, and
  // the upper 16 bits are the style flags. The combos are emptied first, so a second call does not
  // double their entries.
  for (int id : {IDC_FOREGROUND, IDC_BACKGROUND}) {
    Send(m_hWnd, id, CB_RESETCONTENT);
    for (int value = 0; value < kColourCount; ++value) Add_entry(m_hWnd, id, kColourNames[value], value);
  }
  Select_data(m_hWnd, IDC_FOREGROUND, static_cast<LPARAM>(m_dwAttribute & 0xFF));
  Select_data(m_hWnd, IDC_BACKGROUND, static_cast<LPARAM>((m_dwAttribute >> 8) & 0xFF));
  Send(m_hWnd, IDC_WEIGHT, CB_RESETCONTENT);
  const DWORD flags = m_dwAttribute >> 16;
  int weight = 0;
  for (int index = 0; index < static_cast<int>(std::size(kWeights)); ++index) {
    Add_entry(m_hWnd, IDC_WEIGHT, kWeights[index].name, static_cast<LPARAM>(kWeights[index].flags));
    // A later match replaces an earlier one, so an attribute with both the faint and the bold flag
    // is shown as Bold.
    if (index == 0 || (flags & kWeights[index].flags)) weight = index;
  }
  Send(m_hWnd, IDC_WEIGHT, CB_SETCURSEL, static_cast<WPARAM>(weight));
  for (const StyleBox& box : kStyleBoxes) Check(m_hWnd, box.id, (flags & box.flag) != 0);
  // The size mode is 0 for normal, 1 for double width and 2 for double height, so at most one box
  // gets a tick here.
  Check(m_hWnd, IDC_DOUBLE_WIDTH, m_nSizeMode == 1);
  Check(m_hWnd, IDC_DOUBLE_HEIGHT, m_nSizeMode == 2);
  FollowWidthBoxes();
}

// A ticked box locks the other, so the two cannot be ticked together by hand; unticking frees
// both. ShowStyle calls this too, as it sets the ticks itself.
void CStyledDialog::FollowWidthBoxes() {
  Enable(m_hWnd, IDC_DOUBLE_HEIGHT, !Checked(m_hWnd, IDC_DOUBLE_WIDTH));
  Enable(m_hWnd, IDC_DOUBLE_WIDTH, !Checked(m_hWnd, IDC_DOUBLE_HEIGHT));
}

void CStyledDialog::OnDoubleWidth() { FollowWidthBoxes(); }
void CStyledDialog::OnDoubleHeight() { FollowWidthBoxes(); }

void CStyledDialog::ReadStyle() {
  // Rebuilds the attribute from the controls alone. A flag that has neither a weight nor a style
  // box is not carried over from the old value.
  DWORD flags = static_cast<DWORD>(Selected_data(m_hWnd, IDC_WEIGHT));
  for (const StyleBox& box : kStyleBoxes)
    if (Checked(m_hWnd, box.id)) flags |= box.flag;
  const DWORD foreground = static_cast<DWORD>(Selected_data(m_hWnd, IDC_FOREGROUND)) & 0xFF;
  const DWORD background = static_cast<DWORD>(Selected_data(m_hWnd, IDC_BACKGROUND)) & 0xFF;
  // The shift binds more tightly than the or. White on Red without flags is 7 | 1 << 8, that is
  // 0x107. The masks above keep a colour within its byte, so it cannot spill into its neighbour.
  m_dwAttribute = foreground | background << 8 | flags << 16;
  m_nSizeMode = Checked(m_hWnd, IDC_DOUBLE_HEIGHT) ? 2 : Checked(m_hWnd, IDC_DOUBLE_WIDTH) ? 1 : 0;
}

// --- Reformatted Screen Text ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextEdit, CStyledDialog)
  ON_BN_CLICKED(IDC_TEXT_RADIO, OnKindChanged)
  ON_BN_CLICKED(IDC_VARIABLE_RADIO, OnKindChanged)
  ON_BN_CLICKED(IDC_HELP_STYLED, OnHelp)
END_MESSAGE_MAP()

CTextEdit::CTextEdit(CWnd* parent) : CStyledDialog(IDD_TEXT_EDIT, parent) {}

BOOL CTextEdit::OnInitDialog() {
  CDialog::OnInitDialog();
  Limit(m_hWnd, IDC_TEXT, 1196);
  // The current variable goes in first and without a search, so it is offered even when the loaded
  // scripts no longer have it.
  if (!m_variable.IsEmpty()) Add_entry(m_hWnd, IDC_VARIABLE, m_variable, 0);
  const PersistentLists& variables = Client_scripts().variables;
  // Skips a name that the combo already has, such as the current variable or one that occurs in
  // two of the three lists.
  auto offer = [&](const char* name) {
    WCHAR wide[kVariableChars + 1] = {};
    Utf8_to_utf16(wide, kVariableChars + 1, name, -1);
    if (Find_exact(m_hWnd, IDC_VARIABLE, wide) < 0) Add_entry(m_hWnd, IDC_VARIABLE, wide, 0);
  };
  for (const PersistentString* at = variables.strings; at; at = at->next) offer(at->variable.name);
  for (const PersistentNumber* at = variables.numbers; at; at = at->next) offer(at->variable.name);
  for (const PersistentBoolean* at = variables.booleans; at; at = at->next) offer(at->variable.name);
  ::SetDlgItemTextW(m_hWnd, IDC_VARIABLE, m_variable);
  Check(m_hWnd, IDC_VARIABLE_RADIO, m_bUseVariable != 0);
  Check(m_hWnd, IDC_TEXT_RADIO, m_bUseVariable == 0);
  // Reads the radio buttons, so it has to follow the two lines that set them.
  OnKindChanged();
  ShowStyle();
  if (m_bAlternativeWording) ::SetDlgItemTextW(m_hWnd, IDC_APPLY_COLLECTION, Loaded(IDS_CHANGE_EVERYWHERE));
  GotoDlgCtrl(::GetDlgItem(m_hWnd, m_bUseVariable ? IDC_VARIABLE : IDC_TEXT));
  // FALSE tells the dialog manager that the focus has been set here; with TRUE it would move it to
  // the first control in the tab order.
  return FALSE;
}

void CTextEdit::OnKindChanged() {
  const bool variable = Checked(m_hWnd, IDC_VARIABLE_RADIO);
  Enable(m_hWnd, IDC_TEXT, !variable);
  Enable(m_hWnd, IDC_VARIABLE, variable);
}

void CTextEdit::DoDataExchange(CDataExchange* dx) {
  // The text is exchanged even when a variable is chosen, and the variable's name is read even
  // when a text is. m_bUseVariable alone decides which of the two counts.
  DDX_Text(dx, IDC_TEXT, m_text);
  DDX_Check(dx, IDC_APPLY_COLLECTION, m_bApplyToCollection);
  if (!dx->m_bSaveAndValidate) return;
  m_variable = Text_of(m_hWnd, IDC_VARIABLE);
  m_bUseVariable = Checked(m_hWnd, IDC_VARIABLE_RADIO) ? 1 : 0;
  ReadStyle();
}

void CTextEdit::OnHelp() { Help(this, IDD_TEXT_EDIT); }

// --- Copy Attributes ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CCopyAttributes, CStyledDialog)
  ON_BN_CLICKED(IDC_KEEP_ATTRIBUTES, OnModeChanged)
  ON_BN_CLICKED(IDC_CUSTOM_ATTRIBUTES, OnModeChanged)
  ON_BN_CLICKED(IDC_HELP_STYLED, OnHelp)
END_MESSAGE_MAP()

CCopyAttributes::CCopyAttributes(CWnd* parent) : CStyledDialog(IDD_COPY_ATTRIBUTES, parent) {}

BOOL CCopyAttributes::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  // Bit 0 of the mode means own attributes instead of the host's, bit 1 restricts them to the
  // cursor.
  Check(m_hWnd, IDC_CUSTOM_ATTRIBUTES, (m_dwMode & 1) != 0);
  Check(m_hWnd, IDC_KEEP_ATTRIBUTES, (m_dwMode & 1) == 0);
  Check(m_hWnd, IDC_CURSOR_ONLY, (m_dwMode & 2) != 0);
  ShowStyle();
  // Has to come after ShowStyle, which unlocks the two width boxes through FollowWidthBoxes. In
  // the other order they would stay usable while the host's attributes are kept.
  OnModeChanged();
  if (m_bHideApply) ::ShowWindow(::GetDlgItem(m_hWnd, IDC_APPLY_COLLECTION), SW_HIDE);
  return result;
}

void CCopyAttributes::OnModeChanged() {
  const bool custom = Checked(m_hWnd, IDC_CUSTOM_ATTRIBUTES);
  for (int id : {IDC_CUSTOM_GROUP, IDC_CURSOR_ONLY, IDC_LABEL_FOREGROUND, IDC_LABEL_BACKGROUND, IDC_LABEL_WEIGHT,
                 IDC_FOREGROUND, IDC_BACKGROUND, IDC_WEIGHT, IDC_ITALIC, IDC_UNDERLINED, IDC_CROSSED_OUT,
                 IDC_REVERSED, IDC_BLINKING})
    Enable(m_hWnd, id, custom);
  // The width boxes are not in the list above because they lock each other; enabling both outright
  // would undo that.
  if (custom) {
    FollowWidthBoxes();
  } else {
    Enable(m_hWnd, IDC_DOUBLE_WIDTH, false);
    Enable(m_hWnd, IDC_DOUBLE_HEIGHT, false);
  }
}

void CCopyAttributes::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, IDC_APPLY_COLLECTION, m_bApplyToCollection);
  if (!dx->m_bSaveAndValidate) return;
  // Yields 0 for keeping, 1 for own attributes and 3 for own attributes at the cursor only. The
  // mode is never 2, since the cursor box counts only together with own attributes.
  m_dwMode = Checked(m_hWnd, IDC_KEEP_ATTRIBUTES) ? 0 : Checked(m_hWnd, IDC_CURSOR_ONLY) ? 3 : 1;
  ReadStyle();
}

void CCopyAttributes::OnHelp() { Help(this, IDD_COPY_ATTRIBUTES); }

// --- Initial Field Value --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFieldValue, CDialog)
  ON_BN_CLICKED(IDC_HELP_FIELD_VALUE, OnHelp)
END_MESSAGE_MAP()

CFieldValue::CFieldValue(CWnd* parent) : CDialog(IDD_FIELD_VALUE, parent) {}

BOOL CFieldValue::OnInitDialog() {
  // Stops the typing at the limit; the check in DoDataExchange applies the same number on OK, so
  // both must use the one constant.
  Limit(m_hWnd, IDC_FIELD_VALUE, kFieldValueChars);
  return CDialog::OnInitDialog();
}

void CFieldValue::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_FIELD_VALUE, m_value);
  DDV_MaxChars(dx, m_value, kFieldValueChars);
}

void CFieldValue::OnHelp() { Help(this, IDD_FIELD_VALUE); }

// --- Text-to-Speech -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextToSpeech, CDialog)
  ON_BN_CLICKED(IDC_HELP_TTS, OnHelp)
END_MESSAGE_MAP()

CTextToSpeech::CTextToSpeech(CWnd* parent) : CDialog(IDD_TEXT_TO_SPEECH, parent) {}

BOOL CTextToSpeech::OnInitDialog() {
  Limit(m_hWnd, IDC_TEXT, kSpeechTextChars);
  Limit(m_hWnd, IDC_TTS_SETTINGS, kSpeechSettingsChars);
  Limit(m_hWnd, IDC_TTS_TEMPORARY, kSpeechSettingsChars);
  // One class serves support and closing actions. The caption is all that differs here; limits and
  // exchange are the same.
  if (m_bClosing) ::SetWindowTextW(m_hWnd, Loaded(IDS_CLOSING_TTS_CAPTION));
  return CDialog::OnInitDialog();
}

// If a length check fails, the exchange ends there and the dialog stays open, so the members of
// later fields keep their former values.
void CTextToSpeech::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_TEXT, m_text);
  DDV_MaxChars(dx, m_text, kSpeechTextChars);
  DDX_Text(dx, IDC_TTS_SETTINGS, m_settings);
  DDV_MaxChars(dx, m_settings, kSpeechSettingsChars);
  DDX_Text(dx, IDC_TTS_TEMPORARY, m_temporarySettings);
  DDV_MaxChars(dx, m_temporarySettings, kSpeechSettingsChars);
}

void CTextToSpeech::OnHelp() { Help(this, IDD_TEXT_TO_SPEECH); }

BEGIN_MESSAGE_MAP(CTextToSpeechCopy, CDialog)
  ON_BN_CLICKED(IDC_HELP_TTS, OnHelp)
END_MESSAGE_MAP()

CTextToSpeechCopy::CTextToSpeechCopy(CWnd* parent) : CDialog(IDD_TEXT_TO_SPEECH_COPY, parent) {}

BOOL CTextToSpeechCopy::OnInitDialog() {
  Limit(m_hWnd, IDC_TTS_SETTINGS, kSpeechSettingsChars);
  Limit(m_hWnd, IDC_TTS_TEMPORARY, kSpeechSettingsChars);
  return CDialog::OnInitDialog();
}

// No text is exchanged, only the two settings strings, under the same limit as in CTextToSpeech.
void CTextToSpeechCopy::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, IDC_TTS_SETTINGS, m_settings);
  DDV_MaxChars(dx, m_settings, kSpeechSettingsChars);
  DDX_Text(dx, IDC_TTS_TEMPORARY, m_temporarySettings);
  DDV_MaxChars(dx, m_temporarySettings, kSpeechSettingsChars);
}

void CTextToSpeechCopy::OnHelp() { Help(this, IDD_TEXT_TO_SPEECH_COPY); }

// --- Script ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScriptingSupport, CDialog)
  ON_CBN_SELCHANGE(IDC_SCRIPT, OnScriptChosen)
  ON_CONTROL(CBN_EDITCHANGE, IDC_SCRIPT, OnScriptTyped)
  ON_BN_CLICKED(IDC_WAIT_FOR_SCRIPT, OnWaitClicked)
  ON_BN_CLICKED(IDC_EDIT_SCRIPTS, OnEditScripts)
  ON_BN_CLICKED(IDC_HELP_SCRIPT, OnHelp)
END_MESSAGE_MAP()

CScriptingSupport::CScriptingSupport(bool closing, CWnd* parent)
    : CDialog(closing ? IDD_CLOSING_SCRIPT : IDD_SCRIPTING_SUPPORT, parent), m_bClosing(closing) {}


BOOL CScriptingSupport::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  Send(m_hWnd, IDC_SCRIPT, CB_LIMITTEXT, kScriptComboChars);
  // Must come before the parameters are written to their field. It ends in ShowParameterHint,
  // which empties both m_parameters and the field for a script without parameters; the line for
  // the field then shows what is left.
  FillScriptList();
  Enable(m_hWnd, IDC_EDIT_SCRIPTS, Editor_present());
  ::SetDlgItemTextW(m_hWnd, IDC_PARAMETERS, Wide_of_ansi(m_parameters.c_str()));
  if (m_bClosing) {
    Check(m_hWnd, IDC_WAIT_FOR_SCRIPT, m_dwWaitMilliseconds > 0);
    WCHAR seconds[32] = {};
    // Three decimals show every millisecond: 1500 appears as 1.500. Without a wait, 0.500 is
    // offered in the greyed field as a start value and is not saved unless the box is ticked.
    StringCchPrintfW(seconds, 32, u"%.3f", m_dwWaitMilliseconds > 0 ? m_dwWaitMilliseconds / 1000.0 : 0.5);
    ::SetDlgItemTextW(m_hWnd, IDC_WAIT_SECONDS, seconds);
    OnWaitClicked();
  }
  return result;
}

// Each entry carries the pointer of its script, which holds only until the scripts are loaded
// again. One of three things ends up selected: the action's script, an extra entry for it, or the
// first script of the list.
void CScriptingSupport::FillScriptList() {
  Send(m_hWnd, IDC_SCRIPT, CB_RESETCONTENT);
  bool selected = false;
  for (const QX_Macro* script = Client_scripts().scripts; script; script = script->next) {
    char name[kScriptNameBytes + 1] = {};
    std::snprintf(name, sizeof name, "%s", script->name);
    const int index = Add_entry(m_hWnd, IDC_SCRIPT, Wide_of_ansi(name), reinterpret_cast<LPARAM>(script));
    // A reference with old arguments does not count as found, because the plain entry would hide
    // those arguments.
    if (index >= 0 && m_oldArguments.empty() && !m_scriptName.empty() && m_scriptName == name) selected = true;
  }
  if (selected) Select_data(m_hWnd, IDC_SCRIPT, reinterpret_cast<LPARAM>(Loaded_script(m_scriptName.c_str())));
  // Adds the reference as an entry of its own, for example Greet(1), when it has old arguments or
  // its script is not in the list. Without this an existing action would silently take another
  // script.
  if (!selected && !m_scriptName.empty()) {
    std::string entry = m_scriptName;
    if (!m_oldArguments.empty()) entry += "(" + m_oldArguments + ")";
    const int index = Add_entry(m_hWnd, IDC_SCRIPT, Wide_of_ansi(entry.c_str()),
                                reinterpret_cast<LPARAM>(Loaded_script(m_scriptName.c_str())));
    Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
  } else if (!selected && Send(m_hWnd, IDC_SCRIPT, CB_GETCOUNT) > 0) {
    // A new action without a script name starts with the first script.
    Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, 0);
  }
  ShowParameterHint(nullptr);
  // With no entry at all there is nothing to choose, so OK is locked.
  Enable(m_hWnd, IDOK, Send(m_hWnd, IDC_SCRIPT, CB_GETCOUNT) > 0);
}

// With null the name is taken from the combo's text, and m_scriptName and m_oldArguments follow
// it. With a name given, both members stay as they are. If the script takes parameters, text
// already in the field is kept; otherwise the field and m_parameters are emptied.
void CScriptingSupport::ShowParameterHint(const char* name) {
  auto clear = [&] {
    ::SetDlgItemTextW(m_hWnd, IDC_PARAMETERS, u"");
    ::SetDlgItemTextW(m_hWnd, IDC_PARAMETER_HINT, u"");
    Enable(m_hWnd, IDC_PARAMETERS, false);
  };
  if (!name) {
    const CString text = Text_of(m_hWnd, IDC_SCRIPT);
    if (text.IsEmpty()) {
      m_parameters.clear();
      clear();
      return;
    }
    Split_script_reference(text.GetString(), &m_scriptName, &m_oldArguments);
    name = m_scriptName.c_str();
  }
  const std::u16string hint = Script_parameter_hint(name);
  if (hint.empty()) {
    m_parameters.clear();
    clear();
    return;
  }
  ::SetDlgItemTextW(m_hWnd, IDC_PARAMETER_HINT, hint.c_str());
  Enable(m_hWnd, IDC_PARAMETERS, true);
}

void CScriptingSupport::OnScriptChosen() {
  // On a selection change the edit part of the combo still holds the former text, so the name
  // comes from the entry itself and not from the window text.
  const auto* script = reinterpret_cast<const QX_Macro*>(Selected_data(m_hWnd, IDC_SCRIPT));
  if (!script) {
    // An entry of a script that is not loaded: its own text names it.
    const int index = static_cast<int>(Send(m_hWnd, IDC_SCRIPT, CB_GETCURSEL));
    if (index >= 0) {
      const int length = static_cast<int>(Send(m_hWnd, IDC_SCRIPT, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
      // The length excludes the final zero, hence the added unit. An error is reported as -1 and
      // is raised to 0 before it is used as a size.
      std::u16string entry(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
      Send(m_hWnd, IDC_SCRIPT, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
      Split_script_reference(entry.c_str(), &m_scriptName, &m_oldArguments);
    }
    ShowParameterHint(m_scriptName.c_str());
    return;
  }
  m_scriptName = script->name;
  // A loaded script chosen from the list comes without old arguments, so those of the former
  // reference must not remain.
  m_oldArguments.clear();
  ShowParameterHint(m_scriptName.c_str());
}

// This notice comes after the edit text has changed, so the typed text can be read directly,
// unlike on a selection.
void CScriptingSupport::OnScriptTyped() { ShowParameterHint(nullptr); }

void CScriptingSupport::OnWaitClicked() {
  const bool on = Checked(m_hWnd, IDC_WAIT_FOR_SCRIPT);
  // The support dialog has the same box but exchanges no wait time, so there is nothing to lock.
  if (!m_bClosing) return;
  Enable(m_hWnd, IDC_WAIT_LABEL, on);
  Enable(m_hWnd, IDC_WAIT_SECONDS, on);
}

namespace {

// Seconds as typed: digits with at most one decimal point; false otherwise.
bool Parse_seconds(const CString& text, double* seconds) {
  // Accepts "1.5", ".5", "5." and leading blanks. It refuses "-1", "1,5", "1 2" and a blank at the
  // end, since blanks are skipped only before the first digit or point.
  std::string narrow;
  for (const WCHAR* at = text.GetString(); *at; ++at) {
    if (*at == u' ' && narrow.empty()) continue;
    if ((*at < u'0' || *at > u'9') && *at != u'.') return false;
    narrow += static_cast<char>(*at);
  }
  if (narrow.empty() || narrow == "." || std::count(narrow.begin(), narrow.end(), '.') > 1) return false;
  *seconds = std::strtod(narrow.c_str(), nullptr);
  return true;
}

// The largest whole number of seconds that fits a DWORD in milliseconds: 4294967000 is below
// 4294967295, while one second more would overflow.
constexpr double kMostSeconds = 4294967.0;

}  // namespace

void CScriptingSupport::DoDataExchange(CDataExchange* dx) {
  DDX_Check(dx, IDC_DONT_LAUNCH, m_bDontLaunchIfRunning);
  if (!m_bClosing) {
    DDX_Check(dx, IDC_STOP_ON_CHANGE, m_bStopOnChange);
    DDX_Check(dx, IDC_WAIT_FOR_SCRIPT, m_bWaitForScript);
    return;
  }
  if (!dx->m_bSaveAndValidate) return;
  // An unticked box saves 0 and leaves the field unread, so a faulty number there does not hold up
  // OK.
  if (!Checked(m_hWnd, IDC_WAIT_FOR_SCRIPT)) {
    m_dwWaitMilliseconds = 0;
    return;
  }
  double seconds = 0;
  // Names the field that gets the focus if Fail is called below. Fail leaves the function by an
  // exception, so the old wait time stays.
  dx->PrepareEditCtrl(IDC_WAIT_SECONDS);
  if (!Parse_seconds(Text_of(m_hWnd, IDC_WAIT_SECONDS), &seconds) || seconds > kMostSeconds) {
    AfxMessageBox(u"Please enter a number of seconds from 0 to 4294967.", MB_ICONEXCLAMATION);
    dx->Fail();
  }
  // The added half rounds to the nearest millisecond, as the cast cuts off the fraction: 0.0016
  // seconds give 2.1 and thus 2.
  m_dwWaitMilliseconds = static_cast<DWORD>(seconds * 1000.0 + 0.5);
}

// The script is tested before the base class runs the data exchange and closes the dialog, so each
// early return leaves it open. The combo's text is read anew here and settles the name, whatever
// the notices before have put into m_scriptName.
void CScriptingSupport::OnOK() {
  const CString text = Text_of(m_hWnd, IDC_SCRIPT);
  if (!text.IsEmpty()) {
    Split_script_reference(text.GetString(), &m_scriptName, &m_oldArguments);
    if (!Script_exists(m_scriptName.c_str())) {
      ::MessageBoxW(m_hWnd, u"Error:\nThe script does not exist.", nullptr, MB_ICONERROR);
      GotoDlgCtrl(::GetDlgItem(m_hWnd, IDC_SCRIPT));
      return;
    }
  } else {
    // An empty combo text is accepted and means no script; the argument check below is then
    // skipped.
    m_scriptName.clear();
    m_oldArguments.clear();
  }
  // Cut before the check, so that what is checked is exactly what is kept.
  m_parameters = Ansi_cut(Text_of(m_hWnd, IDC_PARAMETERS), kScriptArgumentBytes);
  if (!m_scriptName.empty() && !Check_script_arguments(m_scriptName.c_str(), m_parameters.c_str())) return;
  CDialog::OnOK();
}

void CScriptingSupport::OnEditScripts() {
  // Text and selection are noted before the editor starts, because a reload empties and refills
  // the combo.
  const CString text = Text_of(m_hWnd, IDC_SCRIPT);
  const int before = static_cast<int>(Send(m_hWnd, IDC_SCRIPT, CB_GETCURSEL));
  const EditorLaunch launch = Launch_script_editor(text, m_hWnd);
  if (!launch.started) return;
  if (launch.reloaded) {
    std::string name;
    std::string arguments;
    Split_script_reference(text.GetString(), &name, &arguments);
    // A script that no longer exists after the reload leaves the former name in place, and
    // FillScriptList works with that one.
    if (Script_exists(name.c_str())) m_scriptName = name;
    // Needed after each reload, because the pointers in the entries belong to the old list of
    // scripts.
    FillScriptList();
  }
  if (!launch.ended || Send(m_hWnd, IDC_SCRIPT, CB_GETCOUNT) <= 0) return;
  // A negative exit code takes the selection away, and the hint is then worked out from the text
  // that remains in the combo.
  if (launch.exitCode < 0) {
    if (before >= 0) Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(-1));
    ShowParameterHint(nullptr);
    return;
  }
  if (launch.chosen.empty()) return;
  const int index = Find_same_case(m_hWnd, IDC_SCRIPT, Wide_of_ansi(launch.chosen.c_str()));
  if (index >= 0 && index != before) {
    Send(m_hWnd, IDC_SCRIPT, CB_SETCURSEL, static_cast<WPARAM>(index));
    // The given name updates the hint but not m_scriptName; OnOK reads the name from the combo
    // later.
    ShowParameterHint(launch.chosen.c_str());
  }
}

void CScriptingSupport::OnHelp() { Help(this, IDD_SCRIPTING_SUPPORT); }

// --- Text tests -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextTestDialog, CDialog)
  ON_BN_CLICKED(IDC_HELP_TEXT_TEST, OnHelp)
  ON_BN_CLICKED(IDC_HELP_TEXT_DIFFERENT, OnHelp)
END_MESSAGE_MAP()

CTextTestDialog::CTextTestDialog(UINT templateId, int textId, CWnd* parent)
    : CDialog(templateId, parent), m_nTextId(textId) {}

CVerifyTextMatches::CVerifyTextMatches(CWnd* parent)
    : CTextTestDialog(IDD_VERIFY_TEXT_MATCHES, IDC_MATCH_TEXT, parent) {}
CVerifyTextDifferent::CVerifyTextDifferent(CWnd* parent)
    : CTextTestDialog(IDD_VERIFY_TEXT_DIFFERENT, IDC_DIFFERENT_TEXT, parent) {}
// A text id of 0 marks the test without a text field, and the base class then skips both the limit
// and the exchange of the text.
CVerifyTextNoChange::CVerifyTextNoChange(CWnd* parent) : CTextTestDialog(IDD_VERIFY_TEXT_NO_CHANGE, 0, parent) {}

BOOL CTextTestDialog::OnInitDialog() {
  if (m_nTextId) Limit(m_hWnd, m_nTextId, kTestTextChars);
  const BOOL result = CDialog::OnInitDialog();
  Set_spin(m_hWnd, IDC_TEST_ROW_SPIN, m_nRow);
  Set_spin(m_hWnd, IDC_TEST_COLUMN_SPIN, m_nColumn);
  return result;
}

void CTextTestDialog::DoDataExchange(CDataExchange* dx) {
  if (dx->m_bSaveAndValidate) {
    // The members count rows and columns from 0, the spins from 1: position 5 is saved as row 4.
    m_nRow = Spin_position(m_hWnd, IDC_TEST_ROW_SPIN) - 1;
    m_nColumn = Spin_position(m_hWnd, IDC_TEST_COLUMN_SPIN) - 1;
  }
  if (m_nTextId) {
    DDX_Text(dx, m_nTextId, m_text);
    DDV_MaxChars(dx, m_text, kTestTextChars);
  }
}

// All three share the topic of dialog 226.
void CTextTestDialog::OnHelp() { Help(this, IDD_VERIFY_TEXT_DIFFERENT); }

// --- Host Profile Verification --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CEditHostProfile, CDialog)
  ON_BN_CLICKED(IDC_HELP_HOST_PROFILE, OnHelp)
END_MESSAGE_MAP()

CEditHostProfile::CEditHostProfile(CWnd* parent) : CDialog(IDD_HOST_PROFILE, parent) { Load_host_profile_list(); }

BOOL CEditHostProfile::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  Send(m_hWnd, IDC_HOST_PROFILE, CB_LIMITTEXT, kHostNameChars);
  HostProfile profile;
  for (const HostProfileNode* node = Host_profile_list(); node; node = node->next) {
    // The same buffer is filled again for each profile, so the name must be taken from it before
    // the next turn.
    Copy_host_profile(node, &profile);
    char alias[61] = {};
    std::snprintf(alias, sizeof alias, "%s", profile.server_alias_name);
    Add_entry(m_hWnd, IDC_HOST_PROFILE, Wide_of_ansi(alias), 0);
  }
  int index = Find_same_case(m_hWnd, IDC_HOST_PROFILE, Wide_of_ansi(m_szName));
  // A name that is not in the list falls back to the first profile, which OK would then save.
  if (index < 0) index = 0;
  Send(m_hWnd, IDC_HOST_PROFILE, CB_SETCURSEL, static_cast<WPARAM>(index));
  if (m_bAlternativeWording) ::SetDlgItemTextW(m_hWnd, IDC_APPLY_COLLECTION, Loaded(IDS_USE_EVERYWHERE));
  return result;
}

void CEditHostProfile::DoDataExchange(CDataExchange* dx) {
  // Only the way back is handled here, since OnInitDialog selects the name. It is cut to its limit
  // in bytes before it goes into the fixed buffer.
  if (dx->m_bSaveAndValidate) {
    const std::string name = Ansi_cut(Text_of(m_hWnd, IDC_HOST_PROFILE), kHostNameChars);
    std::snprintf(m_szName, sizeof m_szName, "%s", name.c_str());
  }
  DDX_Check(dx, IDC_APPLY_COLLECTION, m_bApplyToCollection);
}

void CEditHostProfile::OnHelp() { Help(this, IDD_HOST_PROFILE); }

// --- Persistent Variable Verification -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPersistentVariable, CDialog)
  ON_CBN_SELCHANGE(IDC_VARIABLE_NAME, OnNameChosen)
  ON_CONTROL(CBN_EDITCHANGE, IDC_VARIABLE_NAME, OnNameTyped)
  ON_BN_CLICKED(IDC_HELP_VARIABLE, OnHelp)
END_MESSAGE_MAP()

CPersistentVariable::CPersistentVariable(CWnd* parent) : CDialog(IDD_PERSISTENT_VARIABLE, parent) {}

namespace {

bool Is_boolean_variable(const CString& name) {
  // Converted and cut in the same way as in OnOK, so a name gets the same answer while it is typed
  // and when it is saved.
  const std::string utf8 = Utf8_cut(name, kVariableNameBytes);
  for (const PersistentBoolean* at = Client_scripts().variables.booleans; at; at = at->next)
    if (utf8 == at->variable.name) return true;
  return false;
}

bool Is_number_variable(const std::string& name) {
  for (const PersistentNumber* at = Client_scripts().variables.numbers; at; at = at->next)
    if (name == at->variable.name) return true;
  return false;
}

bool Is_boolean_variable_utf8(const std::string& name) {
  for (const PersistentBoolean* at = Client_scripts().variables.booleans; at; at = at->next)
    if (name == at->variable.name) return true;
  return false;
}

// An optional minus and decimal digits, or 0x and hexadecimal digits.
bool Is_number_text(const std::string& text) {
  size_t at = 0;
  // At least one digit must follow the prefix. A bare "0x" goes on to the decimal test and fails
  // at the x, as does "-0x1". The size of the number is not tested.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (at = 2; at < text.size(); ++at)
      if (!std::isxdigit(static_cast<unsigned char>(text[at]))) return false;
    return true;
  }
  if (at < text.size() && text[at] == '-') ++at;
  // Refuses an empty text and a lone minus.
  if (at == text.size()) return false;
  for (; at < text.size(); ++at)
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

}  // namespace

BOOL CPersistentVariable::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  const CString given = Wide_of_utf8_text(m_name.c_str());
  // Added first, so that the selection of entry 0 below lands on the action's own variable, even
  // one that is not loaded.
  if (!given.IsEmpty()) Add_entry(m_hWnd, IDC_VARIABLE_NAME, given, 0);
  auto offer = [&](const char* name) {
    const CString wide = Wide_of_utf8_text(name);
    if (Find_same_case(m_hWnd, IDC_VARIABLE_NAME, wide) < 0) Add_entry(m_hWnd, IDC_VARIABLE_NAME, wide, 0);
  };
  const PersistentLists& variables = Client_scripts().variables;
  for (const PersistentString* at = variables.strings; at; at = at->next) offer(at->variable.name);
  for (const PersistentNumber* at = variables.numbers; at; at = at->next) offer(at->variable.name);
  for (const PersistentBoolean* at = variables.booleans; at; at = at->next) offer(at->variable.name);
  if (Send(m_hWnd, IDC_VARIABLE_NAME, CB_GETCOUNT) > 0) Send(m_hWnd, IDC_VARIABLE_NAME, CB_SETCURSEL, 0);
  // Has to run before the saved value is set, because it empties the value combo.
  FollowName(Text_of(m_hWnd, IDC_VARIABLE_NAME));
  if (!m_value.empty()) {
    const CString value = Wide_of_utf8_text(m_value.c_str());
    int index = Find_same_case(m_hWnd, IDC_VARIABLE_VALUE, value);
    // A value that the list does not offer, which is usual for strings and numbers, is added so
    // that it can be selected.
    if (index < 0) index = Add_entry(m_hWnd, IDC_VARIABLE_VALUE, value, 0);
    Send(m_hWnd, IDC_VARIABLE_VALUE, CB_SETCURSEL, static_cast<WPARAM>(index));
  }
  return result;
}

// A boolean variable gets both its values with FALSE preselected; for others the field is emptied
// for free typing. What was entered for the former name is lost either way.
void CPersistentVariable::FollowName(const CString& name) {
  Send(m_hWnd, IDC_VARIABLE_VALUE, CB_RESETCONTENT);
  if (Is_boolean_variable(name)) {
    Add_entry(m_hWnd, IDC_VARIABLE_VALUE, u"TRUE", 0);
    const int index = Add_entry(m_hWnd, IDC_VARIABLE_VALUE, u"FALSE", 0);
    Send(m_hWnd, IDC_VARIABLE_VALUE, CB_SETCURSEL, static_cast<WPARAM>(index));
  } else {
    ::SetDlgItemTextW(m_hWnd, IDC_VARIABLE_VALUE, u"");
  }
}

void CPersistentVariable::OnNameChosen() {
  // As with the scripts, the edit part is not yet up to date on a selection, so the text of the
  // chosen entry is fetched from the list.
  const int index = static_cast<int>(Send(m_hWnd, IDC_VARIABLE_NAME, CB_GETCURSEL));
  if (index < 0) return;
  const int length = static_cast<int>(Send(m_hWnd, IDC_VARIABLE_NAME, CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
  std::u16string entry(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  Send(m_hWnd, IDC_VARIABLE_NAME, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
  FollowName(CString(entry.c_str()));
}

void CPersistentVariable::OnNameTyped() { FollowName(Text_of(m_hWnd, IDC_VARIABLE_NAME)); }

// The tests look at the cut UTF-8 forms, which are also what is saved. TRUE and FALSE must be in
// capitals. A name in neither the boolean nor the number list is accepted with any value, so a
// variable need not be loaded.
void CPersistentVariable::OnOK() {
  const std::string name = Utf8_cut(Text_of(m_hWnd, IDC_VARIABLE_NAME), kVariableNameBytes);
  const std::string value = Utf8_cut(Text_of(m_hWnd, IDC_VARIABLE_VALUE), kVariableValueBytes);
  const WCHAR* problem = nullptr;
  if (name.empty()) problem = u"The name of the persistent variable cannot be empty.";
  else if (Is_boolean_variable_utf8(name) && value != "TRUE" && value != "FALSE")
    problem = u"The persistent variable value must be TRUE or FALSE.";
  else if (Is_number_variable(name) && !Is_number_text(value))
    problem =
        u"The value is not a valid number.  You must specify an integer, or a hexadecimal number.  Hexadecimal "
        u"numbers start with 0x, such as 0xAB12CD.";
  if (problem) {
    ::MessageBoxW(m_hWnd, problem, u"Persistent Variable Error", MB_ICONERROR);
    return;
  }
  // The members change only after all tests have passed, so a refused entry leaves the old rule
  // untouched. EndDialog closes without a data exchange, which is why both values are taken here.
  m_name = name;
  m_value = value;
  EndDialog(IDOK);
}

void CPersistentVariable::OnHelp() { WinHelp(0x200EC); }
