/*
 * Checks that Send_host_data passes bytes to the installed sink, or to the capture buffer when one
 * is set, and drops bad arguments. The fixture resets the session runtime, allocates the session
 * records and installs Record with sent_ as its context, so each delivery becomes one element
 * there. Sink and capture buffer are global, so teardown must undo both.
 */
#include "client/net/host_send.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "client/runtime/session.h"

namespace {

struct Sent {
  int session;
  int appendEor;
  std::string bytes;
};

// Copies by length, since the data is not taken to be zero-terminated and the caller's buffer need
// not outlive the call.
void Record(void* context, int session, int appendEor, const BYTE* data, int length) {
  static_cast<std::vector<Sent>*>(context)->push_back(
      {session, appendEor, std::string(reinterpret_cast<const char*>(data), length)});
}

class HostSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset_session_runtime();
    Alloc_session_records();
    previous_ = Set_host_data_sink(Record, &sent_);
  }
  void TearDown() override {
    Set_host_data_sink(previous_, nullptr);
    g_pSendCaptureBuffer = nullptr;
    Reset_session_runtime();
  }
  std::vector<Sent> sent_;
  HostDataSink previous_ = nullptr;
};

TEST_F(HostSendTest, BytesReachTheSinkAndStampTheSession) {
  Send_host_data(1, 1, reinterpret_cast<const BYTE*>("\x7D\x40"), 2);
  ASSERT_EQ(1u, sent_.size());
  EXPECT_EQ(1, sent_[0].session);
  EXPECT_EQ(1, sent_[0].appendEor);
  EXPECT_EQ("\x7D\x40", sent_[0].bytes);
  EXPECT_GT(Get_session_record(1)->last_send_time, 0);
  // Only the sending session is stamped.
  EXPECT_EQ(0, Get_session_record(0)->last_send_time);
}

TEST_F(HostSendTest, TheCaptureBufferTakesTheBytesInsteadAndStaysBounded) {
  // The eight extra bytes keep the 0xEE pattern unless a write runs past the limit.
  BYTE capture[kSendCaptureBufferSize + 8];
  memset(capture, 0xEE, sizeof capture);
  g_pSendCaptureBuffer = capture;
  Send_host_data(0, 0, reinterpret_cast<const BYTE*>("OK"), 2);
  EXPECT_TRUE(sent_.empty());
  EXPECT_STREQ("OK", reinterpret_cast<char*>(capture));
  std::string big(300, 'x');
  Send_host_data(0, 0, reinterpret_cast<const BYTE*>(big.data()), 300);
  // The terminator takes the last byte within the limit, so at most kSendCaptureBufferSize - 1
  // bytes of the 300 are kept.
  EXPECT_EQ(0, capture[kSendCaptureBufferSize - 1]);
  EXPECT_EQ(0xEE, capture[kSendCaptureBufferSize]);
}

TEST_F(HostSendTest, BadArgumentsSendNothing) {
  Send_host_data(0, 0, nullptr, 4);
  Send_host_data(0, 0, reinterpret_cast<const BYTE*>("x"), -1);
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
