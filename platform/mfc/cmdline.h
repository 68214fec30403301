// The command line as the application sees it: each argument after the
// program's word, a leading "/" or "-" marking a flag (handed on without
// it), save an absolute path that names an existing file or folder, or a
// file in an existing folder. The base parser takes the first plain argument as the file to open
// and honours no switch of its own.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/string.h"

class CCommandLineInfo : public CObject {
 public:
  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  CCommandLineInfo() = default;
  // `param` without its "/" or "-" when `flag`; `last` for the last one.
  virtual void ParseParam(const WCHAR* param, BOOL flag, BOOL last);

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
};

// Splits GetCommandLine and hands each argument to `info`.
void QxParseCommandLine(CCommandLineInfo& info);
