// Files for the framework: CFile over the platform's file handles,
// CStdioFile over its text streams, CArchive (buffered little-endian values
// over a CFile) and the exceptions they throw.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/mfc/object.h"
#include "platform/mfc/string.h"

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };
  explicit CFileException(int cause = none, LONG osError = -1, const WCHAR* fileName = nullptr)
      : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
  static int OsErrorToException(LONG osError);
  BOOL GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext = nullptr) const override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum { none, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = none, const WCHAR* fileName = nullptr)
      : m_cause(cause), m_strFileName(fileName) {}
  BOOL GetErrorMessage(LPWSTR buffer, UINT size, UINT* helpContext = nullptr) const override;

  int m_cause;
  CString m_strFileName;
};

// The part of `path` after its last backslash or slash.
CString QxFileNamePart(const CString& path);

[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const WCHAR* fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, const WCHAR* fileName = nullptr);

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  explicit CFile(HANDLE file) : m_hFile(file) {}
  // Opens or throws CFileException.
  CFile(const WCHAR* fileName, UINT openFlags);
  ~CFile() override;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE on failure, with `error` (when given) telling why.
  virtual BOOL Open(const WCHAR* fileName, UINT openFlags, CFileException* error = nullptr);
  // The count read; 0 at the end. Throws on a read error.
  virtual UINT Read(void* buffer, UINT count);
  // Writes everything or throws.
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void Flush() {}
  // Closes; throws when closing fails. Abort closes and never throws.
  virtual void Close();
  virtual void Abort();
  CString GetFilePath() const { return m_strFileName; }
  CString GetFileName() const;

  HANDLE m_hFile = INVALID_HANDLE_VALUE;

 protected:
  CString m_strFileName;
};

class CStdioFile : public CFile {
  DECLARE_DYNAMIC(CStdioFile)
 public:
  CStdioFile() = default;
  // Opens or throws CFileException.
  CStdioFile(const WCHAR* fileName, UINT openFlags);
  ~CStdioFile() override;

  // Text mode unless typeBinary: CR LF reads as LF, LF writes as CR LF. The
  // file's bytes are code page 1252 text.
  BOOL Open(const WCHAR* fileName, UINT openFlags, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  // One line without its line end; FALSE at the end of the file.
  BOOL ReadString(CString& line);
  // At most size - 1 characters, stopping after a line end (kept); null at
  // the end of the file. A longer line comes in pieces, one per call.
  LPWSTR ReadString(LPWSTR buffer, UINT size);
  void WriteString(const WCHAR* text);

  FILE* m_pStream = nullptr;
};

class CArchive {
 public:
  enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  BOOL IsLoading() const { return (mode_ & load) != 0; }
  BOOL IsStoring() const { return (mode_ & load) == 0; }
  CFile* GetFile() const { return file_; }

  // The count read: fewer than asked only at the end of the file.
  UINT Read(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);
  void Flush();
  void Close();
  void Abort();

  // Little-endian values; reading past the end throws endOfFile, storing on
  // a loading archive readOnly, loading from a storing one writeOnly.
  CArchive& operator<<(BYTE value);
  CArchive& operator<<(WORD value);
  CArchive& operator<<(short value);
  CArchive& operator<<(char value) { return *this << static_cast<BYTE>(value); }
  CArchive& operator<<(bool value) { return *this << static_cast<BYTE>(value ? 1 : 0); }
  CArchive& operator<<(DWORD value);
  CArchive& operator<<(LONG value) { return *this << static_cast<DWORD>(value); }
  CArchive& operator<<(ULONGLONG value);
  CArchive& operator<<(LONGLONG value) { return *this << static_cast<ULONGLONG>(value); }
  CArchive& operator<<(float value);
  CArchive& operator<<(double value);
  CArchive& operator>>(BYTE& value);
  CArchive& operator>>(WORD& value);
  CArchive& operator>>(short& value);
  CArchive& operator>>(char& value);
  CArchive& operator>>(bool& value);
  CArchive& operator>>(DWORD& value);
  CArchive& operator>>(LONG& value);
  CArchive& operator>>(ULONGLONG& value);
  CArchive& operator>>(LONGLONG& value);
  CArchive& operator>>(float& value);
  CArchive& operator>>(double& value);

 private:
  void Put(ULONGLONG value, int bytes);
  ULONGLONG Take(int bytes);
  void CheckStoring() const;
  void CheckLoading() const;
  [[noreturn]] void Throw(int cause) const;

  CFile* file_;
  UINT mode_;
  std::vector<BYTE> buffer_;
  size_t at_ = 0;    // next byte to read, loading
  size_t held_ = 0;  // bytes in the buffer
  bool closed_ = false;
};
