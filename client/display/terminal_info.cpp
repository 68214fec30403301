/*
 * Keeps three login values in one static record, loads and saves that record as a whole, and hands
 * out single values by number. Reading and writing are separate from getting and setting: a set
 * value reaches the disk when Write_terminal_info_file runs, and a read replaces whatever was set
 * before it.
 */
#include "client/display/terminal_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "client/runtime/global_folders.h"
#include "platform/fs/fs.h"

namespace {

constexpr int kFieldSize = 101;
constexpr int kRecordSize = 3 * kFieldSize;
char g_abTermInfo[kRecordSize];

bool Terminal_info_path(WCHAR (&path)[MAX_PATH], const WCHAR* name = u"TERMINFO.DAT") {
  const WCHAR* folder = g_pszConfigDir ? g_pszConfigDir : u"";
  return StringCchPrintfW(path, MAX_PATH, u"%s\\%s", folder, name) == S_OK;
}

// Option 1 starts at byte 0, option 2 at 101 and option 3 at 202; another number gives null, which
// the getter and setter test for.
char* Field(int option) { return option >= 1 && option <= 3 ? g_abTermInfo + (option - 1) * kFieldSize : nullptr; }

}  // namespace

int Read_terminal_info_file() {
  memset(g_abTermInfo, 0, sizeof g_abTermInfo);
  WCHAR path[MAX_PATH];
  if (!Terminal_info_path(path)) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Read into a local buffer first, so a short or failed read leaves the values cleared instead of
  // half filled.
  char record[kRecordSize];
  DWORD got = 0;
  BOOL ok = ReadFile(file, record, kRecordSize, &got, nullptr);
  CloseHandle(file);
  if (!ok || got != kRecordSize) return 0;
  memcpy(g_abTermInfo, record, sizeof record);
  // Each value ends inside its field whatever the file held.
  for (int option = 1; option <= 3; ++option) Field(option)[kFieldSize - 1] = 0;
  return 1;
}

int Write_terminal_info_file() {
  WCHAR path[MAX_PATH];
  WCHAR fresh[MAX_PATH];
  if (!Terminal_info_path(path) || !Terminal_info_path(fresh, u"TERMINFO.NEW")) return 0;
  // The record goes to a new file first: a failed write leaves the values
  // saved before as they were.
  FILE* file = qx::fs::OpenFile(fresh, "wb");
  if (!file) return 0;
  // The password is kept in clear: only its owner may read the file.
  fchmod(fileno(file), S_IRUSR | S_IWUSR);
  const bool written = fwrite(g_abTermInfo, 1, kRecordSize, file) == kRecordSize;
  // Buffered bytes may fail to reach the disk until fclose, so its result counts before the old
  // file is replaced.
  if (fclose(file) == 0 && written && MoveFileExW(fresh, path, MOVEFILE_REPLACE_EXISTING)) return 1;
  DeleteFileW(fresh);
  return 0;
}

void Get_terminfo_login_option(int option, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  const char* field = Field(option);
  if (!field) return;
  size_t n = strnlen(field, kFieldSize);
  if (n > size - 1) n = size - 1;
  memcpy(out, field, n);
  out[n] = '\0';
}

void Set_terminfo_login_option(int option, const char* value) {
  char* field = Field(option);
  if (!field) return;
  memset(field, 0, kFieldSize);
  // At most 100 bytes are copied, so the last byte stays zero; null leaves the value empty.
  if (value) memcpy(field, value, strnlen(value, kFieldSize - 1));
}
