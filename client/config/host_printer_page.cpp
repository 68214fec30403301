// The serial printer page of the host settings sheet and its user-defined
// settings dialog: a known printer model fixes the port parameters, the
// model "User Defined" takes them from the configuration.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/config/host_config_files.h"
#include "client/config/host_config_sheet.h"
#include "client/config/host_dialog_ids.h"
#include "client/config/host_option_ids.h"
#include "client/config/host_option_pages.h"
#include "client/config/serial_printer.h"
#include "client/config/terminal_config.h"
#include "client/runtime/dialogs.h"
#include "client/runtime/helpers.h"
#include "client/runtime/startup_state.h"

namespace {

// The port list runs from "COM1:" to "COM29:", one-based, while the settings hold the port as a
// zero-based index.
constexpr int kPortCount = 29;
// Select looks these texts up by exact match with the decimal form of the rate in effect, so they
// must stay plain digits. A rate that is not listed leaves the list without a selection.
constexpr const char16_t* kBauds[] = {u"110",  u"300",   u"600",   u"1200",  u"2400",  u"4800",
                                      u"9600", u"14400", u"19200", u"38400", u"57600", u"115200"};
// The record knows 7 and 8 data bits only, so no other number is offered.
constexpr const char16_t* kDataBits[] = {u"7", u"8"};
constexpr const char16_t* kStopBits[] = {u"1", u"2"};
// Ties the three forms of a parity together: the text in the list, the number compared with the
// settings, and the letter written to the record. The order of the entries is not that of the
// numbers, so a list position must not be used as a parity value.
struct Parity {
  const char16_t* text;
  BYTE value;  // NOPARITY ... SPACEPARITY
  char letter;
};
constexpr Parity kParities[] = {
    {u"None", 0, 'N'}, {u"Even", 2, 'E'}, {u"Mark", 3, 'M'}, {u"Odd", 1, 'O'}, {u"Space", 4, 'S'}};
constexpr char16_t kUserDefined[] = u"User Defined";
// Counts characters in the edit control, and in ApplyUserDefined both characters and narrow bytes.
constexpr int kWakeTextLimit = 50;

// Controls that are usable only while the model is user-defined. The port is left out because it
// can be chosen for a known model too.
constexpr int kUserControls[] = {IDC_PRINTER_BAUD,  IDC_PRINTER_PARITY,  IDC_PRINTER_DATA_BITS,
                                 IDC_PRINTER_STOP_BITS, IDC_PRINTER_WAKE, IDC_PRINTER_RTS_CTS,
                                 IDC_PRINTER_XON_XOFF, IDC_PRINTER_USER_DEFINED};

// The wake-up text as the page showed it: left so, the text of the record
// stays as it is written (the shown form may be longer than the field).
std::u16string g_shownWake;

// What the user-defined dialog confirmed last, for the whole run.
struct UserDefinedValues {
  // While this is false the other fields carry no choice, and UserValue and UserCheck refuse to
  // hand them out.
  bool confirmed = false;
  std::u16string baud, parity, dataBits, stopBits, wake;
  bool rtsCts = false, xonXoff = false;
};
// Kept outside the dialog class because each run of the dialog builds a new object.
UserDefinedValues g_userDefined;

// A control the window does not have is skipped, which lets ShowParameters serve both the page and
// the dialog. The list is emptied first, so filling it again does not double its entries.
void Fill(HWND window, int id, const char16_t* const* texts, int count) {
  HWND combo = GetDlgItem(window, id);
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < count; ++i) SendMessageW(combo, CB_ADDSTRING, 0, LPARAM(texts[i]));
}

// Searches from the top of the list (start index -1). When nothing matches, the search returns
// CB_ERR, which is also -1, and CB_SETCURSEL with -1 clears the selection instead of leaving a
// stale one.
void Select(HWND window, int id, const std::u16string& text) {
  HWND combo = GetDlgItem(window, id);
  if (!combo) return;
  const LRESULT item = SendMessageW(combo, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text.c_str()));
  SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
}

std::u16string Decimal(unsigned long value) { return qx::Widen(std::to_string(value).c_str()); }
// Parsing stops at the first character that is not a digit, so "3:" gives 3; text without leading
// digits gives 0.
unsigned long DecimalValue(const std::u16string& text) { return std::strtoul(qx::Narrow(text.c_str()).c_str(), nullptr, 10); }

void Check(HWND window, int id, bool on) { CheckDlgButton(window, id, on ? BST_CHECKED : BST_UNCHECKED); }
bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

// The port parameters in the controls the window has: the lists filled
// first when `lists` is set, then the parameters in effect selected.
void ShowParameters(HWND window, bool lists) {
  const SerialPrinterSettings& printer = g_SerialPrinter;
  if (lists) {
    HWND ports = GetDlgItem(window, IDC_PRINTER_PORT);
    if (ports) {
      SendMessageW(ports, CB_RESETCONTENT, 0, 0);
      for (int port = 1; port <= kPortCount; ++port)
        SendMessageW(ports, CB_ADDSTRING, 0, LPARAM((u"COM" + Decimal(unsigned(port)) + u":").c_str()));
    }
    Fill(window, IDC_PRINTER_BAUD, kBauds, int(std::size(kBauds)));
    Fill(window, IDC_PRINTER_DATA_BITS, kDataBits, int(std::size(kDataBits)));
    Fill(window, IDC_PRINTER_STOP_BITS, kStopBits, int(std::size(kStopBits)));
    const char16_t* parities[std::size(kParities)];
    for (size_t i = 0; i < std::size(kParities); ++i) parities[i] = kParities[i].text;
    Fill(window, IDC_PRINTER_PARITY, parities, int(std::size(kParities)));
    // The limit holds for typing only. Text set by the program is not cut, so the escaped wake-up
    // text below may be longer than 50 characters.
    SendDlgItemMessageW(window, IDC_PRINTER_WAKE, EM_LIMITTEXT, kWakeTextLimit, 0);
  }
  // The index is zero-based: 0 selects "COM1:", 2 selects "COM3:".
  Select(window, IDC_PRINTER_PORT, u"COM" + Decimal(printer.portIndex + 1u) + u":");
  Select(window, IDC_PRINTER_BAUD, Decimal(printer.baudRate));
  Select(window, IDC_PRINTER_DATA_BITS, Decimal(printer.byteSize));
  // Every value other than TWOSTOPBITS is shown as 1.
  Select(window, IDC_PRINTER_STOP_BITS, printer.stopBits == TWOSTOPBITS ? u"2" : u"1");
  for (const Parity& parity : kParities)
    if (parity.value == printer.parity) Select(window, IDC_PRINTER_PARITY, parity.text);
  // Leaves room for four characters for each wake-up byte, plus the terminator.
  WCHAR wake[kWakeStringMax * 4 + 1] = {};
  Escape_to_hex_text(wake, int(std::size(wake)), printer.wakeString, int(printer.wakeLength));
  SetDlgItemTextW(window, IDC_PRINTER_WAKE, wake);
  // ApplyUserDefined compares the field with this to tell an untouched text from an edited one.
  g_shownWake = wake;
  Check(window, IDC_PRINTER_RTS_CTS, printer.ctsCheck != 0);
  Check(window, IDC_PRINTER_XON_XOFF, printer.xonXoff != 0);
}

// ---------------------------------------------------------------------------
// The user-defined settings dialog

class CUserDefinedPrinterDialog : public CDialogObject {
 public:
  // Opening posts WM_APP, which fills the controls; confirming copies them into g_userDefined and
  // ends with 1. Nothing is written to the record here: ApplyUserDefined picks the values up when
  // the sheet is applied, for those controls the page itself lacks.
  INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) override {
    switch (message) {
      case WM_INITDIALOG:
        for (int id : kUserControls) EnableWindow(GetDlgItem(dialog, id), TRUE);
        PostMessageW(dialog, WM_APP, 0, 0);
        Center_window(dialog, GetParent(dialog));
        return TRUE;
      case WM_APP:
        ShowParameters(dialog, true);
        // Must follow ShowParameters, which fills the lists that Select searches and sets every
        // control to the parameters in effect. Values confirmed earlier in the run then replace
        // those.
        if (g_userDefined.confirmed) {
          Select(dialog, IDC_PRINTER_BAUD, g_userDefined.baud);
          Select(dialog, IDC_PRINTER_PARITY, g_userDefined.parity);
          Select(dialog, IDC_PRINTER_DATA_BITS, g_userDefined.dataBits);
          Select(dialog, IDC_PRINTER_STOP_BITS, g_userDefined.stopBits);
          SetDlgItemTextW(dialog, IDC_PRINTER_WAKE, g_userDefined.wake.c_str());
          Check(dialog, IDC_PRINTER_RTS_CTS, g_userDefined.rtsCts);
          Check(dialog, IDC_PRINTER_XON_XOFF, g_userDefined.xonXoff);
        }
        return TRUE;
      case WM_COMMAND: {
        const WORD id = LOWORD(wParam);
        if (id == IDOK || id == IDC_PRINTER_OK) {
          g_userDefined.confirmed = true;
          g_userDefined.baud = Page_text(dialog, IDC_PRINTER_BAUD).substr(0, 20);
          g_userDefined.parity = Page_text(dialog, IDC_PRINTER_PARITY).substr(0, 20);
          g_userDefined.dataBits = Page_text(dialog, IDC_PRINTER_DATA_BITS).substr(0, 4);
          g_userDefined.stopBits = Page_text(dialog, IDC_PRINTER_STOP_BITS).substr(0, 4);
          g_userDefined.wake = Page_text(dialog, IDC_PRINTER_WAKE).substr(0, 104);
          g_userDefined.rtsCts = Checked(dialog, IDC_PRINTER_RTS_CTS);
          g_userDefined.xonXoff = Checked(dialog, IDC_PRINTER_XON_XOFF);
          EndDialog(dialog, 1);
        } else if (id == IDCANCEL) {
          // Leaves g_userDefined alone, so an earlier confirmation still counts after a cancel.
          EndDialog(dialog, 0);
        }
        return TRUE;
      }
      default: return FALSE;
    }
  }
};

// ---------------------------------------------------------------------------
// The page

bool g_bUserDefinedMode = false;

// Brings the page in line with the model in effect. `lists` is true for the first display only;
// after a model choice the lists stay as they are and just the selections and enabled states
// change.
void ShowModel(HWND page, bool lists) {
  HWND models = GetDlgItem(page, IDC_PRINTER_MODEL);
  if (lists) {
    SendMessageW(models, CB_RESETCONTENT, 0, 0);
    for (const PrinterModel& model : g_aPrinterModels) {
      const LRESULT item = SendMessageW(models, CB_ADDSTRING, 0, LPARAM(qx::Widen(model.name).c_str()));
      // The model number travels with the entry, so ChooseModel does not depend on the position at
      // which the list placed it.
      SendMessageW(models, CB_SETITEMDATA, WPARAM(item), model.number);
    }
    const LRESULT item = SendMessageW(models, CB_ADDSTRING, 0, LPARAM(kUserDefined));
    SendMessageW(models, CB_SETITEMDATA, WPARAM(item), kUserDefinedPrinterModel);
  }
  const DWORD current = Serial_printer_current_model();
  // A number without a model entry gives null, and the page then shows "User Defined" with its
  // parameter controls enabled.
  const PrinterModel* model = Find_printer_model(current);
  g_bUserDefinedMode = model == nullptr;
  Select(page, IDC_PRINTER_MODEL, model ? qx::Widen(model->name) : std::u16string(kUserDefined));
  ShowParameters(page, lists);
  for (int id : kUserControls) EnableWindow(GetDlgItem(page, id), g_bUserDefinedMode);
}

// Loads the parameters of the chosen model without recording the choice. PrinterType is replaced
// only for the duration of the load and then put back, because ApplyPrinter later compares the
// model with g_EditSettings to see whether it changed.
void ChooseModel(HWND page) {
  const LRESULT item = SendDlgItemMessageW(page, IDC_PRINTER_MODEL, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR) return;
  const DWORD kept = g_EditSettings.PrinterType;
  g_EditSettings.PrinterType = DWORD(SendDlgItemMessageW(page, IDC_PRINTER_MODEL, CB_GETITEMDATA, WPARAM(item), 0));
  Load_serial_printer_settings(&g_EditSettings);
  g_EditSettings.PrinterType = kept;
  // The 1 reaches ShowModel as `lists` false, so the model list is not emptied while a choice is
  // being made in it.
  SendMessageW(page, WM_APP, 1, 0);  // at once: the next choice may follow before the queue is read
}

// A user-defined value: from the page's control, else from what the
// dialog confirmed; false when neither has it.
bool UserValue(HWND page, int id, const std::u16string& confirmed, std::u16string* value) {
  // A control on the page wins even when its text is empty; callers for which empty means no
  // choice test for that themselves.
  if (GetDlgItem(page, id)) {
    *value = Page_text(page, id);
    return true;
  }
  if (!g_userDefined.confirmed) return false;
  *value = confirmed;
  return true;
}

// The result tells whether a value exists and `value` carries it, so an unchecked box is not
// mistaken for a missing one.
bool UserCheck(HWND page, int id, bool confirmed, bool* value) {
  if (GetDlgItem(page, id)) {
    *value = Checked(page, id);
    return true;
  }
  if (!g_userDefined.confirmed) return false;
  *value = confirmed;
  return true;
}

// The number compared and the byte written are separate because the record may encode a setting
// differently: Even parity is compared as 2 but written as 'E'.
bool ApplyByte(HWND page, BYTE subcommand, long value, long base, long shown, BYTE data) {
  return Apply_setting_change(page, 0, subcommand, value != base, value != shown, &data, 1);
}

// Hands each user-defined parameter to Apply_setting_change in turn and stops with false at the
// first one refused. A parameter that neither the page nor a confirmed dialog supplies is passed
// over, as is an empty baud rate, data bits or stop bits text.
bool ApplyUserDefined(HWND page) {
  const TerminalConfig& base = g_BaseSettings;
  const TerminalConfig& shown = g_EditSettings;
  std::u16string text;
  if (UserValue(page, IDC_PRINTER_BAUD, g_userDefined.baud, &text) && !text.empty()) {
    const DWORD baud = DWORD(DecimalValue(text));
    // Lowest byte first: 9600 is 0x2580 and becomes 80 25 00 00.
    const BYTE data[4] = {BYTE(baud), BYTE(baud >> 8), BYTE(baud >> 16), BYTE(baud >> 24)};
    if (!Apply_setting_change(page, 0, 184, baud != base.SerialPrinterBaud, baud != shown.SerialPrinterBaud, data, 4))
      return false;
  }
  if (UserValue(page, IDC_PRINTER_PARITY, g_userDefined.parity, &text)) {
    // Text that matches no entry, such as that of an empty selection, writes nothing.
    for (const Parity& parity : kParities)
      if (text == parity.text &&
          !ApplyByte(page, 185, parity.value, base.SerialPrinterParity, shown.SerialPrinterParity, BYTE(parity.letter)))
        return false;
  }
  if (UserValue(page, IDC_PRINTER_DATA_BITS, g_userDefined.dataBits, &text) && !text.empty()) {
    // Compared as 8 or 7, but written as 1 or 0.
    const bool eight = text == u"8";
    if (!ApplyByte(page, 186, eight ? 8 : 7, base.SerialPrinterDataBits, shown.SerialPrinterDataBits, eight ? 1 : 0))
      return false;
  }
  if (UserValue(page, IDC_PRINTER_STOP_BITS, g_userDefined.stopBits, &text) && !text.empty()) {
    // Here the settings use the same form as the record: "2" is 1, anything else is 0.
    const bool two = text == u"2";
    if (!ApplyByte(page, 187, two ? 1 : 0, base.SerialPrinterStopBits, shown.SerialPrinterStopBits, two ? 1 : 0))
      return false;
  }
  if (UserValue(page, IDC_PRINTER_WAKE, g_userDefined.wake, &text)) {
    // The length is bounded by the array, so a text that fills it without a terminator is still
    // read correctly.
    const std::string baseWake(base.SerialPrinterText, strnlen(base.SerialPrinterText, sizeof base.SerialPrinterText));
    const std::string shownWake(shown.SerialPrinterText,
                                strnlen(shown.SerialPrinterText, sizeof shown.SerialPrinterText));
    // The shown text stands for the record's own only if the settings being edited are already
    // user-defined. After a switch from a known model it came from elsewhere and has to be written
    // even if nobody edited it.
    const bool untouched = GetDlgItem(page, IDC_PRINTER_WAKE) && text == g_shownWake &&
                           shown.PrinterType == kUserDefinedPrinterModel;
    // Cut twice, since one wide character may become several bytes: first to 50 characters, then
    // to 50 bytes.
    const std::string wake =
        untouched ? shownWake : qx::Narrow(text.substr(0, kWakeTextLimit).c_str()).substr(0, kWakeTextLimit);
    // The terminator is part of the data, so an empty wake-up text is written as a single zero
    // byte.
    if (!Apply_setting_change(page, 0, 188, wake != baseWake, wake != shownWake,
                              reinterpret_cast<const BYTE*>(wake.c_str()), int(wake.size()) + 1))
      return false;
  }
  bool hardware = false, software = false;
  // Both boxes share one record letter, so nothing is written unless both states are known.
  if (UserCheck(page, IDC_PRINTER_RTS_CTS, g_userDefined.rtsCts, &hardware) &&
      UserCheck(page, IDC_PRINTER_XON_XOFF, g_userDefined.xonXoff, &software)) {
    // Both boxes give 'B', RTS/CTS alone 'H', XON/XOFF alone 'S', neither 'N'.
    const BYTE letter = hardware && software ? 'B' : hardware ? 'H' : software ? 'S' : 'N';
    const bool fromBase = hardware != (base.SerialPrinterHardwareHandshake != 0) ||
                          software != (base.SerialPrinterSoftwareHandshake != 0);
    const bool fromShown = hardware != (shown.SerialPrinterHardwareHandshake != 0) ||
                           software != (shown.SerialPrinterSoftwareHandshake != 0);
    if (!Apply_setting_change(page, 0, 189, fromBase, fromShown, &letter, 1)) return false;
  }
  return true;
}

// Records the model, then the port, and the remaining parameters only for the user-defined model,
// since a known model fixes them itself. False means that a change was refused, and the steps
// after it are not tried.
bool ApplyPrinter(HWND page) {
  const DWORD model = Serial_printer_current_model();
  if (!ApplyByte(page, 12, long(model), long(g_BaseSettings.PrinterType), long(g_EditSettings.PrinterType),
                 BYTE(model)))
    return false;
  if (GetDlgItem(page, IDC_PRINTER_PORT)) {
    const std::u16string port = Page_text(page, IDC_PRINTER_PORT);
    // Skips the three letters "COM": "COM3:" leaves "3:", which parses to 3 and gives index 2.
    // Text without a number parses to 0, and the resulting -1 is not written.
    if (port.size() > 3) {
      const long index = long(DecimalValue(port.substr(3))) - 1;
      if (index >= 0 && !ApplyByte(page, 183, index, g_BaseSettings.SerialPrinterSetting183,
                                   g_EditSettings.SerialPrinterSetting183, BYTE(index)))
        return false;
    }
  }
  return model != kUserDefinedPrinterModel || ApplyUserDefined(page);
}

}  // namespace

// Any result other than 1, a cancel included, is reported as 0.
int Run_user_defined_printer_dialog(HWND owner) {
  CUserDefinedPrinterDialog dialog;
  return Run_modal_dialog(owner, IDD_PRINTER_USER_DEFINED, &dialog, Get_resource_module()) == 1 ? 1 : 0;
}

void Reset_user_defined_printer_dialog() { g_userDefined = UserDefinedValues(); }

// Opening loads the parameters from g_EditSettings and posts WM_APP, whose wParam 0 makes
// ShowModel fill the lists. Model choices then change the parameters in effect, and both a
// successful apply and a reset load them again from g_pSettings.
INT_PTR CALLBACK Serial_printer_page_proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Load_serial_printer_settings(&g_EditSettings);
      PostMessageW(page, WM_APP, 0, 0);
      return TRUE;
    case WM_APP:
      ShowModel(page, wParam == 0);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDC_PRINTER_MODEL && HIWORD(wParam) == CBN_SELCHANGE) ChooseModel(page);
      // The result is not needed: a confirmed dialog leaves its values in g_userDefined, where
      // ApplyPrinter finds them.
      if (LOWORD(wParam) == IDC_PRINTER_USER_DEFINED && HIWORD(wParam) == BN_CLICKED)
        Run_user_defined_printer_dialog(page);
      PropSheet_Changed(GetParent(page), page);
      return TRUE;
    case WM_NOTIFY:
      switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
        // FALSE lets the user move to another page; changes are checked only on apply.
        case PSN_KILLACTIVE: return Page_answer(page, FALSE);
        case PSN_APPLY: {
          const bool kept = ApplyPrinter(page);
          // The parameters in effect stay those of the record in effect
          // until the host's configuration is loaded again.
          if (kept) Load_serial_printer_settings(g_pSettings);
          // A refused change keeps the sheet open on this page.
          return Page_answer(page, kept ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
        }
        case PSN_RESET:
          // Drops the parameters that opening the page or ChooseModel loaded from g_EditSettings.
          Load_serial_printer_settings(g_pSettings);
          return Page_answer(page, 0);
        default: return FALSE;
      }
    default: return FALSE;
  }
}
