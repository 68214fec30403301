// WEBDATA.BIN, the page insertion items of the WEB host profiles. Every
// number is a little-endian u32:
//
//   version        1 or 2
//   records        kind 1, then: name length (1 to 50) and the host
//                  profile name (UTF-8; the editor counts and writes its
//                  terminating 0); description length and description;
//                  insert text length and text; position (1 to 4); URL
//                  pattern length and pattern; in version 2 only, page text
//                  length and page text
//   end            kind 0
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

constexpr DWORD kWebDataVersion1 = 1;
constexpr DWORD kWebDataVersion2 = 2;
constexpr DWORD kWebDataEndKind = 0;
constexpr DWORD kWebDataRecordKind = 1;
constexpr DWORD kWebDataMaxNameLength = 50;
// Items are copied in pieces of at most this many bytes.
constexpr size_t kWebDataCopyPiece = 1000;

// Where an insert goes in the page; only 1 to 4 are stored. The editor
// names the values (WIL_NONE and WIL_MAX bound them there).
enum WebInsertPosition : DWORD {
  WIL_NONE = 0,
  WIL_HEAD_TOP = 1,
  WIL_HEAD_BOTTOM = 2,
  WIL_BODY_TOP = 3,
  WIL_BODY_BOTTOM = 4,
  WIL_MAX = 5,
};

struct WebInsertRecord {
  std::string hostName;  // the stored bytes, with the 0 the editor writes
  std::string description;
  std::string insertText;
  DWORD position = WIL_HEAD_TOP;
  std::string urlPattern;
  std::string pageText;  // version 2 only
};

// Where the bytes come from: Read delivers exactly `count` bytes, false
// when fewer are left.
class WebDataInput {
 public:
  virtual ~WebDataInput() = default;
  virtual bool Read(BYTE* out, size_t count) = 0;
  // Up to `count` bytes; how many came (0 at the end).
  virtual size_t ReadSome(BYTE* out, size_t count) = 0;
};

// Where they go: false when not all of them could be written.
class WebDataOutput {
 public:
  virtual ~WebDataOutput() = default;
  virtual bool Write(const BYTE* bytes, size_t count) = 0;
};

class WebDataBytes : public WebDataInput {
 public:
  WebDataBytes(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Read(BYTE* out, size_t count) override;
  size_t ReadSome(BYTE* out, size_t count) override;

 private:
  const BYTE* bytes_;
  size_t size_;
  size_t at_ = 0;
};

class WebDataBuffer : public WebDataOutput {
 public:
  bool Write(const BYTE* bytes, size_t count) override;
  std::vector<BYTE> bytes;
};

// A stdio stream opened by the caller (binary).
class WebDataFileInput : public WebDataInput {
 public:
  explicit WebDataFileInput(FILE* file) : file_(file) {}
  bool Read(BYTE* out, size_t count) override;
  size_t ReadSome(BYTE* out, size_t count) override;

 private:
  FILE* file_;
};

class WebDataFileOutput : public WebDataOutput {
 public:
  explicit WebDataFileOutput(FILE* file) : file_(file) {}
  bool Write(const BYTE* bytes, size_t count) override;

 private:
  FILE* file_;
};

enum class WebDataStatus {
  Ok,
  BadVersion,     // not 1 or 2, or no version at all
  BadKind,        // a record kind other than 0 or 1
  BadNameLength,  // outside 1 to 50
  BadInsertText,  // an insert text length of 0
  BadPosition,    // outside 1 to 4
  Truncated,      // the bytes ended inside the file's parts
  WriteFailed,
  TooLarge,       // a length the reader will not hold in memory
};

// Reads as the WEB session does: the records up to the end mark or the
// first fault (their status); the records before the fault are kept.
// Lengths above `maxItem` bytes are refused as TooLarge rather than held.
WebDataStatus Read_webdata(WebDataInput& input, DWORD* version, std::vector<WebInsertRecord>& records,
                           DWORD maxItem = 16u * 1024 * 1024);
// Writes version 2 with the end mark; false when the output failed.
bool Write_webdata(WebDataOutput& output, const std::vector<WebInsertRecord>& records);

// The stored name without its terminating 0 (and anything after it).
std::string Webdata_name_text(const std::string& stored);
// Whether a stored name is `name`, ASCII letters compared without case.
bool Webdata_name_matches(const std::string& stored, const char* name);

// The alias carry-over: copies a whole file from `input` to `output`,
// every byte as it stands, except that the name of each record that is
// `oldName` (without case) becomes `newName` with its own length (with a
// terminating 0 when the old name had one; cut at a character boundary to
// fit 50 bytes). Strict: a version other than 1 or 2, a kind other than 0
// or 1, a name length outside 1 to 50 or a file that ends inside a record
// is a fault, and the output is then to be thrown away. Bytes after the
// end mark are copied too. Items move in pieces of at most 1000 bytes.
// `renamed` (optional) counts the records renamed.
WebDataStatus Copy_webdata_renaming(WebDataInput& input, WebDataOutput& output, const char* oldName,
                                    const char* newName, int* renamed = nullptr);
