// The emulator message file and the code-page file: their readers, the
// crafted and truncated forms they must refuse, and the files the build
// ships.
#include "client/runtime/message_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/emulation/screen5250.h"
#include "client/emulation/vt_screen.h"
#include "shared/log/logging.h"
#include "client/shell/message_lines.h"
#include "client/runtime/problems.h"
#include "client/shell/screen_text.h"
#include "client/runtime/session.h"
#include "tests/client/shell/shell_test_support.h"

namespace {

// One message to be written: number is its slot in the index, and width is the stored length of
// its lines, to which shorter ones are padded.
struct TestMessage {
  int number;
  int width;
  std::vector<std::string> lines;
};

// Writes the low byte first, so 0x20 is stored as 20 00 00 00. The four bytes must already exist
// in the string.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// An emulate.msg with the given messages; the header fields can be spoiled
// afterwards.
std::string Message_file(const std::vector<TestMessage>& messages) {
  // Header and index start out as zeros, and the text is appended behind them. Slots that no
  // message fills stay zero, with a line count of 0.
  std::string bytes(kEmulatorMessageIndexEnd, '\0');
  std::memcpy(bytes.data(), kEmulatorMessageSignature, sizeof kEmulatorMessageSignature);
  bytes[67] = 2;
  Put32(bytes, 68, kEmulatorMessageIndexEnd);
  // The check value takes two bytes, low byte first: 1191 is 0x04A7, stored as A7 04.
  bytes[74] = static_cast<char>(1191 & 0xFF);
  bytes[75] = static_cast<char>(1191 >> 8);
  uint32_t offset = 0;
  for (const TestMessage& message : messages) {
    const size_t entry = kEmulatorMessageHeaderSize + message.number * kEmulatorMessageIndexEntrySize;
    // The offset counts from the text base written at 68, not from the start of the file. Width
    // and line count take one byte each, so neither may exceed 255.
    Put32(bytes, entry, offset);
    bytes[entry + 4] = static_cast<char>(message.width);
    bytes[entry + 5] = static_cast<char>(message.lines.size());
    // The line is a copy, because resize changes it: shorter text is filled with blanks and longer
    // text would be cut to the width.
    for (std::string line : message.lines) {
      line.resize(message.width, ' ');
      bytes += line;
      offset += message.width;
    }
  }
  return bytes;
}

// Message 30 comes first on purpose: its single line takes 20 bytes, so the text of message 7
// starts at offset 20 although its index slot comes earlier. The first line of message 7 fills its
// 30 characters exactly, blanks at both ends included.
const std::vector<TestMessage> kSample = {
    {30, 20, {"Session %%1"}},
    {7, 30, {"  first line of thirty chars  ", "second", "   "}},
};

// Gives the tests a device to put files on, and frees the loaded messages afterwards, since they
// are held outside the fixture and would reach the next test.
class MessageFileTest : public qx::test::RuntimeTest {
 protected:
  void TearDown() override {
    Free_emulator_messages();
    Reset_session_runtime();
    RuntimeTest::TearDown();
  }
  // The result is copied into the returned string before the local buffer goes out of scope.
  std::string Line(int message, int line, int length, int flags = 0) {
    char buffer[kEmulatorMessageBufferSize];
    return Get_emulator_message(message, line, buffer, sizeof buffer, length, flags);
  }
};

// A length of 20 cuts the 30 stored characters, 40 adds ten blanks, and 0 keeps the stored width.
// Trimming removes blanks at both ends. The error texts tell the causes apart: 1 for a number
// outside the index, 2 for no file loaded, 4 for a line the message does not have.
TEST_F(MessageFileTest, LinesAreCutPaddedAndTrimmed) {
  PutProgramFile("emulate.msg", Message_file(kSample));
  ASSERT_EQ(Load_emulator_messages(), 0);
  EXPECT_EQ(Line(7, 0, 20), "  first line of thir");
  EXPECT_EQ(Line(7, 0, 40), "  first line of thirty chars            ");
  EXPECT_EQ(Line(7, 0, 0), "  first line of thirty chars  ");
  EXPECT_EQ(Line(7, 0, 0, kMessageTrimBlanks), "first line of thirty chars");
  EXPECT_EQ(Line(7, 2, 0, kMessageTrimBlanks), "");
  EXPECT_EQ(Line(7, 3, 0), "*Error4*");
  EXPECT_EQ(Line(100, 0, 0), "*Error1*");
  EXPECT_EQ(Line(-1, 0, 0), "*Error1*");
  EXPECT_STREQ(Get_emulator_message_line(30, 0, 0, kMessageTrimBlanks), "Session %%1");
  Free_emulator_messages();
  EXPECT_EQ(Line(7, 0, 0), "*Error2*");
}

TEST_F(MessageFileTest, ALineLongerThanTheBufferIsCutToIt) {
  PutProgramFile("emulate.msg", Message_file(kSample));
  ASSERT_EQ(Load_emulator_messages(), 0);
  // Eleven bytes hold ten characters and the closing zero, so the buffer decides the length here
  // and not the 40 asked for.
  char small[11];
  EXPECT_STREQ(Get_emulator_message(7, 0, small, sizeof small, 40, 0), "  first li");
}

// Each refusal has its code, and words for the person that name the file
// and say what is wrong with it.
TEST_F(MessageFileTest, BadFilesAreRefusedWithTheirCodes) {
  std::string host;
  // The problem texts name the file by its path on the host, so the device path is mapped before
  // the comparison.
  ASSERT_TRUE(qx::fs::MapPath("\\Program Files\\Sablirox\\emulate.msg", host));
  struct Case {
    const char* what;
    // Changing the one byte at 74 is enough to turn 1191 into 1190, because both have the same
    // high byte.
    size_t at;       // byte to change, or the length to cut to
    int value;       // new byte value, or -1 to cut the file
    int expected;
    std::string said;  // behind the file's path
  } cases[] = {
      {"check value 1190", 74, 1190 & 0xFF, 5, " is damaged (code 5)."},
      {"version 3", 67, 3, 4, " is of another version."},
      {"signature", 4, 'X', 3, " is not the file the client expects."},
      {"shorter than the header", 50, -1, 2, " is too short or cannot be read (50 bytes)."},
      {"shorter than its index", 300, -1, 2, " is too short or cannot be read (300 bytes)."},
      {"empty", 0, -1, 2, " is too short or cannot be read (0 bytes)."},
  };
  for (const Case& c : cases) {
    std::string bytes = Message_file(kSample);
    if (c.value < 0) bytes.resize(c.at);
    else bytes[c.at] = static_cast<char>(c.value);
    PutProgramFile("emulate.msg", bytes);
    EXPECT_EQ(Load_emulator_messages(), c.expected) << c.what;
    EXPECT_EQ(Take_setup_problem(), host + c.said) << c.what;
  }
  const std::string folder = qx::test::MakeScratchFolder("empty");
  // Moves the device to an empty folder, so neither place searched has the file. This comes last,
  // as the files put down before are out of reach from here on.
  qx::fs::SetDeviceRoot(folder);
  EXPECT_EQ(Load_emulator_messages(), 1) << "no file";
  EXPECT_EQ(Take_setup_problem(), "emulate.msg was not found: looked for " + folder + "/emulate.msg and " + folder +
                                      "/Program Files/Sablirox/emulate.msg." + kShippedFileHint);
}

// Offsets and counts come from the file: a line that would lie past its end
// reads as an error text, never as bytes outside the file.
TEST_F(MessageFileTest, CraftedOffsetsNeverReadOutsideTheFile) {
  // The file holds a single 20-byte line. With a count of 30, the last line would start 580 bytes
  // into the text. In the last row 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which lies inside
  // the file, so a bounds check on the wrapped sum would let it pass.
  struct Case {
    const char* what;
    uint32_t offset;
    int count;
    uint32_t textBase;
  } cases[] = {
      {"offset past the end", 5000, 1, kEmulatorMessageIndexEnd},
      {"last line past the end", 0, 30, kEmulatorMessageIndexEnd},
      {"text base past the end", 0, 1, 0xFFFFFFF0u},
      {"sum that would wrap 32 bits", 0xFFFFFFF0u, 1, 0x20},
  };
  for (const Case& c : cases) {
    std::string bytes = Message_file({{3, 20, {"a line"}}});
    const size_t entry = kEmulatorMessageHeaderSize + 3 * kEmulatorMessageIndexEntrySize;
    Put32(bytes, entry, c.offset);
    bytes[entry + 5] = static_cast<char>(c.count);
    Put32(bytes, 68, c.textBase);
    PutProgramFile("emulate.msg", bytes);
    // Such a file still loads with 0: the bad entry shows up when its line is asked for, not at
    // loading.
    ASSERT_EQ(Load_emulator_messages(), 0) << c.what;
    EXPECT_EQ(Line(3, c.count - 1, 0), "*Error3*") << c.what;
  }
}

TEST_F(MessageFileTest, TheFileIsFoundByBareNameBeforeTheProgramFolder) {
  // Both places get a message 1 with different text, so the line read back tells which file was
  // taken.
  WriteDeviceFile(u"\\emulate.msg", Message_file({{1, 10, {"root"}}}));
  PutProgramFile("emulate.msg", Message_file({{1, 10, {"program"}}}));
  ASSERT_EQ(Load_emulator_messages(), 0);
  EXPECT_EQ(Line(1, 0, 0, kMessageTrimBlanks), "root");
}

TEST_F(MessageFileTest, MessageLinesAreShownUnlessHostDataIsHandled) {
  // The display is checked through the log, so it is opened at level 0 with all filter bits before
  // anything is shown.
  Set_log_options(0, 0xFFFFFFFF, "qxlog.log", 1000000, 1);
  PutProgramFile("emulate.msg", Message_file(kSample));
  ASSERT_EQ(Load_emulator_messages(), 0);
  // Asks for four lines of message 7 at a width of 20, one more than it has; the last argument
  // comes back as the hold level.
  Display_message_number(7, 4, 20, 2);
  EXPECT_EQ(Message_hold_level(), 2);
  // While this flag is set, the message goes to the log with a note instead of the screen, and the
  // hold level stays at 2.
  g_bHostDataInProgress = 1;
  Display_kov_message("not shown", nullptr, nullptr, nullptr, 0);
  g_bHostDataInProgress = 0;
  EXPECT_EQ(Message_hold_level(), 2) << "nothing was shown";
  const std::string log = ReadDeviceFile(u"\\Program Files\\Sablirox\\qxlog.log");
  EXPECT_NE(log.find(" 1:  first line of thir"), std::string::npos);
  EXPECT_NE(log.find(" 2:second              "), std::string::npos);
  EXPECT_NE(log.find(" 3:                    "), std::string::npos);
  // The message has three lines: a fourth asked for is not shown as its
  // error text.
  EXPECT_EQ(log.find(" 4:"), std::string::npos) << log;
  EXPECT_EQ(log.find("*Error4*"), std::string::npos) << log;
  EXPECT_NE(log.find(" --handling tcp data--"), std::string::npos);
  EXPECT_EQ(g_bMessageInProgress, 0);
  // Set_log_options changed state that outlives this test, so logging is put back here.
  Reset_logging_state();
}

// The marker is two percent signs and a digit, and it is replaced only when the digit matches. The
// inserted text is not formatted, so "%d" stays as it is. The limit caps the finished line:
// "host.example" already takes all 12 characters, so " now" is lost.
TEST(InsertMessageNumber, ReplacesTheMarkerWithinTheLimit) {
  struct Case {
    const char* line;
    int digit;
    const char* text;
    int limit;
    const char* expected;
  } cases[] = {
      {"Session %%1", 1, "%d", 21, "Session %d"},
      {"Session %%1", 1, "2", 21, "Session 2"},
      {"Session %%2", 1, "2", 21, "Session %%2"},
      {"Connection to %%1 refused", 1, "%s", 199, "Connection to %s refused"},
      {"%%1 now", 1, "host.example", 12, "host.example"},
      {"At %%1 now", 1, "host", 12, "At host now"},
      // A text longer than the limit would cut the line at a negative place.
      {"Session %%1", 1, "a-very-long-host-name-indeed", 10, ""},
      {"", 1, "x", 21, ""},
  };
  for (const Case& c : cases) {
    char buffer[64];
    // The line is changed in place, so the literal is copied into a writable buffer first.
    std::strcpy(buffer, c.line);
    EXPECT_STREQ(Insert_message_number(buffer, sizeof buffer, c.digit, c.text, c.limit), c.expected)
        << c.line << " / " << c.text;
  }
}

TEST(InsertMessageNumber, NeverWritesPastTheBuffer) {
  char buffer[32];
  std::memset(buffer, 'G', sizeof buffer);
  std::strcpy(buffer, "%%1 tail");
  // The buffer size of 12 is the bound that counts here, not the limit of 199: ten digits, one
  // blank of the tail and the closing zero. The G bytes behind it show any write past the end.
  Insert_message_number(buffer, 12, 1, "0123456789", 199);
  EXPECT_STREQ(buffer, "0123456789 ");
  for (size_t i = 12; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'G') << i;
}

std::string Code_page_file() {
  std::string bytes(kCodePageHeaderSize, '\0');
  std::memcpy(bytes.data(), kCodePageSignature, std::strlen(kCodePageSignature) + 1);
  bytes[kCodePageVersionOffset] = 2;
  // The two tables follow the header, 256 bytes each, with formulas that tell them apart: 255 - i
  // puts 0xDF at 0x20, and i ^ 0x55 puts 0 at 0x55.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(255 - i);
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i ^ 0x55);
  return bytes;
}

TEST_F(MessageFileTest, TheCodePageFileFillsTheBaseTables) {
  PutProgramFile("EBCDIC.BIN", Code_page_file());
  ASSERT_EQ(Load_code_page_file(), 0);
  EXPECT_EQ(g_abBaseE2A[0x00], 0xFF);
  EXPECT_EQ(g_abBaseE2A[0x20], 0xDF);
  EXPECT_EQ(g_abBaseA2E[0x55], 0x00);
  // Follows the loaded table: it equals the entry for 0x20, here 0xDF.
  EXPECT_EQ(Get_attribute_byte_first(), 0xDF);
}

TEST_F(MessageFileTest, BadCodePageFilesAreRefusedWithTheirCodes) {
  // Cutting 300 bytes behind the header leaves the first table whole and 44 bytes of the second,
  // so the tables are refused although the header is good.
  struct Case {
    const char* what;
    size_t at;
    int value;  // -1: cut the file to `at` bytes
    int expected;
  } cases[] = {
      {"no zero byte at 19", 19, 'X', 4},
      {"other text", 0, 'Q', 4},
      {"short header", 40, -1, 4},
      {"version 1", kCodePageVersionOffset, 1, 5},
      {"short tables", kCodePageHeaderSize + 300, -1, 6},
  };
  std::string host;
  ASSERT_TRUE(qx::fs::MapPath("\\Program Files\\Sablirox\\EBCDIC.BIN", host));
  // By code: 4 header, 5 version, 6 tables.
  const std::string said[] = {"", "", "", "", " is too short or not the file the client expects.",
                              " is of another version.", " is too short (its tables are cut)."};
  for (const Case& c : cases) {
    std::string bytes = Code_page_file();
    if (c.value < 0) bytes.resize(c.at);
    else bytes[c.at] = static_cast<char>(c.value);
    PutProgramFile("EBCDIC.BIN", bytes);
    EXPECT_EQ(Load_code_page_file(), c.expected) << c.what;
    // The expected code is the index into the texts, which is why the entries below 4 are empty
    // fillers.
    EXPECT_EQ(Take_setup_problem(), host + said[c.expected]) << c.what;
  }
  const std::string folder = qx::test::MakeScratchFolder("empty");
  qx::fs::SetDeviceRoot(folder);
  EXPECT_EQ(Load_code_page_file(), 3) << "no file";
  EXPECT_EQ(Take_setup_problem(),
            "EBCDIC.BIN was not found: looked for " + folder + "/Program Files/Sablirox/EBCDIC.BIN." + kShippedFileHint);
}

TEST_F(MessageFileTest, TheShippedFilesLoad) {
  InstallShippedFiles();
  ASSERT_EQ(Load_emulator_messages(), 0);
  char line[kEmulatorMessageBufferSize];
  Get_emulator_message(30, 0, line, sizeof line, 0, kMessageTrimBlanks);
  // Works on the trimmed line from the shipped file, so this also checks that message 30 carries
  // the marker for digit 1.
  Insert_message_number(line, sizeof line, 1, "2", 21);
  EXPECT_STREQ(line, "Session 2");
  EXPECT_EQ(Line(37, 0, 0, kMessageTrimBlanks), "No host connection");

  ASSERT_EQ(Load_code_page_file(), 0);
  // Code page 37: letters and digits, and the 5250 attributes from E0 on.
  EXPECT_EQ(g_abBaseE2A[0xC1], 'A');
  EXPECT_EQ(g_abBaseE2A[0x81], 'a');
  EXPECT_EQ(g_abBaseE2A[0xF0], '0');
  EXPECT_EQ(g_abBaseE2A[0x40], ' ');
  // This entry and the one for 0xE0 in the other table undo each other, so an attribute byte
  // survives the way there and back.
  EXPECT_EQ(g_abBaseE2A[0x20], 0xE0);
  EXPECT_EQ(g_abBaseA2E['A'], 0xC1);
  EXPECT_EQ(g_abBaseA2E[0xE0], 0x20);

  ASSERT_EQ(Load_charset_file_from(u"\\Program Files\\Sablirox"), 0);
  // The tables lie one after another, 128 entries each, so 128 + 'A' is in the second and 384 +
  // 'A' in the fourth.
  EXPECT_EQ(g_abVtCharsetTables['q'], '-');        // DEC graphics: horizontal line
  EXPECT_EQ(g_abVtCharsetTables['x'], '|');
  EXPECT_EQ(g_abVtCharsetTables[128 + 'A'], 0xC1);  // DEC supplemental: A grave
  EXPECT_EQ(g_abVtCharsetTables[384 + 'A'], 'A');   // default G1: ASCII
  EXPECT_EQ(g_bVt8BitText, 0);
  Reset_vthp_layer();
}

}  // namespace
