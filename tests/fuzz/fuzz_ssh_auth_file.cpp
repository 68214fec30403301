// Fuzz target of the SSH key file: the bytes as an SSHAUTH.DAT image
// searched for the ids its first bytes name, and read whole as the host
// profile editor reads it. A key found is never empty and never longer
// than the image; what the editor read is written and read back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shared/sshauth/ssh_auth_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  for (size_t i = 0; i + 1 < size && i < 8; i += 2) {
    SshAuthBytes input(data, size);
    std::vector<BYTE> key;
    if (Find_ssh_auth_key(input, WORD(data[i] | data[i + 1] << 8), key) && (key.empty() || key.size() > size)) abort();
  }
  SshAuthBytes input(data, size);
  SshAuthContents contents;
  if (!Read_ssh_auth_contents(input, &contents)) return 0;
  std::vector<BYTE> image;
  if (!Ssh_auth_image(contents, &image) || image.size() > size + 6) abort();
  SshAuthBytes again(image.data(), image.size());
  SshAuthContents back;
  if (!Read_ssh_auth_contents(again, &back) || back.hostKeys != contents.hostKeys ||
      back.privateKeys.size() != contents.privateKeys.size())
    abort();
  for (size_t k = 0; k < back.privateKeys.size(); ++k)
    if (back.privateKeys[k].id != contents.privateKeys[k].id || back.privateKeys[k].text != contents.privateKeys[k].text)
      abort();
  return 0;
}
