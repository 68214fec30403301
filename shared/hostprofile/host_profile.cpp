/*
 * Keeps host profiles in a linked list and converts them to and from a byte image of fixed size. A
 * node can hold its profile packed, as the runs of bytes that differ from a new record;
 * Host_profile_record unpacks them into a separate block on first use, and from then on the
 * functions here read that block. Two field tables drive the image conversion both ways, while the
 * terminal type and bSshEnable choose between two groups of fields that share image bytes.
 */
#include "shared/hostprofile/host_profile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shared/hostprofile/host_profile_fields.h"
#include "shared/text/text.h"

// The place in memory comes from the struct, but the image offset is written by hand, so
// reordering members leaves the image as it is. Resizing an array does not: its size is also the
// number of bytes copied to and from the image.
#define PROFILE_FIELD(name, kind, group, image, secret)                                      \
  {#name, ProfileFieldKind::kind, ProfileFieldGroup::group, offsetof(HostProfile, name),   \
   sizeof(HostProfile::name), image, secret}
#define FERROGATE_FIELD(name, kind, image, secret)                                            \
  {#name, ProfileFieldKind::kind, ProfileFieldGroup::Tail, offsetof(FerrogateServerEntry, name), \
   sizeof(FerrogateServerEntry::name), image, secret}

// Ssh and Web entries overlap in the image: szSshTunnelAddress at 541 lies between szWebAddress at
// 535 and the next Web field at 1036. FieldInImage lets only one of the two groups through.
// bSshEnable at 534 comes before the overlap.
const ProfileField kProfileFields[] = {
    PROFILE_FIELD(server_ip_address, Text, Connection, 0, false),
    PROFILE_FIELD(server_alias_name, Text, Connection, 51, false),
    PROFILE_FIELD(port_number, U16, Connection, 102, false),
    PROFILE_FIELD(telnet_terminal_type, Text, Connection, 104, false),
    PROFILE_FIELD(LU_ID, Text, Connection, 125, false),
    PROFILE_FIELD(nSslSupport, U8, Connection, 226, false),
    PROFILE_FIELD(nCodePage, U16, Connection, 227, false),
    PROFILE_FIELD(nConversionType, U16, Connection, 229, false),
    PROFILE_FIELD(bUseFerrogateOnly, U8, Connection, 231, false),
    PROFILE_FIELD(nAutoLaunchSession, U8, Connection, 232, false),
    PROFILE_FIELD(szKeyboardType, Text, Connection, 233, false),
    PROFILE_FIELD(login_name_prompt, Text, Prompts, 237, false),
    PROFILE_FIELD(name_to_use, Text, Prompts, 298, true),
    PROFILE_FIELD(password_prompt, Text, Prompts, 329, false),
    PROFILE_FIELD(password_to_use, Text, Prompts, 390, true),
    PROFILE_FIELD(telnet_negotiation_string, Text, Prompts, 421, false),
    PROFILE_FIELD(command_prompt, Text, Prompts, 442, false),
    PROFILE_FIELD(command_to_use, Text, Prompts, 503, true),
    PROFILE_FIELD(bSshEnable, U8, Ssh, 534, false),
    PROFILE_FIELD(bSshHostListOnly, U8, Ssh, 535, false),
    PROFILE_FIELD(bSshNoSavePasswords, U8, Ssh, 536, false),
    PROFILE_FIELD(nSshPrivateKeyID, U16, Ssh, 537, false),
    PROFILE_FIELD(bSsh2PrivateKey, U8, Ssh, 539, false),
    PROFILE_FIELD(bSshTunnel, U8, Ssh, 540, false),
    PROFILE_FIELD(szSshTunnelAddress, Text, Ssh, 541, false),
    PROFILE_FIELD(nSshTunnelPort, U16, Ssh, 592, false),
    PROFILE_FIELD(szSshLoginName, Text, Ssh, 594, false),
    PROFILE_FIELD(szSshPassword, Text, Ssh, 625, true),
    PROFILE_FIELD(nProxyType, U8, Ssh, 726, false),
    PROFILE_FIELD(szProxyHost, Text, Ssh, 727, false),
    PROFILE_FIELD(nProxyPort, U16, Ssh, 778, false),
    PROFILE_FIELD(szProxyUsername, Text, Ssh, 780, false),
    PROFILE_FIELD(szProxyPassword, Text, Ssh, 811, true),
    PROFILE_FIELD(nProxyDNS, U8, Ssh, 912, false),
    PROFILE_FIELD(szProxyTelnetCommand, Text, Ssh, 913, false),
    PROFILE_FIELD(szWebAddress, Text, Web, 535, false),
    PROFILE_FIELD(nHttpAccessType, U8, Web, 1036, false),
    PROFILE_FIELD(szHttpProxyServer, Text, Web, 1037, false),
    PROFILE_FIELD(nHttpProxyPort, U16, Web, 1088, false),
    PROFILE_FIELD(bHttpProxyLocalBypass, U8, Web, 1090, false),
    PROFILE_FIELD(nHttpsAccessType, U8, Web, 1091, false),
    PROFILE_FIELD(szHttpsProxyServer, Text, Web, 1092, false),
    PROFILE_FIELD(nHttpsProxyPort, U16, Web, 1143, false),
    PROFILE_FIELD(bHttpsProxyLocalBypass, U8, Web, 1145, false),
    PROFILE_FIELD(bWebAllowLocal, U8, Web, 1146, false),
    PROFILE_FIELD(szWebFilters, WebFilters, Web, 1147, false),
    PROFILE_FIELD(szHttpProxyUsername, Text, Web, 1648, false),
    PROFILE_FIELD(szHttpProxyPassword, Text, Web, 1679, true),
    PROFILE_FIELD(szHttpsProxyUsername, Text, Web, 1780, false),
    PROFILE_FIELD(szHttpsProxyPassword, Text, Web, 1811, true),
    PROFILE_FIELD(szAutologinProgram, Text, Autologin, 1913, false),
    PROFILE_FIELD(szAutologinMenu, Text, Autologin, 1924, false),
    PROFILE_FIELD(szAutologinCurrentLibrary, Text, Autologin, 1935, false),
    PROFILE_FIELD(szWanConnectionName, Text, Wan, 1946, false),
    PROFILE_FIELD(nWanConnectionType, U16, Wan, 1967, false),
    PROFILE_FIELD(szWanConnectionDetails, Text, Wan, 1969, false),
    PROFILE_FIELD(szWanUserName, Text, Wan, 2120, false),
    PROFILE_FIELD(szWanPassword, Text, Wan, 2151, true),
    PROFILE_FIELD(szWanDomain, Text, Wan, 2252, false),
    PROFILE_FIELD(bWanAutoDisconnect, U8, Wan, 2403, false),
    PROFILE_FIELD(bWanOverwriteConnection, U8, Wan, 2404, false),
    PROFILE_FIELD(bWanUseWlanIfAvailable, U8, Wan, 2405, false),
    PROFILE_FIELD(bWanSpecificIpAddr, U8, Wan, 2406, false),
    PROFILE_FIELD(bWanSwCompression, U8, Wan, 2407, false),
    PROFILE_FIELD(bWanIpHeaderCompression, U8, Wan, 2408, false),
    PROFILE_FIELD(bWanSpecificNameServers, U8, Wan, 2409, false),
    PROFILE_FIELD(szWanIpAddr, Text, Wan, 2410, false),
    PROFILE_FIELD(szWanDnsAddr, Text, Wan, 2561, false),
    PROFILE_FIELD(szWanAltDnsAddr, Text, Wan, 2612, false),
    PROFILE_FIELD(szWanWinsAddr, Text, Wan, 2663, false),
    PROFILE_FIELD(szWanAltWinsAddr, Text, Wan, 2714, false),
    PROFILE_FIELD(bUseLoadBalancing, U8, Tail, 2765, false),
};
const size_t kProfileFieldCount = sizeof kProfileFields / sizeof kProfileFields[0];

// Offsets count from the start of one server's entry. The reconnect length is not in the table;
// the two image conversions handle it on their own.
const ProfileField kFerrogateFields[] = {
    FERROGATE_FIELD(Ferrogate_nType, U8, 0, false),
    FERROGATE_FIELD(Ferrogate_nDisconnect, U8, 1, false),
    FERROGATE_FIELD(Ferrogate_nSslSupport, U8, 2, false),
    FERROGATE_FIELD(Ferrogate_szAddr, Text, 3, false),
    FERROGATE_FIELD(Ferrogate_nPort, U16, 54, false),
    FERROGATE_FIELD(Ferrogate_nReconnectString, ReconnectString, 58, false),
    FERROGATE_FIELD(Ferrogate_nEncryptionType, U8, 570, false),
    FERROGATE_FIELD(Ferrogate_nEncryptionKey, EncryptionKey, 571, false),
    FERROGATE_FIELD(Ferrogate_nEncryptionKeyLength, U8, 591, true),
    FERROGATE_FIELD(Ferrogate_nNoClientAutoReconnect, U8, 592, false),
};
const size_t kFerrogateFieldCount = sizeof kFerrogateFields / sizeof kFerrogateFields[0];

// Clears the struct as a whole, not member by member, because Find_runs compares raw bytes and
// would pack stray ones as differences.
void Init_host_profile(HostProfile* profile) {
  std::memset(profile, 0, sizeof *profile);
  std::strcpy(profile->login_name_prompt, "login:");
  std::strcpy(profile->password_prompt, "password:");
}

namespace {

// A new record, the base against which a node's record is packed.
const HostProfile& New_record() {
  static const HostProfile fresh = [] {
    HostProfile profile;
    Init_host_profile(&profile);
    return profile;
  }();
  return fresh;
}

// The packed bytes are runs of bytes that differ from a new record, each
// as its offset and length (two native WORDs) and the bytes. A run goes on
// over fewer equal bytes than a run's head takes.
constexpr size_t kRunHead = 2 * sizeof(WORD);

// The first byte at or after `at` where the two differ; `size` when none
// does. Most of a record is as new, so it is passed over 32 bytes at a time.
size_t Next_difference(const BYTE* a, const BYTE* b, size_t at, size_t size) {
  // Loads through memcpy, so neither pointer needs alignment. A block with a difference ends this
  // loop, and the byte loop below finds the exact place; it also covers a tail shorter than 32
  // bytes.
  for (uint64_t x[4], y[4]; at + sizeof x <= size; at += sizeof x) {
    std::memcpy(x, a + at, sizeof x);
    std::memcpy(y, b + at, sizeof y);
    if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0) break;
  }
  while (at < size && a[at] == b[at]) ++at;
  return at;
}

struct Run {
  WORD offset, length;
};
// At most one run for every run's head and byte of the record.
constexpr size_t kMostRuns = sizeof(HostProfile) / (kRunHead + 1) + 1;

// The runs in which the record differs from a new one; their number.
size_t Find_runs(const BYTE* record, Run* runs) {
  const BYTE* base = reinterpret_cast<const BYTE*>(&New_record());
  static_assert(sizeof(HostProfile) <= 0xFFFF, "offsets are WORDs");
  constexpr size_t size = sizeof(HostProfile);
  size_t count = 0;
  for (size_t at = Next_difference(record, base, 0, size); at < size;) {
    size_t end = at + 1;
    size_t next = Next_difference(record, base, end, size);
    // `end` is one past the last differing byte. With differences at 10, 12 and 20, the gap of 1
    // is less than the 4-byte head, so 12 joins the run; the gap of 7 is not, which gives {10, 3}
    // and a new run at 20.
    for (; next < size && next - end < kRunHead; next = Next_difference(record, base, end, size)) end = next + 1;
    // At least 4 equal bytes part two runs, so each run but the last uses up 5 bytes or more of
    // the record; kMostRuns rests on this.
    runs[count++] = {WORD(at), WORD(end - at)};
    at = next;
  }
  return count;
}

const BYTE* Packed_bytes(const HostProfileNode* node) { return reinterpret_cast<const BYTE*>(node + 1); }

// Lays the runs over a copy of a new record, so packedSize 0 yields a plain new record. The runs
// must be those Find_runs gave against that same base.
void Unpack(const HostProfileNode* node, HostProfile* out) {
  std::memcpy(out, &New_record(), sizeof *out);
  BYTE* record = reinterpret_cast<BYTE*>(out);
  const BYTE* runs = Packed_bytes(node);
  for (size_t at = 0; at + kRunHead <= node->packedSize;) {
    WORD head[2];
    // Copied out because a run of odd length leaves the next head unaligned.
    std::memcpy(head, runs + at, sizeof head);
    std::memcpy(record + head[0], runs + at + kRunHead, head[1]);
    at += kRunHead + head[1];
  }
}

HostProfileNode* New_node(size_t packedSize) {
  auto* node = static_cast<HostProfileNode*>(std::calloc(1, sizeof(HostProfileNode) + packedSize));
  if (!node) return nullptr;
  node->bodySize = kHostProfileImageSize;
  node->version = kHostProfileVersion;
  node->packedSize = DWORD(packedSize);
  return node;
}

}  // namespace

HostProfileNode* New_host_profile_node() {
  HostProfileNode* node = New_node(0);
  // Unpacks at once, so a node returned from here has its record; Append_host_profile uses it
  // without a test.
  if (node && !Host_profile_record(node)) {
    std::free(node);
    return nullptr;
  }
  return node;
}

// Makes a node that holds the profile packed, with no unpacked record yet. One pass over the runs
// adds up the size and a second writes them: a single run of 3 bytes takes 4 + 3 = 7. A profile
// equal to a new record takes none. Returns null when memory runs out.
HostProfileNode* New_packed_host_profile_node(const HostProfile& profile) {
  const BYTE* record = reinterpret_cast<const BYTE*>(&profile);
  Run runs[kMostRuns];
  const size_t count = Find_runs(record, runs);
  size_t size = 0;
  for (size_t k = 0; k < count; ++k) size += kRunHead + runs[k].length;
  HostProfileNode* node = New_node(size);
  if (!node) return nullptr;
  BYTE* out = reinterpret_cast<BYTE*>(node + 1);
  for (size_t k = 0; k < count; ++k) {
    const WORD head[2] = {runs[k].offset, runs[k].length};
    std::memcpy(out, head, sizeof head);
    std::memcpy(out + kRunHead, record + runs[k].offset, runs[k].length);
    out += kRunHead + runs[k].length;
  }
  return node;
}

const HostProfile* Host_profile_record(const HostProfileNode* node) {
  return Host_profile_record(const_cast<HostProfileNode*>(node));
}

// The first call unpacks and later ones return the same pointer. The node owns the record, which
// lives until the node is freed, and changes made through the pointer are not written back to the
// packed bytes. Null means a null node or no memory; the node then stays packed and a later call
// may succeed.
HostProfile* Host_profile_record(HostProfileNode* node) {
  if (!node) return nullptr;
  if (!node->record) {
    auto* record = static_cast<HostProfile*>(std::malloc(sizeof(HostProfile)));
    if (!record) return nullptr;
    Unpack(node, record);
    node->record = record;
  }
  return node->record;
}

// The record goes first because it may have been changed since it was unpacked, and the packed
// bytes would give old values. A packed node stays packed.
void Copy_host_profile(const HostProfileNode* node, HostProfile* out) {
  if (node->record)
    std::memcpy(out, node->record, sizeof *out);
  else
    Unpack(node, out);
}

void Copy_host_profile_part(const HostProfileNode* node, size_t offset, size_t size, void* out) {
  // In this order the subtraction cannot wrap. A range that does not fit leaves `out` untouched.
  if (offset > sizeof(HostProfile) || size > sizeof(HostProfile) - offset) return;
  BYTE* to = static_cast<BYTE*>(out);
  if (node->record) {
    std::memcpy(to, reinterpret_cast<const BYTE*>(node->record) + offset, size);
    return;
  }
  std::memcpy(to, reinterpret_cast<const BYTE*>(&New_record()) + offset, size);
  const BYTE* runs = Packed_bytes(node);
  for (size_t at = 0; at + kRunHead <= node->packedSize;) {
    WORD head[2];
    std::memcpy(head, runs + at, sizeof head);
    // Clips the run to the wanted range. For offset 100 and size 10, a run of 8 bytes at 95 gives
    // from 100 and end 103: three bytes, starting with the run's sixth, go to the start of `out`.
    // A run outside the range is skipped.
    const size_t from = std::max<size_t>(head[0], offset), end = std::min<size_t>(head[0] + head[1], offset + size);
    if (from < end) std::memcpy(to + (from - offset), runs + at + kRunHead + (from - head[0]), end - from);
    at += kRunHead + head[1];
  }
}

void Free_profile_list(HostProfileNode** head) {
  if (!head) return;
  for (HostProfileNode* node = *head; node;) {
    HostProfileNode* next = node->next;
    std::free(node->record);
    std::free(node);
    node = next;
  }
  *head = nullptr;
}

bool Host_profile_is_valid(const HostProfile* profile) {
  return profile->server_alias_name[0] != '\0' && profile->telnet_terminal_type[0] != '\0';
}

bool Terminal_type_is_web(const char* terminalType) {
  return Compare_no_case(terminalType, "WEB") == 0;
}

// SSH takes precedence: with bSshEnable set, a WEB terminal type still uses the Ssh fields. Both
// image directions ask here, so they pick the same group for the same profile.
bool Host_profile_uses_web_fields(const HostProfile* profile) {
  return profile->bSshEnable == 0 && Terminal_type_is_web(profile->telnet_terminal_type);
}

namespace {

bool FieldInImage(const ProfileField& field, bool webFields) {
  if (field.group == ProfileFieldGroup::Ssh) return !webFields;
  if (field.group == ProfileFieldGroup::Web) return webFields;
  return true;
}

// Numbers take one byte, or two in little-endian order, whatever their size in the struct. Other
// kinds are copied at full array size, including what follows a text's terminator.
void FieldToImage(const void* record, const ProfileField& field, BYTE* image) {
  BYTE* at = image + field.imageOffset;
  switch (field.kind) {
    case ProfileFieldKind::U8: *at = BYTE(Get_field_number(record, field)); break;
    case ProfileFieldKind::U16: Put_le16(at, WORD(Get_field_number(record, field))); break;
    default: std::memcpy(at, Field_bytes(record, field), field.size); break;
  }
}

void FieldFromImage(const BYTE* image, const ProfileField& field, void* record) {
  const BYTE* at = image + field.imageOffset;
  switch (field.kind) {
    case ProfileFieldKind::U8: Set_field_number(record, field, *at); break;
    case ProfileFieldKind::U16: Set_field_number(record, field, Get_le16(at)); break;
    case ProfileFieldKind::Text:
    case ProfileFieldKind::WebFilters:
      std::memcpy(Field_bytes(record, field), at, field.size);
      // The image may fill the field to its last byte; giving that byte up keeps the text
      // terminated inside its array.
      Field_bytes(record, field)[field.size - 1] = 0;
      break;
    default: std::memcpy(Field_bytes(record, field), at, field.size); break;
  }
}

}  // namespace

// Writes the table's fields and the reconnect length; any other byte of the entry keeps its value,
// so Host_profile_to_image clears the image beforehand.
void Ferrogate_entry_to_image(const FerrogateServerEntry* server, BYTE image[kFerrogateEntryImageSize]) {
  for (size_t k = 0; k < kFerrogateFieldCount; ++k) FieldToImage(server, kFerrogateFields[k], image);
  Put_le16(image + kImageReconnectLengthOffset, server->reconnectLength);
}

void Host_profile_to_image(const HostProfile* profile, BYTE image[kHostProfileImageSize]) {
  // Fields of the group left out are not written, so their bytes would otherwise keep the buffer's
  // old contents.
  std::memset(image, 0, kHostProfileImageSize);
  const bool webFields = Host_profile_uses_web_fields(profile);
  for (size_t k = 0; k < kProfileFieldCount; ++k)
    if (FieldInImage(kProfileFields[k], webFields)) FieldToImage(profile, kProfileFields[k], image);
  image[kImageServerCountOffset] = profile->serverCount;
  for (int n = 0; n < kFerrogateServerCount; ++n) {
    Ferrogate_entry_to_image(&profile->servers[n], image + kImageServersOffset + n * kFerrogateEntryImageSize);
  }
}

void Host_profile_from_image(const BYTE image[kHostProfileImageSize], HostProfile* profile) {
  std::memset(profile, 0, sizeof *profile);
  // The terminal type and bSshEnable decide which fields bytes 535 to 1041
  // hold, so they are read first.
  for (size_t k = 0; k < kProfileFieldCount; ++k) {
    const ProfileField& field = kProfileFields[k];
    if (field.group != ProfileFieldGroup::Ssh && field.group != ProfileFieldGroup::Web)
      FieldFromImage(image, field, profile);
  }
  // Taken directly because the loop above passes over the whole Ssh group, to which bSshEnable
  // belongs.
  profile->bSshEnable = image[534];
  const bool webFields = Host_profile_uses_web_fields(profile);
  for (size_t k = 0; k < kProfileFieldCount; ++k) {
    const ProfileField& field = kProfileFields[k];
    if ((field.group == ProfileFieldGroup::Ssh || field.group == ProfileFieldGroup::Web) &&
        FieldInImage(field, webFields))
      FieldFromImage(image, field, profile);
  }
  profile->serverCount = image[kImageServerCountOffset];
  for (int n = 0; n < kFerrogateServerCount; ++n) {
    const BYTE* entry = image + kImageServersOffset + n * kFerrogateEntryImageSize;
    FerrogateServerEntry& server = profile->servers[n];
    for (size_t k = 0; k < kFerrogateFieldCount; ++k) FieldFromImage(entry, kFerrogateFields[k], &server);
    const WORD length = Get_le16(entry + kImageReconnectLengthOffset);
    // Cut to the buffer's size, so a stored length of 600 becomes 512 and stays within the array.
    server.reconnectLength = length > kReconnectStringSize ? kReconnectStringSize : length;
  }
}

// Adds a profile at the end of the list and returns its record, which the node owns. `head` must
// not be null, but the list may be empty. When memory runs out it returns null and leaves the list
// unchanged.
HostProfile* Append_host_profile(HostProfileNode** head, const char* terminalType) {
  HostProfileNode* node = New_host_profile_node();
  if (!node) return nullptr;
  HostProfile& profile = *node->record;
  // Stops one byte short of the array; the new record is zero there, so a cut name still has its
  // terminator.
  std::strncpy(profile.telnet_terminal_type, terminalType ? terminalType : "",
               sizeof profile.telnet_terminal_type - 1);
  const bool kov = Compare_no_case(profile.telnet_terminal_type, "KOV-BLOCK") == 0 ||
                   Compare_no_case(profile.telnet_terminal_type, "KOV-CHAR") == 0;
  profile.port_number = kov ? 8892 : 23;
  // A new record has these three at 0, so packing such a profile stores them as differences.
  profile.bWanAutoDisconnect = profile.bWanUseWlanIfAvailable = profile.bWanSwCompression = 1;
  HostProfileNode** tail = head;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return &profile;
}

// Finds the node by the address of its record, so an equal copy does not match. The node and its
// record are freed and `profile` is dead afterwards; when no node matches, the list stays as it
// was.
void Remove_host_profile(HostProfileNode** head, const HostProfile* profile) {
  for (HostProfileNode** link = head; *link; link = &(*link)->next) {
    if ((*link)->record == profile) {
      HostProfileNode* node = *link;
      *link = node->next;
      std::free(node->record);
      std::free(node);
      return;
    }
  }
}
