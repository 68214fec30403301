// The byte level of REFORMAT.BIN: little-endian fields read from a stream
// and written to a sink, counted strings, the version check every record
// makes, and the one way the reformatter's code shows a message.
//
// A counted string is a u16 byte count N and N bytes. Writers make N even
// by appending one zero byte (the text's terminator) to a text of odd
// length, so a text of a field's full odd limit arrives as limit + 1 bytes
// ending in that zero; the reader takes it (else a file our own writer
// made could not be read back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/windows.h"

// Bytes in. Read fills exactly `size` bytes or fails (end of data, read
// error); after a failure the stream's position is undefined.
class ReformatStream {
 public:
  virtual ~ReformatStream() = default;
  virtual bool Read(void* to, size_t size) = 0;
};

class ReformatMemoryStream : public ReformatStream {
 public:
  ReformatMemoryStream(const void* data, size_t size)
      : data_(static_cast<const BYTE*>(data)), size_(size) {}
  bool Read(void* to, size_t size) override;
  bool AtEnd() const { return at_ == size_; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t at_ = 0;
};

// An open file of the platform, read through a buffer.
class ReformatFileStream : public ReformatStream {
 public:
  explicit ReformatFileStream(HANDLE file) : file_(file) {}
  bool Read(void* to, size_t size) override;
  // True once a read of the file itself failed (not only came to its end).
  bool ReadError() const { return readError_; }

 private:
  HANDLE file_;
  BYTE buffer_[4096];
  size_t filled_ = 0;
  size_t at_ = 0;
  bool readError_ = false;
};

// Bytes out. Write takes all `size` bytes or fails.
class ReformatSink {
 public:
  virtual ~ReformatSink() = default;
  virtual bool Write(const void* from, size_t size) = 0;
};

class ReformatStringSink : public ReformatSink {
 public:
  bool Write(const void* from, size_t size) override;
  std::string bytes;
};

class ReformatFileSink : public ReformatSink {
 public:
  explicit ReformatFileSink(HANDLE file) : file_(file) {}
  bool Write(const void* from, size_t size) override;

 private:
  HANDLE file_;
};

bool Read_u8(ReformatStream& in, BYTE* value);
bool Read_u16(ReformatStream& in, WORD* value);
bool Read_u32(ReformatStream& in, DWORD* value);
// A row or column: a u16 that the designer may have written for a negative
// position (an item dragged partly off the screen), taken as signed.
bool Read_position(ReformatStream& in, int32_t* value);
bool Write_u8(ReformatSink& out, BYTE value);
bool Write_u16(ReformatSink& out, WORD value);
bool Write_u32(ReformatSink& out, DWORD value);
bool Write_position(ReformatSink& out, int32_t value);

// A counted string of at most `limit` bytes into `out` (room for limit + 1
// bytes), terminated; its length, or -1 for a short read or a count over
// the limit.
int Read_counted(ReformatStream& in, int limit, char* out);
// The same, keeping only the first `keep` bytes (cut at a UTF-8 character
// boundary) in `out` (room for keep + 1).
int Read_counted_kept(ReformatStream& in, int limit, int keep, char* out);
// A counted UTF-8 string of at most `limit` bytes converted into `out`
// (capacity units; characters beyond it are dropped). False as above.
bool Read_counted_utf8(ReformatStream& in, int limit, WCHAR* out, int capacity);
// A counted string without a limit of its own, as a heap text the caller
// frees (delete[]); null for a short read or without memory.
char* Read_counted_any(ReformatStream& in, int* length);

// A counted string of `length` bytes (a negative length: up to its 0).
bool Write_counted(ReformatSink& out, const char* text, int length = -1);
// A UTF-16 text as a counted UTF-8 string.
bool Write_counted_utf16(ReformatSink& out, const WCHAR* text);

// Reads a record's u16 version. One outside [low, high] shows the record's
// newer-version message ("The <words> created with a newer version of
// Gridmorph. ...") owned by `owner`, and fails, as a short read does.
bool Read_version(ReformatStream& in, HWND owner, WORD low, WORD high, const char* words,
                  WORD* version);

// Every message box of the reformatter's shared code goes through one hook:
// the client's own message box function, a designer's, or by default the
// platform's MessageBoxW.
using ReformatMessageBoxHook = int (*)(HWND owner, const WCHAR* text, const WCHAR* caption,
                                       UINT style);
void Set_reformat_message_box_hook(ReformatMessageBoxHook hook);
int Reformat_message_box(HWND owner, const WCHAR* text, const WCHAR* caption, UINT style);

// The start and end tags around a record that is read or written "with
// tags": the start tag, the body, the start tag + 1.
template <class Body>
bool Read_tagged(ReformatStream& in, bool withTags, WORD tag, Body body) {
  WORD seen = 0;
  if (withTags && (!Read_u16(in, &seen) || seen != tag)) return false;
  if (!body()) return false;
  return !withTags || (Read_u16(in, &seen) && seen == static_cast<WORD>(tag + 1));
}

template <class Body>
bool Write_tagged(ReformatSink& out, bool withTags, WORD tag, Body body) {
  if (withTags && !Write_u16(out, tag)) return false;
  if (!body()) return false;
  return !withTags || Write_u16(out, static_cast<WORD>(tag + 1));
}
