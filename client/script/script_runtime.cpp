// Loading and freeing the scripts.
#include "client/script/script_runtime.h"

#include "client/script/script_instance.h"
#include "client/script/script_menu.h"
#include "client/script/script_requests.h"
#include "client/script/script_state.h"
#include "client/script/script_triggers.h"
#include "client/script/script_values.h"
#include "shared/log/logging.h"
#include "client/runtime/problems.h"
#include "shared/script/scripts_file.h"

#include <string>

namespace {
// SCRIPTS.BIN is read whole; scripts come nowhere near this.
constexpr size_t kScriptsFileLimit = 64u << 20;

void Read_scripts(const WCHAR* path) {
  std::string bytes;
  if (!Read_file_bytes(path, bytes, kScriptsFileLimit)) {
    if (Log_enabled(LOG_INFO))
      Log_line(LOG_INFO, LOGMOD_SCRIPT, "No scripts loaded: %ls cannot be read (error %lu)", path,
               GetLastError());
    return;
  }
  // An empty file is what the editors write for no scripts: no damage, but
  // said, since a file that lost its scripts looks the same.
  if (bytes.empty() && Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SCRIPT, "Scripts file %ls is empty: no scripts loaded", path);
  ScriptReader in(bytes);
  QX_Macro** tail = &g_pLoadedScripts;
  int count = 0;
  ScriptGroupList groups;
  while (!in.AtEnd()) {
    const size_t start = in.position;
    BYTE result = kReadScriptFailed;
    QX_Macro* script = Read_script(in, &result, &groups);
    if (!script) {
      // The desktop editor's group block closes the file: the client has
      // no use for it and reads no further.
      if (result == kReadScriptGroups) {
        if (!in.AtEnd() && Log_enabled(LOG_INFO))
          Log_line(LOG_INFO, LOGMOD_SCRIPT, "Scripts file: the %lu bytes after the script groups are not read",
                   static_cast<DWORD>(bytes.size() - in.position));
        break;
      }
      // A record the person declined to load is no damage.
      if (Log_enabled(LOG_INFO))
        Log_line(LOG_INFO, LOGMOD_SCRIPT, "Scripts file: reading stopped at byte %lu",
                 static_cast<DWORD>(start));
      if (result != kReadScriptRefused)
        Tell_damaged_file(Shown_path(path), "reading stopped at byte " + std::to_string(start),
                          count == 1 ? "the 1 script before it is loaded."
                                     : "the " + std::to_string(count) + " scripts before it are loaded.");
      break;
    }
    *tail = script;
    tail = &script->next;
    ++count;
  }
  Free_group_entries(groups.first);
  if (Log_enabled(LOG_INFO)) Log_line(LOG_INFO, LOGMOD_SCRIPT, "%d script(s) loaded", count);
}

}  // namespace

int Load_scripts_file(const WCHAR* path, int resetConnected) {
  if (!g_pLoadedScripts && path && *path) {
    Read_scripts(path);
    Reset_script_run_state(resetConnected);
    StringCchCopyW(g_szScriptsFileName, MAX_PATH, path);
  }
  g_bPersistentVariablesChanged = 0;
  g_dwPersistentVariablesSaved = GetTickCount();
  return Load_persistent_variables();
}

// A script being captured is not among the loaded ones: it stays with its
// capture.
void Free_all_scripts() {
  Drop_pending_scan_data();
  for (int index = 0; index < kScriptSlotCount; ++index) Empty_script_slot(index);
  Forget_menu_script_choices();
  ++g_dwScriptsGeneration;
  Free_script_list(g_pLoadedScripts);
  g_pLoadedScripts = nullptr;
  Free_persistent_variables();
}
