// What the shell gives the session monitor: the emulations' records, and
// the screen, application, script and WEB calls of the console's requests.
#include <cstring>

#include "client/display/etn_emulator.h"
#include "client/display/screen_button.h"
#include "client/display/screen_view.h"
#include "client/display/terminal_display.h"
#include "client/net/net_services.h"
#include "client/script/script_activation.h"
#include "client/script/script_runtime.h"
#include "client/script/script_state.h"
#include "client/shell/app.h"
#include "client/shell/services/install.h"
#include "client/shell/services/net_monitor_records.h"
#include "client/shell/view_window.h"
#include "client/web/web_connections.h"
#include "client/web/web_items.h"
#include "client/web/web_script_links.h"

// Starts from a copy of the table already in force, fills only its monitor group and puts the
// whole table back. It therefore has to run after Install_net_services: that function begins with
// a fresh NetServices, so running it later would replace these monitor slots.
void Install_net_monitor_services() {
  NetServices services = Net_services();
  NetServices::Monitor& s = services.monitor;
  s.record = Monitor_record_view;

  s.show_message_lines = Show_message_lines;
  s.move_session_cursor = Move_session_cursor;
  s.cursor_in_visible_window = Cursor_in_visible_window;
  // -1 stands for no active view, so callers must keep it apart from a real indicator state.
  s.indicator_state = [](int which) {
    CScreenView* view = g_pActiveView;
    return view ? view->StatusIcons().GetIndicatorState(which) : -1;
  };
  // Goes through the application's view, not g_pActiveView as the indicator query does. A missing
  // application or view makes the call a no-op.
  s.set_signal_state = [](int state) {
    CSablirox* app = Get_app();
    if (CScreenView* view = app ? app->View() : nullptr) view->StatusIcons().SetSignalState(state);
  };
  s.set_battery_state = [](int state) {
    CSablirox* app = Get_app();
    if (CScreenView* view = app ? app->View() : nullptr) view->StatusIcons().SetBatteryState(state);
  };
  // Walks the view's linked list and passes a temporary record for each button. The record lives
  // only during the callback, so its address must not be kept. The next pointer is read after the
  // callback returns, so the callback must not remove the current button.
  s.each_screen_button = [](void (*each)(const MonitorButton&)) {
    CScreenView* view = g_pActiveView;
    if (!view) return;
    for (const CScreenButton* button = view->FirstButton(); button; button = button->m_pNext) {
      each({button->m_nId, button->m_nSession, button->m_nKind, button->m_bWindowRelative, button->m_bMode2,
            button->m_nRow, button->m_nColumn, button->m_nWidth, button->m_szCaption});
    }
  };
  // Origin and size are read while the reformatted planes are selected, and the host planes are
  // put back before returning; a new early exit between the two calls would leave the wrong planes
  // selected. The mask keeps the low byte: 80 stays 80, while 300 would come out as 44. Without a
  // view nothing is selected or written.
  s.view_geometry = [](DWORD* originColumn, DWORD* originRow, DWORD* columns, DWORD* rows) {
    CScreenView* view = g_pActiveView;
    if (!view) return false;
    view->SelectReformattedPlanes();
    *originColumn = DWORD(view->GetOriginColumn() & 0xFF);
    *originRow = DWORD(view->GetOriginRow() & 0xFF);
    *columns = DWORD(view->GetVisibleColumns() & 0xFF);
    *rows = DWORD(view->GetVisibleRows() & 0xFF);
    view->RestoreHostPlanes();
    return true;
  };

  s.set_active_emulator = [](int session) {
    if (CSablirox* app = Get_app()) app->SetActiveEmulator(session);
  };
  s.build_session_menu = [] {
    if (CSablirox* app = Get_app()) app->BuildSessionMenu();
  };
  s.resize_screen = [](int session, int force) {
    CSablirox* app = Get_app();
    return app ? app->ResizeScreen(session, force) : 0;
  };
  // A missing application gives a null emulator, so one test covers both that case and an unknown
  // session.
  s.disconnect_session = [](int session, int userRequest) {
    CSablirox* app = Get_app();
    if (CETNEmulator* emulator = app ? app->Emulator(session) : nullptr) emulator->Disconnect(userRequest);
  };
  // The record is filled only on true; on false the caller's old contents remain.
  s.emulator_state = [](int session, MonitorEmulatorState* out) {
    CSablirox* app = Get_app();
    const CETNEmulator* emulator = app ? app->Emulator(session) : nullptr;
    if (!emulator) return false;
    *out = {emulator->Session(), emulator->IsActive(), emulator->Owner(), emulator->StatusText(),
            emulator->KeyboardPath(), emulator->KeyboardDescription()};
    return true;
  };

  // The name comes with a length and need not end in a zero, so lengths are compared before
  // characters. Given "LOGINX" and length 5, a script called "LOGIN" matches but "LOG" does not.
  // Case counts, and the first match in list order wins. The 1 means a script was found and
  // activation was called, not that it succeeded.
  s.activate_script_named = [](int session, const char* name, size_t length) {
    for (QX_Macro* script = g_pLoadedScripts; script; script = script->next) {
      if (strlen(script->name) == length && strncmp(script->name, name, length) == 0) {
        Activate_script_no_arguments(script, session);
        return 1;
      }
    }
    return 0;
  };
  s.cancel_script_slot = Cancel_script_slot;
  s.report_all_running_scripts = Report_all_running_scripts;
  s.scripts_file_name = []() -> const WCHAR* { return g_szScriptsFileName; };
  // Only raises a flag; no reload happens inside this call.
  s.request_scripts_reload = [] { g_bScriptsReloadRequested = 1; };

  s.web_connection_get_document_window = WebConnectionGetDocumentWindow;
  // RunScriptLink takes a name buffer, but the monitor has no use for it, so a local one is
  // supplied and discarded.
  s.run_script_link = [](int session, const char* request) {
    char name[kScriptNameSize] = "";
    RunScriptLink(session, request, 1, name);
  };
  s.web_connection_report_pages = WebConnectionReportPages;
  s.web_connection_navigate_post_data = WebConnectionNavigatePostData;
  // The item is released only after send returns, so its pointers serve for the length of that
  // call and send must not keep them. False means no item was found, and then send is not called.
  s.send_web_item = [](int session, const WCHAR* url, void (*send)(int, const char16_t*, const char16_t*, const void*, int)) {
    WebItem* item = FindWebItem(session, url);
    if (!item) return false;
    send(session, item->url, item->mimeType, item->data, int(item->length));
    ReleaseWebItem(item);
    return true;
  };
  s.web_connection_focus_element = WebConnectionFocusElement;
  s.web_connection_focus_and_set_element = WebConnectionFocusAndSetElement;
  s.web_connection_set_element = WebConnectionSetElement;
  Set_net_services(services);
}
