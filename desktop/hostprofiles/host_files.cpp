/*
 * Moves host data between the editor's lists and its disk files: the blobs kept by host index, the
 * terminal type list and s24cfg.dat. For s24cfg.dat, ConvertToS24CfgList lays each host out as a
 * plain fixed-offset record, and WriteS24CfgFile enciphers a copy of each record and writes it.
 * ConvertS24CfgList goes the other way, from records in memory to host nodes, and also decodes the
 * differing layout of an earlier editor. Both list writers fill a ".new" file beside the target
 * and put it in place only when complete, so a failed write leaves the old file alone.
 */
#include "desktop/hostprofiles/host_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "shared/hostprofile/host_profile_fields.h"
#include "shared/hostprofile/host_profile_files.h"
#include "shared/text/text.h"

namespace yarrowby {

namespace {

// The temporary file beside the one it will replace.
std::string Temporary_of(const char* path) { return std::string(path) + ".new"; }

// The result is not looked at: it runs only after a write has failed, and that failure is what the
// caller reports.
void Delete_file(const std::string& path) { DeleteFileW(qx::Widen(path.c_str()).c_str()); }

}  // namespace

int ReadHostCfgsFile(const char* path, BlockList* list) { return Load_block_list(path, list); }

// A null list returns 0 and touches no file. Otherwise the result is that of Save_list_to_file,
// negative on failure, or -3 when the finished temporary file cannot be put in place.
int WriteHostCfgsFile(const char* path, const BlockList* list) {
  if (!list) return 0;
  const std::string temporary = Temporary_of(path);
  const int written = Save_list_to_file(temporary.c_str(), list);
  if (written < 0) {
    Delete_file(temporary);
    return written;
  }
  return Replace_with_temporary(path, temporary.c_str()) == 0 ? written : -3;
}

// Replaces blob `n` with the contents of `path`, or empties it when `path` is null. A result of -5
// leaves the blob as it was; after any other load failure the blob is emptied and the load's error
// returned. Padding happens before the file is read, so the list may have grown even when the load
// fails.
int LoadHostCfgBlob(BlockList* list, int n, const char* path) {
  if (!list) return -6;
  if (n < 0) return -1;
  // A shorter list grows by empty blobs up to blob n.
  if (!Pad_host_cfg_blobs(list, n)) return -1;
  if (!path) return Load_file_into_list(list, n, nullptr);
  // Read into a list of its own first, so that a file that cannot be
  // taken leaves the host's blob as it was when it is too large.
  BlockList fresh = {};
  const int result = Load_file_into_list(&fresh, 0, path);
  if (result == -5) {
    Free_block_list(&fresh);
    return -5;
  }
  // The old contents go first, so that the node can take over the new bytes below without losing
  // hold of a buffer. An error here takes precedence over the file's own.
  const int emptied = Load_file_into_list(list, n, nullptr);
  if (emptied != 0 || result != 0) {
    Free_block_list(&fresh);
    return emptied != 0 ? emptied : result;
  }
  BlockNode* node = list->head;
  // The walk does not check for the end of the list: it relies on the successful call above having
  // left blob `n` in place.
  for (int k = 0; k < n; ++k) node = node->next;
  node->length = fresh.head->length;
  node->data = fresh.head->data;
  // The bytes now belong to the host's list. Without clearing the pointer, freeing `fresh` would
  // release them under the node that has just taken them.
  fresh.head->data = nullptr;
  fresh.head->length = 0;
  Free_block_list(&fresh);
  return 0;
}

int SaveHostCfgBlob(const BlockList* list, int n, const char* path) { return Save_block_to_file(list, n, path); }

int MoveHostCfgBlob(BlockList* list, int from, int to) { return Move_block(list, from, to); }

// Appends empty blobs until the list holds `count`: with 2 blobs and a count of 5, three are
// added. A longer list is left alone. When memory runs out, the blobs already added stay.
bool Pad_host_cfg_blobs(BlockList* list, int count) {
  for (int have = Block_count(list); have < count; ++have)
    if (!Append_empty_block(list)) return false;
  return true;
}

// Drops blobs from the end until `count` remain, a negative count meaning 0, and returns how many
// of those dropped held data. With 5 blobs and a count of 3, blobs 4 and 3 go, in that order, so
// the indexes of the others do not shift.
int Trim_host_cfg_blobs(BlockList* list, int count) {
  int held = 0;
  for (int have = Block_count(list); have > std::max(count, 0); --have) {
    const BlockNode* last = list->head;
    for (int k = 1; k < have; ++k) last = last->next;
    // Read before the removal, since the node is gone afterwards.
    held += last->length != 0;
    Remove_block(list, have - 1);
  }
  return held;
}

// Returns an array ended by a null pointer, which the caller releases with Free_term_types. Null
// means that the file could not be opened, that no line was kept or that memory ran out. With
// `keepEmpty`, an empty line becomes an empty string, not a null entry, so it does not end the
// array.
char** ReadTermTypeFile(const char* path, bool keepEmpty) {
  FILE* file = qx::fs::OpenFile(path, "rb");
  if (!file) return nullptr;
  std::vector<std::string> lines;
  char line[256];
  bool tooLong = false;
  while (Read_profile_line(file, line, 255, &tooLong)) {
    line[std::strcspn(line, "\r")] = '\0';  // text mode: CR LF is a line end
    if (line[0] || keepEmpty) lines.emplace_back(line);
  }
  std::fclose(file);
  if (lines.empty()) return nullptr;
  // The extra entry is the closing null. The parentheses zero the whole array, so Free_term_types
  // can stop at the first unfilled entry if a later allocation fails.
  auto** types = new (std::nothrow) char*[lines.size() + 1]();
  if (!types) return nullptr;
  for (size_t k = 0; k < lines.size(); ++k) {
    types[k] = new (std::nothrow) char[lines[k].size() + 1];
    if (!types[k]) {
      Free_term_types(&types);
      return nullptr;
    }
    std::memcpy(types[k], lines[k].c_str(), lines[k].size() + 1);
  }
  return types;
}

// Counts up to the closing null; a null array counts as 0.
int Term_type_count(char* const* types) {
  int count = 0;
  while (types && types[count]) ++count;
  return count;
}

// `types` itself must not be null, though what it points to may be. The caller's pointer is
// cleared, so a second call does nothing.
void Free_term_types(char*** types) {
  if (!*types) return;
  for (char** entry = *types; *entry; ++entry) delete[] *entry;
  delete[] *types;
  *types = nullptr;
}

// ---- s24cfg.dat, version 14 ----

namespace {

// Offsets from the start of a record's body, except kEntryKeyOffset, which counts from the start
// of one server entry. They must agree with the literal offsets in Profile_to_record.
constexpr int kAliasOffset = 51;
constexpr int kEntrySizeOffset = 122;
constexpr int kEntryCountOffset = 436;
constexpr int kEntryKeyOffset = 571;
constexpr int kEntryKeySize = 21;
constexpr BYTE kFileHeader[kS24cfgHeaderSize] = {'H', 'O', 'S', 'T', 'C', 'F', 'G', ' ', 'V', 'E',
                                                  'R', ' ', '1', '.', '0', '0', 0x00, 0x1A, 14};
struct Range {
  int offset;
  int size;
};
// Enciphered for every host, whatever its kind. The ranges at 528 and 714 are the SSH and proxy
// passwords of a terminal host, but in a web host they fall inside the web address and the
// filters. The ranges at 982 and 1114 hold the web proxy passwords and stay zero before
// enciphering in a terminal host.
constexpr Range kSecretRanges[] = {{292, 31}, {528, 101}, {714, 101}, {982, 100}, {1114, 100}};

// A narrow text into a field of `size` bytes of the record, cut so that it
// stays terminated.
void Put_text(BYTE* body, int offset, int size, const char* text) {
  // One byte is kept back for the terminator: the 21-byte alias field takes at most 20 characters,
  // so an alias of 30 keeps its first 20.
  const size_t length = strnlen(text, size_t(size) - 1);
  std::memcpy(body + offset, text, length);
  body[offset + int(length)] = 0;
}

// The zero-terminated names that fit whole into `size` bytes, ended by an
// empty name.
void Put_filters(BYTE* body, int offset, int size, const char* filters) {
  int used = 0;
  for (const char* name = filters; *name && name < filters + kWebFiltersSize;) {
    const int length = int(strnlen(name, size_t(filters + kWebFiltersSize - name)));
    // The 2 counts the name's own zero and the one ending the list. In 251 bytes, a name of 200
    // fits (202) and leaves `used` at 201; a following name of 60 would need 263, so it and all
    // names after it are dropped. Neither zero is written here: the body must have been zeroed
    // beforehand.
    if (used + length + 2 > size) break;
    std::memcpy(body + offset + used, name, size_t(length));
    used += length + 1;
    name += length + 1;
  }
}

// The body is cleared first, because unused fields, the gaps between fields and the ends of the
// filter names all rely on zero bytes.
void Profile_to_record(const HostProfile& p, BYTE* body) {
  std::memset(body, 0, kS24cfgBodySize);
  Put_text(body, 0, 51, p.server_ip_address);
  Put_text(body, 51, 21, p.server_alias_name);
  Put_le16(body + 72, p.port_number);
  Put_text(body, 74, 21, p.telnet_terminal_type);
  Put_text(body, 95, 21, p.LU_ID);
  body[116] = p.nSslSupport;
  Put_le16(body + 117, p.nCodePage);
  Put_le16(body + 119, p.nConversionType);
  body[121] = p.bUseFerrogateOnly;
  Put_le16(body + kEntrySizeOffset, kFerrogateEntryImageSize);
  body[124] = p.nAutoLaunchSession;
  Put_text(body, 125, 4, p.szKeyboardType);
  Put_text(body, 139, 61, p.login_name_prompt);
  Put_text(body, 200, 31, p.name_to_use);
  Put_text(body, 231, 61, p.password_prompt);
  Put_text(body, 292, 31, p.password_to_use);
  Put_text(body, 323, 21, p.telnet_negotiation_string);
  Put_text(body, 344, 61, p.command_prompt);
  Put_text(body, 405, 31, p.command_to_use);
  // The SSH block (437 to 944) and the web block (438 to 1214) share bytes, so only one may be
  // written. Byte 437 stays zero for a web host and for a terminal host without SSH; in the latter
  // case the proxy settings are not written either.
  if (!Terminal_type_is_web(p.telnet_terminal_type)) {
    if (p.bSshEnable) {
      body[437] = p.bSshEnable;
      body[438] = p.bSshHostListOnly;
      body[439] = p.bSshNoSavePasswords;
      Put_le16(body + 440, p.nSshPrivateKeyID);
      body[442] = p.bSsh2PrivateKey;
      Put_le16(body + 443, p.bSshTunnel);
      Put_text(body, 444, 51, p.szSshTunnelAddress);
      Put_le16(body + 495, p.nSshTunnelPort);
      Put_text(body, 497, 31, p.szSshLoginName);
      Put_text(body, 528, 101, p.szSshPassword);
      body[629] = p.nProxyType;
      Put_text(body, 630, 51, p.szProxyHost);
      Put_le16(body + 681, p.nProxyPort);
      Put_text(body, 683, 31, p.szProxyUsername);
      Put_text(body, 714, 101, p.szProxyPassword);
      body[815] = p.nProxyDNS;
      Put_text(body, 816, 129, p.szProxyTelnetCommand);
    }
  } else {
    Put_text(body, 438, 151, p.szWebAddress);
    body[589] = p.nHttpAccessType;
    Put_text(body, 590, 51, p.szHttpProxyServer);
    Put_le16(body + 641, p.nHttpProxyPort);
    body[643] = p.bHttpProxyLocalBypass;
    body[644] = p.nHttpsAccessType;
    Put_text(body, 645, 51, p.szHttpsProxyServer);
    Put_le16(body + 696, p.nHttpsProxyPort);
    body[698] = p.bHttpsProxyLocalBypass;
    body[699] = p.bWebAllowLocal;
    Put_filters(body, 700, 251, p.szWebFilters);
    Put_text(body, 951, 31, p.szHttpProxyUsername);
    Put_text(body, 982, 101, p.szHttpProxyPassword);
    Put_text(body, 1083, 31, p.szHttpsProxyUsername);
    Put_text(body, 1114, 101, p.szHttpsProxyPassword);
  }
  Put_text(body, 1216, 11, p.szAutologinProgram);
  Put_text(body, 1227, 11, p.szAutologinMenu);
  Put_text(body, 1238, 11, p.szAutologinCurrentLibrary);
  Put_text(body, 1249, 21, p.szWanConnectionName);
  Put_le16(body + 1270, p.nWanConnectionType);
  Put_text(body, 1272, 151, p.szWanConnectionDetails);
  Put_text(body, 1423, 31, p.szWanUserName);
  Put_text(body, 1454, 101, p.szWanPassword);
  Put_text(body, 1555, 151, p.szWanDomain);
  const BYTE flags[] = {p.bWanAutoDisconnect, p.bWanOverwriteConnection, p.bWanUseWlanIfAvailable,
                        p.bWanSpecificIpAddr,  p.bWanSwCompression,       p.bWanIpHeaderCompression,
                        p.bWanSpecificNameServers};
  // Seven single bytes, 1706 to 1712, in the order that Host_from_image_record reads them back.
  std::memcpy(body + 1706, flags, sizeof flags);
  Put_text(body, 1713, 151, p.szWanIpAddr);
  Put_text(body, 1864, 51, p.szWanDnsAddr);
  Put_text(body, 1915, 51, p.szWanAltDnsAddr);
  Put_text(body, 1966, 51, p.szWanWinsAddr);
  Put_text(body, 2017, 51, p.szWanAltWinsAddr);
  // Capped so that the entry images cannot run past the end of the body.
  const int count = p.serverCount < kFerrogateServerCount ? p.serverCount : kFerrogateServerCount;
  body[kEntryCountOffset] = BYTE(count);
  for (int n = 0; n < count; ++n)
    Ferrogate_entry_to_image(&p.servers[n], body + kS24cfgHostDataSize + n * kFerrogateEntryImageSize);
}

// Leading used entries (type not 0), at most three.
int Used_entries(const BYTE* body) {
  // Counting stops at the first unused entry: with types 1, 0, 2 the result is 1, and
  // WriteS24CfgFile leaves the third entry out.
  int count = 0;
  while (count < kFerrogateServerCount && body[kS24cfgHostDataSize + count * kFerrogateEntryImageSize] != 0)
    ++count;
  return count;
}

// Works in place, with the first eight bytes of the record's alias as key and a ninth zero byte to
// terminate it. The alias lies outside every enciphered range, so the key can be built again from
// the enciphered record.
void Cipher_record(BYTE* body, int entries) {
  char alias[9] = {};
  std::memcpy(alias, body + kAliasOffset, 8);
  for (const Range& range : kSecretRanges) Profile_field_cipher(body + range.offset, DWORD(range.size), alias);
  for (int n = 0; n < entries; ++n) {
    BYTE* entry = body + kS24cfgHostDataSize + n * kFerrogateEntryImageSize;
    // The key field is enciphered only when the byte just before it is not zero.
    if (entry[kEntryKeyOffset - 1] != 0) Profile_field_cipher(entry + kEntryKeyOffset, kEntryKeySize, alias);
  }
}

}  // namespace

// The records come in list order and are freed by the caller. Null stands both for an empty list
// and for lack of memory, so a caller who must tell them apart checks `head` first.
S24cfgRecord* ConvertToS24CfgList(const HostNode* head) {
  S24cfgRecord* records = nullptr;
  S24cfgRecord** tail = &records;
  for (; head; head = head->next) {
    auto* record = static_cast<S24cfgRecord*>(std::calloc(1, sizeof(S24cfgRecord)));
    if (!record) {
      Free_s24cfg_records(&records);
      return nullptr;
    }
    HostProfile profile;
    // Going through the profile leaves a packed host packed, so a long list does not make all its
    // bodies.
    Copy_host_profile_of(head, &profile);
    Profile_to_record(profile, record->body);
    record->fileVersion = kHostProfileVersion;
    *tail = record;
    tail = &record->next;
  }
  return records;
}

// Returns 0, or -3 when the temporary file cannot be opened, -2 when the file header cannot be
// written, and -1 when a record, the closing or the final replacement fails. Null records give a
// file with the header alone.
int WriteS24CfgFile(const char* path, const S24cfgRecord* records) {
  const std::string temporary = Temporary_of(path);
  FILE* file = qx::fs::OpenFile(temporary.c_str(), "wb");
  if (!file) return -3;
  int result = std::fwrite(kFileHeader, 1, sizeof kFileHeader, file) == sizeof kFileHeader ? 0 : -2;
  // Each record is enciphered in a copy, so the caller's records stay plain
  // whatever happens.
  for (const S24cfgRecord* record = records; record && result == 0; record = record->next) {
    BYTE body[kS24cfgBodySize];
    std::memcpy(body, record->body, sizeof body);
    const int entries = Used_entries(body);
    // Only the used entries are written, so records vary in length: two entries of 593 bytes add
    // 1186 to the host part.
    const DWORD length = DWORD(kS24cfgHostDataSize + kFerrogateEntryImageSize * entries);
    body[kEntryCountOffset] = BYTE(entries);
    Put_le16(body + kEntrySizeOffset, kFerrogateEntryImageSize);
    // Each record is preceded by its body length, low byte first and without these five bytes,
    // then by the version.
    const BYTE header[5] = {BYTE(length), BYTE(length >> 8), BYTE(length >> 16), BYTE(length >> 24),
                            kHostProfileVersion};
    Cipher_record(body, entries);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header ||
        std::fwrite(body, 1, length, file) != length)
      result = -1;
  }
  // Closing writes out what is still buffered, so a full disk may show only here. An earlier error
  // is kept.
  if (std::fclose(file) != 0 && result == 0) result = -1;
  if (result != 0) {
    Delete_file(temporary);
    return result;
  }
  return Replace_with_temporary(path, temporary.c_str()) == 0 ? 0 : -1;
}

// ---- files of earlier editors ----

namespace {

// UTF-16 little-endian text of at most `bytes` bytes, terminated inside
// the field of `width` characters.
void Take_wide(const BYTE* at, int bytes, WCHAR* to, int width) {
  // Only whole units inside both limits are taken: 71 bytes into 51 characters give at most 35
  // units, the odd last byte being ignored, while 62 bytes into 31 characters give 30 and the
  // terminator.
  int k = 0;
  for (; k + 1 < width && 2 * k + 1 < bytes; ++k) {
    const WCHAR unit = WCHAR(at[2 * k] | (at[2 * k + 1] << 8));
    if (!unit) break;
    to[k] = unit;
  }
  for (; k < width; ++k) to[k] = 0;
}

void Take_text(const BYTE* at, int bytes, char* to, int width) {
  // A source shorter than the field may be used in full, since the cleared field still ends in
  // zero. Otherwise one place is kept back: 31 bytes into 31 keep 30.
  const int length = int(strnlen(reinterpret_cast<const char*>(at), size_t(bytes < width ? bytes : width - 1)));
  std::memset(to, 0, size_t(width));
  std::memcpy(to, at, size_t(length));
}

template <size_t N>
void Take_wide(const BYTE* at, int bytes, WCHAR (&to)[N]) {
  Take_wide(at, bytes, to, int(N));
}
template <size_t N>
void Take_text(const BYTE* at, int bytes, char (&to)[N]) {
  Take_text(at, bytes, to, int(N));
}

// The earlier editor copied byte images of its UTF-16 host record into the
// record: what lies where is decoded here field by field.
void Host_from_image_record(const BYTE* r, HostBody* h) {
  *h = HostBody{};
  // The byte counts end where the next value starts: 71 bytes stop before the port at 72, and the
  // terminal type's 42 stop at 116. Fields not read here, such as the code page and the command
  // prompt, keep the defaults of a new body.
  Take_wide(r + 0, 71, h->server_ip_address);
  // Its records carry no alias; the address stands in, as OK would make it.
  std::memcpy(h->server_alias_name, h->server_ip_address, sizeof h->server_alias_name);
  h->port_number = Get_le16(r + 72);
  Take_wide(r + 74, 42, h->telnet_terminal_type);
  Take_wide(r + 116, 6, h->LU_ID);
  h->nAutoLaunchSession = r[124];
  Take_text(r + 125, 4, h->szKeyboardType);
  Take_wide(r + 139, 122, h->login_name_prompt);
  Take_wide(r + 261, 62, h->name_to_use);
  Take_wide(r + 323, 113, h->password_prompt);
  HostConnection& c = h->connection;
  // Byte 437 is tested before the terminal type, so a record with it set is read as SSH even if
  // its type is "WEB". From 443 on these offsets differ from those in Profile_to_record: the
  // tunnel port is here and the tunnel switch at 893, so the two sets cannot be merged.
  if (r[437] != 0) {
    h->bSshEnable = r[437];
    c.bSshHostListOnly = r[438];
    c.bSshNoSavePasswords = r[439];
    c.nSshPrivateKeyID = Get_le16(r + 440);
    c.bSsh2PrivateKey = r[442];
    c.nSshTunnelPort = Get_le16(r + 443);
    Take_text(r + 445, 31, c.szSshLoginName);
    Take_text(r + 476, 101, c.szSshPassword);
    c.nProxyType = r[577];
    Take_text(r + 578, 51, c.szProxyHost);
    c.nProxyPort = Get_le16(r + 629);
    Take_text(r + 631, 31, c.szProxyUsername);
    Take_text(r + 662, 101, c.szProxyPassword);
    c.nProxyDNS = r[763];
    Take_text(r + 764, 129, c.szProxyTelnetCommand);
    c.bSshTunnel = Get_le16(r + 893);
    Take_wide(r + 895, 50, c.szSshTunnelAddress);
  } else if (Is_web_host(*h)) {
    // The web block lies at the same offsets as in Profile_to_record.
    Take_text(r + 438, 151, c.szWebAddress);
    c.nHttpAccessType = r[589];
    Take_text(r + 590, 51, c.szHttpProxyServer);
    c.nHttpProxyPort = Get_le16(r + 641);
    c.bHttpProxyLocalBypass = r[643];
    c.nHttpsAccessType = r[644];
    Take_text(r + 645, 51, c.szHttpsProxyServer);
    c.nHttpsProxyPort = Get_le16(r + 696);
    c.bHttpsProxyLocalBypass = r[698];
    c.bWebAllowLocal = r[699];
    Take_text(r + 700, 251, c.szWebFilters);
    Take_text(r + 951, 31, c.szHttpProxyUsername);
    Take_text(r + 982, 101, c.szHttpProxyPassword);
    Take_text(r + 1083, 31, c.szHttpsProxyUsername);
    Take_text(r + 1114, 101, c.szHttpsProxyPassword);
  }
  // From the autologin program to the last WAN address the layouts agree.
  Take_text(r + 1216, 11, h->szAutologinProgram);
  Take_text(r + 1227, 11, h->szAutologinMenu);
  Take_text(r + 1238, 11, h->szAutologinCurrentLibrary);
  Take_text(r + 1249, 21, h->szWanConnectionName);
  h->nWanConnectionType = Get_le16(r + 1270);
  Take_text(r + 1272, 151, h->szWanConnectionDetails);
  Take_text(r + 1423, 31, h->szWanUserName);
  Take_text(r + 1454, 101, h->szWanPassword);
  Take_text(r + 1555, 151, h->szWanDomain);
  BYTE* flags[] = {&h->bWanAutoDisconnect, &h->bWanOverwriteConnection, &h->bWanUseWlanIfAvailable,
                   &h->bWanSpecificIpAddr,  &h->bWanSwCompression,       &h->bWanIpHeaderCompression,
                   &h->bWanSpecificNameServers};
  for (int k = 0; k < 7; ++k) *flags[k] = r[1706 + k];
  Take_text(r + 1713, 151, h->szWanIpAddr);
  Take_text(r + 1864, 51, h->szWanDnsAddr);
  Take_text(r + 1915, 51, h->szWanAltDnsAddr);
  Take_text(r + 1966, 51, h->szWanWinsAddr);
  Take_text(r + 2017, 51, h->szWanAltWinsAddr);
  // The entries: type, disconnect, SSL, the UTF-16 address, port and as
  // much of the reconnect data as the 593 bytes held.
  const int count = r[kEntryCountOffset] < kFerrogateServerCount ? r[kEntryCountOffset] : kFerrogateServerCount;
  h->serverCount = BYTE(count);
  for (int n = 0; n < count; ++n) {
    const BYTE* e = r + kS24cfgHostDataSize + n * kFerrogateEntryImageSize;
    ServerEntry& s = h->servers[n];
    s.Ferrogate_nType = e[0];
    s.Ferrogate_nDisconnect = e[1];
    s.Ferrogate_nSslSupport = e[2];
    Take_wide(e + 3, 102, s.Ferrogate_szAddr);
    s.Ferrogate_nPort = Get_le16(e + 105);
    // What follows the 109 bytes of fixed fields: 593 - 109 = 484. A stated length of 600 is
    // stored as 484, so that it matches the bytes copied; one of 200 stays 200.
    constexpr int kKept = kFerrogateEntryImageSize - 109;
    const WORD length = Get_le16(e + 107);
    s.reconnectLength = WORD(length < kKept ? length : kKept);
    std::memcpy(s.Ferrogate_nReconnectString, e + 109, s.reconnectLength);
  }
}

}  // namespace

// Null for no records, or when the conversion or an allocation fails; a partly built list is not
// returned. The records stay the caller's.
HostNode* ConvertS24CfgList(const S24cfgRecord* records) {
  if (!records) return nullptr;
  // The earlier editor's UTF-16 terminal type leaves byte 75 zero, but so
  // does a current record whose type is shorter than two characters; only
  // a type of two characters or more in UTF-16 marks the images.
  const BYTE* type = records->body + 74;
  // Only the first record is tested, and the answer holds for the whole list. "WEB" begins with
  // the bytes 57 00 45 00 in UTF-16, but 57 45 42 00 as narrow text, where the second byte already
  // rules out an image.
  const bool images = type[1] == 0 && type[0] != 0 && type[2] != 0 && type[3] == 0;
  HostProfileNode* converted = images ? nullptr : Convert_s24cfg_profiles(records);
  if (!images && !converted) return nullptr;
  HostNode* head = nullptr;
  HostNode** tail = &head;
  const HostProfileNode* profile = converted;
  HostProfile copy;
  HostBody body;
  for (const S24cfgRecord* record = records; record; record = record->next) {
    if (images) {
      Host_from_image_record(record->body, &body);
    } else {
      Copy_host_profile(profile, &copy);
      Host_body_from_profile(copy, &body);
      // Profiles and records advance together, which relies on the converted list holding one
      // profile for each record, in the same order.
      profile = profile->next;
    }
    HostNode* node = New_host_node(body);
    if (!node) {
      Free_host_list(&head);
      // Leaves the loop instead of returning, so that the converted profiles are still freed
      // below.
      break;
    }
    *tail = node;
    tail = &node->next;
  }
  Free_profile_list(&converted);
  return head;
}

}  // namespace yarrowby
