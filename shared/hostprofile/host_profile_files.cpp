#include "shared/hostprofile/host_profile_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/windows.h"
#include "shared/crypto/stream_cipher.h"
#include "shared/hostprofile/host_profile_fields.h"
#include "shared/log/shared_log.h"
#include "shared/terminal/terminal_types.h"
#include "shared/text/file_replace.h"
#include "shared/text/text.h"

namespace {

// Mixed with the alias to form the cipher key. Every program that reads or
// writes profiles.dat and s24cfg.dat must use the same bytes.
constexpr BYTE kProfileCipherMask[8] = {0x6B, 0x1F, 0xD2, 0x47, 0x8C, 0x35, 0xE9, 0xA0};
constexpr int kEncipheredMax = kProfileLineMax / 2;

bool IsProfileSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsTrailingSpace(char c) { return IsProfileSpace(c) || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool Read_profile_line(FILE* file, char* line, int size, bool* tooLong) {
  int length = 0, c = 0;
  *tooLong = false;
  while ((c = std::getc(file)) != EOF && c != '\n') {
    if (length < size)
      line[length++] = char(c);
    else
      *tooLong = true;
  }
  line[length] = '\0';
  return c != EOF || length > 0 || *tooLong;
}

namespace {

// Removes trailing blanks, CR and LF; then a text that begins with a double
// quote becomes the text up to the next one (none: empty).
char* TrimAndUnquote(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && IsTrailingSpace(text[length - 1])) text[--length] = '\0';
  if (text[0] == '"') {
    char* close = std::strchr(text + 1, '"');
    if (!close) return text + length;  // the empty text at the end
    *close = '\0';
    return text + 1;
  }
  return text;
}

const ProfileField* FindField(const ProfileField* fields, size_t count, const char* key) {
  for (size_t k = 0; k < count; ++k)
    if (Compare_no_case(fields[k].key, key) == 0) return &fields[k];
  return nullptr;
}

// Hexadecimal pairs into bytes; the number of bytes.
int HexToBytes(const char* text, BYTE* bytes, int capacity) {
  int count = 0;
  for (; count < capacity && text[0] && text[1]; text += 2)
    bytes[count++] = BYTE(Profile_hex_digit_value(text[0]) * 16 + Profile_hex_digit_value(text[1]));
  return count;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void StoreText(void* record, const ProfileField& field, const char* value) {
  char* text = reinterpret_cast<char*>(Field_bytes(record, field));
  std::memset(text, 0, field.size);
  std::strncpy(text, value, field.size - 1);
}

// A C-style decimal number that must fit the field: a value out of range is
// refused rather than cut to its low bits.
void StoreNumber(void* record, const ProfileField& field, const char* value) {
  errno = 0;
  char* end = nullptr;
  const long long number = std::strtoll(value, &end, 10);
  if (errno == ERANGE || number < 0 || number > static_cast<long long>(Field_number_limit(field))) {
    if (Shared_log_enabled(LOG_WARNING))
      Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "Host profile value %s=%s does not fit; ignored",
               field.key, value);
    return;
  }
  Set_field_number(record, field, DWORD(number));
}

// The names split at commas, each stored with its terminator, while the
// item ends before character 500 of the value and leaves the field's
// closing empty name in place.
void StoreWebFilters(HostProfile* profile, const char* value) {
  std::memset(profile->szWebFilters, 0, sizeof profile->szWebFilters);
  size_t used = 0;
  for (const char* item = value;;) {
    const char* comma = std::strchr(item, ',');
    const size_t length = comma ? size_t(comma - item) : std::strlen(item);
    if (size_t(item - value) + length >= kWebFiltersSize - 1) break;
    if (used + length + 1 > kWebFiltersSize - 1) break;
    std::memcpy(profile->szWebFilters + used, item, length);
    used += length + 1;
    if (!comma) break;
    item = comma + 1;
  }
}

void StoreReconnectString(FerrogateServerEntry* server, const char* value) {
  WORD length = 0;
  for (const char* p = value; *p && length < kReconnectStringSize; ++p) {
    BYTE byte = BYTE(*p);
    if (p[0] == '%' && p[1] == '%') {
      ++p;
    } else if (p[0] == '%' && IsHexDigit(p[1]) && IsHexDigit(p[2])) {
      byte = BYTE(Profile_hex_digit_value(p[1]) * 16 + Profile_hex_digit_value(p[2]));
      p += 2;
    }
    server->Ferrogate_nReconnectString[length++] = byte;
  }
  server->reconnectLength = length;
}

void StoreValue(HostProfile* profile, const char* key, const char* value) {
  if (const ProfileField* field = FindField(kProfileFields, kProfileFieldCount, key)) {
    switch (field->kind) {
      case ProfileFieldKind::Text: StoreText(profile, *field, value); break;
      case ProfileFieldKind::WebFilters: StoreWebFilters(profile, value); break;
      default: StoreNumber(profile, *field, value); break;
    }
    return;
  }
  const ProfileField* field = FindField(kFerrogateFields, kFerrogateFieldCount, key);
  if (!field) return;
  const int n = profile->serverCount;
  if (n < 1 || n > kFerrogateServerCount) return;
  FerrogateServerEntry* server = &profile->servers[n - 1];
  switch (field->kind) {
    case ProfileFieldKind::Text: StoreText(server, *field, value); break;
    case ProfileFieldKind::ReconnectString: StoreReconnectString(server, value); break;
    case ProfileFieldKind::EncryptionKey:
      std::memset(server->Ferrogate_nEncryptionKey, 0, kFerrogateKeySize);
      HexToBytes(value, server->Ferrogate_nEncryptionKey, kFerrogateKeySize);
      Profile_field_cipher(server->Ferrogate_nEncryptionKey, kFerrogateKeySize,
                           profile->server_alias_name);
      break;
    default: StoreNumber(server, *field, value); break;
  }
}

// Ends the profile being read: kept when valid, else dropped (into the
// list of dropped ones when there is one). Either way it is packed.
void FinishProfile(HostProfile& current, bool& open, HostProfileNode**& tail, int& kept, int section,
                   HostProfileNode**& droppedTail) {
  if (!open) return;
  open = false;
  if (current.serverCount > kFerrogateServerCount) current.serverCount = kFerrogateServerCount;
  const bool valid = Host_profile_is_valid(&current);
  if (valid) {
    if (current.szWanConnectionName[0] == '\0')
      current.bWanAutoDisconnect = current.bWanUseWlanIfAvailable = current.bWanSwCompression = 1;
  } else if (Shared_log_enabled(LOG_INFO)) {
    Shared_log().logLine(LOG_INFO, LOGMOD_SHELL,
                         "profiles.dat: profile section %d has no alias or no terminal type; dropped", section);
  }
  HostProfileNode**& into = valid ? tail : droppedTail;
  if (!into) return;
  HostProfileNode* node = New_packed_host_profile_node(current);
  if (!node) return;
  *into = node;
  into = &node->next;
  if (valid) ++kept;
}

}  // namespace

int Profile_hex_digit_value(int character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return 0;
}

void Profile_field_cipher(BYTE* data, DWORD length, const char* alias) {
  BYTE key[8];
  const size_t aliasLength = alias ? strnlen(alias, sizeof key) : 0;
  for (size_t k = 0; k < sizeof key; ++k)
    key[k] = BYTE((k < aliasLength ? BYTE(alias[k]) : 0) ^ kProfileCipherMask[k]);
  Rc4State state;
  Rc4_set_key(&state, key, sizeof key);
  Rc4_skip(&state, kRc4DroppedBytes);
  Rc4_crypt(&state, data, length);
}

void Set_profile_key(HostProfile* profile, const char* key, const char* value) {
  if (std::strncmp(key, "enc_", 4) != 0) {
    StoreValue(profile, key, value);
    return;
  }
  BYTE bytes[kEncipheredMax + 1] = {};
  const int count = HexToBytes(value, bytes, kEncipheredMax);
  Profile_field_cipher(bytes, DWORD(count), profile->server_alias_name);
  bytes[count] = 0;
  StoreValue(profile, key + 4, reinterpret_cast<const char*>(bytes));
}

int Read_host_profiles(const char* path, HostProfileNode** head, HostProfileNode** dropped, int* longLines) {
  Free_profile_list(head);
  if (longLines) *longLines = 0;
  if (dropped) Free_profile_list(dropped);
  HostProfileNode** droppedTail = dropped;
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return 0;

  HostProfileNode** tail = head;
  // The section being read; only its packed form is kept.
  HostProfile current;
  bool open = false;
  int kept = 0, sections = 0, lineNumber = 0;
  char line[kProfileLineMax + 1];
  bool tooLong = false;
  while (Read_profile_line(file, line, kProfileLineMax, &tooLong)) {
    ++lineNumber;
    if (tooLong) {
      if (longLines) ++*longLines;
      if (Shared_log_enabled(LOG_WARNING))
        Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "profiles.dat: line %d is longer than %d characters; skipped",
                 lineNumber, kProfileLineMax);
      continue;
    }
    char* text = line;
    while (IsProfileSpace(*text)) ++text;
    if (std::strncmp(text, "[profile]", 9) == 0) {
      FinishProfile(current, open, tail, kept, sections, droppedTail);
      ++sections;
      Init_host_profile(&current);
      open = true;
      continue;
    }
    if (!open) continue;
    if (std::strncmp(text, "[Ferrogate]", 11) == 0) {
      // Counting stops past the last entry, so further sections stay ignored.
      if (current.serverCount <= kFerrogateServerCount) ++current.serverCount;
      continue;
    }
    char* equals = std::strchr(text, '=');
    if (!equals) continue;
    *equals = '\0';
    char* key = TrimAndUnquote(text);
    char* value = equals + 1;
    while (IsProfileSpace(*value)) ++value;
    value = TrimAndUnquote(value);
    if (IsLetter(key[0]) && value[0]) Set_profile_key(&current, key, value);
  }
  FinishProfile(current, open, tail, kept, sections, droppedTail);
  std::fclose(file);
  return kept;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

bool PutText(FILE* file, const char* text) { return std::fputs(text, file) >= 0; }

// Two lower-case digits a byte, terminated.
void BytesToHex(const BYTE* bytes, size_t count, char* hex) {
  static const char kDigits[] = "0123456789abcdef";
  for (size_t k = 0; k < count; ++k) {
    hex[2 * k] = kDigits[bytes[k] >> 4];
    hex[2 * k + 1] = kDigits[bytes[k] & 15];
  }
  hex[2 * count] = '\0';
}

bool PutKeyLine(FILE* file, const char* prefix, const char* key, const char* value) {
  return PutText(file, prefix) && PutText(file, key) && PutText(file, "=") &&
         PutText(file, value) && PutText(file, "\r\n");
}

// key=<hex of the value, zero-padded past its end to a multiple of 8 and
// enciphered>, the form every reader turns back into the same bytes.
bool WriteEnciphered(FILE* file, const char* key, const char* value, const char* alias) {
  const size_t length = std::strlen(value);
  const size_t padded = (length / 8 + 1) * 8;
  BYTE bytes[kEncipheredMax + 8] = {};
  if (padded > sizeof bytes) return false;
  std::memcpy(bytes, value, length);
  Profile_field_cipher(bytes, DWORD(padded), alias);
  char hex[2 * sizeof bytes + 1];
  BytesToHex(bytes, padded, hex);
  return PutKeyLine(file, "enc_", key, hex);
}

enum class ValueForm { Plain, Quoted, Enciphered };

// The form in which the reader gets the text back unchanged: it trims
// blanks at both ends, ends the value at a line break and takes a value
// that begins with a double quote up to the next one.
ValueForm ChooseForm(const char* value) {
  const size_t length = std::strlen(value);
  if (std::strpbrk(value, "\r\n") || value[0] == '"') return ValueForm::Enciphered;
  const bool edgeSpace = IsProfileSpace(value[0]) || IsProfileSpace(value[length - 1]);
  const bool blank = std::strchr(value, ' ') != nullptr;
  const bool quote = std::strchr(value, '"') != nullptr;
  if (!blank && !edgeSpace) return ValueForm::Plain;
  if (!quote) return ValueForm::Quoted;
  return edgeSpace ? ValueForm::Enciphered : ValueForm::Plain;
}

// The text of a field, or null when the field lacks its terminator.
const char* FieldText(const void* record, const ProfileField& field) {
  const char* text = reinterpret_cast<const char*>(Field_bytes(record, field));
  return strnlen(text, field.size) < field.size ? text : nullptr;
}

// The names of the filter list joined with commas; false when the list
// cannot be written so that the reader splits it into the same names.
bool JoinWebFilters(const char* filters, char* joined, size_t size) {
  size_t used = 0, at = 0;
  joined[0] = '\0';
  while (at < kWebFiltersSize && filters[at]) {
    const size_t length = strnlen(filters + at, kWebFiltersSize - at);
    if (at + length + 1 > kWebFiltersSize - 1) return false;
    if (std::memchr(filters + at, ',', length)) return false;
    if (used + length + 2 > size) return false;
    if (used) joined[used++] = ',';
    std::memcpy(joined + used, filters + at, length);
    used += length;
    joined[used] = '\0';
    at += length + 1;
  }
  return true;
}

// Why the profile cannot be written as it is, or null.
const char* UnwritableField(const HostProfile& profile, const char** reason) {
  for (size_t k = 0; k < kProfileFieldCount; ++k) {
    const ProfileField& field = kProfileFields[k];
    char joined[kWebFiltersSize];
    if (field.kind == ProfileFieldKind::Text && !FieldText(&profile, field)) {
      *reason = "the text has no end inside its field";
      return field.key;
    }
    if (field.kind == ProfileFieldKind::WebFilters &&
        !JoinWebFilters(profile.szWebFilters, joined, sizeof joined)) {
      *reason = "a name holds a comma or the list fills the whole field";
      return field.key;
    }
  }
  for (const FerrogateServerEntry& server : profile.servers) {
    if (strnlen(server.Ferrogate_szAddr, sizeof server.Ferrogate_szAddr) >=
        sizeof server.Ferrogate_szAddr) {
      *reason = "the text has no end inside its field";
      return "Ferrogate_szAddr";
    }
    if (server.reconnectLength > kReconnectStringSize) {
      *reason = "the length is above 512";
      return "Ferrogate_nReconnectString";
    }
  }
  return nullptr;
}

// "%XX" for every byte of an IBM host; otherwise printable characters stay
// as they are except the percent sign, the blank and the double quote, so
// the value never needs quotes.
bool WriteReconnectString(FILE* file, const char* key, const FerrogateServerEntry& server,
                          bool ibm) {
  char value[3 * kReconnectStringSize + 1];
  size_t used = 0;
  static const char kDigits[] = "0123456789ABCDEF";
  for (WORD k = 0; k < server.reconnectLength; ++k) {
    const BYTE byte = server.Ferrogate_nReconnectString[k];
    if (!ibm && byte > 0x20 && byte < 0x7F && byte != '%' && byte != '"') {
      value[used++] = char(byte);
    } else {
      value[used++] = '%';
      value[used++] = kDigits[byte >> 4];
      value[used++] = kDigits[byte & 15];
    }
  }
  value[used] = '\0';
  return PutKeyLine(file, "", key, value);
}

bool WriteEncryptionKey(FILE* file, const char* key, const FerrogateServerEntry& server,
                        const char* alias) {
  BYTE bytes[kFerrogateKeySize];
  std::memcpy(bytes, server.Ferrogate_nEncryptionKey, sizeof bytes);
  Profile_field_cipher(bytes, sizeof bytes, alias);
  char hex[2 * kFerrogateKeySize + 1];
  BytesToHex(bytes, sizeof bytes, hex);
  return PutKeyLine(file, "", key, hex);
}

bool GroupIsWritten(ProfileFieldGroup group, const HostProfile& profile) {
  switch (group) {
    case ProfileFieldGroup::Ssh: return profile.bSshEnable != 0;
    case ProfileFieldGroup::Web:
      return profile.bSshEnable == 0 && Terminal_type_is_web(profile.telnet_terminal_type);
    case ProfileFieldGroup::Wan: return profile.szWanConnectionName[0] != '\0';
    default: return true;
  }
}

bool WriteField(FILE* file, const void* record, const ProfileField& field, const char* alias) {
  switch (field.kind) {
    case ProfileFieldKind::Text:
      return Write_profile_text_key(file, field.key, FieldText(record, field), alias, field.secret);
    case ProfileFieldKind::WebFilters:
      return Write_profile_web_filters(
          file, field.key, reinterpret_cast<const char*>(Field_bytes(record, field)), alias);
    default:
      return Write_profile_number_key(file, field.key, Get_field_number(record, field),
                                      field.secret ? alias : nullptr);
  }
}

bool WriteProfile(FILE* file, HostProfile& profile) {
  if (!PutText(file, "\r\n[profile]\r\n")) return false;
  // The reader deciphers with the alias it has at the time, which is empty
  // until the alias line has been read.
  const char* readerAlias = "";
  for (size_t k = 0; k < kProfileFieldCount; ++k) {
    const ProfileField& field = kProfileFields[k];
    if (!GroupIsWritten(field.group, profile)) continue;
    const char* text = field.kind == ProfileFieldKind::Text ? FieldText(&profile, field) : nullptr;
    const bool loginPrompt = text == profile.login_name_prompt;
    if (loginPrompt || text == profile.password_prompt) {
      // The reader starts from the default prompt; an empty prompt can only
      // be carried in the enc_ form.
      if (std::strcmp(text, loginPrompt ? "login:" : "password:") == 0) continue;
      if (text[0] == '\0') {
        if (!WriteEnciphered(file, field.key, text, readerAlias)) return false;
        continue;
      }
    }
    if (!WriteField(file, &profile, field, readerAlias)) return false;
    if (text == profile.server_alias_name) readerAlias = profile.server_alias_name;
  }
  if (Terminal_type_is_web(profile.telnet_terminal_type)) return true;

  char prefix[4] = {};
  std::memcpy(prefix, profile.telnet_terminal_type, 3);
  const bool ibm = Compare_no_case(prefix, "IBM") == 0;
  profile.serverCount = 0;
  for (const FerrogateServerEntry& server : profile.servers) {
    if (server.Ferrogate_nType == 0) break;
    if (!PutText(file, "\r\n[Ferrogate]\r\n")) return false;
    for (size_t k = 0; k < kFerrogateFieldCount; ++k) {
      const ProfileField& field = kFerrogateFields[k];
      bool ok = true;
      switch (field.kind) {
        case ProfileFieldKind::ReconnectString:
          if (server.reconnectLength) ok = WriteReconnectString(file, field.key, server, ibm);
          break;
        case ProfileFieldKind::EncryptionKey:
          if (server.Ferrogate_nEncryptionType > 0)
            ok = WriteEncryptionKey(file, field.key, server, readerAlias);
          break;
        default:
          if (field.secret && server.Ferrogate_nEncryptionType == 0) break;
          ok = WriteField(file, &server, field, readerAlias);
          break;
      }
      if (!ok) return false;
    }
    ++profile.serverCount;
  }
  return true;
}

}  // namespace

int Write_profile_text_key(FILE* file, const char* key, const char* value, const char* alias,
                           bool secret) {
  if (!value || !value[0]) return 1;
  const ValueForm form = secret ? ValueForm::Enciphered : ChooseForm(value);
  if (form == ValueForm::Enciphered) return WriteEnciphered(file, key, value, alias ? alias : "");
  const char* quote = form == ValueForm::Quoted ? "\"" : "";
  return PutText(file, key) && PutText(file, "=") && PutText(file, quote) &&
         PutText(file, value) && PutText(file, quote) && PutText(file, "\r\n");
}

int Write_profile_number_key(FILE* file, const char* key, DWORD number, const char* alias) {
  if (number == 0) return 1;
  char text[16];
  qx_snprintf(text, sizeof text, "%u", number);
  if (alias) return WriteEnciphered(file, key, text, alias);
  return PutKeyLine(file, "", key, text);
}

int Write_profile_web_filters(FILE* file, const char* key, const char* filters, const char* alias) {
  char joined[kWebFiltersSize];
  if (!JoinWebFilters(filters, joined, sizeof joined)) return 0;
  return Write_profile_text_key(file, key, joined, alias, false);
}

int Write_host_profiles(const char* path, HostProfileNode* head) {
  // A packed profile is written from a copy, so writing makes no records.
  HostProfile copy;
  const auto profile_of = [&copy](HostProfileNode* node) -> HostProfile& {
    if (node->record) return *node->record;
    Copy_host_profile(node, &copy);
    return copy;
  };
  int index = 0;
  for (HostProfileNode* node = head; node; node = node->next, ++index) {
    const char* reason = nullptr;
    if (const char* key = UnwritableField(profile_of(node), &reason)) {
      if (Shared_log_enabled(LOG_WARNING))
        Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL,
                 "Host profiles not saved: profile %d, %s cannot be written (%s)", index, key,
                 reason);
      return -1;
    }
  }
  // The text is made in memory and replaces the file in one step: a full
  // disk or a kill midway leaves the old profiles whole.
  char* made = nullptr;
  size_t madeLength = 0;
  FILE* file = open_memstream(&made, &madeLength);
  if (!file) return -1;
  bool ok = true;
  for (HostProfileNode* node = head; node && ok; node = node->next) {
    HostProfile& profile = profile_of(node);
    const BYTE servers = profile.serverCount;
    ok = WriteProfile(file, profile);
    // The writer counts the server entries it wrote; a packed profile
    // whose count changed takes a record to hold the new one.
    if (ok && &profile == &copy && copy.serverCount != servers) {
      if (HostProfile* record = Host_profile_record(node)) record->serverCount = copy.serverCount;
    }
  }
  if (std::fclose(file) != 0) ok = false;
  if (ok) ok = Write_file_replacing(qx::Widen(path).c_str(), std::string(made, madeLength)) != 0;
  std::free(made);
  if (!ok && Shared_log_enabled(LOG_WARNING))
    Shared_log().logLine(LOG_WARNING, LOGMOD_SHELL, "Writing host profiles to %s failed; the old file is kept", path);
  return ok ? 0 : -1;
}
