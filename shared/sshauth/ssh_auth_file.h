// SSHAUTH.DAT, the file of SSH private keys by id (little-endian u16
// values throughout):
//
//   version      u16, 1
//   first part   u16 count, then count records of u16 length (not 0) and
//                that many bytes
//   key part     u16 count (not 0), then count records of u16 id (not 0),
//                u16 length (not 0) and that many bytes of key data
//
//   end mark     u16 0, after the last key (written, not needed to read)
//
// The first part holds the known host keys, one text each.
//
// In key data a backslash starts an escape: backslash '0' stands for a
// zero byte, a backslash and any other byte for that byte; a backslash at
// the very end stands for itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/wintypes.h"

constexpr WORD kSshAuthVersion = 1;

// Where the file's bytes come from: Read fills exactly `count` bytes and
// Skip passes over `count` bytes; both false when fewer are left.
class SshAuthInput {
 public:
  virtual ~SshAuthInput() = default;
  virtual bool Read(BYTE* out, size_t count) = 0;
  virtual bool Skip(size_t count) = 0;
};

// The file's bytes held in memory.
class SshAuthBytes : public SshAuthInput {
 public:
  SshAuthBytes(const BYTE* bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool Read(BYTE* out, size_t count) override;
  bool Skip(size_t count) override;

 private:
  const BYTE* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// The key data stored for `id`, escapes resolved; false when the file has
// no such key or ends (or breaks its rules) before it.
bool Find_ssh_auth_key(SshAuthInput& input, WORD id, std::vector<BYTE>& key);

// The same, read from the file at the device path `path`; false also when
// it cannot be opened.
bool Find_ssh_auth_key_in_file(const char16_t* path, WORD id, std::vector<BYTE>& key);

// Resolves the escapes in place; the new length.
size_t Unescape_ssh_auth_key(BYTE* data, size_t length);
// Key bytes as they are stored: zero bytes and backslashes escaped.
std::vector<BYTE> Escape_ssh_auth_key(const BYTE* data, size_t length);

// The whole file as the host profile editor keeps it: the host key texts
// in file order and the private keys {id, stored key text}.
struct SshAuthPrivateKey {
  WORD id = 0;
  std::string text;  // as stored, escapes kept
};
struct SshAuthContents {
  std::vector<std::string> hostKeys;
  std::vector<SshAuthPrivateKey> privateKeys;
};

// Reads what the file holds. A host key of length 0 or a short read ends
// the host keys (the next value is then taken as the key count); a private
// key with id 0 or length 0, or a short read, ends the reading; counts
// larger than the file end it the same way. False, with nothing taken,
// when the version is not 1.
bool Read_ssh_auth_contents(SshAuthInput& input, SshAuthContents* contents);
// False also when the file cannot be opened.
bool Read_ssh_auth_contents_from_file(const char16_t* path, SshAuthContents* contents);
// The file's bytes; empty host keys are left out. False when a count or a
// length does not fit 16 bits or a key has id 0 or no text (nothing then
// to write).
bool Ssh_auth_image(const SshAuthContents& contents, std::vector<BYTE>* image);
// Creates the file anew; a write that fails closes and deletes it.
bool Write_ssh_auth_contents_to_file(const char16_t* path, const SshAuthContents& contents);
