/*
 * Works on whole files for the editor: sets a module's machine field, checks files to be added,
 * and reads, loads and copies them through memory. Read_whole_file and Write_new_file do the disk
 * work under both Load_desktop_copy and Copy_file_whole, so the size limit holds for modules too.
 * The message texts end in a colon and a space, because callers put the path after them.
 */
#include "desktop/resedit/lumquist_files.h"

#include "platform/loader/resource.h"

namespace lumquist {
namespace {

constexpr size_t kBitmapFileHeader = 14;
constexpr size_t kMaxAddedFile = 64u << 20;

DWORD Le32(const BYTE* at) {
  return DWORD(at[0]) | DWORD(at[1]) << 8 | DWORD(at[2]) << 16 | DWORD(at[3]) << 24;
}

bool ReadAt(HANDLE file, DWORD offset, BYTE* buffer, DWORD count) {
  DWORD done = 0;
  return SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset &&
         ReadFile(file, buffer, count, &done, nullptr) && done == count;
}

}  // namespace

CString SetPeMachine(const CString& path, WORD machine) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return u"You don't have access to the file: ";
  CString error = u"The file is not a resource file: ";
  const DWORD size = GetFileSize(file, nullptr);
  BYTE bytes[4];
  // The four bytes at offset 60 give the place of the PE header, so a file needs at least 64 bytes
  // to have them.
  if (size != INVALID_FILE_SIZE && size >= 64 && ReadAt(file, 60, bytes, 4)) {
    const DWORD header = Le32(bytes);
    // Comparing header with size first keeps the subtraction from wrapping. Six bytes must follow:
    // the signature PE with two zeros, then the two-byte machine field. With the header at 128 the
    // field is written at 132 and 133, low byte first.
    if (header <= size && size - header >= 6 && ReadAt(file, header, bytes, 4) && bytes[0] == 'P' &&
        bytes[1] == 'E' && bytes[2] == 0 && bytes[3] == 0) {
      const BYTE value[2] = {static_cast<BYTE>(machine), static_cast<BYTE>(machine >> 8)};
      DWORD written = 0;
      if (SetFilePointer(file, static_cast<LONG>(header + 4), nullptr, FILE_BEGIN) == header + 4 &&
          WriteFile(file, value, 2, &written, nullptr) && written == 2)
        error.Empty();
      else
        error = u"You don't have access to the file: ";
    }
  }
  CloseHandle(file);
  return error;
}

bool Is_bitmap_file(const BYTE* data, size_t size) {
  if (data == nullptr || size <= kBitmapFileHeader || data[0] != 'B' || data[1] != 'M') return false;
  const DWORD fileSize = Le32(data + 2);
  // Counted from the start of the file, while info.bitsOffset counts from the end of the file
  // header. A 24-bit bitmap with a 40-byte info header and no colour table has 54 here, which is
  // 14 + 40.
  const DWORD bitsOffset = Le32(data + 10);
  if (fileSize > size) return false;  // cut short
  qx::resource::BitmapInfo info;
  if (!qx::resource::ParseBitmap(data + kBitmapFileHeader, size - kBitmapFileHeader, info)) return false;
  // The resource keeps the pixels right after the colour table; a file
  // that puts them elsewhere would be read wrongly from the module.
  return bitsOffset == kBitmapFileHeader + info.bitsOffset;
}

bool Is_wave_file(const BYTE* data, size_t size) {
  if (data == nullptr || size < 12) return false;
  if (data[0] != 'R' || data[1] != 'I' || data[2] != 'F' || data[3] != 'F') return false;
  if (data[8] != 'W' || data[9] != 'A' || data[10] != 'V' || data[11] != 'E') return false;
  // The stored size leaves out the first 8 bytes: a 44-byte file holds 36. Sixty-four bits keep
  // chunk + 8 from wrapping, as 0xFFFFFFFF + 8 would give 7 in 32 bits and pass.
  const uint64_t chunk = Le32(data + 4);
  return chunk >= 4 && chunk + 8 <= size;
}

namespace {

CString Numbered(DWORD code) {
  CString text;
  text.Format(u"The file cannot be opened (%u): ", static_cast<unsigned>(code));
  return text;
}

}  // namespace

CString Load_error_text(DWORD code) {
  if (code == ERROR_BAD_EXE_FORMAT) return u"The file is not a resource file: ";
  if (code == ERROR_ACCESS_DENIED) return u"You don't have access to the file: ";
  return Numbered(code);
}

CString Update_error_text(DWORD code) {
  if (code == ERROR_WRITE_PROTECT) return u"The file is read-only and cannot be edited: ";
  return Numbered(code);
}

namespace {

// A full disk is said in words, so that a person knows what to free;
// other codes keep their number.
CString Write_error_text(const WCHAR* full, const WCHAR* numbered, DWORD code) {
  if (code == ERROR_DISK_FULL) return full;
  CString text;
  text.Format(numbered, static_cast<unsigned>(code));
  return text;
}

}  // namespace

CString Save_error_text(DWORD code) {
  return Write_error_text(u"The file cannot be saved because the disk is full: ", u"The file cannot be saved (%u): ",
                          code);
}

CString Add_error_text(DWORD code) {
  return Write_error_text(u"Cannot add the resource to the file because the disk is full: ",
                          u"Cannot add the resource to the file(%u): ", code);
}

CString Resource_name_of(const CString& path) {
  CString name = path;
  const int slash = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
  if (slash >= 0) name = name.Mid(slash + 1);
  // Looked for after the folders are gone, so a dot in a folder name is not taken. The last dot
  // counts: logo.small.bmp gives LOGO.SMALL.
  const int dot = name.ReverseFind(u'.');
  if (dot >= 0) name = name.Left(dot);
  name.MakeUpper();
  return name;
}

// An empty file is a success with empty data. On failure data may hold unfinished bytes, so
// callers must go by the result.
bool Read_whole_file(const CString& path, DWORD share, std::vector<BYTE>& data, DWORD& error) {
  data.clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE;
  if (ok && size > kMaxAddedFile) {
    ok = false;
    // Set so that the common error line below reports the size limit like a failed call.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  if (ok && size > 0) {
    data.resize(size);
    DWORD read = 0;
    ok = ReadFile(file, data.data(), size, &read, nullptr) && read == size;
  }
  error = ok ? 0 : GetLastError();
  CloseHandle(file);
  return ok;
}

namespace {

// Writes `data` to a new file at `path` and closes it; false with the
// system's code.
bool Write_new_file(const WCHAR* path, const std::vector<BYTE>& data, DWORD& error) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  DWORD written = 0;
  bool ok = data.empty() || (WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                             written == data.size());
  error = ok ? 0 : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  return ok;
}

}  // namespace

// Patches the machine field in memory and loads the result from a temporary file, so the file at
// path is not changed. The caller frees the module returned.
HMODULE Load_desktop_copy(const CString& path) {
  std::vector<BYTE> image;
  DWORD code = 0;
  if (!Read_whole_file(path, FILE_SHARE_READ, image, code)) {
    SetLastError(code);
    return nullptr;
  }
  // A file without a PE header where its offset says is loaded as it is,
  // for the loader to refuse.
  if (image.size() >= 64) {
    const DWORD header = Le32(image.data() + 60);
    if (header <= image.size() && image.size() - header >= 6) {
      image[header + 4] = static_cast<BYTE>(kMachineX86);
      image[header + 5] = static_cast<BYTE>(kMachineX86 >> 8);
    }
  }
  WCHAR folder[MAX_PATH] = {};
  WCHAR copy[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, u"LMQ", 0, copy) == 0) return nullptr;
  HMODULE module = nullptr;
  if (Write_new_file(copy, image, code)) {
    module = LoadLibraryW(copy);
    code = module != nullptr ? 0 : GetLastError();
  }
  // The loader holds what it read: the copy goes at once.
  DeleteFileW(copy);
  // DeleteFileW can change the last error, so the code of the write or the loader is put back for
  // the caller to read.
  SetLastError(code);
  return module;
}

// Writes beside the target and then moves the finished file over it, so a failed write leaves the
// old target as it was.
bool Copy_file_whole(const CString& from, const CString& to, DWORD& error) {
  std::vector<BYTE> data;
  if (!Read_whole_file(from, FILE_SHARE_READ, data, error)) return false;
  const CString part = to + u".lmqpart";
  if (!Write_new_file(part, data, error)) {
    DeleteFileW(part);
    return false;
  }
  if (!MoveFileExW(part, to, MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    DeleteFileW(part);
    return false;
  }
  return true;
}

}  // namespace lumquist
