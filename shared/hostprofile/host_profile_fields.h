// The fields of the host profile record by profiles.dat key, in the order
// in which profiles.dat is written, with their place in the 4546-byte
// image. Shared by the image conversion and the profiles.dat reader and
// writer.
#pragma once

#include <cstddef>
#include <cstring>

#include "shared/hostprofile/host_profile.h"

enum class ProfileFieldKind : BYTE {
  Text,
  U8,
  U16,
  WebFilters,       // zero-terminated names; one comma-separated value in profiles.dat
  ReconnectString,  // bytes with their length; "%XX" escapes in profiles.dat
  EncryptionKey,    // 20 bytes; 40 hexadecimal digits, enciphered, in profiles.dat
};

// The writer's groups: each is written only when its condition holds.
enum class ProfileFieldGroup : BYTE {
  Connection,  // always
  Prompts,     // always; the two prompts only when not their defaults
  Ssh,         // bSshEnable not 0
  Web,         // otherwise, for the terminal type "WEB"
  Autologin,   // always
  Wan,         // a cellular connection name is set
  Tail,        // always
};

struct ProfileField {
  const char* key;
  ProfileFieldKind kind;
  ProfileFieldGroup group;
  WORD offset;       // in the in-memory record
  WORD size;         // bytes of the field (texts: with the terminator)
  WORD imageOffset;  // in the 4546-byte image (or the 593-byte server entry)
  bool secret;       // written in the enc_ form
};

extern const ProfileField kProfileFields[];
extern const size_t kProfileFieldCount;
extern const ProfileField kFerrogateFields[];
extern const size_t kFerrogateFieldCount;

// Image offsets of the values that have no key.
constexpr WORD kImageServerCountOffset = 2766;
constexpr WORD kImageServersOffset = 2767;
constexpr WORD kImageReconnectLengthOffset = 56;

inline WORD Get_le16(const BYTE* at) { return WORD(at[0] | (at[1] << 8)); }
inline void Put_le16(BYTE* at, WORD value) {
  at[0] = BYTE(value);
  at[1] = BYTE(value >> 8);
}

// The field's bytes inside a record (HostProfile or FerrogateServerEntry).
inline BYTE* Field_bytes(void* record, const ProfileField& field) {
  return static_cast<BYTE*>(record) + field.offset;
}
inline const BYTE* Field_bytes(const void* record, const ProfileField& field) {
  return static_cast<const BYTE*>(record) + field.offset;
}

inline DWORD Get_field_number(const void* record, const ProfileField& field) {
  const BYTE* bytes = Field_bytes(record, field);
  if (field.kind == ProfileFieldKind::U8) return *bytes;
  WORD value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline void Set_field_number(void* record, const ProfileField& field, DWORD number) {
  BYTE* bytes = Field_bytes(record, field);
  if (field.kind == ProfileFieldKind::U8) {
    *bytes = BYTE(number);
  } else {
    const WORD value = WORD(number);
    std::memcpy(bytes, &value, sizeof value);
  }
}

inline DWORD Field_number_limit(const ProfileField& field) {
  return field.kind == ProfileFieldKind::U8 ? 0xFFu : 0xFFFFu;
}
