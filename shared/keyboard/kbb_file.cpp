// The .KBB reader. The file is read in two steps: its head (the offset
// table), then its bytes up to the end of the furthest keyboard; pictures
// and font names are read where their offsets point. Every offset, count
// and length is checked against the bytes before it is used.
#include "shared/keyboard/kbb_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "platform/fs/fs.h"
#include "shared/bitmap/bmp_bytes.h"
#include "shared/log/shared_log.h"

// These texts are handed out by pointer through `status`, so the caller must not free them.
const char kKbbOpenError[] = "Keyboard Open Error.";
const char kKbbMemoryError[] = "Memory allocation failed.";
const char kKbbReadError[] = "Error reading the keyboard file.";

namespace {

uint16_t U16(const BYTE* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
// The top byte is widened before the shift, because 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t U32(const BYTE* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24); }

// Where the bytes come from: a file or memory. `read` fills `count` bytes
// at `offset` and answers how many it could.
struct Source {
  uint64_t size;
  // It may deliver fewer bytes than asked for, so callers compare the answer with the count they
  // need.
  std::function<size_t(uint64_t offset, BYTE* into, size_t count)> read;
};

// Returns 0, the failure result of the readers, so that they can set the text and leave in one
// statement. `status` may be null.
int Fail(const char** status, const char* text) {
  if (status) *status = text;
  return 0;
}

// The trailer of keyboard k: its records from `at`, within the block.
struct Trailer {
  bool picture = false;
  uint32_t pictureOffset = 0;
  bool hint = false;  // tag 2 right after tag 1
  SIZE hintSize{};
  bool font = false;
  uint32_t fontOffset = 0;
};

// False when a record runs past the bytes.
bool Walk_trailer(const std::vector<BYTE>& block, size_t at, Trailer* trailer) {
  // A record is a tag byte and four value bytes. The walk ends well at a tag of 0 or above 3, or
  // exactly at the end of the block. Tag 1 counts only as the first record and tag 2 only as the
  // second, right after it; elsewhere they are stepped over. Tag 3 counts anywhere, and the last
  // one wins.
  int records = 0;
  while (at < block.size()) {
    const BYTE tag = block[at];
    if (tag == 0 || tag > 3) return true;
    if (at + 5 > block.size()) return false;
    const uint32_t value = U32(&block[at + 1]);
    if (tag == 1 && records == 0) {
      trailer->picture = true;
      trailer->pictureOffset = value;
    } else if (tag == 2 && trailer->picture && records == 1) {
      trailer->hint = true;
      // The value holds two 16-bit numbers here: the bytes 40 01 F0 00 (hexadecimal) give a width
      // of 320 and a height of 240.
      trailer->hintSize = {static_cast<LONG>(U16(&block[at + 1])), static_cast<LONG>(U16(&block[at + 3]))};
    } else if (tag == 3) {
      trailer->font = true;
      trailer->fontOffset = value;
    }
    at += 5;
    ++records;
  }
  return true;
}

HBITMAP Read_picture(const Source& source, uint32_t offset, const char* keyboard) {
  BYTE length[4];
  // A picture is stored as a four-byte length followed by its bytes. The offset is compared with
  // the size first, since the unsigned difference would wrap for an offset past the end.
  if (offset > source.size || source.size - offset < 4 || source.read(offset, length, 4) != 4) return nullptr;
  const uint32_t size = U32(length);
  // The four length bytes are known to exist, so the subtraction cannot wrap. In a file of 1000
  // bytes with the offset 900, a length of 96 still passes and 97 is refused.
  if (size > kKbbPictureMax || size > source.size - offset - 4) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_DISPLAY, "Keyboard %s: picture past the end of the file", keyboard);
    return nullptr;
  }
  std::vector<BYTE> bytes;
  try {
    bytes.resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (source.read(offset + 4, bytes.data(), size) != size) return nullptr;
  HBITMAP picture = nullptr;
  const char* why = "";
  if (!Make_dib_from_bmp_bytes(nullptr, bytes.data(), bytes.size(), &picture, &why)) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_DISPLAY, "Keyboard %s: picture refused: %s", keyboard, why);
    return nullptr;
  }
  return picture;
}

std::u16string Read_font(const Source& source, uint32_t offset) {
  BYTE name[kKbbFontNameMax + 1] = {};
  if (offset >= source.size) return {};
  // The request is cut to what the file holds, so a name close to the end may simply be short.
  const size_t got = source.read(offset, name, static_cast<size_t>(std::min<uint64_t>(sizeof name, source.size - offset)));
  std::u16string face;
  // Each byte becomes one UTF-16 unit of the same value, without a code page: 0xE9 turns into
  // U+00E9. The name ends at a zero byte or at the maximum length.
  for (size_t i = 0; i < got && i < kKbbFontNameMax && name[i]; ++i) face.push_back(name[i]);
  return face;
}

int Read(const Source& source, KbbFile* file, SIZE* sizeHint, const char** status) {
  if (!file) return Fail(status, kKbbReadError);
  // Releases the pictures of an earlier read, so the same KbbFile can be filled again.
  file->Clear();
  if (sizeHint) *sizeHint = {0, 0};
  BYTE head[kKbbHeadSize];
  const size_t headSize = source.read(0, head, static_cast<size_t>(std::min<uint64_t>(kKbbHeadSize, source.size)));
  int version = 0;
  size_t count = 0;
  size_t table = 0;
  if (headSize > 3) {
    // A first byte other than 0 is the keyboard count of version 1, with the offsets from byte 1
    // on. A 0 followed by 2 marks version 2, with the count in byte 4 and the offsets from byte 5
    // on.
    if (head[0] != 0) {
      version = 1;
      count = head[0];
      table = 1;
    } else if (head[1] == 2) {
      version = 2;
      count = head[4];
      table = 5;
      count = std::min<size_t>(count, kKbbMaxKeyboards);
    }
  }
  // Only the offsets that the head holds.
  if (table) count = std::min(count, (headSize - table) / 2);
  // A head of neither form is treated as version 2 without keyboards, and the read then succeeds
  // with an empty file.
  file->version = version ? version : 2;
  const int keySize = file->KeySize();
  std::vector<KbbKeyboard> keyboards(count);
  uint64_t load = 0;
  for (size_t k = 0; k < count; ++k) {
    KbbKeyboard& keyboard = keyboards[k];
    keyboard = {};
    // Table entries are two bytes each: in version 2 the offset of keyboard 3 is at bytes 11 and
    // 12. A keyboard can therefore start no further than byte 65535.
    keyboard.offset = U16(head + table + 2 * k);
    BYTE keyCount = 0;
    if (keyboard.offset + kKbbNameSize >= source.size || source.read(keyboard.offset + kKbbNameSize, &keyCount, 1) != 1)
      return Fail(status, kKbbReadError);
    keyboard.keyCount = keyCount;
    // The key count is fetched ahead of the block because the block's length depends on it. The
    // maximum is needed since the table need not be in ascending order.
    load = std::max<uint64_t>(load, keyboard.offset + kKbbKeyboardHeaderSize + kKbbTrailerRoom +
                                        static_cast<uint64_t>(keyCount) * keySize);
  }
  // The room added for a trailer may reach past the end of the file when the last keyboard has a
  // short trailer or none.
  load = std::min(load, source.size);
  try {
    file->block.resize(static_cast<size_t>(load));
  } catch (const std::bad_alloc&) {
    return Fail(status, kKbbMemoryError);
  }
  if (load && source.read(0, file->block.data(), file->block.size()) != file->block.size()) {
    file->Clear();
    return Fail(status, kKbbReadError);
  }
  // Kept apart from the file until every keyboard has passed the checks, so a bad one leaves no
  // half-filled result.
  std::vector<Trailer> trailers(count);
  for (size_t k = 0; k < count; ++k) {
    KbbKeyboard& keyboard = keyboards[k];
    const uint64_t keysEnd = keyboard.offset + kKbbKeyboardHeaderSize + static_cast<uint64_t>(keyboard.keyCount) * keySize;
    // This check also covers the name and the flag byte copied below, as both lie ahead of the
    // keys.
    if (keysEnd > file->block.size() || !Walk_trailer(file->block, static_cast<size_t>(keysEnd), &trailers[k])) {
      file->Clear();
      return Fail(status, kKbbReadError);
    }
    std::memcpy(keyboard.name, &file->block[keyboard.offset], kKbbNameSize);
    keyboard.name[kKbbNameSize] = 0;
    keyboard.oneShot = file->block[keyboard.offset + 21];
  }
  file->keyboards = std::move(keyboards);
  // One slot per keyboard, at the same index as in `keyboards`. Null and the empty string stand
  // for a picture or font that is absent or could not be read.
  file->pictures.assign(count, nullptr);
  file->fonts.assign(count, std::u16string());
  for (size_t k = 0; k < count; ++k) {
    const Trailer& trailer = trailers[k];
    if (version == 2 && trailer.font) file->fonts[k] = Read_font(source, trailer.fontOffset);
    if (!trailer.picture) continue;
    // The name comes from the file's list because the local one has been moved away. A refused
    // picture leaves null and does not fail the read.
    file->pictures[k] = Read_picture(source, trailer.pictureOffset, file->keyboards[k].name);
    // Only hints whose picture was made count, and each side grows on its own: 320x100 and 200x240
    // give 320x240.
    if (file->pictures[k] && trailer.hint && sizeHint) {
      sizeHint->cx = std::max(sizeHint->cx, trailer.hintSize.cx);
      sizeHint->cy = std::max(sizeHint->cy, trailer.hintSize.cy);
    }
  }
  return 1;
}

}  // namespace

void KbbFile::Clear() {
  // The file owns its bitmaps, so they are deleted before the handles are dropped from the vector.
  for (HBITMAP picture : pictures)
    if (picture) DeleteObject(picture);
  pictures.clear();
  block.clear();
  keyboards.clear();
  fonts.clear();
  version = 0;
}

int Read_kbb_file(const WCHAR* path, KbbFile* file, SIZE* sizeHint, const char** status) {
  // A null or empty path selects the default keyboard in the root directory.
  HANDLE handle = CreateFileW(path && *path ? path : u"\\Default.kbb", GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // The old contents go away here too, as they do when a read starts.
    if (file) file->Clear();
    return Fail(status, kKbbOpenError);
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(handle, &high);
  // The reader borrows the handle, which must stay open until Read returns; nothing keeps the
  // source after that.
  Source source{(static_cast<uint64_t>(high) << 32) | low, [handle](uint64_t offset, BYTE* into, size_t count) -> size_t {
                  LONG high = static_cast<LONG>(offset >> 32);
                  // The failure value can also be the low half of a valid position, so the last
                  // error decides.
                  if (SetFilePointer(handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN) ==
                          INVALID_SET_FILE_POINTER &&
                      GetLastError() != NO_ERROR)
                    return 0;
                  size_t done = 0;
                  while (done < count) {
                    DWORD got = 0;
                    // Reads are split into pieces of at most 1048576 bytes. A failed read or one
                    // of 0 bytes ends the loop, and the bytes so far are reported.
                    const DWORD ask = static_cast<DWORD>(std::min<size_t>(count - done, 1u << 20));
                    if (!ReadFile(handle, into + done, ask, &got, nullptr) || got == 0) break;
                    done += got;
                  }
                  return done;
                }};
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) source.size = 0;
  const int result = Read(source, file, sizeHint, status);
  CloseHandle(handle);
  return result;
}

int Read_kbb_bytes(const BYTE* bytes, size_t size, KbbFile* file, SIZE* sizeHint, const char** status) {
  // A null pointer counts as an empty source. The block is a copy, so the caller's bytes are
  // needed only during the call.
  Source source{bytes ? size : 0, [bytes, size](uint64_t offset, BYTE* into, size_t count) -> size_t {
                  // Guards the subtraction below, which would wrap for an offset past the end.
                  if (offset >= size) return 0;
                  const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - offset));
                  std::memcpy(into, bytes + offset, n);
                  return n;
                }};
  return Read(source, file, sizeHint, status);
}

bool Kbb_key(const KbbFile& file, int keyboard, int index, KbbKey* key) {
  if (!key || keyboard < 0 || static_cast<size_t>(keyboard) >= file.keyboards.size()) return false;
  const KbbKeyboard& board = file.keyboards[keyboard];
  if (index < 0 || index >= board.keyCount) return false;
  // Keys are records of one fixed size behind the keyboard header, so the position follows from
  // the index alone.
  const size_t at = board.offset + kKbbKeyboardHeaderSize + static_cast<size_t>(index) * file.KeySize();
  if (at + file.KeySize() > file.block.size()) return false;
  const BYTE* record = &file.block[at];
  std::memcpy(key->label, record, kKbbLabelSize);
  key->label[kKbbLabelSize] = 0;
  // Version 1 keeps the first six numbers in one byte each. Version 2 gives the first four two
  // bytes, so these can exceed 255: 2C 01 is 300.
  if (file.version == 1) {
    *key = {{}, record[12], record[13], record[14], record[15], record[16], record[17], U16(record + 18)};
  } else {
    *key = {{}, U16(record + 12), U16(record + 14), U16(record + 16), U16(record + 18), record[20], record[21],
            U16(record + 22)};
  }
  // The assignments above empty the label through their `{}`, so the copy has to follow them.
  std::memcpy(key->label, record, kKbbLabelSize);
  key->label[kKbbLabelSize] = 0;
  return true;
}

int Kbb_find_keyboard(const KbbFile& file, const char* name) {
  // The comparison respects case, and of several keyboards with the same name the first is found.
  // A null name gives -1.
  for (size_t k = 0; k < file.keyboards.size(); ++k)
    if (name && std::strcmp(file.keyboards[k].name, name) == 0) return static_cast<int>(k);
  return -1;
}

RECT Kbb_key_rect(const KbbKey& key, bool large) {
  // Key units are scaled by 3/2 across and 5/4 down, rounded up: x = 5 gives 16 / 2 = 8 and y = 5
  // gives 28 / 4 = 7.
  const LONG left = (3 * key.x + 1) / 2;
  const LONG top = (5 * key.y + 3) / 4;
  RECT rect = {left, top, left + (3 * key.width + 1) / 2, top + (5 * key.height + 3) / 4};
  // Doubling follows the rounding, so x = 5 becomes 16 rather than 15.
  if (large) rect = {rect.left * 2, rect.top * 2, rect.right * 2, rect.bottom * 2};
  return rect;
}

int Kbb_arrow(const char* label) {
  if (!label) return 0;
  const BYTE first = static_cast<BYTE>(label[0]);
  // An arrow label is either a character with the code 24 to 27, whatever follows it, or the text
  // of a backslash and that number. For the text form the last digit is added to 20, so a
  // backslash with 25 gives 25; more characters after it make it an ordinary label.
  if (first >= 24 && first <= 27) return first;
  if (label[0] == '\\' && label[1] == '2' && label[2] >= '4' && label[2] <= '7' && label[3] == 0)
    return 20 + (label[2] - '0');
  return 0;
}

SIZE Get_keyboard_extent(const KbbFile& file, bool large) {
  // The furthest right and bottom edges over the keys of all keyboards, in unscaled key units, so
  // one area can hold any of them. Without keys it is 0 by 0.
  SIZE extent = {0, 0};
  for (size_t k = 0; k < file.keyboards.size(); ++k) {
    for (int i = 0; i < file.keyboards[k].keyCount; ++i) {
      KbbKey key;
      if (!Kbb_key(file, static_cast<int>(k), i, &key)) continue;
      extent.cx = std::max<LONG>(extent.cx, key.x + key.width);
      extent.cy = std::max<LONG>(extent.cy, key.y + key.height);
    }
  }
  if (large) extent = {extent.cx * 2, extent.cy * 2};
  return extent;
}

SIZE Kbb_area(SIZE extent, SIZE sizeHint, bool large, SIZE screen) {
  // Only the hint is doubled here: `extent` is expected from Get_keyboard_extent with the same
  // `large`, which has doubled it already.
  if (large) sizeHint = {sizeHint.cx * 2, sizeHint.cy * 2};
  const LONG w = std::max(extent.cx, sizeHint.cx);
  const LONG h = std::max(extent.cy, sizeHint.cy);
  // The scaling matches Kbb_key_rect: 240 by 80 units give 360 + 2 by 100 + 2 pixels. Position and
  // width are rounded separately there, so at normal size a key with x = 1 and width 1 ends at 4,
  // although 2 units scale to 3; the added pixels cover this.
  SIZE area = {(3 * w + 1) / 2 + 2, (5 * h + 3) / 4 + 2};
  // Keys beyond the screen cannot be tapped; no image larger than it.
  if (screen.cx > 0) area.cx = std::min(area.cx, screen.cx);
  // A screen side of 0 or less sets no limit.
  if (screen.cy > 0) area.cy = std::min(area.cy, screen.cy);
  return area;
}
