/*
 * Keeps setting records per host in block files, with a host's index as its block number. An
 * editing session starts with Load_host_dffs, which fills g_differences, and Clear_host_dff, which
 * chooses the host and renews its block. Append_host_dff_record then collects records in
 * HostDff.bin, and Store_host_dff puts that file into the host's block and saves the list if the
 * sheet was confirmed. Other functions create, lengthen, shorten or reset HostCfgs.bin and
 * HostDffs.bin so that their blocks stay in step with the hosts.
 */
#include "client/config/host_config_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/config/config_file.h"
#include "client/config/config_services.h"
#include "client/config/host_profile_list.h"
#include "client/runtime/block_list.h"
#include "client/runtime/folder_paths.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "client/runtime/session.h"

TerminalConfig g_BaseSettings;
TerminalConfig g_EditSettings;

namespace {

constexpr char kHostCfgs[] = "HostCfgs.bin";
constexpr char kHostDffs[] = "HostDffs.bin";
constexpr char kHostDff[] = "HostDff.bin";
constexpr char kHostTemp[] = "HostTemp.bin";
constexpr char kHostTemp2[] = "HostTemp2.bin";
constexpr char kHostCfgsBackup[] = "HostCfgs.bak";
// Five length digits occupy bytes 37 to 41 and the records follow from 42.
constexpr long kLengthDigitsOffset = kTermCfgHeaderLength;  // 37
constexpr long kRecordsOffset = kTermCfgHeaderLength + 5;   // 42
constexpr int kMaxRecordData = 255;

BlockList g_differences = {};
int g_nCurrentHost = 0;
FILE* g_pHostDff = nullptr;
BYTE g_bChanged = 0;

bool FileExists(const char* path) {
  return GetFileAttributesW(qx::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// HostDff.bin with an empty record area, open for reading and writing.
FILE* CreateHostDff(const char* path) {
  FILE* file = qx::fs::OpenFile(path, "wb");
  if (!file) return nullptr;
  char header[kRecordsOffset + 1];
  // The digits reach offset 37 only if kTermCfgHeaderText has 31 characters: 31, then 5 for the
  // padded version, then the 0x1A byte. The five zeros bring the header to 42 bytes; the
  // terminator is not written.
  qx_snprintf(header, sizeof header, "%s%-5s\x1A%05d", kTermCfgHeaderText, "1.01", 0);
  const bool written = std::fwrite(header, 1, kRecordsOffset, file) == size_t(kRecordsOffset);
  // fclose comes first in the test so that the file is closed even after a short write, and its
  // result catches buffered data that could not be written out.
  if (std::fclose(file) != 0 || !written) return nullptr;
  return qx::fs::OpenFile(path, "r+b");
}

void WarnDropped(const char* why) {
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SHELL, "Host setting not recorded in HostDff.bin: %s", why);
}

int BlockCount(const char* path) {
  BlockList list = {};
  const int count = Load_block_list(path, &list);
  Free_block_list(&list);
  return count;
}

}  // namespace

int Init_host_dffs() {
  const int hosts = Load_host_profiles();
  BlockList list = {};
  for (int index = 0; index < hosts; ++index) {
    if (Load_file_into_list(&list, index, nullptr) != 0) {
      Free_block_list(&list);
      return 0;
    }
  }
  char path[kFolderPathSize];
  const int written = Config_folder_path(kHostDffs, path, sizeof path) ? Save_list_to_file(path, &list) : -3;
  Free_block_list(&list);
  return written >= 0 ? 1 : 0;
}

int Load_host_dffs(const char* folder, const char* fileName) {
  char path[kFolderPathSize];
  if (!Make_folder_path(folder, fileName, path, sizeof path)) {
    // Without a path the earlier list is dropped, so blocks of another file cannot be taken for
    // this one.
    Free_block_list(&g_differences);
    return 0;
  }
  return Load_block_list(path, &g_differences) > 0 ? 1 : 0;
}

void Clear_host_dff(int hostIndex) {
  g_nCurrentHost = hostIndex;
  Load_file_into_list(&g_differences, hostIndex, nullptr);
}

int Append_host_dff_record(BYTE command, BYTE subcommand, const BYTE* data, int length) {
  // The record head stores the length in one byte.
  if (length < 0 || length > kMaxRecordData) {
    WarnDropped("its data is longer than 255 bytes");
    return -1;
  }
  if (!g_pHostDff) {
    char path[kFolderPathSize];
    if (Config_folder_path(kHostDff, path, sizeof path)) g_pHostDff = CreateHostDff(path);
    if (!g_pHostDff) {
      WarnDropped("the file cannot be created");
      return -1;
    }
  }
  char digits[6] = {};
  if (std::fseek(g_pHostDff, kLengthDigitsOffset, SEEK_SET) != 0 ||
      std::fread(digits, 1, 5, g_pHostDff) != 5 || std::strspn(digits, "0123456789") != 5) {
    WarnDropped("its length digits cannot be read");
    return -1;
  }
  const long total = std::strtol(digits, nullptr, 10);
  // Each record has a head of 3 bytes. A first record with 4 data bytes brings the total from 0 to
  // 7 and fills bytes 42 to 48; the next starts at 49.
  const long newTotal = total + length + 3;
  if (kRecordsOffset + newTotal > long(kMaxBlockSize)) {
    WarnDropped("the file would not fit its block in HostDffs.bin");
    return -1;
  }
  const BYTE head[3] = {command, BYTE(length), subcommand};
  char newDigits[6];
  qx_snprintf(newDigits, sizeof newDigits, "%05ld", newTotal);
  // The digits are rewritten only after the record itself, so if that write fails the old total
  // still stands and the next record goes to the same offset. The seek is also what the C library
  // requires between reading and writing one stream.
  const bool written =
      std::fseek(g_pHostDff, kRecordsOffset + total, SEEK_SET) == 0 &&
      std::fwrite(head, 1, 3, g_pHostDff) == 3 &&
      (length == 0 || std::fwrite(data, 1, size_t(length), g_pHostDff) == size_t(length)) &&
      std::fseek(g_pHostDff, kLengthDigitsOffset, SEEK_SET) == 0 &&
      std::fwrite(newDigits, 1, 5, g_pHostDff) == 5 && std::fflush(g_pHostDff) == 0;
  // Set before the result is looked at, so a failed write counts as a change too, while the
  // refusals above do not.
  g_bChanged = 1;
  if (!written) {
    WarnDropped("the file cannot be written");
    return -1;
  }
  return 0;
}

int Mark_host_dff_changed(int value) {
  g_bChanged = 1;
  return value;
}

bool Host_dff_changed() { return g_bChanged != 0; }
void Clear_host_dff_changed() { g_bChanged = 0; }

void Store_host_dff(const char* folder, const char* fileName, int sheetResult) {
  // Closing first completes the file before it is loaded. When no record was appended no file is
  // open and this step is skipped.
  if (g_pHostDff) {
    std::fclose(g_pHostDff);
    g_pHostDff = nullptr;
    char path[kFolderPathSize];
    if (Config_folder_path(kHostDff, path, sizeof path) && FileExists(path)) {
      // Pad so that the differences land in the host's own block.
      int blocks = 0;
      for (const BlockNode* node = g_differences.head; node; node = node->next) ++blocks;
      // With 2 blocks and host 4, blocks 2 and 3 are added here and the file then becomes block 4.
      for (; blocks < g_nCurrentHost; ++blocks) Load_file_into_list(&g_differences, blocks, nullptr);
      const int loaded = Load_file_into_list(&g_differences, g_nCurrentHost, path);
      if (loaded != 0 && Log_enabled(LOG_WARNING))
        Log_line(LOG_WARNING, LOGMOD_SHELL, "HostDff.bin not taken for host %d (%d)",
                 g_nCurrentHost, loaded);
    }
  }
  char target[kFolderPathSize];
  // Any result of 0 or less saves nothing; the list is freed either way, so the next session has
  // to load again.
  if (sheetResult > 0 && Make_folder_path(folder, fileName, target, sizeof target)) {
    const int saved = Save_list_to_file(target, &g_differences);
    if (saved < 0 && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Writing %s failed (%d)", target, saved);
  }
  Free_block_list(&g_differences);
}

// Works on a list of its own, apart from g_differences. Returns 1 after a reset, 0 when the host
// has no block to reset, -1 on failure.
int Reset_host_dff(int hostIndex) {
  char path[kFolderPathSize];
  if (hostIndex < 0 || !Config_folder_path(kHostDffs, path, sizeof path)) return -1;
  BlockList list = {};
  const int blocks = Load_block_list(path, &list);
  int result = 0;
  if (hostIndex < blocks) {
    result = Load_file_into_list(&list, hostIndex, nullptr) == 0 && Save_list_to_file(path, &list) >= 0 ? 1 : -1;
    if (result < 0 && Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "The settings of host %d could not be reset", hostIndex);
  }
  Free_block_list(&list);
  return result;
}

int Apply_host_settings(int hostIndex) {
  if (hostIndex < 0) hostIndex = Config_services().show_host_type_dialog();
  if (hostIndex < 0) return -1;
  Config_services().load_host_configuration(g_nActiveSession, hostIndex, 0, 0);
  return hostIndex;
}

int Add_host_cfg_blocks() {
  char cfgs[kFolderPathSize], dffs[kFolderPathSize], temp[kFolderPathSize];
  if (!Config_folder_path(kHostCfgs, cfgs, sizeof cfgs) ||
      !Config_folder_path(kHostDffs, dffs, sizeof dffs) ||
      !Config_folder_path(kHostTemp, temp, sizeof temp))
    return -1;
  const int cfgsBlocks = BlockCount(cfgs);
  const bool cfgsTaken = Touch_block_file(cfgs) == 0;
  if (!cfgsTaken && FileExists(cfgs)) {
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "No block added for the new host: %s cannot be extended",
               kHostCfgs);
    return -1;
  }
  // An absent HostDffs.bin is no failure; only one that exists and cannot grow undoes the step.
  if (Touch_block_file(dffs) == 0 || !FileExists(dffs)) return 0;
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SHELL, "No block added for the new host: %s cannot be extended",
             kHostDffs);
  // Take the new block back so that both files keep one block per host.
  if (cfgsTaken && Copy_block_file(cfgs, cfgsBlocks, temp) != 0 && Log_enabled(LOG_CRITICAL))
    Log_line(LOG_CRITICAL, LOGMOD_SHELL, "%s and %s no longer have one block per host", kHostCfgs,
             kHostDffs);
  return -1;
}

// Returns 0 when done, -1 when the removal failed with the two files still in step, and -2 when
// HostDffs.bin could not be replaced and HostCfgs.bin could not be brought back.
int Remove_host_cfg_blocks(int hostIndex) {
  char cfgs[kFolderPathSize], dffs[kFolderPathSize], cfgsTemp[kFolderPathSize],
      dffsTemp[kFolderPathSize], backup[kFolderPathSize];
  if (!Config_folder_path(kHostCfgs, cfgs, sizeof cfgs) ||
      !Config_folder_path(kHostDffs, dffs, sizeof dffs) ||
      !Config_folder_path(kHostTemp, cfgsTemp, sizeof cfgsTemp) ||
      !Config_folder_path(kHostTemp2, dffsTemp, sizeof dffsTemp) ||
      !Config_folder_path(kHostCfgsBackup, backup, sizeof backup))
    return -1;

  // Both shortened copies are made before either file is replaced, so a
  // failure leaves both files as they were.
  const int cfgsResult = Write_blocks_except(cfgs, hostIndex, cfgsTemp);
  const int dffsResult = Write_blocks_except(dffs, hostIndex, dffsTemp);
  const bool cfgsReady = cfgsResult == 0, dffsReady = dffsResult == 0;
  // A result of -1 together with an absent file means there was nothing to shorten, which is
  // accepted; any other nonzero result is a failure.
  const bool cfgsFailed = !cfgsReady && (cfgsResult != -1 || FileExists(cfgs));
  const bool dffsFailed = !dffsReady && (dffsResult != -1 || FileExists(dffs));
  if (cfgsFailed || dffsFailed) {
    if (cfgsReady) DeleteFileW(qx::Widen(cfgsTemp).c_str());
    if (dffsReady) DeleteFileW(qx::Widen(dffsTemp).c_str());
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL,
               "Block %d removed from neither %s nor %s: %s cannot be shortened", hostIndex,
               kHostCfgs, kHostDffs, cfgsFailed ? kHostCfgs : kHostDffs);
    return -1;
  }

  // A copy of the old HostCfgs.bin lets it come back when HostDffs.bin
  // cannot be replaced.
  const bool backedUp = cfgsReady && dffsReady &&
                        CopyFileW(qx::Widen(cfgs).c_str(), qx::Widen(backup).c_str(), FALSE);
  if (cfgsReady && dffsReady && !backedUp) {
    DeleteFileW(qx::Widen(cfgsTemp).c_str());
    DeleteFileW(qx::Widen(dffsTemp).c_str());
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Block %d not removed: no room to keep %s", hostIndex,
               kHostCfgs);
    return -1;
  }
  if (cfgsReady && Replace_with_temporary(cfgs, cfgsTemp) != 0) {
    if (dffsReady) DeleteFileW(qx::Widen(dffsTemp).c_str());
    if (backedUp) DeleteFileW(qx::Widen(backup).c_str());
    return -1;
  }
  int result = 0;
  if (dffsReady && Replace_with_temporary(dffs, dffsTemp) != 0) {
    result = -1;
    // Moving the backup over HostCfgs.bin restores it and uses the backup up, so the deletion at
    // the end then finds nothing.
    if (!backedUp ||
        !MoveFileExW(qx::Widen(backup).c_str(), qx::Widen(cfgs).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      result = -2;
      if (Log_enabled(LOG_CRITICAL))
        Log_line(LOG_CRITICAL, LOGMOD_SHELL,
                 "Block %d left %s but not %s: the per-host settings no longer match their hosts",
                 hostIndex, kHostCfgs, kHostDffs);
    }
  }
  if (backedUp) DeleteFileW(qx::Widen(backup).c_str());
  return result;
}

void Parse_trace_option(int argumentCount, const char* const* arguments) {
  if (argumentCount < 2 || !arguments) return;
  // Starts at 1 to pass over the program name. The option is matched without regard to case and
  // has no effect while g_pSettings is null.
  for (int k = 1; k < argumentCount; ++k)
    if (arguments[k] && Compare_no_case(arguments[k], "/tr") == 0 && g_pSettings)
      g_pSettings->Ibm3270KeySetting = 1;
}

// Drops everything collected so far: records in HostDff.bin are not taken into a block, and the
// file itself stays on disk until CreateHostDff empties it.
void Reset_host_dff_state() {
  if (g_pHostDff) std::fclose(g_pHostDff);
  g_pHostDff = nullptr;
  Free_block_list(&g_differences);
  g_nCurrentHost = 0;
  g_bChanged = 0;
}
