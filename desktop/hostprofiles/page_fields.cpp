/*
 * Copies a file to a working file in the current folder and keeps a list of the copies that
 * failed. The list is shared by the whole process and holds the outcome of the latest attempt for
 * each working name, so read it after the copies are made.
 */
#include "desktop/hostprofiles/page_fields.h"

#include <vector>

namespace yarrowby {

namespace {

std::vector<WorkingCopyFailure>& Failures() {
  static std::vector<WorkingCopyFailure> failures;
  return failures;
}

}  // namespace

std::u16string Make_working_copy(const char16_t* file, const char16_t* working) {
  // Done first, so that a missing source leaves no stale copy behind.
  DeleteFileW(working);
  std::erase_if(Failures(), [&](const WorkingCopyFailure& failure) { return failure.working == working; });
  DWORD error = 0;
  HANDLE in = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    // A missing source is no failure: the path is still returned, though no working file exists
    // there.
    if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) error = why;
  } else {
    HANDLE out = CreateFileW(working, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    } else {
      std::vector<BYTE> chunk(8000);
      DWORD got = 0, put = 0;
      for (;;) {
        if (!ReadFile(in, chunk.data(), DWORD(chunk.size()), &got, nullptr)) {
          // An error code of 0 would pass for success below, so a stand-by code replaces it.
          error = GetLastError() ? GetLastError() : DWORD(ERROR_READ_FAULT);
          break;
        }
        if (got == 0) break;
        if (!WriteFile(out, chunk.data(), got, &put, nullptr) || put != got) {
          error = GetLastError() ? GetLastError() : DWORD(ERROR_DISK_FULL);
          break;
        }
      }
      CloseHandle(out);
    }
    CloseHandle(in);
  }
  // A part copy would replace the whole file on OK: none is kept.
  if (error) {
    DeleteFileW(working);
    Failures().push_back({file, working, error});
  }
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  // A folder path too long for the buffer is dropped, and the bare working name is returned.
  std::u16string path(folder, length < MAX_PATH ? length : 0);
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + working;
}

const std::vector<WorkingCopyFailure>& Working_copy_failures() { return Failures(); }

}  // namespace yarrowby
