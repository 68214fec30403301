/*
 * Renames a profile's alias in WEBDATA.BIN by moving the file to a backup name and copying it
 * back, record by record, through Copy_webdata_renaming. The backup is both the input of the copy
 * and the way back, so it is deleted only once the new file has closed without error.
 */
#include "client/config/webdata_carry.h"

#include <cstdio>

#include "client/runtime/folder_paths.h"
#include "client/runtime/helpers.h"
#include "shared/log/logging.h"
#include "platform/windows.h"
#include "shared/web/webdata_file.h"

namespace {

bool Exists(const char* path) {
  return GetFileAttributesW(qx::Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Failed(const char* why, int detail) {
  if (Log_enabled(LOG_WARNING))
    Log_line(LOG_WARNING, LOGMOD_SHELL, "WEBDATA.BIN kept as it was: %s (%d)", why, detail);
}

}  // namespace

int Carry_webdata_alias(const char* oldAlias, const char* newAlias) {
  char path[kFolderPathSize], backup[kFolderPathSize];
  if (!oldAlias || !newAlias || !Config_folder_path("WEBDATA.BIN", path, sizeof path) ||
      !Config_folder_path("WEBDATA.BIN.bak", backup, sizeof backup) || !Exists(path))
    return 0;
  const std::u16string widePath = qx::Widen(path), wideBackup = qx::Widen(backup);
  // MoveFileW fails when its target exists, so a backup left by an earlier run has to go first.
  DeleteFileW(wideBackup.c_str());
  if (!MoveFileW(widePath.c_str(), wideBackup.c_str())) {
    Failed("it cannot be set aside", int(GetLastError()));
    return -1;
  }

  // Starting from a failure sends a file that does not open down the same restore path as a failed
  // copy.
  WebDataStatus status = WebDataStatus::WriteFailed;
  FILE* in = qx::fs::OpenFile(backup, "rb");
  FILE* out = in ? qx::fs::OpenFile(path, "wb") : nullptr;
  if (in && out) {
    WebDataFileInput input(in);
    WebDataFileOutput output(out);
    status = Copy_webdata_renaming(input, output, oldAlias, newAlias);
  }
  if (in) std::fclose(in);
  // Closing flushes the last buffered bytes, so a full disk may show only here. A status that
  // already failed is kept.
  if (out && std::fclose(out) != 0 && status == WebDataStatus::Ok) status = WebDataStatus::WriteFailed;

  if (status == WebDataStatus::Ok) {
    DeleteFileW(wideBackup.c_str());
    return 1;
  }
  DeleteFileW(widePath.c_str());
  if (!MoveFileW(wideBackup.c_str(), widePath.c_str()) && Log_enabled(LOG_CRITICAL))
    Log_line(LOG_CRITICAL, LOGMOD_SHELL, "WEBDATA.BIN could not be put back; it is kept as %s", backup);
  Failed("its records cannot be copied", int(status));
  return -1;
}
