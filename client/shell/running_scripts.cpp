// The running-scripts dialog. A refresh thread builds, once a second, a
// report of the scripts the sessions run from the script runtime's locked
// copy of its slot table, and posts the dialog a copy that the dialog then
// owns; the dialog shows it until the person selects rows to cancel.
#include "client/shell/running_scripts.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "shared/sip/sip.h"
#include "client/script/script_runtime.h"
#include "client/shell/app.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/resource_ids.h"
#include "client/runtime/session.h"
#include "client/shell/startup.h"
#include "shared/text/text.h"

namespace {

constexpr DWORD kRefreshMs = 1000;
constexpr int kMargin = 5;

struct Column {
  const char16_t* title;
  int width;
};
// The order here must match the column numbers 0 to 6 that Show_report writes to.
constexpr Column kColumns[] = {{u"Name", 100},        {u"Calling Script", 100}, {u"STT", 50},
                               {u"Grammar", 100},     {u"Wait State", 75},      {u"Session", 55},
                               {u"Script", 55}};

// The refresh thread of the open dialog. Only the dialog's thread starts
// and stops it.
struct Refresher {
  HWND dialog = nullptr;
  HANDLE thread = nullptr;
  HANDLE stop = nullptr;  // set: the thread ends at once
  std::atomic<bool> refreshing{false};
};
Refresher g_refresher;

// Returns null when memory runs out; the refresh thread then posts nothing and tries again at its
// next turn. Rows beyond kRunningScriptsRows are left out.
RunningScriptsReport* Build_report() {
  auto* report = new (std::nothrow) RunningScriptsReport();
  if (!report) return nullptr;
  for (int session = 0; session < kMaxSessions; ++session) {
    SessionScriptsSnapshot snapshot{};
    Snapshot_session_scripts(session, &snapshot);
    if (!snapshot.hasScripts) continue;
    for (int slot = 0; slot < kScriptSlotsPerSession && report->count < kRunningScriptsRows; ++slot) {
      const ScriptSlotSnapshot& source = snapshot.slots[slot];
      if (!source.used || source.cancelled) continue;
      RunningScriptsRow& row = report->rows[report->count++];
      row.slot = slot;
      row.session = session;
      row.speech = source.speech;
      row.waiting = source.waiting;
      snprintf(row.name, sizeof row.name, "%s", source.name);
      snprintf(row.caller, sizeof row.caller, "%s", source.caller[0] ? source.caller : "N/A");
      // A grammar is shown only while the slot is marked as speech, even if the snapshot still
      // carries a grammar name.
      snprintf(row.grammar, sizeof row.grammar, "%s", source.speech && source.grammar[0] ? source.grammar : "N/A");
    }
  }
  return report;
}

}  // namespace

DWORD Running_scripts_refresh_thread(LPVOID) {
  while (g_refresher.refreshing.load()) {
    RunningScriptsReport* report = Build_report();
    // Ownership passes to the dialog only if the post succeeds; otherwise the report is deleted
    // here.
    if (report && !PostMessageW(g_refresher.dialog, WM_COMMAND, IDC_RUNNING_SCRIPTS_REPORT,
                                reinterpret_cast<LPARAM>(report)))
      delete report;
    // The wait is both the one-second pause and the stop signal, so stopping does not have to sit
    // out the rest of the second.
    if (WaitForSingleObject(g_refresher.stop, kRefreshMs) == WAIT_OBJECT_0) break;
  }
  return 0;
}

namespace {

void Stop_refreshing() {
  // Cleared before the wait so that reports already in the dialog's queue are discarded when they
  // arrive, not shown. Waiting without a limit on the dialog's thread does not deadlock, because
  // the refresh thread posts its reports and does not send them.
  g_refresher.refreshing = false;
  if (!g_refresher.thread) return;
  SetEvent(g_refresher.stop);
  WaitForSingleObject(g_refresher.thread, INFINITE);
  CloseHandle(g_refresher.thread);
  g_refresher.thread = nullptr;
}

// Starts the refresh thread unless it runs.
void Start_refreshing(HWND dialog) {
  if (g_refresher.thread) return;
  g_refresher.dialog = dialog;
  g_refresher.refreshing = true;
  // The event is manual-reset and still set from the last stop; left so, the new thread would end
  // after one report. This and the fields above must be ready before the thread is created, as it
  // reads them at once.
  ResetEvent(g_refresher.stop);
  g_refresher.thread = CreateThread(nullptr, 0, Running_scripts_refresh_thread, nullptr, 0, nullptr);
  if (!g_refresher.thread) g_refresher.refreshing = false;
}

void Set_text(HWND list, int item, int column, const WCHAR* text) {
  LVITEMW cell{};
  cell.iSubItem = column;
  cell.pszText = const_cast<WCHAR*>(text);
  SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
}

void Set_narrow_text(HWND list, int item, int column, const char* text) {
  WCHAR wide[kRunningScriptsTextSize];
  Utf8_to_utf16(wide, kRunningScriptsTextSize, text, -1);
  Set_text(list, item, column, wide);
}

// The rows of the report, the session and slot of each kept as its item
// data.
void Show_report(HWND list, const RunningScriptsReport& report) {
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  for (int i = 0; i < report.count && i < kRunningScriptsRows; ++i) {
    const RunningScriptsRow& row = report.rows[i];
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = i;
    // Packs both numbers into one value that Cancel_selected takes apart by division and
    // remainder. If a session had 10 slots, session 2 with slot 3 would be stored as 23, and 23 /
    // 10 and 23 % 10 give them back.
    item.lParam = row.session * kScriptSlotsPerSession + row.slot;
    const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    // The texts go to the index the list returned, not to i, so a failed insertion cannot write
    // over another row.
    if (at < 0) continue;
    Set_narrow_text(list, at, 0, row.name);
    Set_narrow_text(list, at, 1, row.caller);
    Set_text(list, at, 2, row.speech ? u"Yes" : u"No");
    Set_narrow_text(list, at, 3, row.grammar);
    Set_text(list, at, 4, row.waiting ? u"True" : u"False");
    WCHAR number[16];
    // Sessions are shown counting from 1, slots from 0; the item data keeps both counting from 0.
    StringCchPrintfW(number, std::size(number), u"%d", row.session + 1);
    Set_text(list, at, 5, number);
    StringCchPrintfW(number, std::size(number), u"%d", row.slot);
    Set_text(list, at, 6, number);
  }
}

// Pass -1 to search from the first row; the result is -1 when no selected row follows.
int Next_selected(HWND list, int after) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

void Clear_selection(HWND list) {
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  // Each search starts again from the top because a cleared row no longer matches. If the list
  // refuses a change, the loop must break or it would find the same row forever.
  for (int item = Next_selected(list, -1); item >= 0; item = Next_selected(list, -1))
    if (!SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state))) break;
}

// The rows stand still during the question because selecting them stopped the refresh. Answering
// no cancels no script, but the selection is cleared and refreshing resumes either way.
void Cancel_selected(HWND dialog) {
  HWND list = GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST);
  if (Message_box(g_hTerminalWnd, u"Confirm Cancel Script(s)", u"Confirm Cancel", MB_YESNO) == IDYES) {
    EnableWindow(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_CANCEL), FALSE);
    for (int item = Next_selected(list, -1); item >= 0; item = Next_selected(list, item)) {
      LVITEMW data{};
      data.mask = LVIF_PARAM;
      data.iItem = item;
      if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data))) continue;
      Cancel_script_slot(static_cast<int>(data.lParam / kScriptSlotsPerSession),
                         static_cast<int>(data.lParam % kScriptSlotsPerSession));
    }
  }
  Clear_selection(list);
  // Clearing the last selected row normally restarts the thread already, through LVN_ITEMCHANGED;
  // this call covers the case where no such notice came and otherwise does nothing.
  Start_refreshing(dialog);
}

// The dialog fills the work area above the menu bar, the two buttons share
// the bottom row and the list takes the rest.
void Lay_out(HWND dialog) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int menuBar = 0;
  if (g_pApp && g_pApp->MenuBar() && IsWindowVisible(g_pApp->MenuBar())) {
    RECT bar{};
    GetWindowRect(g_pApp->MenuBar(), &bar);
    menuBar = bar.bottom - bar.top;
  }
  // With a 240 by 320 work area and a 26-pixel menu bar, the dialog becomes 230 by 284 and is
  // placed 5 pixels in from the left and top.
  const int width = work.right - work.left - 2 * kMargin;
  const int height = work.bottom - work.top - menuBar - 2 * kMargin;
  MoveWindow(dialog, work.left + (work.right - work.left - width) / 2,
             work.top + (work.bottom - work.top - menuBar - height) / 2, width, height, FALSE);
  RECT client{};
  GetClientRect(dialog, &client);
  HWND ok = GetDlgItem(dialog, IDOK);
  HWND cancel = GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_CANCEL);
  RECT button{};
  GetWindowRect(ok, &button);
  const int buttonWidth = button.right - button.left;
  const int buttonHeight = button.bottom - button.top;
  const int buttonTop = client.bottom - kMargin - buttonHeight;
  // The buttons are centred on one third and two thirds of the client width: at 80 and 160 for a
  // width of 240.
  MoveWindow(ok, client.right / 3 - buttonWidth / 2, buttonTop, buttonWidth, buttonHeight, FALSE);
  MoveWindow(cancel, client.right * 2 / 3 - buttonWidth / 2, buttonTop, buttonWidth, buttonHeight, FALSE);
  MoveWindow(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST), kMargin, kMargin, client.right - 2 * kMargin,
             buttonTop - 2 * kMargin, FALSE);
}

void Init_dialog(HWND dialog) {
  ShowSIP(0);
  Lay_out(dialog);
  HWND list = GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.cx = kColumns[i].width;
    column.pszText = const_cast<WCHAR*>(kColumns[i].title);
    column.iSubItem = i;
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
  }
  Start_refreshing(dialog);
}

}  // namespace

// The selection drives the refresh: any selected row stops the thread and enables the cancel
// button, and an empty selection reverses both. Each way of closing stops the thread before the
// dialog goes.
INT_PTR Running_scripts_dialog_proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      Init_dialog(dialog);
      return TRUE;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != IDC_RUNNING_SCRIPTS_LIST || header->code != LVN_ITEMCHANGED) return FALSE;
      HWND list = GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST);
      const bool selected = SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0;
      EnableWindow(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_CANCEL), selected ? TRUE : FALSE);
      // Show_report deletes all rows, so a refresh during a selection would lose it. Notices that
      // come while rows are merely being filled in end in Start_refreshing, which returns at once
      // as the thread is running.
      if (selected) Stop_refreshing();
      else Start_refreshing(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_RUNNING_SCRIPTS_REPORT: {
          // The dialog owns the copy from here.
          auto* report = reinterpret_cast<RunningScriptsReport*>(lParam);
          // A report posted just before the thread stopped can still arrive here; showing it would
          // wipe the selection that caused the stop.
          if (report && g_refresher.refreshing.load())
            Show_report(GetDlgItem(dialog, IDC_RUNNING_SCRIPTS_LIST), *report);
          delete report;
          return TRUE;
        }
        case IDC_RUNNING_SCRIPTS_CANCEL:
          Cancel_selected(dialog);
          return TRUE;
        case IDOK:
        case IDCANCEL:
          Stop_refreshing();
          EndDialog(dialog, LOWORD(wParam));
          return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      Stop_refreshing();
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_DESTROY: {
      // The thread must have ended before the queue is emptied, or it could post another report
      // afterwards that no one would delete.
      Stop_refreshing();
      // Reports posted before the thread ended are dropped with their copies.
      MSG pending;
      while (PeekMessageW(&pending, dialog, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        if (LOWORD(pending.wParam) == IDC_RUNNING_SCRIPTS_REPORT)
          delete reinterpret_cast<RunningScriptsReport*>(pending.lParam);
      }
      return FALSE;
    }
  }
  return FALSE;
}

void Show_running_scripts(HWND owner, int) {
  // Made once and kept for later openings. Manual reset keeps it set until Start_refreshing clears
  // it, so a stop signalled while the thread is building a report is still seen at its next wait.
  if (!g_refresher.stop) g_refresher.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DialogBoxParamW(g_hResInstance, MAKEINTRESOURCEW(IDD_RUNNING_SCRIPTS), owner, Running_scripts_dialog_proc, 0);
}
