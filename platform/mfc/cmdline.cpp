#include "platform/mfc/cmdline.h"

#include <vector>

void CCommandLineInfo::ParseParam(const WCHAR* param, BOOL flag, BOOL last) {
  if (!flag && param != nullptr && m_strFileName.IsEmpty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

void QxParseCommandLine(CCommandLineInfo& info) {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return;
  for (int i = 1; i < count; ++i) {
    const WCHAR* arg = argv[i];
    bool flag = arg[0] == u'/' || arg[0] == u'-';
    info.ParseParam(flag ? arg + 1 : arg, flag ? TRUE : FALSE, i + 1 == count ? TRUE : FALSE);
  }
  LocalFree(reinterpret_cast<HLOCAL>(argv));
}
