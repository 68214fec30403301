#include "platform/mfc/cmdline.h"

#include <string>
#include <vector>

#include "platform/fs/fs.h"

void CCommandLineInfo::ParseParam(const WCHAR* param, BOOL flag, BOOL last) {
  if (!flag && param != nullptr && m_strFileName.IsEmpty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

namespace {

// An absolute host path ("/srv/cfg/host.bin") starts like a switch: it is
// a path when it names something that exists, or a file in a folder that
// does. No switch of the tools names one.
bool Names_a_path(const WCHAR* arg) {
  if (arg[0] != u'/' || arg[1] == 0) return false;
  if (GetFileAttributesW(arg) != INVALID_FILE_ATTRIBUTES) return true;
  const std::u16string path(arg);
  const size_t slash = path.rfind(u'/');
  if (slash == 0 || slash == std::u16string::npos) return false;
  const DWORD folder = GetFileAttributesW(path.substr(0, slash).c_str());
  return folder != INVALID_FILE_ATTRIBUTES && (folder & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void QxParseCommandLine(CCommandLineInfo& info) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return;
  for (int i = 1; i < count; ++i) {
    const WCHAR* arg = argv[i];
    bool flag = (arg[0] == u'/' || arg[0] == u'-') && !Names_a_path(arg);
    info.ParseParam(flag ? arg + 1 : arg, flag ? TRUE : FALSE, i + 1 == count ? TRUE : FALSE);
  }
  LocalFree(reinterpret_cast<HLOCAL>(argv));
}
