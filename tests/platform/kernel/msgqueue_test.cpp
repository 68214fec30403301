/*
 * Exercises the message queue API on in-process pairs of a reading and a writing handle: order and
 * limits of messages, what a reader sees once the writer is closed, and how a blocked read ends.
 * The helpers fill the option structure and turn a read into one string, so a test compares either
 * the message or the error in a single expectation. Reads that must block run on a Waiter's
 * thread, and the test waits for the kernel to count them as blocked before it moves the clock or
 * writes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/time/time.h"
#include "tests/platform/kernel/waiter.h"
#include "tests/support/device_test.h"

namespace {

using qx::test::Waiter;
using MsgQueueTest = qx::test::DeviceTest;

MSGQUEUEOPTIONS Options(DWORD maxMessages, DWORD maxMessage, BOOL read, DWORD flags = 0) {
  return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, maxMessage, read};
}

// With the default wait of 0 a full queue fails at once with ERROR_TIMEOUT instead of blocking the
// test.
bool Write(HANDLE queue, const std::string& text, DWORD wait = 0) {
  return WriteMsgQueue(queue, const_cast<char*>(text.data()), DWORD(text.size()), wait, 0) != FALSE;
}

// The next message, or "!" and the error.
std::string Read(HANDLE queue, DWORD size = 64, DWORD wait = 0) {
  // Callers keep `size` at 64 or less, the length of this buffer.
  char buffer[64] = {};
  DWORD got = 0, flags = 0;
  if (!ReadMsgQueue(queue, buffer, size, &got, wait, &flags)) return "!" + std::to_string(GetLastError());
  return std::string(buffer, got);
}

TEST_F(MsgQueueTest, WholeMessagesInOrderWithTheirLimits) {
  MSGQUEUEOPTIONS read = Options(2, 8, TRUE);
  HANDLE reader = CreateMsgQueue(u"qx.test.queue", &read);
  ASSERT_NE(reader, nullptr);
  // The 99s have no effect: the queue exists already, so the limits of 2 messages and 8 bytes
  // given with the reader stay in force.
  MSGQUEUEOPTIONS write = Options(99, 99, FALSE);
  HANDLE writer = CreateMsgQueue(u"qx.test.queue", &write);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the named queue's other end";

  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT) << "empty";
  EXPECT_TRUE(Write(writer, "one"));
  EXPECT_TRUE(Write(writer, "second"));
  EXPECT_FALSE(Write(writer, "third")) << "at most two messages, as created";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
  EXPECT_FALSE(Write(writer, "ninebytes")) << "at most 8 bytes each";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The reader's handle is signaled while a message is queued, the writer's while there is room.
  // With two of two messages queued, only the reader's is.
  EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT) << "full";

  EXPECT_EQ(Read(writer), "!" + std::to_string(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Read(reader), "one");
  EXPECT_EQ(Read(reader, 3), "!" + std::to_string(ERROR_INSUFFICIENT_BUFFER)) << "too small a buffer";
  EXPECT_EQ(Read(reader), "!" + std::to_string(ERROR_TIMEOUT)) << "the message that did not fit is gone";

  MSGQUEUEINFO info{};
  info.dwSize = sizeof info;
  ASSERT_TRUE(GetMsgQueueInfo(reader, &info));
  EXPECT_EQ(info.dwMaxQueueMessages, 2u);
  EXPECT_EQ(info.wNumReaders, 1);
  EXPECT_EQ(info.wNumWriters, 1);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
}

TEST_F(MsgQueueTest, ABrokenWriterEndsReadsUnlessAllowed) {
  for (DWORD flags : {0u, DWORD(MSGQUEUE_ALLOW_BROKEN)}) {
    MSGQUEUEOPTIONS read = Options(4, 16, TRUE, flags);
    HANDLE reader = CreateMsgQueue(nullptr, &read);
    // Zero limits will do here, since the writer joins the queue that `reader` already refers to.
    MSGQUEUEOPTIONS write = Options(0, 0, FALSE);
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &write);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(Write(writer, "last"));
    CloseMsgQueue(writer);
    EXPECT_EQ(Read(reader), "last") << "what was written stays readable";
    const std::string broken = flags ? "!" + std::to_string(ERROR_TIMEOUT) : "!" + std::to_string(ERROR_PIPE_NOT_CONNECTED);
    EXPECT_EQ(Read(reader), broken) << flags;
    CloseMsgQueue(reader);
  }
}

TEST_F(MsgQueueTest, AReadWaitsOnThePlatformClock) {
  qx::time::UseManualClock(0);
  MSGQUEUEOPTIONS read = Options(4, 16, TRUE);
  HANDLE reader = CreateMsgQueue(nullptr, &read);
  MSGQUEUEOPTIONS write = Options(0, 0, FALSE);
  HANDLE writer = OpenMsgQueue(nullptr, reader, &write);
  {
    Waiter timedOut([&] { return DWORD(Read(reader, 64, 500) == "!" + std::to_string(ERROR_TIMEOUT)); });
    // If the clock moved before the read blocked, its 500 ms could start from the later time and
    // never run out.
    ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
    qx::time::AdvanceManualClock(500);
    EXPECT_EQ(timedOut.Join(), 1u);
  }
  Waiter woken([&] { return DWORD(Read(reader, 64, INFINITE) == "wake"); });
  ASSERT_TRUE(qx::kernel::WaitForBlockedWaiters(1));
  EXPECT_TRUE(Write(writer, "wake"));
  EXPECT_EQ(woken.Join(), 1u);
  CloseMsgQueue(writer);
  CloseMsgQueue(reader);
  // The first close ended the handle, so a second one is an error and not a harmless repeat.
  EXPECT_FALSE(CloseMsgQueue(reader));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

}  // namespace
