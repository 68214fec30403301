#include "shared/sshauth/ssh_auth_file.h"

#include <cstring>

#include "platform/windows.h"

namespace {

// The file read through its handle; skips are checked against the file's
// size.
class SshAuthFile : public SshAuthInput {
 public:
  explicit SshAuthFile(HANDLE file) : file_(file), left_(GetFileSize(file, nullptr)) {}
  bool Read(BYTE* out, size_t count) override {
    DWORD got = 0;
    if (count > left_ || !ReadFile(file_, out, DWORD(count), &got, nullptr) || got != count) return false;
    left_ -= count;
    return true;
  }
  bool Skip(size_t count) override {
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

}  // namespace

bool SshAuthBytes::Read(BYTE* out, size_t count) {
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
