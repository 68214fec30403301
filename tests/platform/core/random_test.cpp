/*
 * Checks that two 32-byte draws from CeGenRandom differ, that a source installed through
 * UseRandomSource fills the buffer instead, and that a null buffer is accepted only with a length
 * of zero.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows.h"

namespace {

TEST(CeGenRandom, KernelBytesUnlessATestGivesItsOwn) {
  BYTE first[32] = {}, second[32] = {};
  ASSERT_TRUE(CeGenRandom(sizeof first, first));
  ASSERT_TRUE(CeGenRandom(sizeof second, second));
  EXPECT_NE(memcmp(first, second, sizeof first), 0) << "two draws of 256 bits";
  qx::core::UseRandomSource([](BYTE* buffer, DWORD length) { memset(buffer, 0x5A, length); });
  ASSERT_TRUE(CeGenRandom(4, first));
  EXPECT_EQ(first[0], 0x5A);
  EXPECT_EQ(first[3], 0x5A);
  qx::core::UseRandomSource(nullptr);
  EXPECT_TRUE(CeGenRandom(0, nullptr));
  EXPECT_FALSE(CeGenRandom(4, nullptr));
}

}  // namespace
