// Host output: the send decision, local echo, local line editing, the
// keyboard hold buffer and scan entry.
#include <cstring>
#include <string>

#include "client/runtime/key_queue.h"
#include "tests/client/emulation/vt_fixture.h"
#include "tests/client/sound_recorder.h"

namespace qx::test {
namespace {

using VtOutputTest = VtTest;

void Send(ScreenVthp* record, const std::string& bytes, int force = 0) {
  Vt_send_to_host(record, reinterpret_cast<const BYTE*>(bytes.data()),
                  static_cast<int>(bytes.size()), force);
}

std::string Scan(const std::string& data, int symbology, int size = 256) {
  std::string buffer = data;
  buffer.resize(static_cast<size_t>(size));
  Process_vthp_scan_data(reinterpret_cast<BYTE*>(buffer.data()), size, symbology,
                         static_cast<int>(data.size()));
  return buffer;
}

TEST_F(VtOutputTest, LocalEchoShowsWhatIsSentButNotReplies) {
  ScreenVthp* record = Start();
  Send(record, "ab");
  EXPECT_EQ(Row(0), "");
  record->settings.local_echo = 1;
  Send(record, "cd");
  Send(record, "\x1b[c", 1);
  EXPECT_EQ(Row(0), "cd");
  EXPECT_EQ(Sent(), "abcd\x1b[c");
}

TEST_F(VtOutputTest, LineEditingHoldsAndEditsALine) {
  g_VthpConfig.local_line_editing = 1;
  ScreenVthp* record = Start();
  Send(record, "abc");
  Send(record, "\x08");
  Send(record, "d");
  EXPECT_EQ(Row(0), "abd");
  EXPECT_EQ(Sent(), "");
  Send(record, "\r");
  EXPECT_EQ(Row(0), "");
  EXPECT_EQ(record->cursor_column, 0);
  EXPECT_EQ(Sent(), "abd\r");
}

TEST_F(VtOutputTest, LineEditingSendsAFullLineAtOnce) {
  g_VthpConfig.local_line_editing = 1;
  ScreenVthp* record = Start();
  for (int i = 0; i < 39; ++i) Send(record, "x");
  EXPECT_EQ(Sent(), "");
  Send(record, "y");
  EXPECT_EQ(Sent(), std::string(39, 'x') + "y");
  EXPECT_EQ(Row(0), "");
  Send(record, "\x1b[c", 1);  // replies never wait for a line
  EXPECT_EQ(Sent(), std::string(39, 'x') + "y\x1b[c");
}

TEST_F(VtOutputTest, HoldBufferWaitsForTheLinkAndKeepsItsBytes) {
  ScreenVthp* record = Start();
  Simulate_rf_out_of_range(1);
  Send(record, "\x1b[0n", 1);
  Vt_flush_send_buffer();
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(g_nVtHoldCount, 4);
  Send(record, std::string(60, 'z'));  // does not fit: dropped
  EXPECT_EQ(g_nVtHoldCount, 4);
  Simulate_rf_out_of_range(0);
  Send(record, "k");
  EXPECT_EQ(Sent(), "\x1b[0nk");
  Simulate_rf_out_of_range(1);
  Send(record, "q");
  Simulate_rf_out_of_range(0);
  Vt_flush_send_buffer();
  EXPECT_EQ(Sent(), "\x1b[0nkq");
}

TEST_F(VtOutputTest, BackgroundSessionBytesAreNotHeld) {
  Start();
  ScreenVthp* background = Start(VT_CLASS_VT220, 1);
  Simulate_rf_out_of_range(1);
  Send(background, "x");
  EXPECT_EQ(g_nVtHoldCount, 0);
}

TEST_F(VtOutputTest, ScanWithPercentDotIsSentBare) {
  g_VthpConfig.global_prefix_enabled = 1;
  strcpy(g_VthpConfig.global_prefix.text, "P");
  g_VthpConfig.global_prefix.length = 1;
  ScreenVthp* record = Start();
  record->scan_suffix[0] = '\r';
  record->scan_suffix_length = 1;
  Scan("%.12345", 1);
  EXPECT_EQ(Sent(), "12345");
  sent_.clear();
  Scan("678", 1);
  EXPECT_EQ(Sent(), "P678\r");
}

TEST_F(VtOutputTest, ScanOnALockedKeyboardIsRefused) {
  Start();
  Feed("\x1b[2h");
  Scan("12345", 1);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Error_beep_count(), 1);
}

// Prefixes and suffixes longer than the room the scan's buffer leaves are
// sent all the same, the scan whole between them.
TEST_F(VtOutputTest, ScanPrefixesAndSuffixesNeverLoseTheScan) {
  g_VthpConfig.global_prefix_enabled = 1;
  strcpy(g_VthpConfig.global_prefix.text, "GGGGGGGGGGGGGGGGGGGG");
  g_VthpConfig.global_prefix.length = 20;
  strcpy(g_VthpConfig.symbology_prefix[3].text, "SSSSSSSSSSSSSSSSSSSS");
  g_VthpConfig.symbology_prefix[3].length = 20;
  strcpy(g_VthpConfig.symbology_suffix[3].text, "TTTTTTTTTTTTTTTTTTTT");
  g_VthpConfig.symbology_suffix[3].length = 20;
  ScreenVthp* record = Start();
  memset(record->scan_suffix, 'U', 19);
  record->scan_suffix_length = 19;
  std::string data(10, 'd');
  const std::string whole =
      std::string(20, 'G') + std::string(20, 'S') + data + std::string(20, 'T') + std::string(19, 'U');
  // The buffer holds the scan and its terminator, with room for some or
  // all of what is added.
  for (int size : {11, 40, 11 + kVtScanAffixRoom}) {
    sent_.clear();
    std::string buffer = Scan(data, 3, size);  // 89 bytes
    EXPECT_EQ(Sent(), whole) << "buffer of " << size;
    EXPECT_EQ(buffer.size(), static_cast<size_t>(size));
  }
}

// A 2D scan that arrives as a key sequence in pieces: every piece goes out,
// the last one with the symbology's suffix and the scan suffix even when
// it fills the buffer.
TEST_F(VtOutputTest, EveryPieceOfAMultiPieceTwoDimensionalScanIsSent) {
  strcpy(g_VthpConfig.symbology_suffix[29].text, "<S>");
  g_VthpConfig.symbology_suffix[29].length = 3;
  ScreenVthp* record = Start();
  record->scan_suffix[0] = '\r';
  record->scan_suffix_length = 1;
  // Pieces of 8, 9, 9 and 6 bytes in a buffer of 9 (8 and a terminator
  // for the first): the last one and the suffixes need 10.
  const std::string scan = "0123456789abcdefghijklmnopqrstuv";
  ASSERT_TRUE(Queue_key_sequence(static_cast<int>(scan.size()), reinterpret_cast<const BYTE*>(scan.data()),
                                 kKeyKindScan, 0));
  BYTE buffer[9];
  ASSERT_EQ(Take_queued_key_bytes(buffer, 8), 8);
  ASSERT_TRUE(Key_sequence_in_progress());
  Process_vthp_scan_data(buffer, sizeof buffer, 29, 8);
  EXPECT_EQ(Sent(), scan + "<S>\r");
  EXPECT_FALSE(Key_queue_not_empty());
}

TEST_F(VtOutputTest, TwoDimensionalScanWithItsPrefixIsSentAsIs) {
  strcpy(g_VthpConfig.prefix_2d.text, "]Q");
  g_VthpConfig.prefix_2d.length = 2;
  ScreenVthp* record = Start();
  record->scanner_control_mode = 1;
  Scan("]Qdata", 29);
  EXPECT_EQ(Sent(), "data");
  sent_.clear();
  Scan("]Q", 29);
  EXPECT_EQ(Sent(), "");
}

TEST_F(VtOutputTest, NoReadScanShowsItsMessage) {
  Start();
  Scan("NR", 128);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(Error_beep_count(), 1);
}

TEST_F(VtOutputTest, RepliesUse8BitIntroducerWhenAsked) {
  ScreenVthp* record = Start();
  char reply[8];
  record->settings.eight_bit_controls = 1;
  EXPECT_EQ(Vt_format_csi_reply(record, reply, sizeof reply, "0n", false), 3);
  EXPECT_STREQ(reply, "\x9b" "0n");
  EXPECT_EQ(Vt_format_csi_reply(record, reply, sizeof reply, "0n", true), 4);
  EXPECT_EQ(Vt_format_csi_reply(record, reply, 4, "?62;1c", false), 3);
  EXPECT_STREQ(reply, "\x9b?6");
}

}  // namespace
}  // namespace qx::test
