/*
 * Reads and writes files three ways: through a platform handle, through a C stream, and through a
 * buffer that turns numbers into little-endian bytes. CStdioFile overrides the virtual calls of
 * CFile, so CArchive works over both through one CFile pointer, which it borrows and does not
 * close. Failures become exceptions thrown by value, and their GetErrorMessage methods turn the
 * cause and file name into text. A storing archive must be flushed or closed before its file is,
 * since its last bytes wait in the buffer.
 */
#include "platform/mfc/file.h"

#include <cstring>

#include "platform/mfc/message.h"

namespace {

std::u16string WithName(UINT textId, const CString& fileName) {
  CString text(qx::mfc::FrameworkText(textId));
  const WCHAR* name = fileName.IsEmpty() ? u"(unnamed)" : fileName.GetString();
  CString out;
  out.FormatMessage(text, name);
  return out.Str();
}

// lstrcpynW copies at most size - 1 characters and adds the null, so size 10 keeps 9. A message
// cut this way still returns TRUE; FALSE means there was no buffer to fill.
BOOL CopyMessage(const std::u16string& text, LPWSTR buffer, UINT size) {
  if (buffer == nullptr || size == 0) return FALSE;
  lstrcpynW(buffer, text.c_str(), static_cast<int>(size));
  return TRUE;
}

}  // namespace

IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

int CFileException::OsErrorToException(LONG osError) {
  // Codes without a case here become genericException, including the -1 used where there is no
  // system code. The exact code survives in m_lOsError.
  switch (osError) {
    case 0: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    case ERROR_PATH_NOT_FOUND: return badPath;
    case 4: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    case 25: return badSeek;
    case 32: return sharingViolation;
    case 33: return lockViolation;
    case 38: return endOfFile;
    case 112: return diskFull;
    default: return genericException;
  }
}

BOOL CFileException::GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  // Indexed by m_cause, so the order must follow the enum in the header, and a cause inserted
  // there needs an entry at the same place here. Some causes share a text: sharingViolation (11)
  // and lockViolation (12) both pick the sharing one.
  static constexpr UINT kTexts[] = {
      qx::mfc::kTextFileGeneric,      qx::mfc::kTextFileGeneric,      qx::mfc::kTextFileNotFound,
      qx::mfc::kTextFileBadPath,      qx::mfc::kTextFileTooManyOpen,  qx::mfc::kTextFileAccessDenied,
      qx::mfc::kTextFileInvalid,      qx::mfc::kTextFileGeneric,      qx::mfc::kTextFileGeneric,
      qx::mfc::kTextFileBadSeek,      qx::mfc::kTextFileHardIo,       qx::mfc::kTextFileSharing,
      qx::mfc::kTextFileSharing,      qx::mfc::kTextFileDiskFull,     qx::mfc::kTextFileEndOfFile,
  };
  // m_cause is a public int that a caller can set freely, so it is checked before the lookup. A
  // value of 15 gets the generic text instead of reading past the table.
  UINT id = m_cause >= 0 && m_cause <= endOfFile ? kTexts[m_cause] : qx::mfc::kTextFileGeneric;
  return CopyMessage(WithName(id, m_strFileName), buffer, size);
}

BOOL CArchiveException::GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  static constexpr UINT kTexts[] = {
      qx::mfc::kTextArchiveGeneric,   qx::mfc::kTextArchiveGeneric,   qx::mfc::kTextArchiveReadOnly,
      qx::mfc::kTextArchiveEndOfFile, qx::mfc::kTextArchiveWriteOnly, qx::mfc::kTextArchiveBadIndex,
      qx::mfc::kTextArchiveBadClass,  qx::mfc::kTextArchiveBadSchema,
  };
  UINT id = m_cause >= 0 && m_cause <= badSchema ? kTexts[m_cause] : qx::mfc::kTextArchiveGeneric;
  return CopyMessage(WithName(id, m_strFileName), buffer, size);
}

void AfxThrowFileException(int cause, LONG osError, const WCHAR* fileName) {
  throw CFileException(cause, osError, fileName);
}

void AfxThrowArchiveException(int cause, const WCHAR* fileName) {
  throw CArchiveException(cause, fileName);
}

// ---- CFile

CFile::CFile(const WCHAR* fileName, UINT openFlags) {
  // During construction the virtual call resolves to this class's own Open, which is why
  // CStdioFile has a constructor of its own. When this throws, the destructor does not run, but a
  // failed Open leaves no handle behind.
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CFile::~CFile() {
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
}

BOOL CFile::Open(const WCHAR* fileName, UINT openFlags, CFileException* error) {
  if (m_hFile != INVALID_HANDLE_VALUE) Abort();
  m_strFileName = fileName;
  DWORD access = 0;
  switch (openFlags & 3) {
    case modeRead: access = GENERIC_READ; break;
    case modeWrite: access = GENERIC_WRITE; break;
    case modeReadWrite: access = GENERIC_READ | GENERIC_WRITE; break;
    default:
      if (error != nullptr) *error = CFileException(CFileException::genericException, -1, fileName);
      return FALSE;
  }
  DWORD share = 0;
  // The share bits form one number inside their mask, as the mode bits do above. The default
  // covers shareCompat and shareExclusive. For example, 0x1021 gives GENERIC_WRITE,
  // FILE_SHARE_READ and, through modeCreate below, CREATE_ALWAYS.
  switch (openFlags & 0x70) {
    case shareDenyWrite: share = FILE_SHARE_READ; break;
    case shareDenyRead: share = FILE_SHARE_WRITE; break;
    case shareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = 0; break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (openFlags & modeCreate) {
    disposition = (openFlags & modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
  }
  HANDLE file = fileName != nullptr
                    ? CreateFileW(fileName, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                    : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    LONG os = fileName != nullptr ? static_cast<LONG>(GetLastError()) : ERROR_PATH_NOT_FOUND;
    if (error != nullptr) *error = CFileException(CFileException::OsErrorToException(os), os, fileName);
    return FALSE;
  }
  m_hFile = file;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  DWORD read = 0;
  if (!ReadFile(m_hFile, buffer, count, &read, nullptr)) {
    LONG os = static_cast<LONG>(GetLastError());
    AfxThrowFileException(CFileException::OsErrorToException(os), os, m_strFileName);
  }
  return read;
}

void CFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  DWORD written = 0;
  if (!WriteFile(m_hFile, buffer, count, &written, nullptr)) {
    LONG os = static_cast<LONG>(GetLastError());
    AfxThrowFileException(CFileException::OsErrorToException(os), os, m_strFileName);
  }
  // WriteFile can succeed with fewer bytes than asked. That counts as a full disk, with the same
  // code 112 that OsErrorToException maps to diskFull.
  if (written != count) AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  // The 64-bit offset travels as two halves: 0x100000002 becomes high 1 and low 2. SetFilePointer
  // returns the new high half in the same variable.
  LONG high = static_cast<LONG>(offset >> 32);
  DWORD low = SetFilePointer(m_hFile, static_cast<LONG>(offset & 0xFFFFFFFF), &high, from);
  // 0xFFFFFFFF is also a valid low half of a large position, so the last error decides whether the
  // move failed.
  if (low == 0xFFFFFFFF && GetLastError() != 0) {
    LONG os = static_cast<LONG>(GetLastError());
    AfxThrowFileException(CFileException::badSeek, os, m_strFileName);
  }
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetPosition() const {
  LONG high = 0;
  DWORD low = SetFilePointer(m_hFile, 0, &high, FILE_CURRENT);
  return (static_cast<ULONGLONG>(static_cast<DWORD>(high)) << 32) | low;
}

ULONGLONG CFile::GetLength() const {
  DWORD high = 0;
  DWORD low = GetFileSize(m_hFile, &high);
  return (static_cast<ULONGLONG>(high) << 32) | low;
}

void CFile::Close() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  // The member is cleared before the handle is closed, so if closing throws, the destructor finds
  // nothing to close a second time.
  HANDLE file = m_hFile;
  m_hFile = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) {
    LONG os = static_cast<LONG>(GetLastError());
    AfxThrowFileException(CFileException::OsErrorToException(os), os, m_strFileName);
  }
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
}

CString QxFileNamePart(const CString& path) {
  // ReverseFind gives -1 when nothing is found, so a bare name has cut -1 and Mid(0) returns it
  // whole. C:\a/b.txt has separators at 2 and 4, so Mid(5) gives b.txt. A path ending in a
  // separator gives an empty name.
  int cut = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  return path.Mid(cut + 1);
}

CString CFile::GetFileName() const { return QxFileNamePart(m_strFileName); }

// ---- CStdioFile

CStdioFile::CStdioFile(const WCHAR* fileName, UINT openFlags) {
  CFileException error;
  if (!Open(fileName, openFlags, &error)) throw error;
}

CStdioFile::~CStdioFile() {
  // The stream has to be closed here, because the base destructor looks at m_hFile, which Open in
  // this class leaves unset.
  if (m_pStream != nullptr) Abort();
}

BOOL CStdioFile::Open(const WCHAR* fileName, UINT openFlags, CFileException* error) {
  if (m_pStream != nullptr) Abort();
  m_strFileName = fileName;
  std::string mode;
  bool create = (openFlags & modeCreate) != 0;
  bool keep = (openFlags & modeNoTruncate) != 0;
  switch (openFlags & 3) {
    case modeRead: mode = "r"; break;
    // As stream modes, w empties the file, a creates a missing one and sends writes to the end,
    // and r+ needs an existing file and keeps its contents. So r+ serves modeWrite without
    // modeCreate, where a missing file must be an error.
    case modeWrite: mode = create ? (keep ? "a" : "w") : "r+"; break;
    case modeReadWrite: mode = create ? (keep ? "a+" : "w+") : "r+"; break;
    default:
      if (error != nullptr) *error = CFileException(CFileException::genericException, -1, fileName);
      return FALSE;
  }
  mode += (openFlags & typeBinary) ? "b" : "t";
  // Cleared so that a code left by an earlier call is not taken for this one's. If opening fails
  // without setting a code, or the name is null, ERROR_FILE_NOT_FOUND stands in below.
  SetLastError(0);
  m_pStream = fileName != nullptr ? qx::fs::OpenFile(fileName, mode.c_str()) : nullptr;
  if (m_pStream == nullptr) {
    LONG os = static_cast<LONG>(GetLastError());
    if (os == 0) os = ERROR_FILE_NOT_FOUND;
    if (error != nullptr) *error = CFileException(CFileException::OsErrorToException(os), os, fileName);
    return FALSE;
  }
  return TRUE;
}

UINT CStdioFile::Read(void* buffer, UINT count) {
  if (count == 0) return 0;
  size_t read = std::fread(buffer, 1, count, m_pStream);
  // A short count alone may just be the end of the file; ferror tells a real read error apart.
  if (read < count && std::ferror(m_pStream)) {
    AfxThrowFileException(CFileException::hardIO, -1, m_strFileName);
  }
  return static_cast<UINT>(read);
}

void CStdioFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (std::fwrite(buffer, 1, count, m_pStream) != count) {
    AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
  }
}

ULONGLONG CStdioFile::Seek(LONGLONG offset, UINT from) {
  int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
  if (std::fseek(m_pStream, static_cast<long>(offset), whence) != 0) {
    AfxThrowFileException(CFileException::badSeek, -1, m_strFileName);
  }
  return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
  long at = std::ftell(m_pStream);
  return at < 0 ? 0 : static_cast<ULONGLONG>(at);
}

ULONGLONG CStdioFile::GetLength() const {
  // The length is measured by moving to the end and back, so the position is saved first. A stream
  // that cannot report or move gives 0.
  long at = std::ftell(m_pStream);
  if (at < 0 || std::fseek(m_pStream, 0, SEEK_END) != 0) return 0;
  long length = std::ftell(m_pStream);
  std::fseek(m_pStream, at, SEEK_SET);
  return length < 0 ? 0 : static_cast<ULONGLONG>(length);
}

void CStdioFile::Flush() {
  if (m_pStream != nullptr && std::fflush(m_pStream) != 0) {
    AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
  }
}

void CStdioFile::Close() {
  if (m_pStream == nullptr) return;
  FILE* stream = m_pStream;
  m_pStream = nullptr;
  if (std::fclose(stream) != 0) AfxThrowFileException(CFileException::diskFull, 112, m_strFileName);
}

void CStdioFile::Abort() {
  if (m_pStream != nullptr) std::fclose(m_pStream);
  m_pStream = nullptr;
}

LPWSTR CStdioFile::ReadString(LPWSTR buffer, UINT size) {
  if (buffer == nullptr || size == 0 || m_pStream == nullptr) return nullptr;
  std::string bytes;
  // Leaves room for the null. With size 5, the line abcdefg arrives as abcd, then as efg with its
  // line end.
  while (bytes.size() + 1 < size) {
    int c = std::fgetc(m_pStream);
    if (c == EOF) break;
    bytes += static_cast<char>(c);
    if (c == '\n') break;
  }
  if (bytes.empty()) {
    buffer[0] = 0;
    return nullptr;
  }
  CString wide{CStringA(bytes)};
  lstrcpynW(buffer, wide, static_cast<int>(size));
  return buffer;
}

BOOL CStdioFile::ReadString(CString& line) {
  line.Empty();
  if (m_pStream == nullptr) return FALSE;
  std::string bytes;
  // Tells an empty line from the end of the file: a lone line end gives an empty string and TRUE,
  // while EOF at once gives FALSE. A last line without a line end still counts.
  bool any = false;
  for (;;) {
    int c = std::fgetc(m_pStream);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    bytes += static_cast<char>(c);
  }
  line = CString{CStringA(bytes)};
  return any ? TRUE : FALSE;
}

void CStdioFile::WriteString(const WCHAR* text) {
  if (text == nullptr) return;
  CStringA bytes{CString(text)};
  Write(bytes.GetString(), static_cast<UINT>(bytes.GetLength()));
}

// ---- CArchive

CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* buffer)
    : file_(file), mode_(mode), buffer_(static_cast<size_t>(bufferSize < 128 ? 128 : bufferSize)) {}

CArchive::~CArchive() {
  if (closed_) return;
  // A destructor cannot report a failed write: the caller who cares closes.
  if (IsStoring() && !(mode_ & bNoFlushOnDelete)) {
    try {
      Flush();
    } catch (const CException&) {
    }
  }
}

void CArchive::Throw(int cause) const {
  AfxThrowArchiveException(cause, file_ != nullptr ? file_->GetFilePath().GetString() : nullptr);
}

void CArchive::CheckStoring() const {
  if (!IsStoring()) Throw(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
  if (!IsLoading()) Throw(CArchiveException::writeOnly);
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  BYTE* out = static_cast<BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    if (at_ == held_) {
      at_ = 0;
      // Asks for a whole buffer, so the file's own position can run ahead of what the caller has
      // read. With 2 bytes left in the buffer and 4 wanted, 2 are copied, the buffer is refilled
      // and 2 more follow.
      held_ = file_ != nullptr ? file_->Read(buffer_.data(), static_cast<UINT>(buffer_.size())) : 0;
      if (held_ == 0) break;
    }
    size_t take = std::min(held_ - at_, static_cast<size_t>(count - done));
    std::memcpy(out + done, buffer_.data() + at_, take);
    at_ += take;
    done += static_cast<UINT>(take);
  }
  return done;
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  const BYTE* in = static_cast<const BYTE*>(buffer);
  UINT done = 0;
  while (done < count) {
    // A full buffer goes out when the next byte arrives, not when it fills. With room for 128, 126
    // held and 4 to store, 2 go in, the buffer is flushed and 2 start it anew.
    if (held_ == buffer_.size()) Flush();
    size_t put = std::min(buffer_.size() - held_, static_cast<size_t>(count - done));
    std::memcpy(buffer_.data() + held_, in + done, put);
    held_ += put;
    done += static_cast<UINT>(put);
  }
}

void CArchive::Flush() {
  if (IsStoring() && held_ > 0 && file_ != nullptr) {
    // The count is reset before the write, so bytes whose write threw are not sent again by a
    // later Close or by the destructor.
    size_t held = held_;
    held_ = 0;
    file_->Write(buffer_.data(), static_cast<UINT>(held));
  }
}

void CArchive::Close() {
  if (closed_) return;
  Flush();
  closed_ = true;
  file_ = nullptr;
}

void CArchive::Abort() {
  closed_ = true;
  held_ = 0;
  file_ = nullptr;
}

void CArchive::Put(ULONGLONG value, int bytes) {
  BYTE out[8];
  // Lowest byte first, whatever the processor's own order: 0x1234 in 2 bytes is stored as 34 12.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
  Write(out, static_cast<UINT>(bytes));
}

ULONGLONG CArchive::Take(int bytes) {
  BYTE in[8] = {};
  // A value cut off by the end of the file is an error, not a partial number. The operators assign
  // after this returns, so their targets keep the old value when it throws.
  if (Read(in, static_cast<UINT>(bytes)) != static_cast<UINT>(bytes)) Throw(CArchiveException::endOfFile);
  ULONGLONG value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<ULONGLONG>(in[i]) << (8 * i);
  return value;
}

CArchive& CArchive::operator<<(BYTE value) { Put(value, 1); return *this; }
CArchive& CArchive::operator<<(WORD value) { Put(value, 2); return *this; }
CArchive& CArchive::operator<<(short value) { Put(static_cast<WORD>(value), 2); return *this; }
CArchive& CArchive::operator<<(DWORD value) { Put(value, 4); return *this; }
CArchive& CArchive::operator<<(ULONGLONG value) { Put(value, 8); return *this; }
CArchive& CArchive::operator<<(float value) {
  DWORD bits;
  // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is stored as
  // 00 00 80 3F.
  std::memcpy(&bits, &value, 4);
  Put(bits, 4);
  return *this;
}
CArchive& CArchive::operator<<(double value) {
  ULONGLONG bits;
  std::memcpy(&bits, &value, 8);
  Put(bits, 8);
  return *this;
}

CArchive& CArchive::operator>>(BYTE& value) { value = static_cast<BYTE>(Take(1)); return *this; }
CArchive& CArchive::operator>>(WORD& value) { value = static_cast<WORD>(Take(2)); return *this; }
CArchive& CArchive::operator>>(short& value) { value = static_cast<short>(Take(2)); return *this; }
CArchive& CArchive::operator>>(char& value) { value = static_cast<char>(Take(1)); return *this; }
CArchive& CArchive::operator>>(bool& value) { value = Take(1) != 0; return *this; }
CArchive& CArchive::operator>>(DWORD& value) { value = static_cast<DWORD>(Take(4)); return *this; }
CArchive& CArchive::operator>>(LONG& value) { value = static_cast<LONG>(Take(4)); return *this; }
CArchive& CArchive::operator>>(ULONGLONG& value) { value = Take(8); return *this; }
CArchive& CArchive::operator>>(LONGLONG& value) { value = static_cast<LONGLONG>(Take(8)); return *this; }
CArchive& CArchive::operator>>(float& value) {
  DWORD bits = static_cast<DWORD>(Take(4));
  std::memcpy(&value, &bits, 4);
  return *this;
}
CArchive& CArchive::operator>>(double& value) {
  ULONGLONG bits = Take(8);
  std::memcpy(&value, &bits, 8);
  return *this;
}
