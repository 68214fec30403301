// The terminal option pages of the host settings sheet: sounds, screen
// panning, menu and keyboard keys, screen font, IBM options, messages,
// command keys and local data, and VT options. Each page is a table of
// settings (control, record, kind); the few controls that need more have
// their own steps.
#include "client/config/host_option_pages.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/config/config_services.h"
#include "client/config/host_config_files.h"
#include "client/config/host_config_sheet.h"
#include "client/config/host_option_ids.h"
#include "client/config/terminal_config.h"
#include "client/runtime/beeps.h"
#include "client/runtime/helpers.h"
#include "client/runtime/message_box.h"
#include "client/runtime/sounds.h"
#include "client/runtime/startup_state.h"
#include "shared/screenview/screen_view.h"

namespace {

// Runs the terminal option pages from tables that tie a control to a record's command and
// subcommand and to a field of TerminalConfig. Filling reads g_EditSettings into the controls.
// Applying reads the controls back, turns each into a field value for comparing and data bytes for
// recording, and passes both to Apply_setting_change with g_BaseSettings as the reference. One
// shared page procedure drives this, calling optional hooks for fonts, toggle keys and sound
// tests. Setting 10 sits on two pages, so those pages share window handles and a flag to decide
// which of them writes it.
enum class Kind {
  kCheck,                 // 1 checked, 0 not
  kCheckInverted,         // checked gives 0
  kCheckWrittenInverted,  // the record holds the inverse, which its reader inverts again
  kNumber,                // one byte, 0 to 255
  kMessageLine,           // 1 to 28 shown and written; the field holds one less
  kChoice,                // the value of the chosen text
  kSound,                 // a sound text; "<default>" is the empty text
};

// The list shows the text, while the value travels as the combo item's data. Values may therefore
// have gaps and need not match the item's position.
struct Choice {
  const char16_t* text;
  BYTE value;
};

// One row of a page's table. Offset and width locate the field inside any TerminalConfig, so the
// same row reads the base and the edited settings alike.
struct Setting {
  int control;
  BYTE command;
  BYTE subcommand;
  Kind kind;
  size_t offset;
  int width;
  const Choice* choices = nullptr;
  int choiceCount = 0;
  // This is a position in the list, not a value.
  int otherwise = -1;  // the item shown for a value not among the choices; -1: none
};

// Takes offset and width from the field's declaration, so a field that changes size needs no
// change in the tables.
#define QX_SETTING(control, command, subcommand, kind, field) \
  Setting { control, command, subcommand, kind, offsetof(TerminalConfig, field), int(sizeof(TerminalConfig::field)) }
// Choices are always recorded under command 0; the array's own length gives the count, so it must
// be passed as an array and not as a pointer.
#define QX_CHOICE(control, subcommand, field, choices, otherwise)                                              \
  Setting {                                                                                                   \
    control, 0, subcommand, Kind::kChoice, offsetof(TerminalConfig, field), int(sizeof(TerminalConfig::field)), \
        choices, int(std::size(choices)), otherwise                                                           \
  }

// Serves both as the list entry and as the text that SoundText maps back to an empty setting, so
// the two uses must stay identical.
constexpr char16_t kDefaultSound[] = u"<default>";
constexpr int kSettingTen = 10;

// A setting's value in a record, as a number (width 1, 2 or 4; the
// message line is signed).
long FieldValue(const TerminalConfig& config, const Setting& setting) {
  const BYTE* at = reinterpret_cast<const BYTE*>(&config) + setting.offset;
  if (setting.kind == Kind::kMessageLine) return long(int8_t(at[0]));
  if (setting.width == 2) {
    WORD value;
    // Copied bytewise because the address is computed from an offset and carries no type of its
    // own.
    std::memcpy(&value, at, 2);
    return value;
  }
  if (setting.width == 4) {
    DWORD value;
    std::memcpy(&value, at, 4);
    return long(value);
  }
  return at[0];
}

std::string FieldText(const TerminalConfig& config, const Setting& setting) {
  const char* at = reinterpret_cast<const char*>(&config) + setting.offset;
  // The text may fill the whole field without a terminator, so the width bounds the search.
  return std::string(at, strnlen(at, size_t(setting.width)));
}

bool Checked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }
void Check(HWND page, int id, bool on) { CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The chosen item's value, -1 without a choice.
int ChosenValue(HWND page, int id) {
  HWND combo = GetDlgItem(page, id);
  const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  return item == CB_ERR ? -1 : int(SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0));
}

// An edit's decimal value; false when it holds no number.
bool Number(HWND page, int id, long* value) {
  const std::u16string text = Page_text(page, id);
  const std::string narrow = qx::Narrow(text.c_str());
  // Nine digits at most keep strtol inside a 32-bit long: 999999999 fits, ten digits might not. A
  // minus sign passes here, so callers check the range themselves.
  if (narrow.empty() || narrow.size() > 9) return false;
  char* end = nullptr;
  *value = std::strtol(narrow.c_str(), &end, 10);
  // Anything left after the digits refuses the whole text, so "12a" is no number.
  return end && *end == '\0';
}

// The sound text a combo holds: "<default>" stands for none.
std::string SoundText(HWND page, int id) {
  const std::u16string text = Page_text(page, id);
  return text == kDefaultSound ? std::string() : qx::Narrow(text.c_str());
}

// The setting (0, 10) is edited on the sounds page as a check box and on
// the messages page as a number. Only the page on which the user changed
// it writes it, so that the other page's unchanged view cannot override the
// change; the messages page applies first.
HWND g_soundsPage = nullptr;
// Set when the page is created and not cleared when it goes, so the handle may belong to an
// earlier sheet; SameSheet checks it before use.
HWND g_messagesPage = nullptr;
// Written while the messages page applies and read while the sounds page does, so it has a meaning
// only within one confirmation of the sheet.
bool g_settingTenChangedOnMessages = false;

// A stale handle fails IsWindow, and a page of another sheet has another parent. Without both
// tests a page could step aside for one that will not write.
bool SameSheet(HWND page, HWND other) { return other && IsWindow(other) && GetParent(other) == GetParent(page); }

void FillSetting(HWND page, const Setting& setting) {
  HWND control = GetDlgItem(page, setting.control);
  // A template need not contain every control of its table; such a row is skipped here and again
  // in ApplySetting.
  if (!control) return;
  const long value = FieldValue(g_EditSettings, setting);
  switch (setting.kind) {
    case Kind::kCheck:
    case Kind::kCheckWrittenInverted: Check(page, setting.control, value != 0); break;
    case Kind::kCheckInverted: Check(page, setting.control, value == 0); break;
    case Kind::kNumber:
      SendMessageW(control, EM_LIMITTEXT, 4, 0);
      SetDlgItemInt(page, setting.control, UINT(value), FALSE);
      break;
    case Kind::kMessageLine:
      SendMessageW(control, EM_LIMITTEXT, 4, 0);
      // Shown one higher than stored: a field of 23 appears as 24. The signed form is needed for
      // values below zero.
      SetDlgItemInt(page, setting.control, UINT(value + 1), TRUE);
      break;
    case Kind::kChoice: {
      // Filling runs again after PSN_RESET, so the list is emptied first or its entries would
      // double.
      SendMessageW(control, CB_RESETCONTENT, 0, 0);
      LRESULT selected = CB_ERR;
      for (int i = 0; i < setting.choiceCount; ++i) {
        const LRESULT item = SendMessageW(control, CB_ADDSTRING, 0, LPARAM(setting.choices[i].text));
        SendMessageW(control, CB_SETITEMDATA, WPARAM(item), setting.choices[i].value);
        // Compares with the position CB_ADDSTRING returned and not with the loop index, so the
        // selection follows the item wherever the list put it.
        if (setting.choices[i].value == value) selected = item;
      }
      // With the vertical panning choices 0, 2 and 3, a value of 1 matches none and selects item
      // 1, "TopOnly". A row whose fallback is -1 is left without a selection.
      if (selected == CB_ERR && setting.otherwise >= 0) selected = setting.otherwise;
      SendMessageW(control, CB_SETCURSEL, WPARAM(selected), 0);
      break;
    }
    case Kind::kSound: {
      SendMessageW(control, CB_RESETCONTENT, 0, 0);
      for (const char16_t* name : {kDefaultSound, u"SystemAsterisk", u"SystemExclamation", u"SystemExit",
                                   u"SystemHand", u"SystemQuestion"})
        SendMessageW(control, CB_ADDSTRING, 0, LPARAM(name));
      // One less than the field's width keeps room for the terminator.
      SendMessageW(control, CB_LIMITTEXT, WPARAM(setting.width - 1), 0);
      const std::string text = FieldText(g_EditSettings, setting);
      SetWindowTextW(control, text.empty() ? kDefaultSound : qx::Widen(text.c_str()).c_str());
      break;
    }
  }
}

// Tells a listed value from one that is merely shown through the fallback item, which NewValue
// must not overwrite.
bool IsChoice(const Setting& setting, long value) {
  for (int i = 0; i < setting.choiceCount; ++i)
    if (setting.choices[i].value == value) return true;
  return false;
}

// The value the control gives the setting's field and the record's data
// byte; false when the control gives nothing to write. A check box or a
// choice left as it was shown keeps the value in effect, also one that it
// can show but not write (a flag of 2, a choice not listed).
bool NewValue(HWND page, const Setting& setting, long* field, BYTE* data) {
  // The value in effect is needed to notice that a control was left alone, since a check box can
  // express only two of the values a byte can hold.
  const long shown = FieldValue(g_EditSettings, setting);
  const bool checked = Checked(page, setting.control);
  switch (setting.kind) {
    case Kind::kCheck:
      *field = checked == (shown != 0) ? shown : checked ? 1 : 0;
      *data = BYTE(*field);
      return true;
    case Kind::kCheckInverted:
      *field = checked == (shown == 0) ? shown : checked ? 0 : 1;
      *data = BYTE(*field);
      return true;
    case Kind::kCheckWrittenInverted:
      *field = checked ? 1 : 0;
      *data = BYTE(!*field);
      return true;
    case Kind::kNumber: {
      long value = 0;
      if (!Number(page, setting.control, &value) || value < 0 || value > 255) return false;
      *field = value;
      *data = BYTE(value);
      return true;
    }
    case Kind::kMessageLine: {
      long value = 0;
      // The line typed goes into the record as it is, the field gets one less: 24 gives data 24
      // and field 23. Any other input yields no record.
      if (!Number(page, setting.control, &value) || value < 1 || value > 28) return false;
      *field = value - 1;
      *data = BYTE(value);
      return true;
    }
    case Kind::kChoice: {
      const int value = ChosenValue(page, setting.control);
      if (value < 0) return false;
      // The fallback item alone cannot tell a choice from an unlisted value, so the position and
      // the value in effect are checked together. With 1 in effect and "TopOnly" selected, the
      // field stays 1 and does not become 2.
      const LRESULT item = SendDlgItemMessageW(page, setting.control, CB_GETCURSEL, 0, 0);
      *field = item == setting.otherwise && !IsChoice(setting, shown) ? shown : value;
      *data = BYTE(*field);
      return true;
    }
    // Sounds are text and do not fit the single data byte; ApplySetting deals with them before it
    // gets here.
    case Kind::kSound: return false;
  }
  return false;
}

bool ApplySetting(HWND page, const Setting& setting) {
  if (!GetDlgItem(page, setting.control)) return true;
  if (setting.kind == Kind::kSound) {
    // Cut to the field less its terminator, so the comparison uses the text as the field could
    // hold it.
    std::string text = SoundText(page, setting.control).substr(0, size_t(setting.width - 1));
    // The data includes the terminating zero, so returning to the default sound is still a record
    // of one byte and not an empty one.
    return Apply_setting_change(page, setting.command, setting.subcommand, text != FieldText(g_BaseSettings, setting),
                                text != FieldText(g_EditSettings, setting),
                                reinterpret_cast<const BYTE*>(text.c_str()), int(text.size()) + 1);
  }
  long field = 0;
  BYTE data = 0;
  // A control with nothing to write counts as success, because false would keep the sheet open.
  if (!NewValue(page, setting, &field, &data)) return true;
  if (setting.command == 0 && setting.subcommand == kSettingTen) {
    // Unchanged on this page: the value in effect, written by one page only.
    const bool changed = field != (setting.kind == Kind::kCheck ? long(g_EditSettings.GeneralSetting10 != 0)
                                                                : long(g_EditSettings.GeneralSetting10));
    const bool messages = setting.kind == Kind::kNumber;
    if (messages) g_settingTenChangedOnMessages = changed;
    if (!changed) {
      // The messages page steps aside whenever a sounds page is in the sheet, as that page applies
      // later. The sounds page steps aside only after a change on messages: with 1 in effect and 5
      // typed there, 5 is recorded and the untouched check box adds nothing.
      if (messages ? SameSheet(page, g_soundsPage)
                   : (SameSheet(page, g_messagesPage) && g_settingTenChangedOnMessages))
        return true;
      field = g_EditSettings.GeneralSetting10;
      data = BYTE(field);
    }
  }
  // One byte of data suffices for the table's number, check and choice rows, whatever the field's
  // width; the comparison uses the whole field.
  return Apply_setting_change(page, setting.command, setting.subcommand, field != FieldValue(g_BaseSettings, setting),
                              field != FieldValue(g_EditSettings, setting), &data, 1);
}

// What a page is: its table and the steps of its own.
struct OptionPage {
  // The table is required and its hooks are optional. Fill and apply run after the table's rows,
  // so they can rely on the controls already being set or read.
  const Setting* settings;
  int count;
  void (*fill)(HWND page) = nullptr;
  bool (*apply)(HWND page) = nullptr;          // after the table
  bool (*command)(HWND page, WORD id, WORD code) = nullptr;  // true: not a change of the page
  void (*init)(HWND page) = nullptr;
};

// A number that the setting cannot hold keeps the user on the page.
bool NumbersFit(HWND page, const OptionPage& kind) {
  for (int i = 0; i < kind.count; ++i) {
    const Setting& setting = kind.settings[i];
    // Only plain number rows are checked; a control missing from the template cannot hold the user
    // back.
    if (setting.kind != Kind::kNumber || !GetDlgItem(page, setting.control)) continue;
    long value = 0;
    if (Number(page, setting.control, &value) && value >= 0 && value <= 255) continue;
    Message_box(page, u"Please enter a number from 0 to 255.", u"Invalid Number", MB_OK | MB_ICONEXCLAMATION);
    // This sets the sheet's answer, so the caller must return TRUE without answering again.
    Page_refuses(page, setting.control);
    return false;
  }
  return true;
}

INT_PTR Run_option_page(HWND page, UINT message, WPARAM wParam, LPARAM lParam, const OptionPage& kind) {
  switch (message) {
    case WM_INITDIALOG:
      if (kind.init) kind.init(page);
      // Filling is posted and not done at once, and PSN_RESET uses the same message, so both go
      // through one path.
      PostMessageW(page, WM_APP, 0, 0);
      return TRUE;
    case WM_APP:
      for (int i = 0; i < kind.count; ++i) FillSetting(page, kind.settings[i]);
      if (kind.fill) kind.fill(page);
      return TRUE;
    case WM_COMMAND:
      // Only a hook that returns true keeps the sheet from being told of a change; a page without
      // a hook reports each command as one.
      if (!(kind.command && kind.command(page, LOWORD(wParam), HIWORD(wParam))))
        PropSheet_Changed(GetParent(page), page);
      return TRUE;
    case WM_NOTIFY:
      switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        case PSN_KILLACTIVE:
          if (!NumbersFit(page, kind)) return TRUE;
          return Page_answer(page, FALSE);
        case PSN_APPLY: {
          bool kept = true;
          // Stops at the first record that could not be kept, so the user sees one message and not
          // one per row.
          for (int i = 0; i < kind.count && kept; ++i) kept = ApplySetting(page, kind.settings[i]);
          if (kept && kind.apply) kept = kind.apply(page);
          // The refusal keeps the sheet open on the current page, so that a failed record is not
          // reported as success.
          return Page_answer(page, kept ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        }
        case PSN_RESET:
          PostMessageW(page, WM_APP, 0, 0);
          return Page_answer(page, 0);
        default: return FALSE;
      }
    default: return FALSE;
  }
}

// ---------------------------------------------------------------------------
// Sounds

const Setting kSounds[] = {
    QX_SETTING(IDC_SOUNDS_OFF, 0, 6, Kind::kCheck, SilentMode),
    QX_SETTING(IDC_SOUNDS_SETTING10, 0, 10, Kind::kCheck, GeneralSetting10),
    QX_SETTING(IDC_MESSAGE_BEEP, 0, 169, Kind::kSound, MessageBeepBytes),
    QX_SETTING(IDC_ERROR_BEEP, 0, 170, Kind::kSound, ErrorBeepBytes),
};

// Plays one beep with the combo's sound in the record in effect, then puts
// the setting back.
void TestBeep(HWND page, int combo, UINT label, char* setting, size_t size, void (*beep)()) {
  // An empty combo is not tested. "<default>" is not empty here, although it leads to an empty
  // setting below.
  if (Page_text(page, combo).empty()) return;
  WCHAR* text = nullptr;
  SetDlgItemTextW(page, IDC_SOUNDS_TESTING, Load_resource_string(label, &text));
  free(text);
  UpdateWindow(page);
  // The field must be no longer than these 64 bytes, as its whole size is copied in and back.
  char kept[64] = {};
  std::memcpy(kept, setting, size);
  std::memset(setting, 0, size);
  // At most size - 1 bytes are copied into the zeroed field, so the beep routine finds a
  // terminated text.
  const std::string sound = SoundText(page, combo).substr(0, size - 1);
  std::memcpy(setting, sound.data(), sound.size());
  beep();
  std::memcpy(setting, kept, size);
  // Holds the label long enough to be read and keeps the second beep apart from the first.
  Sleep_ms(1000);
}

bool SoundsCommand(HWND page, WORD id, WORD code) {
  if (id != IDC_SOUNDS_TEST) return false;
  // The beep routines take no sound argument, so the test goes through the settings in effect,
  // which may not exist yet; the edited settings are not touched.
  if (code == BN_CLICKED && g_pSettings) {
    TestBeep(page, IDC_MESSAGE_BEEP, IDS_TESTING_MESSAGE_BEEP, g_pSettings->MessageBeepBytes,
             sizeof g_pSettings->MessageBeepBytes, Sound_message_beep_or_com);
    TestBeep(page, IDC_ERROR_BEEP, IDS_TESTING_ERROR_BEEP, g_pSettings->ErrorBeepBytes,
             sizeof g_pSettings->ErrorBeepBytes, Sound_message_beep);
    SetDlgItemTextW(page, IDC_SOUNDS_TESTING, u"");
  }
  return true;  // the test changes nothing
}

// Lets the messages page find out at PSN_APPLY whether this page shares its sheet.
void SoundsInit(HWND page) { g_soundsPage = page; }

// ---------------------------------------------------------------------------
// Screen panning

constexpr Choice kVerticalPan[] = {{u"None", 0}, {u"TopOnly", 2}, {u"All", 3}};
// Item 1 is the fallback for both panning lists, so a horizontal value of 2, not listed here,
// shows as "LeftOnly" and is kept unless another item is chosen.
constexpr Choice kHorizontalPan[] = {{u"None", 0}, {u"LeftOnly", 1}, {u"All", 3}};

const Setting kPanning[] = {
    QX_SETTING(IDC_PAN_LEFT, 0, 14, Kind::kNumber, PanMarginLeft),
    QX_SETTING(IDC_PAN_RIGHT, 0, 15, Kind::kNumber, PanMarginRight),
    QX_CHOICE(IDC_PAN_VERTICAL, 86, PanSetting86, kVerticalPan, 1),
    QX_CHOICE(IDC_PAN_HORIZONTAL, 85, PanSetting85, kHorizontalPan, 1),
    QX_SETTING(IDC_PAN_103, 0, 103, Kind::kNumber, PanSetting103),
    QX_SETTING(IDC_PAN_104, 0, 104, Kind::kNumber, PanSetting104),
};

// ---------------------------------------------------------------------------
// Menu and keyboard keys

bool g_bWebHost = false;

// Three ways of writing a check box meet here. A checked menu bar box stands for 0 in field and
// record, while checked boxes 174 and 175 give a field of 1 but a record byte of 0.
const Setting kKeys[] = {
    QX_SETTING(IDC_KEYS_MONOCHROME, 0, 171, Kind::kCheck, MonochromeView),
    QX_SETTING(IDC_KEYS_MENU_BAR, 0, 172, Kind::kCheckInverted, MenuBarSetting),
    QX_SETTING(IDC_KEYS_174, 0, 174, Kind::kCheckWrittenInverted, WebSetting174),
    QX_SETTING(IDC_KEYS_175, 0, 175, Kind::kCheckWrittenInverted, WebSetting175),
    QX_SETTING(IDC_KEYS_217, 0, 217, Kind::kCheck, WebSetting217),
    QX_SETTING(IDC_KEYS_218, 0, 218, Kind::kCheck, WebSetting218),
};

void ShowKey(HWND page, int id, int key, BYTE modifier) {
  // The service hands over allocated text, which is freed below; a null result shows as an empty
  // field.
  WCHAR* text = Config_services().format_key_assignment(key, modifier);
  SetDlgItemTextW(page, id, text ? text : u"");
  free(text);
}

void KeysFill(HWND page) {
  // Greying out only blocks the user: a disabled box is still read when the page applies and keeps
  // the value it was filled with.
  EnableWindow(GetDlgItem(page, IDC_KEYS_MONOCHROME), !g_bWebHost);
  // The browser's own bars are not this browser's to show or hide.
  const bool browserBars = g_EditSettings.WebSetting31 != 1;
  EnableWindow(GetDlgItem(page, IDC_KEYS_174), browserBars);
  EnableWindow(GetDlgItem(page, IDC_KEYS_175), browserBars);
  // Setting the box from the table sends no click, so the dependent control has to be brought in
  // line here as well as in KeysCommand.
  EnableWindow(GetDlgItem(page, IDC_KEYS_218), Checked(page, IDC_KEYS_217));
  ShowKey(page, IDC_KEYS_MENU_TEXT, g_EditSettings.MenuToggleKey, g_EditSettings.MenuToggleModifier);
  ShowKey(page, IDC_KEYS_KEYBOARD_TEXT, g_EditSettings.KeyboardToggleKey, g_EditSettings.KeyboardToggleModifier);
}

bool KeysCommand(HWND page, WORD id, WORD code) {
  // False here still reports a change of the page, which is what edits of its other controls need.
  if (code != BN_CLICKED) return false;
  if (id == IDC_KEYS_217) {
    EnableWindow(GetDlgItem(page, IDC_KEYS_218), Checked(page, IDC_KEYS_217));
  } else if (id == IDC_KEYS_MENU_PICK) {
    // The picker works on an int, so the key passes through a local copy, while the modifier is
    // written directly into the edited settings.
    int key = g_EditSettings.MenuToggleKey;
    Config_services().pick_key_assignment(page, Get_resource_module(), u"Hide Menu Key Selection", &key,
                        &g_EditSettings.MenuToggleModifier);
    g_EditSettings.MenuToggleKey = key;
    ShowKey(page, IDC_KEYS_MENU_TEXT, g_EditSettings.MenuToggleKey, g_EditSettings.MenuToggleModifier);
  } else if (id == IDC_KEYS_KEYBOARD_PICK) {
    int key = g_EditSettings.KeyboardToggleKey;
    Config_services().pick_key_assignment(page, Get_resource_module(), u"Hide Keyboard Key", &key,
                        &g_EditSettings.KeyboardToggleModifier);
    g_EditSettings.KeyboardToggleKey = key;
    ShowKey(page, IDC_KEYS_KEYBOARD_TEXT, g_EditSettings.KeyboardToggleKey, g_EditSettings.KeyboardToggleModifier);
  }
  return false;
}

// The choice already lives in g_EditSettings by the time the page applies, so the comparison is
// with the base alone and no shown value is passed in.
bool ApplyKey(HWND page, BYTE subcommand, int key, BYTE modifier, int baseKey, BYTE baseModifier) {
  if (key == baseKey && modifier == baseModifier) return true;
  const std::string text = Toggle_key_text(key, modifier);
  if (text.empty()) return true;  // no record can say "no key"
  // The difference from the base was established above, which is why both flags are simply true.
  // The record carries the key as text with its terminator.
  return Apply_setting_change(page, 0, subcommand, true, true, reinterpret_cast<const BYTE*>(text.c_str()),
                              int(text.size()) + 1);
}

bool KeysApply(HWND page) {
  // The keyboard key is not tried once the menu key's record has failed, so a failure is told
  // once.
  return ApplyKey(page, 173, g_EditSettings.MenuToggleKey, g_EditSettings.MenuToggleModifier,
                  g_BaseSettings.MenuToggleKey, g_BaseSettings.MenuToggleModifier) &&
         ApplyKey(page, 176, g_EditSettings.KeyboardToggleKey, g_EditSettings.KeyboardToggleModifier,
                  g_BaseSettings.KeyboardToggleKey, g_BaseSettings.KeyboardToggleModifier);
}

// ---------------------------------------------------------------------------
// Screen font

constexpr int kFaceLimit = 128;
// Only the texts are used from this list; the item's position picks the real weight from
// kWeightValues, so both arrays must keep the same order.
constexpr Choice kWeights[] = {{u"Normal", 0}, {u"Bold", 1}};
constexpr DWORD kWeightValues[] = {400, 700};

const Setting kFont[] = {
    QX_SETTING(IDC_FONT_MARGIN205, 0, 205, Kind::kNumber, ViewMargin205),
    QX_SETTING(IDC_FONT_MARGIN207, 0, 207, Kind::kNumber, ViewMargin207),
    QX_SETTING(IDC_FONT_MARGIN206, 0, 206, Kind::kNumber, ViewMargin206),
    QX_SETTING(IDC_FONT_MARGIN208, 0, 208, Kind::kNumber, ViewMargin208),
};

int CALLBACK AddFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM combo) {
  HWND list = reinterpret_cast<HWND>(combo);
  // A face already in the list is not added twice.
  if (SendMessageW(list, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(font->lfFaceName)) == CB_ERR)
    SendMessageW(list, CB_ADDSTRING, 0, LPARAM(font->lfFaceName));
  return 1;
}

// The face a record stands for: its own, or the screen's default.
std::string FaceOf(const TerminalConfig& config) {
  const std::string face(config.FontFace, strnlen(config.FontFace, sizeof config.FontFace));
  // With this fallback a record without a face equals one naming the default face, so choosing the
  // default where the base has none makes no difference record.
  if (!face.empty()) return face;
  const WCHAR* fallback = Get_default_screen_font_face();
  return fallback ? qx::Narrow(fallback) : std::string();
}

void SelectOrAdd(HWND combo, const std::u16string& text) {
  if (text.empty()) return;
  LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  // A value outside the list is added, so the setting in effect can be shown and survives an
  // apply.
  if (item == CB_ERR) item = SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(text.c_str()));
  SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
}

std::u16string SizeText(int size) {
  char text[16];
  // Pads one digit to two characters, so 8 becomes " 8". List entries and the selected size must
  // both come from here, because the search wants the exact text.
  std::snprintf(text, sizeof text, "%2d", size);
  return qx::Widen(text);
}

void FontFill(HWND page) {
  HWND faces = GetDlgItem(page, IDC_FONT_FACE);
  SendMessageW(faces, CB_RESETCONTENT, 0, 0);
  HDC dc = GetDC(page);
  // A null family name lists one font per family.
  EnumFontFamiliesW(dc, nullptr, AddFamily, reinterpret_cast<LPARAM>(faces));
  ReleaseDC(page, dc);
  SelectOrAdd(faces, qx::Widen(FaceOf(g_EditSettings).c_str()));

  HWND sizes = GetDlgItem(page, IDC_FONT_SIZE);
  SendMessageW(sizes, CB_RESETCONTENT, 0, 0);
  // Steps by one up to 12 and by two after it: 4, 5 and so on to 12, then 14, 16, 18, 20, 22, 24.
  // A size of 13 in effect is added by SelectOrAdd.
  for (int size = 4; size <= 24; size += size < 12 ? 1 : 2)
    SendMessageW(sizes, CB_ADDSTRING, 0, LPARAM(SizeText(size).c_str()));
  SelectOrAdd(sizes, SizeText(g_EditSettings.ViewSetting178));

  HWND weights = GetDlgItem(page, IDC_FONT_WEIGHT);
  SendMessageW(weights, CB_RESETCONTENT, 0, 0);
  for (const Choice& weight : kWeights) SendMessageW(weights, CB_ADDSTRING, 0, LPARAM(weight.text));
  const DWORD weight = g_EditSettings.FontWeight;
  // A weight other than 400 or 700 leaves the list without a selection, and FontApply then writes
  // no weight.
  SendMessageW(weights, CB_SETCURSEL, weight == 400 ? 0 : weight == 700 ? 1 : WPARAM(CB_ERR), 0);
}

bool FontApply(HWND page) {
  const std::u16string faceText = Page_text(page, IDC_FONT_FACE).substr(0, kFaceLimit);
  // Cut a second time after conversion, since the field is measured in bytes and must keep one for
  // the terminator.
  std::string face = qx::Narrow(faceText.c_str()).substr(0, sizeof g_EditSettings.FontFace - 1);
  // An empty face is not recorded; otherwise the comparison is between effective faces, with the
  // default filled in.
  if (!face.empty() &&
      !Apply_setting_change(page, 0, 177, face != FaceOf(g_BaseSettings), face != FaceOf(g_EditSettings),
                            reinterpret_cast<const BYTE*>(face.c_str()), int(face.size()) + 1))
    return false;
  long size = 0;
  const std::string sizeText = qx::Narrow(Page_text(page, IDC_FONT_SIZE).c_str());
  if (!sizeText.empty()) {
    // Leading blanks of the padded sizes are skipped by strtol, and text after the digits is
    // ignored.
    size = std::strtol(sizeText.c_str(), nullptr, 10);
    const BYTE data = BYTE(size);
    // The data byte was cut from the number before this test, and the range 1 to 255 is what
    // ensures that it equals the size. A number outside it is not recorded.
    if (size > 0 && size <= 255 &&
        !Apply_setting_change(page, 0, 178, data != g_BaseSettings.ViewSetting178,
                              data != g_EditSettings.ViewSetting178, &data, 1))
      return false;
  }
  const LRESULT item = SendDlgItemMessageW(page, IDC_FONT_WEIGHT, CB_GETCURSEL, 0, 0);
  if (item == 0 || item == 1) {
    const DWORD weight = kWeightValues[item];
    // Low byte first, four bytes in all: 700 is 0x2BC and becomes BC 02 00 00, and 400 becomes 90
    // 01 00 00. The upper two are zero because both weights fit 16 bits.
    const BYTE data[4] = {BYTE(weight), BYTE(weight >> 8), 0, 0};
    if (!Apply_setting_change(page, 0, 179, weight != g_BaseSettings.FontWeight, weight != g_EditSettings.FontWeight,
                              data, 4))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// IBM options, messages, command keys, VT options

const Setting kIbm[] = {
    QX_SETTING(IDC_IBM_195, 0, 195, Kind::kCheck, GeneralSetting195),
    QX_SETTING(IDC_IBM_SWAP_ENTER, 0, 1, Kind::kCheck, SwapCrLfKeys),
    QX_SETTING(IDC_IBM_SYSREQ, 0, 84, Kind::kCheck, Ibm3270KeySetting),
};

// The list has no fallback item, so a mode outside 0 to 2 shows no selection and gives no record.
constexpr Choice kAcknowledge[] = {{u"On Errors", 0}, {u"Never", 1}, {u"On All Messages", 2}};

// Setting 10 appears here as a number and on the sounds page as a check box; ApplySetting tells
// the two views apart by the row's kind.
const Setting kMessages[] = {
    QX_SETTING(IDC_MESSAGE_LINE, 0, 115, Kind::kMessageLine, MessageLineSetting),
    QX_CHOICE(IDC_MESSAGE_ACK_MODE, 26, MessageAckMode, kAcknowledge, -1),
    QX_SETTING(IDC_MESSAGE_ACK_TIME, 0, 98, Kind::kNumber, MessageAckTime),
    QX_SETTING(IDC_MESSAGE_SETTING10, 0, 10, Kind::kNumber, GeneralSetting10),
    QX_SETTING(IDC_MESSAGE_ENTER_RESETS, 0, 82, Kind::kCheck, EnterResetsOption),
};

// The sounds page needs this handle to know whether the change flag comes from its own sheet.
void MessagesInit(HWND page) { g_messagesPage = page; }

const Setting kCommandKeys[] = {
    QX_SETTING(IDC_COMMAND_89, 0, 89, Kind::kCheck, CommandKeySetting89),
    QX_SETTING(IDC_COMMAND_88, 0, 88, Kind::kCheck, CommandKeySetting88),
    QX_SETTING(IDC_COMMAND_16, 0, 16, Kind::kNumber, GeneralSetting16),
    QX_SETTING(IDC_COMMAND_17, 0, 17, Kind::kNumber, GeneralSetting17),
    QX_SETTING(IDC_COMMAND_FIXED_ORIGIN, 0, 136, Kind::kCheck, FixedOriginOption),
    QX_SETTING(IDC_COMMAND_135, 0, 135, Kind::kNumber, PanSetting135),
    QX_SETTING(IDC_COMMAND_134, 0, 134, Kind::kNumber, PanSetting134),
};

// These rows are recorded under command 4, unlike the other tables, which use 0; their subcommands
// are therefore a separate numbering.
const Setting kVt[] = {
    QX_SETTING(IDC_VT_2, 4, 2, Kind::kCheck, VtParserSetting2),
    QX_SETTING(IDC_VT_7, 4, 7, Kind::kCheck, VtParserSetting7),
    QX_SETTING(IDC_VT_8, 4, 8, Kind::kCheck, VtSetting8),
};

// The description is variadic because its braces contain commas. It is a static constant inside
// the generated procedure, built once and shared by later messages.
#define QX_OPTION_PAGE(name, ...)                                                \
  INT_PTR CALLBACK name(HWND page, UINT message, WPARAM wParam, LPARAM lParam) { \
    static const OptionPage kind = __VA_ARGS__;                                  \
    return Run_option_page(page, message, wParam, lParam, kind);                 \
  }

}  // namespace

// Defined outside the unnamed namespace so that the sheet's page table can reach them. Hooks
// omitted at the end of a list stay null and are skipped.
QX_OPTION_PAGE(Sounds_page_proc, {kSounds, int(std::size(kSounds)), nullptr, nullptr, SoundsCommand, SoundsInit})
QX_OPTION_PAGE(Panning_page_proc, {kPanning, int(std::size(kPanning))})
QX_OPTION_PAGE(Keys_page_proc, {kKeys, int(std::size(kKeys)), KeysFill, KeysApply, KeysCommand})
QX_OPTION_PAGE(Screen_font_page_proc, {kFont, int(std::size(kFont)), FontFill, FontApply})
QX_OPTION_PAGE(Ibm_options_page_proc, {kIbm, int(std::size(kIbm))})
QX_OPTION_PAGE(Messages_page_proc, {kMessages, int(std::size(kMessages)), nullptr, nullptr, nullptr, MessagesInit})
QX_OPTION_PAGE(Command_keys_page_proc, {kCommandKeys, int(std::size(kCommandKeys))})
QX_OPTION_PAGE(Vt_options_page_proc, {kVt, int(std::size(kVt))})

void Set_option_pages_web_host(bool web) { g_bWebHost = web; }

std::string Toggle_key_text(int key, BYTE modifier) {
  // A key outside one byte has no text form, and ApplyKey takes the empty result as nothing to
  // record.
  if (key < 0 || key > 0xFF) return {};
  const char* prefix = modifier == 18 ? "<A>" : modifier == 17 ? "<C>" : modifier == 16 ? "<S>" : "";
  // The longest result has three characters of prefix and six of key: key 0x70 with modifier 18
  // gives "<A><0x70>", nine characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%s<0x%02X>", prefix, unsigned(key));
  return text;
}
