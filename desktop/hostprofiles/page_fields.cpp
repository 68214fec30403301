#include "desktop/hostprofiles/page_fields.h"

#include <vector>

namespace yarrowby {

std::u16string Make_working_copy(const char16_t* file, const char16_t* working) {
  DeleteFileW(working);
  HANDLE in = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in != INVALID_HANDLE_VALUE) {
    HANDLE out = CreateFileW(working, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
      std::vector<BYTE> chunk(8000);
      DWORD got = 0, put = 0;
      while (ReadFile(in, chunk.data(), DWORD(chunk.size()), &got, nullptr) && got > 0)
        if (!WriteFile(out, chunk.data(), got, &put, nullptr) || put != got) break;
      CloseHandle(out);
    }
    CloseHandle(in);
  }
  WCHAR folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  std::u16string path(folder, length < MAX_PATH ? length : 0);
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + working;
}

}  // namespace yarrowby
