// Fuzz target of the SSH key file: the bytes as an SSHAUTH.DAT image
// searched for the ids its first bytes name; a key found is never empty and
// never longer than the image.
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
  return 0;
}
