/*
 * Reads and writes the SSH key file, from memory or through a file handle behind the same Read and
 * Skip interface. Find_ssh_auth_key walks the records to one id and resolves its escapes, and
 * gives up at the first broken record; Read_ssh_auth_contents keeps what it read up to such a
 * point and leaves the escapes in place. Ssh_auth_image does the reverse, so contents that were
 * read can be written back without escaping them again.
 */
#include "shared/sshauth/ssh_auth_file.h"

#include <cstring>

#include "platform/windows.h"

namespace {

// The file read through its handle; skips are checked against the file's
// size.
class SshAuthFile : public SshAuthInput {
 public:
  // left_ counts the unread bytes, so the handle must stand at the start of the file; it stays the
  // caller's to close.
  explicit SshAuthFile(HANDLE file) : file_(file), left_(GetFileSize(file, nullptr)) {}
  bool Read(BYTE* out, size_t count) override {
    DWORD got = 0;
    if (count > left_ || !ReadFile(file_, out, DWORD(count), &got, nullptr) || got != count) return false;
    left_ -= count;
    return true;
  }
  bool Skip(size_t count) override {
    // SetFilePointer moves past the end of a file without an error, so only this check catches a
    // record longer than the file.
    if (count > left_) return false;
    if (SetFilePointer(file_, LONG(count), nullptr, FILE_CURRENT) == INVALID_SET_FILE_POINTER) return false;
    left_ -= count;
    return true;
  }

 private:
  HANDLE file_;
  size_t left_;
};

bool Read16(SshAuthInput& input, WORD* value) {
  BYTE bytes[2];
  if (!input.Read(bytes, 2)) return false;
  *value = WORD(bytes[0] | bytes[1] << 8);
  return true;
}

// Low byte first, 300 becoming 2C 01; higher bits are lost, so the caller checks beforehand that
// the value fits 16 bits.
void Put16(std::vector<BYTE>* image, size_t value) {
  image->push_back(BYTE(value & 0xFF));
  image->push_back(BYTE(value >> 8));
}

// A length-prefixed text: 1 when read, 0 for a zero length, -1 when the
// file ends first.
int Read_text(SshAuthInput& input, std::string* text) {
  WORD length = 0;
  if (!Read16(input, &length)) return -1;
  if (length == 0) return 0;
  text->resize(length);
  return input.Read(reinterpret_cast<BYTE*>(text->data()), length) ? 1 : -1;
}

}  // namespace

bool SshAuthBytes::Read(BYTE* out, size_t count) {
  // at_ never exceeds size_, so the difference cannot wrap, while at_ + count could.
  if (count > size_ - at_) return false;
  memcpy(out, bytes_ + at_, count);
  at_ += count;
  return true;
}

bool SshAuthBytes::Skip(size_t count) {
  if (count > size_ - at_) return false;
  at_ += count;
  return true;
}

bool Find_ssh_auth_key(SshAuthInput& input, WORD id, std::vector<BYTE>& key) {
  key.clear();
  WORD version = 0, count = 0;
  if (id == 0 || !Read16(input, &version) || version != kSshAuthVersion || !Read16(input, &count)) return false;
  for (WORD i = 0; i < count; ++i) {
    WORD length = 0;
    if (!Read16(input, &length) || length == 0 || !input.Skip(length)) return false;
  }
  if (!Read16(input, &count) || count == 0) return false;
  for (WORD i = 0; i < count; ++i) {
    WORD recordId = 0, length = 0;
    if (!Read16(input, &recordId) || recordId == 0 || !Read16(input, &length) || length == 0) return false;
    if (recordId != id) {
      if (!input.Skip(length)) return false;
      continue;
    }
    // The first record with the id wins; later duplicates are not looked at.
    key.resize(length);
    if (!input.Read(key.data(), length)) {
      key.clear();
      return false;
    }
    key.resize(Unescape_ssh_auth_key(key.data(), key.size()));
    return true;
  }
  return false;
}

size_t Unescape_ssh_auth_key(BYTE* data, size_t length) {
  size_t out = 0;
  for (size_t in = 0; in < length; ++in) {
    if (data[in] == '\\' && in + 1 < length) {
      ++in;
      data[out++] = data[in] == '0' ? 0 : data[in];
    } else {
      data[out++] = data[in];
    }
  }
  return out;
}

std::vector<BYTE> Escape_ssh_auth_key(const BYTE* data, size_t length) {
  std::vector<BYTE> stored;
  stored.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    // A zero byte is stored as a backslash and '0', while a plain '0' stays single, so
    // Unescape_ssh_auth_key gets the same bytes back.
    if (data[i] == 0 || data[i] == '\\') stored.push_back('\\');
    stored.push_back(data[i] == 0 ? BYTE('0') : data[i]);
  }
  return stored;
}

bool Find_ssh_auth_key_in_file(const char16_t* path, WORD id, std::vector<BYTE>& key) {
  key.clear();
  HANDLE file = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr)
                     : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return false;
  SshAuthFile input(file);
  const bool found = Find_ssh_auth_key(input, id, key);
  CloseHandle(file);
  return found;
}

bool Read_ssh_auth_contents(SshAuthInput& input, SshAuthContents* contents) {
  *contents = SshAuthContents{};
  WORD version = 0, count = 0;
  if (!Read16(input, &version) || version != kSshAuthVersion) return false;
  // A file that ends right after the version still counts as read, with empty contents.
  if (!Read16(input, &count)) return true;
  for (WORD i = 0; i < count; ++i) {
    std::string text;
    const int read = Read_text(input, &text);
    if (read < 0) return true;
    if (read == 0) break;
    contents->hostKeys.push_back(std::move(text));
  }
  if (!Read16(input, &count)) return true;
  for (WORD i = 0; i < count; ++i) {
    SshAuthPrivateKey key;
    // The record is built in a local, so one that breaks off is dropped whole.
    if (!Read16(input, &key.id) || key.id == 0 || Read_text(input, &key.text) <= 0) break;
    contents->privateKeys.push_back(std::move(key));
  }
  return true;
}

bool Read_ssh_auth_contents_from_file(const char16_t* path, SshAuthContents* contents) {
  *contents = SshAuthContents{};
  HANDLE file = path ? CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                   nullptr)
                     : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) return false;
  SshAuthFile input(file);
  const bool read = Read_ssh_auth_contents(input, contents);
  CloseHandle(file);
  return read;
}

// Checks everything before the first byte is put, so a refusal leaves the image empty. A host key
// ab and a private key k with id 7 give the 17 bytes 1 0, 1 0, 2 0 a b, 1 0, 7 0, 1 0 k, 0 0.
bool Ssh_auth_image(const SshAuthContents& contents, std::vector<BYTE>* image) {
  image->clear();
  constexpr size_t kMost = 0xFFFF;
  size_t hostKeys = 0;
  for (const std::string& key : contents.hostKeys) {
    if (key.size() > kMost) return false;
    // Has to leave out the same empty keys as the writing loop below, or the stored count would
    // not match the records.
    hostKeys += !key.empty();
  }
  if (hostKeys > kMost || contents.privateKeys.size() > kMost) return false;
  for (const SshAuthPrivateKey& key : contents.privateKeys)
    if (key.id == 0 || key.text.empty() || key.text.size() > kMost) return false;
  Put16(image, kSshAuthVersion);
  Put16(image, hostKeys);
  for (const std::string& key : contents.hostKeys) {
    if (key.empty()) continue;
    Put16(image, key.size());
    image->insert(image->end(), key.begin(), key.end());
  }
  Put16(image, contents.privateKeys.size());
  for (const SshAuthPrivateKey& key : contents.privateKeys) {
    Put16(image, key.id);
    Put16(image, key.text.size());
    image->insert(image->end(), key.text.begin(), key.text.end());
  }
  Put16(image, 0);
  return true;
}

bool Write_ssh_auth_contents_to_file(const char16_t* path, const SshAuthContents& contents) {
  std::vector<BYTE> image;
  // The image is built first, so contents that are refused leave an existing file untouched;
  // CREATE_ALWAYS would empty it.
  if (!path || !Ssh_auth_image(contents, &image)) return false;
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, image.data(), DWORD(image.size()), &written, nullptr) && written == image.size();
  CloseHandle(file);
  if (!ok) DeleteFileW(path);
  return ok;
}
