/*
 * Builds terminal settings in layers: the defaults, the common file, the host's extracted record
 * and then the device's differences. Each extraction writes a single-host file in the
 * configuration folder, which is then loaded over the record being built. The mode picks the
 * record and how many layers go in; activation and the activity check come last.
 */
#include "client/shell/host_configuration.h"

#include <string>

#include "client/config/config_file.h"
#include "client/config/host_config_files.h"
#include "client/runtime/block_list.h"
#include "client/runtime/folder_paths.h"
#include "shared/log/logging.h"
#include "client/shell/timeouts.h"

namespace {

struct ConfigPaths {
  char termcfg[kFolderPathSize];
  char hostCfgs[kFolderPathSize];
  char hostCfg[kFolderPathSize];
  char hostDffs[kFolderPathSize];
  char hostDff[kFolderPathSize];
};

void LoadFile(TerminalConfig* config, const char* path) {
  // An empty path is skipped, leaving the record as the earlier layers made it.
  if (path[0]) Load_terminal_config(config, qx::Widen(path).c_str());
}

// The defaults, TERMCFG.BIN and, when it was extracted, HostCfg.bin.
void LoadBase(TerminalConfig* config, const ConfigPaths& paths, bool hostCfgExtracted) {
  Reset_terminal_config(config);
  LoadFile(config, paths.termcfg);
  if (hostCfgExtracted) LoadFile(config, paths.hostCfg);
}

}  // namespace

void Load_host_configuration(int session, int hostIndex, int mode, int activate) {
  ConfigPaths paths;
  Config_folder_path("TERMCFG.BIN", paths.termcfg, sizeof paths.termcfg);
  Config_folder_path("HostCfgs.bin", paths.hostCfgs, sizeof paths.hostCfgs);
  Config_folder_path("HostCfg.bin", paths.hostCfg, sizeof paths.hostCfg);
  Config_folder_path("HostDffs.bin", paths.hostDffs, sizeof paths.hostDffs);
  Config_folder_path("HostDff.bin", paths.hostDff, sizeof paths.hostDff);

  if (mode != 0 && !g_pSettings) g_pSettings = Create_terminal_config();
  TerminalConfig* target = mode == 0 ? &g_BaseSettings : g_pSettings;
  // Without a record to fill, nothing is loaded or activated.
  if (!target) return;
  Reset_terminal_config(target);
  LoadFile(target, paths.termcfg);

  if (mode != 2) {
    if (Log_enabled(LOG_VERBOSE)) {
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "Loading perhost (%d)", hostIndex);
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "%s", paths.hostCfgs);
      Log_line(LOG_VERBOSE, LOGMOD_SHELL, "%s", paths.hostCfg);
    }
    // Only a result of 0 lets HostCfg.bin be read, so a record left there by an earlier extraction
    // is not applied to this host.
    const int extracted = Extract_host_record(paths.hostCfgs, hostIndex, paths.hostCfg);
    if (extracted == 0) {
      if (Log_enabled(LOG_VERBOSE)) Log_line(LOG_VERBOSE, LOGMOD_SHELL, "success/applying");
      LoadFile(target, paths.hostCfg);
    } else if (Log_enabled(LOG_WARNING)) {
      Log_line(LOG_WARNING, LOGMOD_SHELL, "failed (%d)", extracted);
    }
    // The record owns heap lists, so the second scratch record is loaded
    // the same way rather than copied from the first.
    TerminalConfig* overlay = target;
    if (mode == 0) {
      overlay = &g_EditSettings;
      LoadBase(overlay, paths, extracted == 0);
    }
    // In mode 0 the differences go into g_EditSettings alone; in mode 1 they go into the record in
    // force.
    if (Extract_host_record(paths.hostDffs, hostIndex, paths.hostDff) == 0)
      LoadFile(overlay, paths.hostDff);
  }

  if (activate) Activate_terminal_config(target);
  Check_timeouts(1);  // a load counts as activity
  (void)session;
}
