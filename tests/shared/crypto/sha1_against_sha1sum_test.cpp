// SHA-1 from shared/ alone against the system's sha1sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shared/crypto/hashes.h"
#include "tests/support/device_test.h"

namespace {

std::string Sha1Hex(const std::string& bytes) {
  Sha1Context context;
  Sha1_init(&context);
  Sha1_update(&context, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
  BYTE digest[kSha1DigestSize];
  Sha1_final(digest, &context);
  std::string hex;
  char two[3];
  // Two lower-case digits per byte, the form sha1sum prints; the third character of the buffer is
  // for the NUL.
  for (BYTE b : digest) {
    snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

TEST(SharedCrypto, Sha1OfAFileEqualsSha1sum) {
  FILE* probe = popen("command -v sha1sum", "r");
  char found[256] = {};
  // popen starts a shell and so succeeds even without the tool; only a printed path proves that
  // sha1sum is there.
  const bool present = probe && fgets(found, sizeof found, probe) && found[0];
  if (probe) pclose(probe);
  if (!present) GTEST_FAIL() << "sha1sum (Debian coreutils) is not installed; the SHA-1 cannot be checked against it";
  const std::string folder = qx::test::MakeScratchFolder("sha1");
  // Lengths around the 64-byte block and its 56-byte padding edge.
  for (size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u, 100000u}) {
    std::string bytes(length, '\0');
    // 131 is odd, so the pattern runs through all 256 byte values before it repeats: 7, 138, 13
    // and so on.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    const std::string path = folder + "/data.bin";
    std::ofstream(path, std::ios::binary) << bytes;
    FILE* run = popen(("sha1sum " + path).c_str(), "r");
    ASSERT_NE(run, nullptr);
    char line[128] = {};
    ASSERT_NE(fgets(line, sizeof line, run), nullptr);
    pclose(run);
    // The line starts with the 40 digits of the digest; the file name after them is cut off.
    EXPECT_EQ(Sha1Hex(bytes), std::string(line, 40)) << length << " bytes";
  }
}

}  // namespace
