#include "client/runtime/runtime_folders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/runtime/global_folders.h"
#include "shared/log/logging.h"
#include "client/runtime/runtime_services.h"

char* g_pszInstallFolder = nullptr;
char* g_pszFlashFolder = nullptr;
char* g_pszConfigFolder = nullptr;

namespace {

constexpr size_t kFolderSize = 260;

// A zero-filled block holding the folder in the system code page; `room`
// bytes at most with the terminator. A folder that does not fit is refused
// rather than cut, so no runtime path ever names the wrong folder.
bool MakeFolderString(const WCHAR* folder, size_t room, char*& out) {
  out = static_cast<char*>(std::calloc(kFolderSize, 1));
  if (!out) return false;
  const std::string narrow = qx::Narrow(folder);
  if (narrow.size() + 1 > room) {
    if (Log_enabled(LOG_CRITICAL))
      Log_line(LOG_CRITICAL, LOGMOD_SHELL, "Folder name too long: %s", narrow.c_str());
    std::free(out);
    out = nullptr;
    return false;
  }
  std::memcpy(out, narrow.c_str(), narrow.size());
  return true;
}

}  // namespace

int Init_runtime_globals() {
  bool ok = MakeFolderString(g_pszInstallDir, kFolderSize, g_pszInstallFolder);
  if (ok && g_pszFlashDir && *g_pszFlashDir)
    ok = MakeFolderString(g_pszFlashDir, kFolderSize, g_pszFlashFolder);
  if (ok) ok = MakeFolderString(g_pszConfigDir, kFolderSize - 1, g_pszConfigFolder);
  if (!ok) {
    MessageBoxW(nullptr, u"Error allocating memory.", u"Init Error", MB_OK);
    return 0;
  }
  Runtime_services().create_directory_path(g_pszConfigFolder);
  return 1;
}

void Free_folder_names() {
  for (char** folder : {&g_pszInstallFolder, &g_pszFlashFolder, &g_pszConfigFolder}) {
    std::free(*folder);
    *folder = nullptr;
  }
}
