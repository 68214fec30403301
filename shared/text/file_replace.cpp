/*
 * Creates, writes, flushes, closes and renames in that order, each step only after the ones before
 * it succeeded, and deletes the temporary file if a later step fails.
 */
#include "shared/text/file_replace.h"

int Write_file_replacing(const WCHAR* path, const std::string& bytes, const WCHAR* temporaryPath,
                         FileReplaceFailure* failure) {
  FileReplaceFailure unused;
  FileReplaceFailure& why = failure ? *failure : unused;
  // Preset for the empty-path return; failures before the rename change only the error.
  why = FileReplaceFailure{true, ERROR_INVALID_PARAMETER};
  if (!path || !*path) return 0;
  std::u16string temporary(temporaryPath && *temporaryPath ? temporaryPath : path);
  if (!temporaryPath || !*temporaryPath) temporary += u".new";
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    why.error = GetLastError();
    return 0;
  }
  DWORD written = 0;
  // WriteFile takes a 32-bit count, so longer input is refused.
  bool ok = bytes.size() <= 0xFFFFFFFFu &&
            (bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) &&
            written == bytes.size() && FlushFileBuffers(file);
  if (!ok) why.error = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
  // The file was opened without sharing, so the handle must be closed before the rename can
  // succeed.
  if (!CloseHandle(file) && ok) {
    ok = false;
    why.error = GetLastError() ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
  }
  if (ok) {
    ok = MoveFileExW(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    if (!ok) why = FileReplaceFailure{false, GetLastError()};
  }
  if (!ok) DeleteFileW(temporary.c_str());
  else why = FileReplaceFailure{};
  return ok ? 1 : 0;
}
