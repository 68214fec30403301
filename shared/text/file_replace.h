// A file replaced in one step: the new bytes go to a file beside it and
// take its place by a rename only once they are all written, so a full
// disk or a kill midway leaves the old file whole. The client and the
// desktop tools share it.
#pragma once

#include <string>

#include "platform/windows.h"

// Where Write_file_replacing failed: at the temporary file (creating,
// writing, closing) or at putting it in place, with the system's error.
struct FileReplaceFailure {
  bool atTemporary = false;
  DWORD error = 0;
};

// Writes `bytes` to `temporary` (none: "<path>.new") and, only when every
// byte and the close went through, puts it in place of `path` in one step;
// 1, or 0 with the file at `path` as it was and no temporary file left
// (and `failure`, when given, told where and why).
int Write_file_replacing(const WCHAR* path, const std::string& bytes, const WCHAR* temporary = nullptr,
                         FileReplaceFailure* failure = nullptr);
