/*
 * Loads old binary host profiles into a linked list, then turns that list into current profile
 * nodes as a separate step. Read_s24cfg_file picks the record layout by the file version, brings
 * each record into one fixed body and deciphers its secret ranges. Convert_s24cfg_profiles
 * rearranges each body into a profile image, from which Host_profile_from_image fills the profile.
 * The steps share only the record list, so it has to stay alive until the conversion is done and
 * is then released with Free_s24cfg_records. Bodies start zero-filled, so whatever an older layout
 * lacks reads as 0.
 */
#include "shared/hostprofile/s24cfg_file.h"

#include <cstdlib>
#include <cstring>

#include "shared/hostprofile/host_profile_fields.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/log/shared_log.h"

namespace {

// Offsets in the version-14 body.
constexpr int kAliasOffset = 51;
constexpr int kAliasSize = 21;
constexpr int kTerminalTypeOffset = 74;
constexpr int kTerminalTypeSize = 21;
constexpr int kLuNameOffset = 95;
constexpr int kLuNameSize = 21;
constexpr int kEntrySizeOffset = 122;
constexpr int kAutoLaunchOffset = 124;
constexpr int kKeyboardOffset = 125;
constexpr int kPromptsOffset = 139;
constexpr int kPromptsSize = 297;
constexpr int kEntryCountOffset = 436;
constexpr int kSshEnableOffset = 437;
// Counted from the flag at 437, so it reaches byte 944 and overlaps the web fields that start at
// 438. ConvertRecord reads these bytes one way or the other, not both.
constexpr int kTelnetSideSize = 508;
constexpr int kWebAddressOffset = 438;
constexpr int kWebAddressSize = 151;
constexpr int kHttpOffset = 589;
constexpr int kHttpSize = 111;
constexpr int kFiltersOffset = 700;
constexpr int kFiltersSize = 251;
constexpr int kProxyAccountsOffset = 951;
constexpr int kProxyAccountsSize = 264;
constexpr int kAutologinOffset = 1216;
constexpr int kAutologinSize = 852;
constexpr int kOldEntrySize = 570;
// The byte before it, 570, is the first one past an old 570-byte entry, so it stays 0 for those.
// DecipherRecord takes it as the sign that the key is enciphered.
constexpr int kEntryKeyOffset = 571;
constexpr int kEntryKeyAndLengthSize = 21;

// Ranges of the host data stored enciphered from file version 10 on (the
// last two from version 13 on).
struct SecretRange {
  int offset;
  int size;
  int fromVersion;
};
constexpr SecretRange kSecretRanges[] = {
    {292, 31, 10}, {528, 101, 10}, {714, 101, 10}, {982, 100, 13}, {1114, 100, 13}};

// Reads exactly `count` bytes, keeping the first `keep` of them in `into`.
bool ReadBytes(FILE* file, BYTE* into, size_t keep, size_t count) {
  // Bytes beyond `keep` go through a scratch buffer and are dropped, so the file position still
  // moves past all `count` bytes. With `keep` 0, `into` may be null. A stored entry shorter than
  // its slot leaves the rest of the slot at 0.
  if (keep > count) keep = count;
  if (keep && std::fread(into, 1, keep, file) != keep) return false;
  BYTE scratch[512];
  for (size_t left = count - keep; left;) {
    const size_t piece = left < sizeof scratch ? left : sizeof scratch;
    if (std::fread(scratch, 1, piece, file) != piece) return false;
    left -= piece;
  }
  return true;
}

// The entries that follow the host data; the first three are kept.
bool ReadEntries(FILE* file, BYTE* body, int count, size_t entrySize) {
  for (int n = 0; n < count; ++n) {
    // The count comes from a byte and can reach 255, while the body has room for three entries.
    // Later ones are still read, because the next record starts behind them.
    const bool kept = n < kFerrogateServerCount;
    BYTE* entry = kept ? body + kS24cfgHostDataSize + n * kFerrogateEntryImageSize : nullptr;
    if (!ReadBytes(file, entry, kept ? kFerrogateEntryImageSize : 0, entrySize)) return false;
  }
  return true;
}

// Number of leading used entries (type not 0).
int UsedEntries(const BYTE* body) {
  // Counting stops at the first gap: types 1, 0, 2 give 1, although the third entry is in use.
  int count = 0;
  while (count < kFerrogateServerCount &&
         body[kS24cfgHostDataSize + count * kFerrogateEntryImageSize] != 0)
    ++count;
  return count;
}

bool ReadRecord(FILE* file, int version, S24cfgRecord* record) {
  BYTE* body = record->body;
  // Versions 4 to 6 have records of fixed length without servers. The count at byte 436 lies just
  // past what is read and stays 0.
  if (version == 4) return ReadBytes(file, body, 344, 344);
  if (version <= 6) return ReadBytes(file, body, 436, 436);
  if (version == 7) {
    if (!ReadBytes(file, body, 436, 436) || !ReadEntries(file, body, 3, kOldEntrySize)) return false;
    // Version 7 stores three entries but no count, so it is worked out here for the conversion,
    // which goes by byte 436.
    body[kEntryCountOffset] = BYTE(UsedEntries(body));
    return true;
  }
  if (version == 8) {
    if (!ReadBytes(file, body, 437, 437)) return false;
    return ReadEntries(file, body, body[kEntryCountOffset], kOldEntrySize);
  }
  // From version 9 on a record begins with its length, low byte first, in four bytes. The fifth
  // byte is read only to get past it.
  BYTE header[5];
  if (!ReadBytes(file, header, 5, 5)) return false;
  const DWORD size = DWORD(header[0]) | (DWORD(header[1]) << 8) | (DWORD(header[2]) << 16) |
                     (DWORD(header[3]) << 24);
  if (size < 437 || !ReadBytes(file, body, 437, 437)) return false;
  const int count = body[kEntryCountOffset];
  // Version 9 has 570-byte entries, version 10 has 593-byte ones. Later versions can name their
  // own size in the body, where 0 means 593.
  size_t entrySize = version < 10 ? kOldEntrySize : kFerrogateEntryImageSize;
  if (version > 10 && Get_le16(body + kEntrySizeOffset) != 0) entrySize = Get_le16(body + kEntrySizeOffset);
  const size_t entries = entrySize * size_t(count);
  // This has to come before `rest` is computed: the subtraction there is unsigned and would wrap
  // to a huge length.
  if (entries > size - 437) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL,
               "s24cfg.dat: a record of %u bytes cannot hold %d server entries; reading stops", size,
               count);
    return false;
  }
  // What remains is host data after byte 436. A size of 3847 with three 593-byte entries leaves
  // 3847 - 437 - 1779 = 1631, exactly the space up to 2068; a longer rest is skipped, a shorter
  // one leaves zeros.
  const size_t rest = size - 437 - entries;
  return ReadBytes(file, body + 437, kS24cfgHostDataSize - 437, rest) &&
         ReadEntries(file, body, count, entrySize);
}

void DecipherRecord(S24cfgRecord* record) {
  BYTE* body = record->body;
  // The alias is stored in clear and supplies the key. The extra byte keeps it terminated when all
  // 21 bytes are used.
  char alias[kAliasSize + 1] = {};
  std::memcpy(alias, body + kAliasOffset, kAliasSize);
  for (const SecretRange& range : kSecretRanges)
    if (record->fileVersion >= range.fromVersion)
      Profile_field_cipher(body + range.offset, DWORD(range.size), alias);
  const int count = body[kEntryCountOffset] < kFerrogateServerCount ? body[kEntryCountOffset]
                                                                     : kFerrogateServerCount;
  for (int n = 0; n < count; ++n) {
    BYTE* entry = body + kS24cfgHostDataSize + n * kFerrogateEntryImageSize;
    if (entry[kEntryKeyOffset - 1] != 0)
      Profile_field_cipher(entry + kEntryKeyOffset, kEntryKeyAndLengthSize, alias);
  }
}

// Copies a zero-terminated text of at most `size` bytes.
void CopyText(BYTE* to, const BYTE* from, size_t size) {
  // No terminator is written, so the target must already be zeroed.
  const size_t length = strnlen(reinterpret_cast<const char*>(from), size);
  std::memcpy(to, from, length);
}

void ConvertRecord(const S24cfgRecord& record, HostProfile* profile) {
  const BYTE* body = record.body;
  BYTE image[kHostProfileImageSize] = {};
  std::memcpy(image + 0, body + 0, 72);     // address and alias
  // These 50 bytes include 116 to 121, which in version 14 no longer belong to the LU name. The
  // block at the end of this function sets those fields again.
  std::memcpy(image + 102, body + 72, 50);  // port, terminal type, LU name
  image[232] = body[kAutoLaunchOffset];
  CopyText(image + 233, body + kKeyboardOffset, 3);
  std::memcpy(image + 237, body + kPromptsOffset, kPromptsSize);
  char terminalType[kTerminalTypeSize + 1] = {};
  std::memcpy(terminalType, body + kTerminalTypeOffset, kTerminalTypeSize);
  // The flag decides how the bytes from 437 on are understood. Without it they count as web
  // settings only for a web terminal type; otherwise this part of the image stays 0.
  if (body[kSshEnableOffset] != 0) {
    std::memcpy(image + 534, body + kSshEnableOffset, kTelnetSideSize);
  } else if (Terminal_type_is_web(terminalType)) {
    CopyText(image + 535, body + kWebAddressOffset, kWebAddressSize);
    std::memcpy(image + 1036, body + kHttpOffset, kHttpSize);
    std::memcpy(image + 1147, body + kFiltersOffset, kFiltersSize);
    std::memcpy(image + 1648, body + kProxyAccountsOffset, kProxyAccountsSize);
  }
  std::memcpy(image + 1913, body + kAutologinOffset, kAutologinSize);
  const int count = body[kEntryCountOffset] < kFerrogateServerCount ? body[kEntryCountOffset]
                                                                     : kFerrogateServerCount;
  image[2766] = BYTE(count);
  for (int n = 0; n < count; ++n)
    std::memcpy(image + 2767 + n * kFerrogateEntryImageSize,
                body + kS24cfgHostDataSize + n * kFerrogateEntryImageSize, kFerrogateEntryImageSize);
  Host_profile_from_image(image, profile);

  // Version-14 records end the LU name at 21 bytes and keep the SSL, code
  // page and proxy-only settings after it.
  if (record.fileVersion >= 14) {
    // The image conversion has filled the profile by now, so these values replace what it made of
    // the same bytes. Clearing first matters because CopyText writes no terminator.
    std::memset(profile->LU_ID, 0, sizeof profile->LU_ID);
    CopyText(reinterpret_cast<BYTE*>(profile->LU_ID), body + kLuNameOffset, kLuNameSize - 1);
    profile->nSslSupport = body[116];
    profile->nCodePage = Get_le16(body + 117);
    profile->nConversionType = Get_le16(body + 119);
    profile->bUseFerrogateOnly = body[121];
  }
}

}  // namespace

int Read_s24cfg_file(const char* path, S24cfgRecord** head) {
  Free_s24cfg_records(head);
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return 0;
  BYTE header[kS24cfgHeaderSize];
  int count = 0;
  if (std::fread(header, 1, sizeof header, file) == sizeof header) {
    const int version = header[kS24cfgHeaderSize - 1];
    if (version < 4 && Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "s24cfg.dat: file version %d is not supported", version);
    S24cfgRecord** tail = head;
    // The version does not change, so the loop ends only through a break: no memory, or a record
    // that cannot be read, which is also how the end of the file shows.
    while (version >= 4) {
      // Zeroed memory is required: it gives absent fields their 0 and ends the list through a null
      // `next`.
      auto* record = static_cast<S24cfgRecord*>(std::calloc(1, sizeof(S24cfgRecord)));
      if (!record) break;
      record->fileVersion = BYTE(version);
      if (!ReadRecord(file, version, record)) {
        std::free(record);
        break;
      }
      if (version >= 10) DecipherRecord(record);
      *tail = record;
      tail = &record->next;
      ++count;
    }
  }
  std::fclose(file);
  return count;
}

HostProfileNode* Convert_s24cfg_profiles(const S24cfgRecord* head) {
  HostProfileNode* list = nullptr;
  HostProfileNode** tail = &list;
  for (const S24cfgRecord* record = head; record; record = record->next) {
    HostProfile profile;
    ConvertRecord(*record, &profile);
    HostProfileNode* node = New_packed_host_profile_node(profile);
    // A partial list is not handed out; the caller gets either every record converted or null.
    if (!node) {
      Free_profile_list(&list);
      return nullptr;
    }
    *tail = node;
    tail = &node->next;
  }
  return list;
}

void Free_s24cfg_records(S24cfgRecord** head) {
  if (!head) return;
  for (S24cfgRecord* record = *head; record;) {
    // Taken before the free, since the record can't be read afterwards.
    S24cfgRecord* next = record->next;
    std::free(record);
    record = next;
  }
  *head = nullptr;
}
