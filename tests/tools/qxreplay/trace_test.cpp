/*
 * Checks flow parsing, telnet unwrapping and hex printing on small hand-made inputs. The parser
 * tests cover step order, quoting and the line number in errors. The unwrapper tests show that
 * state carries across calls and that record and stream modes hand on data differently.
 */
#include "tests/tools/qxreplay/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx::replay {
namespace {

// The literal becomes a std::string first, which ends at the first zero byte, so inputs written
// this way must contain none.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ReadFlow, StepsInOrderWithContinuedLines) {
  const std::string flow =
      "- !server {data: FFFD27, delayMillis: 195}\n"
      "# a comment\n"
      "- !client { data: fffc27 }\n"
      "- !server {data: 01F5,\n"
      "  delayMillis: 5}\n";
  std::vector<TraceStep> steps;
  std::string error;
  ASSERT_TRUE(Read_flow(flow, &steps, &error)) << error;
  ASSERT_EQ(3u, steps.size());
  EXPECT_TRUE(steps[0].fromServer);
  EXPECT_EQ(Bytes("\xFF\xFD\x27"), steps[0].bytes);
  EXPECT_FALSE(steps[1].fromServer);
  EXPECT_EQ(Bytes("\xFF\xFC\x27"), steps[1].bytes);
  // This step's mapping closes on a second line; the comma ends its hex, so delayMillis adds
  // nothing.
  EXPECT_EQ(Bytes("\x01\xF5"), steps[2].bytes);
}

// Flows quote values that would read as numbers; the quotes are no hex.
TEST(ReadFlow, QuotedHexIsRead) {
  const std::string flow =
      "- !server {data: '74', delayMillis: 3}\n"
      "- !client {data: \"0D0A\"}\n";
  std::vector<TraceStep> steps;
  std::string error;
  ASSERT_TRUE(Read_flow(flow, &steps, &error)) << error;
  ASSERT_EQ(2u, steps.size());
  EXPECT_EQ(Bytes("\x74"), steps[0].bytes);
  EXPECT_EQ(Bytes("\x0D\x0A"), steps[1].bytes);
}

TEST(ReadFlow, BadLinesAreReported) {
  const char* bad[] = {"- !server {data: F}\n", "- !server {data: GG}\n",
                       "- !server {data: '74}\n", "- !server {data: '74\"}\n",
                       "- !server {delayMillis: 5}\n", "something else\n"};
  // The causes in order: odd digit count, non-hex digits, unclosed quote, mismatched quotes, no
  // data key, no step marker.
  for (const char* flow : bad) {
    std::vector<TraceStep> steps;
    std::string error;
    EXPECT_FALSE(Read_flow(flow, &steps, &error)) << flow;
    EXPECT_NE(std::string::npos, error.find("line 1")) << flow;
  }
}

// One unwrapper takes both pieces, so whatever the cut splits must survive in its state between
// the two Push calls.
std::vector<HostBlock> Unwrap_in_pieces(const std::vector<uint8_t>& bytes, size_t cut,
                                        bool recordMode) {
  TelnetUnwrapper telnet(recordMode);
  std::vector<HostBlock> blocks = telnet.Push(bytes.data(), cut);
  for (auto& block : telnet.Push(bytes.data() + cut, bytes.size() - cut)) {
    blocks.push_back(std::move(block));
  }
  return blocks;
}

// Records come out whole wherever the bytes were cut.
TEST(TelnetUnwrapper, RecordsSurviveEveryCut) {
  const std::vector<uint8_t> bytes = Bytes(
      "\xFF\xFD\x19"            // DO EOR
      "\xFF\xFA\x18\x01\xFF\xF0"  // subnegotiation
      "AB\xFF\xFF" "C\xFF\xEF"  // a record with a doubled IAC
      "D\xFF\xEF");
  // The input has 19 bytes, so cuts 0 to 19 include an empty first and an empty second piece.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<HostBlock> blocks = Unwrap_in_pieces(bytes, cut, true);
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(Bytes("AB\xFF" "C"), blocks[0].bytes);
    EXPECT_TRUE(blocks[0].endOfRecord);
    EXPECT_EQ(Bytes("D"), blocks[1].bytes);
  }
}

TEST(TelnetUnwrapper, StreamModeHandsOnWhatCame) {
  TelnetUnwrapper telnet(false);
  std::vector<HostBlock> blocks = telnet.Push(reinterpret_cast<const uint8_t*>("ab\xFF\xFB\x01"
                                                                               "c"),
                                              6);
  // The three-byte WILL command between b and c vanishes without splitting the block.
  ASSERT_EQ(1u, blocks.size());
  EXPECT_EQ(Bytes("abc"), blocks[0].bytes);
  EXPECT_FALSE(blocks[0].endOfRecord);
  // Negotiation alone leaves nothing pending, so even stream mode returns no block.
  EXPECT_TRUE(telnet.Push(reinterpret_cast<const uint8_t*>("\xFF\xFD\x18"), 3).empty());
}

TEST(TelnetUnwrapper, NoticesTn3270e) {
  TelnetUnwrapper telnet(true);
  // Option 0x18 takes the same DO path without setting the flag; 0x28 sets it.
  telnet.Push(reinterpret_cast<const uint8_t*>("\xFF\xFD\x18"), 3);
  EXPECT_FALSE(telnet.SawTn3270e());
  telnet.Push(reinterpret_cast<const uint8_t*>("\xFF\xFD\x28"), 3);
  EXPECT_TRUE(telnet.SawTn3270e());
}

TEST(HexText, UpperCaseDigits) {
  // The zero byte checks that both digits are written even when they are 0.
  const uint8_t bytes[] = {0x00, 0xAB, 0x5F};
  EXPECT_EQ("00AB5F", Hex_text(bytes, 3));
}

}  // namespace
}  // namespace qx::replay
