/*
 * Reads, writes and copies a stream of web insert records: a version number, then records each led
 * by a kind number, then an end kind. Read_webdata loads and checks them, Write_webdata produces
 * the version 2 form, and Copy_webdata_renaming passes a stream through while changing matching
 * host names. They work through input and output classes over memory or an open file. Fields carry
 * no tags, so all three routines must handle them in the same order.
 */
#include "shared/web/webdata_file.h"

#include <algorithm>
#include <cstring>

#include "shared/text/text.h"

namespace {

// Numbers are stored low byte first whatever the machine's own order: 02 01 00 00 gives 258.
bool Read32(WebDataInput& input, DWORD* value) {
  BYTE bytes[4];
  if (!input.Read(bytes, 4)) return false;
  *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return true;
}

bool Write32(WebDataOutput& output, DWORD value) {
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return output.Write(bytes, 4);
}

// A length-prefixed item into memory, refused above `maxItem`.
WebDataStatus ReadItem(WebDataInput& input, std::string& out, DWORD maxItem) {
  DWORD length = 0;
  if (!Read32(input, &length)) return WebDataStatus::Truncated;
  // Checked before the allocation, so a damaged length cannot claim up to 4 GB.
  if (length > maxItem) return WebDataStatus::TooLarge;
  out.assign(length, '\0');
  if (length && !input.Read(reinterpret_cast<BYTE*>(out.data()), length)) {
    // Drops the buffer, which may be only partly filled, so no padding zeros pass for text.
    out.clear();
    return WebDataStatus::Truncated;
  }
  return WebDataStatus::Ok;
}

bool WriteItem(WebDataOutput& output, const std::string& item) {
  return Write32(output, DWORD(item.size())) &&
         (item.empty() || output.Write(reinterpret_cast<const BYTE*>(item.data()), item.size()));
}

// `count` bytes from input to output, at most one piece at a time.
WebDataStatus CopyBytes(WebDataInput& input, WebDataOutput& output, DWORD count) {
  // The fixed buffer lets an item of any length through without holding it in memory, so copying
  // needs no maxItem.
  BYTE piece[kWebDataCopyPiece];
  while (count > 0) {
    const size_t step = std::min<size_t>(count, sizeof piece);
    if (!input.Read(piece, step)) return WebDataStatus::Truncated;
    if (!output.Write(piece, step)) return WebDataStatus::WriteFailed;
    count -= DWORD(step);
  }
  return WebDataStatus::Ok;
}

// A length-prefixed item copied as it stands.
WebDataStatus CopyItem(WebDataInput& input, WebDataOutput& output) {
  DWORD length = 0;
  if (!Read32(input, &length)) return WebDataStatus::Truncated;
  if (!Write32(output, length)) return WebDataStatus::WriteFailed;
  return CopyBytes(input, output, length);
}

WebDataStatus CopyNumber(WebDataInput& input, WebDataOutput& output) {
  DWORD value = 0;
  if (!Read32(input, &value)) return WebDataStatus::Truncated;
  return Write32(output, value) ? WebDataStatus::Ok : WebDataStatus::WriteFailed;
}

// The new stored name: the alias (with a 0 when the old name had one),
// never longer than a reader takes and never cut inside a character.
std::string StoredName(const char* name, bool terminated) {
  const int text = int(std::strlen(name));
  const int room = int(kWebDataMaxNameLength) - (terminated ? 1 : 0);
  std::string stored(name, size_t(Utf8_fit_length(name, text, room)));
  // An empty alias gets a 0 even if the old name had none, because a stored name length of 0 is
  // refused on reading.
  if (terminated || stored.empty()) stored.push_back('\0');
  return stored;
}

}  // namespace

bool WebDataBytes::Read(BYTE* out, size_t count) {
  // Comparing with the bytes left avoids the overflow that at_ + count could have. A refused read
  // moves nothing.
  if (count > size_ - at_) return false;
  if (count) std::memcpy(out, bytes_ + at_, count);
  at_ += count;
  return true;
}

size_t WebDataBytes::ReadSome(BYTE* out, size_t count) {
  const size_t step = std::min(count, size_ - at_);
  // The step never exceeds what is left, so this Read cannot fail and its result is not needed.
  Read(out, step);
  return step;
}

bool WebDataBuffer::Write(const BYTE* data, size_t count) {
  bytes.insert(bytes.end(), data, data + count);
  return true;
}

bool WebDataFileInput::Read(BYTE* out, size_t count) {
  // A count of 0 succeeds even without a file; a short read is a failure, though the bytes it got
  // are consumed.
  return count == 0 || (file_ && std::fread(out, 1, count, file_) == count);
}

size_t WebDataFileInput::ReadSome(BYTE* out, size_t count) {
  return file_ && count ? std::fread(out, 1, count, file_) : 0;
}

bool WebDataFileOutput::Write(const BYTE* data, size_t count) {
  return count == 0 || (file_ && std::fwrite(data, 1, count, file_) == count);
}

std::string Webdata_name_text(const std::string& stored) {
  // Without a 0, find returns npos and min turns that into the full size, so names stored with or
  // without a 0 give the same text.
  return stored.substr(0, std::min(stored.find('\0'), stored.size()));
}

bool Webdata_name_matches(const std::string& stored, const char* name) {
  return name && Compare_no_case(Webdata_name_text(stored).c_str(), name) == 0;
}

// Records are appended as each is completed, so after a failure the vector still holds those
// before the bad one, and any it had on entry. The version is set as soon as it is accepted.
WebDataStatus Read_webdata(WebDataInput& input, DWORD* version, std::vector<WebInsertRecord>& records,
                           DWORD maxItem) {
  DWORD fileVersion = 0;
  if (!Read32(input, &fileVersion) || (fileVersion != kWebDataVersion1 && fileVersion != kWebDataVersion2))
    return WebDataStatus::BadVersion;
  if (version) *version = fileVersion;
  for (;;) {
    DWORD kind = 0;
    // The end kind is required: input that stops between two records is truncated, not finished.
    if (!Read32(input, &kind)) return WebDataStatus::Truncated;
    if (kind == kWebDataEndKind) return WebDataStatus::Ok;
    if (kind != kWebDataRecordKind) return WebDataStatus::BadKind;
    WebInsertRecord record;
    DWORD nameLength = 0;
    if (!Read32(input, &nameLength)) return WebDataStatus::Truncated;
    if (nameLength < 1 || nameLength > kWebDataMaxNameLength) return WebDataStatus::BadNameLength;
    record.hostName.assign(nameLength, '\0');
    if (!input.Read(reinterpret_cast<BYTE*>(record.hostName.data()), nameLength)) return WebDataStatus::Truncated;
    WebDataStatus status = ReadItem(input, record.description, maxItem);
    if (status != WebDataStatus::Ok) return status;
    if ((status = ReadItem(input, record.insertText, maxItem)) != WebDataStatus::Ok) return status;
    if (record.insertText.empty()) return WebDataStatus::BadInsertText;
    if (!Read32(input, &record.position)) return WebDataStatus::Truncated;
    if (record.position < WIL_HEAD_TOP || record.position > WIL_BODY_BOTTOM) return WebDataStatus::BadPosition;
    if ((status = ReadItem(input, record.urlPattern, maxItem)) != WebDataStatus::Ok) return status;
    // Version 1 has no page text; reading one there would take the next kind number for a length.
    if (fileVersion == kWebDataVersion2 && (status = ReadItem(input, record.pageText, maxItem)) != WebDataStatus::Ok)
      return status;
    records.push_back(std::move(record));
  }
}

// Fields are written unchecked. For Read_webdata to take them back, a host name needs 1 to
// kWebDataMaxNameLength bytes, the insert text must not be empty and the position must be in
// range.
bool Write_webdata(WebDataOutput& output, const std::vector<WebInsertRecord>& records) {
  if (!Write32(output, kWebDataVersion2)) return false;
  for (const WebInsertRecord& record : records) {
    if (!Write32(output, kWebDataRecordKind) || !WriteItem(output, record.hostName) ||
        !WriteItem(output, record.description) || !WriteItem(output, record.insertText) ||
        !Write32(output, record.position) || !WriteItem(output, record.urlPattern) ||
        !WriteItem(output, record.pageText))
      return false;
  }
  // An empty vector still gives a complete stream: the version and the end kind.
  return Write32(output, kWebDataEndKind);
}

// Output is written while input is read, so any status but Ok can leave a partial copy that the
// caller must not use. Insert text and position are not checked here, unlike in Read_webdata. With
// a null oldName or newName it is a plain copy.
WebDataStatus Copy_webdata_renaming(WebDataInput& input, WebDataOutput& output, const char* oldName,
                                    const char* newName, int* renamed) {
  if (renamed) *renamed = 0;
  DWORD version = 0;
  if (!Read32(input, &version) || (version != kWebDataVersion1 && version != kWebDataVersion2))
    return WebDataStatus::BadVersion;
  // The input's version is kept, because the fields that follow are copied in that version's
  // layout.
  if (!Write32(output, version)) return WebDataStatus::WriteFailed;
  for (;;) {
    DWORD kind = 0;
    if (!Read32(input, &kind)) return WebDataStatus::Truncated;
    if (kind != kWebDataEndKind && kind != kWebDataRecordKind) return WebDataStatus::BadKind;
    if (!Write32(output, kind)) return WebDataStatus::WriteFailed;
    if (kind == kWebDataEndKind) break;

    DWORD nameLength = 0;
    if (!Read32(input, &nameLength)) return WebDataStatus::Truncated;
    if (nameLength < 1 || nameLength > kWebDataMaxNameLength) return WebDataStatus::BadNameLength;
    std::string name(nameLength, '\0');
    if (!input.Read(reinterpret_cast<BYTE*>(name.data()), nameLength)) return WebDataStatus::Truncated;
    if (oldName && newName && Webdata_name_matches(name, oldName)) {
      // The length is at least 1 here, so back() exists. A stored "Host" with its 0 takes 5 bytes;
      // renamed to "Web" it takes 4, and WriteItem writes the new length.
      name = StoredName(newName, name.back() == '\0');
      if (renamed) ++*renamed;
    }
    if (!WriteItem(output, name)) return WebDataStatus::WriteFailed;

    // Description, insert text, position, URL pattern, and the page text
    // of version 2, each as it stands.
    WebDataStatus status;
    if ((status = CopyItem(input, output)) != WebDataStatus::Ok) return status;
    if ((status = CopyItem(input, output)) != WebDataStatus::Ok) return status;
    if ((status = CopyNumber(input, output)) != WebDataStatus::Ok) return status;
    if ((status = CopyItem(input, output)) != WebDataStatus::Ok) return status;
    if (version == kWebDataVersion2 && (status = CopyItem(input, output)) != WebDataStatus::Ok) return status;
  }
  // Bytes after the end kind are carried over too. Their number is unknown, and Read would fail on
  // a short last piece, so ReadSome is used.
  BYTE piece[kWebDataCopyPiece];
  for (size_t got; (got = input.ReadSome(piece, sizeof piece)) > 0;)
    if (!output.Write(piece, got)) return WebDataStatus::WriteFailed;
  return WebDataStatus::Ok;
}
