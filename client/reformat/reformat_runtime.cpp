/*
 * Decides which loaded screen, if any, the host screen currently is, and switches the view's
 * layout and the support actions to match. Update_screen_reformatting is the centre: it serves a
 * pending reload, tests the current screen again, looks for another when none is current, and then
 * hands the result to the view and to Set_screen_actions. The remaining entry points mostly leave
 * flags and notes that a later check picks up. The current screen, the shown layout and the action
 * lists are all borrowed from the one loaded list, so they must be let go before that list is
 * freed.
 */
#include "client/reformat/reformat_runtime.h"

#include <string>

#include "client/config/host_profile_list.h"
#include "client/display/screen_view.h"
#include "client/peripherals/speech_engines.h"
#include "client/reformat/closing_actions.h"
#include "client/reformat/host_fields.h"
#include "client/reformat/reformat_layer_services.h"
#include "client/reformat/reformat_log.h"
#include "client/reformat/reformat_services.h"
#include "client/reformat/screen_actions.h"
#include "client/runtime/active_state.h"
#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/runtime/runtime_folders.h"
#include "client/runtime/session.h"
#include "client/runtime/startup_state.h"
#include "shared/screenview/screen_view_host.h"

ReformatChangeNote g_ReformatChangeNote{};

namespace {

// Delay between a VT/HP display update and the re-check of a noted change.
constexpr DWORD kRecheckDelayMs = 500;

ReformatScreens g_screens;
// Points into g_screens, or is null when no screen is current.
CReformatScreen* g_pCurrent = nullptr;
// Stays set over several checks until the closing actions are done and the old screen has been
// left.
bool g_bReloadPending = false;
// Per session: set when host data arrives and cleared by the next check made while that session is
// active.
BYTE g_abNewData[kMaxSessions] = {};
bool g_bUpdating = false;

void Log_verification(DWORD level, const CReformatScreen* screen, const std::string& log) {
  REFORMAT_LOG(level, "Screen \"%ls\" Verification Results:\r\n%hs", screen->m_szName, log.c_str());
}

// The grammars of every speech-to-text support action, in file order, for
// an engine that can load them ahead (the global record is not visited).
void Preload_grammars() {
  CSpeechToTextInterface* engine = g_pSpeechToText;
  if (!engine || !Stt_engine_available(g_nActiveSession)) return;
  for (const CReformatScreen* screen = g_screens.m_pHead; screen; screen = screen->m_pNext) {
    if (!screen->m_pSupport) continue;
    for (const CSupportActionBase* action = screen->m_pSupport->m_pHead; action; action = action->m_pNext) {
      if (action->GetType() == kSupportSpeechToText)
        engine->PreloadGrammar(g_nActiveSession, static_cast<const CSupportActionSpeechToText*>(action)->m_szGrammar);
    }
  }
}

const char* Host_profile_name(int session) {
  // A negative index means the session has no profile; the tests then get a null name.
  const int index = Reformat_layer_services().session_host_index(session);
  const HostProfile* profile = index >= 0 ? Get_host_profile(index) : nullptr;
  return profile ? profile->server_alias_name : nullptr;
}

// A layout that only copies the whole host screen unchanged in the view's
// own font is not worth showing.
bool Is_identity_layout(const CScreenModifications* layout, int session, const CScreenView* view) {
  const CReformatActionBase* item = layout->m_items.m_pHead;
  // Exactly one item, and it must be a region copy; an empty layout does not count as identity.
  if (!item || item->m_pNext || item->GetType() != kActionCopyRegion) return false;
  // Font size 0 stands for the view's own font. Without a view a set size cannot be compared, so
  // the layout is kept.
  if (layout->m_wFontSize != 0 && (!view || layout->m_wFontSize != view->GetFontSize())) return false;
  const auto* region = static_cast<const CReformatActionCopyRegion*>(item);
  const ReformatLayerServices& services = Reformat_layer_services();
  // The region must start at the origin on both sides and cover at least the screen: on 24 rows by
  // 80 columns, 27 by 132 passes and 24 by 79 does not.
  return region->m_dwRestyleMode == kRestyleNone && region->m_nSizeMode == kSizeNormal &&
         region->m_nTargetRow == 0 && region->m_nTargetColumn == 0 && region->m_nSourceRow == 0 &&
         region->m_nSourceColumn == 0 && region->m_nWidth >= services.get_screen_columns(session) &&
         region->m_nHeight >= services.get_screen_rows(session);
}

// Whether a screen can be entered: it has tests to pass and something to do.
bool Is_candidate(const CReformatScreen* screen) {
  return screen->m_pVerification &&
         (screen->m_pModifications || (screen->m_pSupport && !screen->m_pSupport->Empty()) ||
          (screen->m_pClosing && !screen->m_pClosing->Empty()));
}

void Free_screens() {
  g_pCurrent = nullptr;
  Free_reformat_screens(&g_screens);
}

}  // namespace

int Load_reformat_file(const WCHAR* path) {
  // Comes before the reading, so that messages raised by the shared reader already use the
  // client's box.
  Install_reformat_message_box();
  ReformatReadResult result = kReformatReadComplete;
  if (!Read_reformat_file(path, g_hTerminalWnd, Client_reformat_services(), &g_screens, &result)) return 0;
  // Runs after a partial read too, since the screens read before the error stay in use.
  Preload_grammars();
  if (result == kReformatReadComplete) return 1;
  REFORMAT_LOG(LOG_WARNING, "REFORMAT.BIN was loaded in part: reading stopped at an error");
  Message_box(g_hTerminalWnd,
              u"An error occurred while reading the file.  Some information may not have been loaded.",
              u"Gridmorph Error", MB_OK | MB_ICONEXCLAMATION);
  return kReformatLoadedInPart;
}

void Free_reformat_screens() { Free_screens(); }

const ReformatScreens& Get_reformat_screens() { return g_screens; }

int Reformatted_screen_active() { return g_pCurrent ? 1 : 0; }

CReformatScreen* Current_reformat_screen() { return g_pCurrent; }

void Mark_session_host_data(int session) {
  if (session >= 0 && session < kMaxSessions) g_abNewData[session] = 1;
}

void Request_reformat_reload() { g_bReloadPending = true; }

void Note_screen_changed_for_reformatter(int session) {
  // A newer change clears the re-check time until the next display update sets it again. With a
  // check due at 1500, a change at 1200 and an update at 1210 move it to 1710.
  if (!g_pCurrent || session != g_nActiveSession) return;
  g_ReformatChangeNote.changed = 1;
  g_ReformatChangeNote.recheckTime = 0;
}

void Schedule_reformat_recheck() {
  if (!g_ReformatChangeNote.changed) return;
  const DWORD due = GetTickCount() + kRecheckDelayMs;
  // 0 means no re-check is set, so a sum that wraps to exactly 0 is stored as 1: tick 0xFFFFFE0C
  // plus 500 does that.
  g_ReformatChangeNote.recheckTime = due ? due : 1;
}

void Disable_reformatting(int session) {
  // Only the active session has a current screen, so another session's closing changes nothing
  // here. The closing actions are not queued on this path.
  if (!g_pCurrent || session != g_nActiveSession) return;
  REFORMAT_LOG(LOG_VERBOSE, "Reformatting is disabled.");
  g_pCurrent = nullptr;
  if (g_pActiveView) g_pActiveView->SetReformattedLayout(nullptr);
  Set_screen_actions(nullptr);
  Free_supporting_actions();
}

int Update_screen_reformatting() {
  // Showing a layout moves the view's cursor, which checks again.
  if (g_bUpdating) return 0;
  // Clears the flag on every way out, including the early returns of the reload.
  struct Guard {
    Guard() { g_bUpdating = true; }
    ~Guard() { g_bUpdating = false; }
  } guard;
  CScreenView* view = g_pActiveView;
  const int session = g_nActiveSession;
  if (g_bReloadPending) {
    // The reload flag is still set at this return, so the next check tries again.
    if (!Perform_reformatter_actions()) {
      REFORMAT_LOG(LOG_VERBOSE, "Waiting to reset Reformatting for closing actions.");
      return 0;
    }
    // The view and the action state still point into the list here. This check only lets go of
    // them and reports a change; the flag stays set and a later check frees the list and reads the
    // file.
    if (g_pCurrent || (view && view->GetReformattedLayout())) {
      REFORMAT_LOG(LOG_VERBOSE, "Reformatting is disabled.");
      g_pCurrent = nullptr;
      if (view) view->SetReformattedLayout(nullptr);
      Set_screen_actions(nullptr);
      return 1;
    }
    // Cleared before the reading, so a request made while the file is being read is kept for
    // another reload.
    g_bReloadPending = false;
    g_ReformatChangeNote = {};
    Free_screens();
    WCHAR path[MAX_PATH];
    StringCchPrintfW(path, MAX_PATH, u"%hs\\REFORMAT.BIN", g_pszInstallFolder ? g_pszInstallFolder : "");
    Load_reformat_file(path);
    REFORMAT_LOG(LOG_INFO,
                 "Screen Reformatting data has been reloaded, and reformatting support is restarting.");
  }
  const bool sessionValid = session >= 0 && session < kMaxSessions;
  const int newData = sessionValid ? g_abNewData[session] : 0;
  // Taken and cleared before the tests, so one arrival counts for one check, and every screen
  // tested in this check sees the same value.
  if (sessionValid) g_abNewData[session] = 0;
  // Remembered before anything switches, to tell further down whether the layout is new to the
  // view.
  CScreenModifications* shown = view ? view->GetReformattedLayout() : nullptr;
  bool changed = false;
  const SessionRecord* record = sessionValid ? Get_session_record(session) : nullptr;
  // An invalid session or a missing record counts as no emulation, which drops the current screen
  // without queuing its closing actions.
  const DWORD type = record ? record->type : EMULATION_NONE;
  if (type == EMULATION_NONE) {
    if (g_pCurrent) {
      REFORMAT_LOG(LOG_VERBOSE, "Reformatting is disabled.");
      g_pCurrent = nullptr;
      changed = true;
      Set_screen_actions(nullptr);
      Free_supporting_actions();
    }
  } else {
    HostFieldEntry fields[kMaxHostFields];
    // The host's fields are searched only when a screen is there to test.
    const int fieldCount = g_pCurrent || g_screens.m_pHead ? Collect_host_fields(session, type, fields) : 0;
    CScreenViewCells cells(view);
    const VerifyInputs inputs{&cells, fields, fieldCount, Host_profile_name(session), newData,
                              Client_reformat_services()};
    const WORD level = g_wGridmorphLevel;
    std::string log;
    // A current screen that still passes is kept, even if one earlier in the list would pass as
    // well.
    if (g_pCurrent && !Verify_screen(g_pCurrent->m_pVerification, inputs, level >= 2 ? &log : nullptr)) {
      // A range watched for changes passes the second time (it saved anew):
      // the screen is left without its closing actions then.
      if (!Verify_screen(g_pCurrent->m_pVerification, inputs, nullptr))
        Set_supporting_actions(g_pCurrent->m_pClosing);
      REFORMAT_LOG(LOG_INFO, "Reformatting is being disabled, as the screen has changed.");
      if (level >= 2) Log_verification(LOG_INFO, g_pCurrent, log);
      g_pCurrent = nullptr;
      changed = true;
      Set_screen_actions(nullptr);
    }
    // After a screen was left above, its successor is sought in the same check. The first
    // candidate that passes wins, so the order of the list decides between screens that both
    // match.
    for (CReformatScreen* screen = g_pCurrent ? nullptr : g_screens.m_pHead; screen; screen = screen->m_pNext) {
      if (!Is_candidate(screen)) continue;
      if (level >= 3) REFORMAT_LOG(LOG_VERBOSE, "Testing screen \"%ls\" as a Screen Reformatting candidate", screen->m_szName);
      if (Verify_screen(screen->m_pVerification, inputs, level >= 1 ? &log : nullptr)) {
        REFORMAT_LOG(LOG_INFO, "Reformatting is enabled for screen \"%ls\".", screen->m_szName);
        if (level >= 1) Log_verification(LOG_INFO, screen, log);
        g_pCurrent = screen;
        changed = true;
        break;
      }
      if (level >= 3) Log_verification(LOG_VERBOSE, screen, log);
    }
  }
  CScreenModifications* layout = g_pCurrent ? g_pCurrent->m_pModifications : nullptr;
  if (layout && layout != shown) {
    REFORMAT_LOG(LOG_VERBOSE, "Switching to a new reformatter object.");
    // Comes before the identity test, so a layout that is not worth showing still has its field
    // values written to the host.
    if (Write_field_values(session, type, layout)) changed = true;
    if (Is_identity_layout(layout, session, view)) layout = nullptr;
  }
  // The layout first: a box of the first step shows over the screen it
  // concerns.
  if (view) view->SetReformattedLayout(layout);
  // Called on every check, even without a change: Set_screen_actions recognises the list it
  // already has and keeps its place in it.
  Set_screen_actions(g_pCurrent ? g_pCurrent->m_pSupport : nullptr);
  if (changed) Reformat_layer_services().build_session_menu();
  return changed ? 1 : 0;
}

void Reset_reformat_runtime() {
  // The action states point into the screens' support lists, so they are reset before the screens
  // are freed.
  Reset_screen_actions();
  Free_screens();
  g_bReloadPending = false;
  g_ReformatChangeNote = {};
  for (BYTE& flag : g_abNewData) flag = 0;
}

namespace {
// Static initialisation enters the check in the screen view's host table, so the shared view can
// call it without depending on the client. The comma expression only supplies a value for the
// constant.
[[maybe_unused]] const bool g_screenViewReformatEntry =
    (Screen_view_host().updateReformatting = &Update_screen_reformatting, true);
}  // namespace
