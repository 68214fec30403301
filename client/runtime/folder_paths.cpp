/*
 * Joins a folder and a file name in the caller's buffer; a result that does not fit is emptied,
 * since a shortened path could name another file.
 */
#include "client/runtime/folder_paths.h"

#include "shared/log/logging.h"
#include "client/runtime/runtime_folders.h"
#include "platform/windows.h"

bool Make_folder_path(const char* folder, const char* name, char* path, size_t size) {
  if (size == 0) return false;
  path[0] = '\0';
  if (!folder || !name) return false;
  const int length = qx_snprintf(path, size, "%s\\%s", folder, name);
  // The length excludes the terminator, so 260 characters already overflow 260 bytes.
  if (length < 0 || size_t(length) >= size) {
    path[0] = '\0';
    if (Log_enabled(LOG_WARNING))
      Log_line(LOG_WARNING, LOGMOD_SHELL, "Path of %s in %s is too long", name, folder);
    return false;
  }
  return true;
}

bool Config_folder_path(const char* name, char* path, size_t size) {
  return Make_folder_path(g_pszConfigFolder, name, path, size);
}
