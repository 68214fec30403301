/*
 * Exercises global memory blocks and the streams laid over them. A moveable block is reached by
 * locking its handle, and it can be resized only while unlocked; a fixed block's handle is its
 * address. A stream reads, writes and grows the block behind it, and the flag given at creation
 * decides whether the block goes with the last release of the stream.
 */
#include <cstring>

#include "platform/com/global.h"
#include "platform/kernel/kernel.h"
#include "tests/platform/com/com_test.h"

namespace qx::test {
namespace {

using GlobalMemoryTest = ComTest;

TEST_F(GlobalMemoryTest, MoveableBlocksLockUnlockAndKeepTheirHandleWhenResized) {
  HGLOBAL block = GlobalAlloc(GHND, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 4u);
  auto* data = static_cast<char*>(GlobalLock(block));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(memcmp(data, "\0\0\0\0", 4), 0);
  memcpy(data, "post", 4);
  EXPECT_EQ(GlobalReAlloc(block, 100, GMEM_MOVEABLE), nullptr) << "a locked moveable block stays put";
  // GlobalUnlock returns FALSE both when the lock count reaches zero and when the block was not
  // locked, so only the last error tells the two apart.
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(GlobalUnlock(block), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  // The handle stays the same, but the data may move, so the pointer has to be fetched again with
  // GlobalLock.
  EXPECT_EQ(GlobalReAlloc(block, 100, GMEM_MOVEABLE), block);
  data = static_cast<char*>(GlobalLock(block));
  // The explicit length of 6 takes in two bytes past the old end, which are expected to read as
  // zero.
  EXPECT_EQ(std::string(data, 6), std::string("post\0\0", 6));
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST_F(GlobalMemoryTest, FixedBlocksAreTheirAddressAndStaleHandlesAreRefused) {
  HGLOBAL block = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GlobalLock(block), block);
  EXPECT_EQ(GlobalFree(block), nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalLock(block), nullptr);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(block), block) << "freeing twice fails instead of corrupting the heap";
  // An address that GlobalAlloc did not return must be refused just like a stale handle.
  int local = 0;
  EXPECT_EQ(GlobalSize(&local), 0u);
}

TEST_F(GlobalMemoryTest, StreamOverABlockReadsWritesSeeksAndGrowsIt) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 5);
  memcpy(GlobalLock(block), "hello", 5);
  GlobalUnlock(block);
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
  char buffer[16] = {};
  ULONG count = 0;
  ASSERT_EQ(stream->Read(buffer, sizeof buffer, &count), S_OK);
  EXPECT_EQ(std::string(buffer, count), "hello");
  // The read left the position at 5, so six more bytes grow the block to 11.
  ASSERT_EQ(stream->Write(" world", 6, &count), S_OK);
  EXPECT_EQ(count, 6u);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.cbSize.QuadPart, 11u);
  LARGE_INTEGER move;
  // Five back from the end at 11 is 6. Seven back from there would be -1, so that seek is refused
  // and the position stays at 6.
  move.QuadPart = -5;
  ULARGE_INTEGER at;
  ASSERT_EQ(stream->Seek(move, STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 6u);
  move.QuadPart = -7;
  EXPECT_EQ(stream->Seek(move, STREAM_SEEK_CUR, &at), STG_E_INVALIDFUNCTION) << "no seeking before the start";
  IStream* clone = nullptr;
  ASSERT_EQ(stream->Clone(&clone), S_OK);
  // The clone starts at the original's position, 6, and reads the five bytes up to 11.
  ASSERT_EQ(clone->Read(buffer, sizeof buffer, &count), S_OK);
  EXPECT_EQ(std::string(buffer, count), "world");
  HGLOBAL behind = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(clone, &behind), S_OK);
  EXPECT_EQ(behind, block);
  clone->Release();
  stream->Release();
  EXPECT_EQ(GlobalSize(block), 11u) << "without delete-on-release the block outlives the stream";
  GlobalFree(block);
}

TEST_F(GlobalMemoryTest, StreamThatOwnsItsBlockFreesItAtTheLastRelease) {
  IStream* stream = nullptr;
  // With a null handle the stream allocates a block of its own, and TRUE makes the last release
  // free it.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  stream->Write("abc", 3, nullptr);
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(stream, &block), S_OK);
  EXPECT_EQ(GlobalSize(block), 3u);
  stream->Release();
  // The handle is stale by now, and a size of 0 shows that the block was freed.
  EXPECT_EQ(GlobalSize(block), 0u);
  int local = 0;
  EXPECT_EQ(CreateStreamOnHGlobal(&local, FALSE, &stream), E_INVALIDARG);
}

}  // namespace
}  // namespace qx::test
