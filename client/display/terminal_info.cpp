#include "client/display/terminal_info.h"

#include <cstdio>
#include <cstring>

#include "client/shell/global_folders.h"

namespace {

constexpr int kFieldSize = 101;
constexpr int kRecordSize = 3 * kFieldSize;
char g_abTermInfo[kRecordSize];

}  // namespace

int Read_terminal_info_file() {
  memset(g_abTermInfo, 0, sizeof g_abTermInfo);
  WCHAR path[MAX_PATH];
  const WCHAR* folder = g_pszConfigDir ? g_pszConfigDir : u"";
  if (StringCchPrintfW(path, MAX_PATH, u"%s\\%s", folder, u"TERMINFO.DAT") != S_OK) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char record[kRecordSize];
  DWORD got = 0;
  BOOL ok = ReadFile(file, record, kRecordSize, &got, nullptr);
  CloseHandle(file);
  if (!ok || got != kRecordSize) return 0;
  memcpy(g_abTermInfo, record, sizeof record);
  return 1;
}

void Get_terminfo_login_option(int option, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (option < 1 || option > 3) return;
  const char* field = g_abTermInfo + (option - 1) * kFieldSize;
  size_t n = strnlen(field, kFieldSize);
  if (n > size - 1) n = size - 1;
  memcpy(out, field, n);
  out[n] = '\0';
}
