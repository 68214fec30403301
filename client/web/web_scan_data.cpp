// Scans and device events in WEB sessions. A scan is offered to the page
// first (its ScannerRawData, ScannerNavigate and ScannerProcessed events),
// then processed as any scan and put into the focused element, else typed
// as keys; a scan that arrives while a page loads waits for the load to
// end, and one that arrives while a dialog of the page is in front goes
// into that dialog.
#include <algorithm>
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "client/display/diagnostics_state.h"
#include "client/display/scan_data_entry.h"
#include "client/net/monitor_server.h"
#include "client/net/network_status.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/link_extension_calls.h"
#include "client/peripherals/scanner_interface.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/web/browser.h"
#include "client/web/ida_actions.h"
#include "client/web/ida_links.h"
#include "client/web/web_connection.h"
#include "client/web/web_connections.h"
#include "client/web/web_key_offer.h"
#include "client/web/web_services.h"
#include "platform/time/date_format.h"
#include "shared/script/symbology_names.h"

namespace {

constexpr char kCommandPrefix[] = "%$.";
constexpr int kDescriptionMax = 100;
constexpr int kDialogTextMax = 400;
constexpr DWORD kSignalIntervalMs = 5000;
// -2 stands when no adapter reading could be had, and -1 replaces readings below -2. -1000 lies
// outside what a report can hold, so the first quality after a reset counts as a change.
constexpr int kUnknownQuality = -2;
constexpr int kNoSignal = -1;
constexpr int kNeverReported = -1000;

// These three values carry the signal reports from one call to the next: whether and when the last
// one passed the time limit, and the quality last sent to the page.
bool g_bSignalReported = false;
DWORD g_dwLastSignalReport = 0;
int g_nLastSignalQuality = kNeverReported;

bool Begins(const char* text, const char* prefix) { return _strnicmp(text, prefix, std::strlen(prefix)) == 0; }

bool Class_is(HWND window, const WCHAR* name) {
  WCHAR found[64] = {};
  return GetClassNameW(window, found, 64) > 0 && wcscmp(found, name) == 0;
}

// The date and time of now in the user's locale's short formats.
std::string Date_and_time_text() {
  WCHAR date[80] = {};
  WCHAR time[80] = {};
  GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 80);
  GetTimeFormatW(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, time, 80);
  const std::u16string wide = std::u16string(date) + u" " + time;
  char text[256] = {};
  const int made = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), text,
                                       sizeof text - 1, nullptr, nullptr);
  // With an explicit length the conversion writes no terminator, so it is set here. A failed
  // conversion gives 0 and so an empty text.
  text[made > 0 ? made : 0] = 0;
  return text;
}

std::string Scanner_description() {
  const WCHAR* description =
      g_pScannerExtension ? g_pScannerExtension->GetScannerDescription(g_pScannerExtension->m_nCurrentScanner)
                          : nullptr;
  if (!description || !description[0]) return "Scanner";
  char text[kDescriptionMax + 1] = {};
  // The length -1 makes the conversion include the terminator. A description that does not fit in
  // 101 bytes makes it fail with 0, and the result is then "Scanner" rather than a cut text.
  const int made = WideCharToMultiByte(CP_ACP, 0, description, -1, text, kDescriptionMax + 1, nullptr, nullptr);
  text[made > 0 ? (made <= kDescriptionMax ? made : kDescriptionMax) : 0] = 0;
  return text[0] ? text : "Scanner";
}

// The pair of event calls for a scan: five values for a template that
// takes four or five, else data, symbology name and date for one that
// takes fewer (its errors reported).
bool Raise_scan_event(CBrowser* browser, const char* event, const char* data, const std::string& description,
                      const char* symbologyName, const std::string& dateTime, const std::string& length) {
  if (browser->RaisePageEvent(event, 0, 4, 5, 0, data, description.c_str(), symbologyName, dateTime.c_str(),
                              length.c_str())) {
    return true;
  }
  return browser->RaisePageEvent(event, 0, 0, 5, 1, data, symbologyName, dateTime.c_str(), nullptr, nullptr) != 0;
}

// Appends a configured text of at most kScanTextSize bytes.
void Append_configured(std::string* out, const char* text, int length) {
  if (length <= 0) return;
  // The copy is capped at kScanTextSize, so a configured length larger than that does not read
  // beyond that many bytes.
  out->append(text, static_cast<size_t>(length < kScanTextSize ? length : kScanTextSize));
}

}  // namespace

// False hands the scan back to the caller; true means it is finished with, which includes scans
// that are dropped. The order is: refusals, dialog or hold-back, command scans, page events on the
// raw text, processing, then the page event and entry of the processed text. Each stage may end
// the scan.
bool WebConnectionHandleScanData(int session, const BYTE* data, int length, int symbology, int replay) {
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_WEB, "WebConnectionHandleScanData(%d,?,%u,%u)", session, length, symbology);
  CBrowser* browser = Web_browser(session);
  if (!browser || !data || length < 0) return false;
  // This comes before the monitor test, so the diagnostics screen and scanned commands get their
  // scans back even while the session monitor has control. The monitor test then swallows the
  // rest.
  if (Diagnostics_screen_shown() || Web_services().is_scanned_command(data, length, nullptr, nullptr)) return false;
  if (Monitor_control_mode()) return true;
  if (browser->IsOutOfRangeShown()) {
    Error_beep();
    return true;
  }
  bool dialogMode = false;
  // The dialog is looked for before the page's hold-back, so a scan meant for a dialog does not
  // wait for a load to end. A replayed scan skips the hold-back and so cannot be queued a second
  // time.
  if (HWND front = GetForegroundWindow(); front && Class_is(front, u"Dialog")) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "Directing scan to dialog");
    dialogMode = true;
  } else if (!replay && browser->HoldsScans() && browser->HoldBackScan(session, data, length, symbology)) {
    return true;
  }

  // The working text: the scan, terminated; prefixes and the suffix are
  // added around it below, so it never has to be cut.
  std::string scan(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  // This points into `scan`, which must therefore stay unchanged until the last use of `text`. The
  // handlers below work on a copy.
  const char* text = scan.c_str();

  // After the three-byte prefix, "WB" or "WC" forces navigation whatever follows: "%$.WBpage" goes
  // to "page". An "IDA" text is taken as an action with or without those letters. "%$.page"
  // matches nothing and goes on as ordinary scan data. Dialog mode is not tested here, so commands
  // also work with a dialog in front.
  if (std::strncmp(text, kCommandPrefix, 3) == 0) {
    const char* rest = text + 3;
    bool navigate = false;
    if (Begins(rest, "WB") || Begins(rest, "WC")) {
      rest += 2;
      navigate = true;
    }
    if (Begins(rest, "IDA")) {
      WCHAR* argument = nullptr;
      const int action = ParseIdaLinkNarrow(rest, &argument, 1);
      Web_services().deferred_actions().Push(browser, action, argument);
      browser->OnScannerAction(action);
      return true;
    }
    if (navigate || Begins(rest, "http:") || Begins(rest, "https:") || Begins(rest, "file:") ||
        Begins(rest, "about:") || Begins(rest, "res:")) {
      browser->Navigate(rest, 0, nullptr, nullptr, 0);
      return true;
    }
  }

  const char* symbologyName = Symbology_last_name_from_value(symbology);
  if (!symbologyName) symbologyName = "UNKNOWN";
  const std::string description = Scanner_description();
  const std::string dateTime = Date_and_time_text();
  // Chooses which text ScannerNavigate carries: the raw scan before processing, or the processed
  // one after it. The two calls exclude each other, and without settings the raw scan is used.
  const bool navigateAfterProcessing = g_pSettings && g_pSettings->WebScanSetting27;

  // An event that reports success ends the scan at once, so nothing is processed or entered. A
  // scan for a dialog raises none of the page events.
  if (!dialogMode) {
    const std::string lengthText = std::to_string(length);
    if (Raise_scan_event(browser, "ScannerRawData", text, description, symbologyName, dateTime, lengthText))
      return true;
    if (!navigateAfterProcessing &&
        Raise_scan_event(browser, "ScannerNavigate", text, description, symbologyName, dateTime, lengthText))
      return true;
  }

  // Processing: the strip prefix, else the scan handlers and the prefixes;
  // then the type's suffix.
  const int type = Symbology_type_from_code(symbology);
  // Types 100 and 101 are exempt from the strip text and the general prefix. The prefix and suffix
  // of a type depend only on the type being within the tables.
  const bool postal = type == 100 || type == 101;
  std::string processed;
  bool stripped = false;
  if (g_pSettings) {
    const int stripLength = g_pSettings->ScanStripTextLength < kScanTextSize ? g_pSettings->ScanStripTextLength
                                                                             : kScanTextSize;
    // With the strip text "AB", a scan "AB123" becomes "123". A scan of just "AB" has nothing left
    // and is consumed without any entry.
    if (stripLength > 0 && !postal && length >= stripLength &&
        std::memcmp(scan.data(), g_pSettings->ScanStripText, static_cast<size_t>(stripLength)) == 0) {
      if (length == stripLength) return true;
      processed = scan.substr(static_cast<size_t>(stripLength));
      stripped = true;
    }
  }
  // A stripped scan bypasses the handlers and both prefixes, but still gets the type's suffix
  // below.
  if (!stripped) {
    // The handlers may lengthen the scan up to the work buffer's size, as
    // in the terminal sessions.
    std::string handled = scan;
    int handledLength = length;
    // The handlers edit in place, so the string is grown first to at least kScanWorkMax + 1 bytes,
    // filled with zeros. `handledLength` goes in as the scan's length and comes back as the new
    // one; zero or less means there is nothing left to enter.
    handled.resize(std::max<size_t>(handled.size(), kScanWorkMax) + 1, '\0');
    Web_services().apply_scan_handlers(reinterpret_cast<BYTE*>(handled.data()), type, &handledLength,
                                       static_cast<int>(handled.size()));
    if (handledLength <= 0) return true;
    handled.resize(static_cast<size_t>(handledLength));
    if (g_pSettings) {
      // The parts are joined as general prefix, type prefix, data, type suffix: "P", "T", "123"
      // and "S" give "PT123S".
      if (g_pSettings->ScanPrefixEnabled && !postal)
        Append_configured(&processed, g_pSettings->ScanPrefixText, g_pSettings->ScanPrefixTextLength);
      if (type >= 0 && type < kScanTypeCount)
        Append_configured(&processed, g_pSettings->ScanTypePrefixText[type], g_pSettings->ScanTypePrefixLength[type]);
    }
    processed += handled;
  }
  if (g_pSettings && type >= 0 && type < kScanTypeCount)
    Append_configured(&processed, g_pSettings->ScanTypeSuffixText[type], g_pSettings->ScanTypeSuffixLength[type]);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(processed.data());
  const int processedLength = static_cast<int>(processed.size());

  // The dialog gets the processed text, so prefixes and suffix apply there too. The automatic keys
  // at the end are not sent to it.
  if (dialogMode) return SendScanDataToDialog(bytes, processedLength);

  const std::string processedLengthText = std::to_string(processedLength);
  if (Raise_scan_event(browser, "ScannerProcessed", processed.c_str(), description, symbologyName, dateTime,
                       processedLengthText))
    return true;
  if (navigateAfterProcessing && Raise_scan_event(browser, "ScannerNavigate", processed.c_str(), description,
                                                  symbologyName, dateTime, processedLengthText))
    return true;

  if (!replay) browser->PrepareScanTarget(bytes, processedLength, symbology);
  const bool asKeys = g_pSettings && g_pSettings->WebScanSetting21;
  // With the setting on, PutScanData is not called at all; otherwise typing is the fallback when
  // it fails. The bytes are unsigned, so those above 127 arrive as key codes 128 to 255 and not as
  // negative values.
  if (asKeys || !browser->PutScanData(bytes, processedLength, symbology)) {
    for (int at = 0; at < processedLength; ++at) WebConnectionHandleKey(session, bytes[at], 0);
  }
  // The row is the automatic action: 1 sends Tab, 2 Enter, 3 Enter then Tab, 4 Tab then Enter. A 0
  // entry is skipped, and an action outside 1 to 4 sends nothing.
  static constexpr DWORD kAutomaticKeys[5][2] = {{0, 0}, {9, 0}, {13, 0}, {13, 9}, {9, 13}};
  const int automatic = browser->m_sSettings.m_nScanAutoAction;
  if (automatic >= 1 && automatic <= 4) {
    for (DWORD key : kAutomaticKeys[automatic]) {
      if (key) WebConnectionHandleKey(session, key, 0);
    }
  }
  return true;
}

// Puts the text into the first editable control in tab order, starting with the focused one, and
// moves on to the next control. It returns true on every path, so a scan that finds no field ends
// with a beep and is not offered elsewhere.
bool SendScanDataToDialog(const BYTE* data, int length) {
  HWND dialog = GetForegroundWindow();
  HWND focus = GetFocus();
  // GetFocus sees only windows of the calling thread's input queue. When it has none, the text is
  // posted to the foreground window as characters, followed by a Tab to leave the field.
  if (!focus) {
    if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "sending to dialog via keyboard");
    for (int at = 0; at < length; ++at) {
      PostMessageW(dialog, WM_CHAR, data[at], 0);
    }
    PostMessageW(dialog, WM_KEYDOWN, VK_TAB, 0);
    PostMessageW(dialog, WM_KEYUP, VK_TAB, 0);
    return true;
  }
  // The focus may sit in a nested child, while the tab order has to be asked of the dialog. The
  // climb stops at the nearest window of class Dialog, or at the last one that has no parent.
  HWND owner = focus;
  while (owner && GetParent(owner) && !Class_is(owner, u"Dialog")) owner = GetParent(owner);
  if (owner) dialog = owner;
  HWND found = nullptr;
  HWND at = focus;
  do {
    WCHAR name[64] = {};
    if (GetClassNameW(at, name, 64) > 0) {
      const LONG style = GetWindowLongW(at, GWL_STYLE);
      // Style bits 3 are CBS_DROPDOWNLIST, a combo box without an edit part, so it is passed over.
      // The class name is compared by its beginning, which also accepts names that continue after
      // "ComboBox".
      if (wcscmp(name, u"Edit") == 0 || (std::u16string(name).rfind(u"ComboBox", 0) == 0 && (style & 3) != 3)) {
        found = at;
        break;
      }
    }
    at = GetNextDlgTabItem(dialog, at, FALSE);
  } while (at && at != focus);
  if (!found) {
    if (Log_enabled(LOG_WARNING)) Log_line(LOG_WARNING, LOGMOD_WEB, "Dialog has no edit fields");
    Error_beep();
    return true;
  }
  if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_WEB, "sending to dialog directly");
  WCHAR text[kDialogTextMax + 1] = {};
  // Only the first 400 bytes are used, and the array has one more element for the terminator. The
  // text replaces what the field held before.
  const int shown = length < kDialogTextMax ? length : kDialogTextMax;
  const int made = shown > 0 ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), shown, text,
                                                   kDialogTextMax)
                             : 0;
  text[made > 0 ? made : 0] = 0;
  SetWindowTextW(found, text);
  if (HWND next = GetNextDlgTabItem(dialog, found, FALSE)) {
    SetFocus(next);
    // When the next control is the OK button it is also clicked. In a dialog with two fields
    // followed by OK, the first scan moves to the second field and the second scan confirms the
    // dialog.
    if (GetDlgCtrlID(next) == IDOK) SendMessageW(next, BM_CLICK, 0, 0);
  }
  return true;
}

void WebConnectionEnableDialogScanner(int session, int enable) {
  CBrowser* browser = Web_browser(session);
  // The scanner is switched only while the browser is navigating, and not when the page-load
  // scanner state is 2. In all other cases its state stays as it is.
  if (!browser || !g_pScannerExtension || browser->m_sSettings.m_nPageLoadScannerState == 2 ||
      !browser->m_bNavigating) {
    return;
  }
  if (Log_enabled(LOG_VERBOSE))
    Log_line(LOG_VERBOSE, LOGMOD_WEB, enable ? "Enabling scanner for sub-dialog" : "Disabling scanner for sub-dialog");
  g_pScannerExtension->SetScannerState(enable ? SCNS_READY_TO_SCAN : SCNS_READY_FOR_REQUESTS, FALSE);
}

void WebConnectionPowerOn(int session) {
  if (CBrowser* browser = Web_browser(session)) {
    browser->RaisePageEvent("PowerOn", 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void WebConnectionBatteryEvent(int session) {
  CBrowser* browser = Web_browser(session);
  if (!browser) return;
  // Each value is a byte, so the longest text is "255", which fills four characters with its
  // terminator.
  char values[4][4];
  const WebPowerStatus power = Web_services().power_notify();
  const BYTE fields[4] = {power.acLineStatus, power.batteryPercent, power.backupPercent, power.batteryType};
  for (int at = 0; at < 4; ++at) StringCchPrintfA(values[at], sizeof values[at], "%u", fields[at]);
  browser->RaisePageEvent("BatteryNavigate", 0, 4, 4, 0, values[0], values[1], values[2], values[3], nullptr);
}

void WebConnectionSignalEvent(int session, int forced) {
  CBrowser* browser = Web_browser(session);
  if (!browser) return;
  const DWORD now = GetTickCount();
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100
  // it gives 512 ms.
  if (!forced && g_bSignalReported && now - g_dwLastSignalReport < kSignalIntervalMs) return;
  g_bSignalReported = true;
  // The time is noted before the quality is compared, so a reading that turns out unchanged also
  // starts a new 5000 ms interval.
  g_dwLastSignalReport = now;
  int quality = kUnknownQuality;
  if (g_pNetworkExtension && g_pNetworkExtension->GetAdapterStatus(0) == 0) {
    const auto reported = static_cast<int>(g_pNetworkExtension->GetAdapterSignalQuality(0));
    // A reading of 120 becomes 100 and one of -5 becomes -1, while -2 to 100 pass unchanged.
    quality = reported > 100 ? 100 : reported < kUnknownQuality ? kNoSignal : reported;
  }
  if (!forced && quality == g_nLastSignalQuality) return;
  const char* essid = quality == kUnknownQuality ? nullptr : Get_adapter_essid();
  if (!essid || !essid[0]) essid = "<unknown>";
  BYTE mac[6] = {};
  const char* macText = Read_mac_address(mac, 6) == 0 ? Mac_to_hex(mac) : "<unknown>";
  // This holds for forced calls too. The last quality is not updated here, so a later report is
  // still compared with the one the page last got.
  if (quality == kNoSignal && std::strcmp(essid, "<unknown>") == 0) return;
  g_nLastSignalQuality = quality;
  char qualityText[12];
  StringCchPrintfA(qualityText, sizeof qualityText, "%d", quality);
  // An own copy keeps the address text independent of the storage Mac_to_hex returns it in while
  // the page event runs.
  const std::string macCopy = macText;
  browser->RaisePageEvent("SignalNavigate", 0, 1, 3, 0, qualityText, essid, macCopy.c_str(), nullptr, nullptr);
}

// Afterwards neither the interval nor an equal quality can hold back the next signal event.
void Reset_signal_reports() {
  g_bSignalReported = false;
  g_dwLastSignalReport = 0;
  g_nLastSignalQuality = kNeverReported;
}
