// The RFID reader: tag formats and placement, collecting and delivering
// tags (as fast as possible or one per input field), the device poll, the
// trigger, the read time-out, and the host's escape commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/emulation/vt_output.h"
#include "client/peripherals/extension_interfaces.h"
#include "client/peripherals/rfid_commands.h"
#include "client/peripherals/scanner_control.h"
#include "shared/log/logging.h"
#include "tests/client/peripherals/reader_fixture.h"

namespace {

using qx::test::ReaderFixture;

// Builds a raw tag record: a fixed header of kRfidTagData bytes, then the second field's bytes.
// The length byte holds id.size() even where the copy stops at kRfidTagIdMax. Both lengths are
// single bytes, so a second field can have at most 255 bytes before its length wraps.
std::vector<BYTE> Tag(const std::vector<BYTE>& id, const std::vector<BYTE>& second = {}) {
  std::vector<BYTE> record(kRfidTagData + second.size());
  record[kRfidTagIdLength] = static_cast<BYTE>(id.size());
  for (size_t i = 0; i < id.size() && i < kRfidTagIdMax; ++i) record[kRfidTagId + i] = id[i];
  record[kRfidTagDataLength] = static_cast<BYTE>(second.size());
  for (size_t i = 0; i < second.size(); ++i) record[kRfidTagData + i] = second[i];
  return record;
}

// Comparing the returned length with strlen makes each caller also check that the text is
// terminated and has no zero inside. The buffer must hold the longest case used here: 2 digits, a
// tab and 510 digits.
std::string Text(const std::vector<BYTE>& record, const RfidSettings& settings) {
  char text[1024];
  const int length = Format_rfid_tag(record.data(), settings, text, sizeof text);
  EXPECT_EQ(length, static_cast<int>(strlen(text)));
  return std::string(text, static_cast<size_t>(length));
}

// Format 1 adds a space between bytes, 2 switches to lower case and 3 does both, so {0x0A, 0xFF}
// in format 3 reads "0a ff".
TEST(RfidTagText, Formats) {
  RfidSettings settings{};
  const auto record = Tag({0x0A, 0xFF});
  const char* expected[] = {"0AFF", "0A FF", "0aff", "0a ff"};
  for (BYTE format = 0; format < 4; ++format) {
    settings.hexFormat = format;
    EXPECT_EQ(Text(record, settings), expected[format]) << int(format);
  }
  char text[8];
  const BYTE bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(Bytes_to_hex_text(bytes, 2, text, sizeof text), 4);
  EXPECT_EQ(std::string(text), "0aff");
  // With room for 4, "0a" and its terminator take 3. The next pair would need 5, so the whole byte
  // is left out rather than half of it.
  EXPECT_EQ(Bytes_to_hex_text(bytes, 2, text, 4), 2) << "cut to what fits, terminated";
  EXPECT_EQ(std::string(text), "0a");
}

// The expected texts are indexed by placement: 0 gives the second field alone, 1 and 2 put it
// after the identifier, 3 and 4 before it, and 5 gives the identifier alone. The separator is a
// newline for 1 and 3, a tab for 2 and 4.
TEST(RfidTagText, PlacementOfTheSecondField) {
  RfidSettings settings{};
  settings.includeSecondField = 1;
  const auto record = Tag({0x0A, 0xFF}, {0x01, 0x02, 0x03});
  const char* expected[] = {"010203", "0AFF\n010203", "0AFF\t010203", "010203\n0AFF", "010203\t0AFF", "0AFF"};
  for (BYTE placement = 0; placement < 6; ++placement) {
    settings.placement = placement;
    EXPECT_EQ(Text(record, settings), expected[placement]) << int(placement);
  }
  // Placement 2 stays set for the rest of the test, so the two "0AFF" results also show that the
  // tab disappears together with the second field.
  settings.placement = 2;
  settings.includeSecondField = 0;
  EXPECT_EQ(Text(record, settings), "0AFF") << "not included";
  settings.includeSecondField = 1;
  EXPECT_EQ(Text(Tag({0x0A, 0xFF}), settings), "0AFF") << "no second field";
  // The longest second field is formatted whole from its own bytes.
  const auto longest = Tag({0x01}, std::vector<BYTE>(255, 0xAB));
  std::string bytes;
  for (int i = 0; i < 255; ++i) bytes += "AB";
  EXPECT_EQ(Text(longest, settings), "01\t" + bytes);
}

TEST(RfidTagText, AnIdentifierLongerThan17BytesIsNoTag) {
  RfidSettings settings{};
  auto record = Tag(std::vector<BYTE>(17, 0x11));
  EXPECT_EQ(Text(record, settings).size(), 34u);
  // Only the length byte changes while the record's bytes stay the same, so the empty text comes
  // from the length check alone. A length of 0 is refused the same way.
  record[kRfidTagIdLength] = 18;
  EXPECT_EQ(Text(record, settings), "");
  record[kRfidTagIdLength] = 0;
  EXPECT_EQ(Text(record, settings), "");
}

TEST(RfidTagText, HexTextToBytes) {
  BYTE bytes[4] = {};
  EXPECT_EQ(Hex_text_to_bytes("0aFFx1", 6, bytes, 4), 3);
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0xFF);
  EXPECT_EQ(bytes[2], 0x01) << "other characters count as 0";
  // "abc" pairs up as ab and c, and the lone c becomes 0xC0, not 0x0C.
  EXPECT_EQ(Hex_text_to_bytes("abc", 3, bytes, 4), 2);
  EXPECT_EQ(bytes[1], 0xC0) << "a last single digit is the high half";
  EXPECT_EQ(Hex_text_to_bytes("0102030405", 10, bytes, 4), 4) << "never more than the room";
}

// Loads a test library whose exports play the device. Set() chooses the library's answers, Get()
// reads its call counters, and g_pRfidExtension is the bound reader that the client functions
// under test work on.
class RfidReaderTest : public ReaderFixture {
 protected:
  // Starts with RFID enabled, no trigger and delivery on idle passes; a test changes these
  // settings afterwards if it needs others. Settings that the library must receive while binding
  // have to be set before this call. Returns null when the library does not load, hence the
  // ASSERT_NE in the callers.
  CRfidExtensionInterface* Reader(const char16_t* name = u"qxtestrfid.dll") {
    config_->RfidEnabled = 1;
    config_->RfidSetting4 = 0;       // trigger mode
    config_->RfidFieldSetting = 1;   // delivery mode
    module_ = Library(name);
    if (!module_) return nullptr;
    g_pRfidExtension = Bind<CRfidExtensionInterface>(module_);
    return g_pRfidExtension;
  }
  // Makes the library report a tag as a device would, then pumps messages, so a test can look at
  // the tag list right after the call.
  const BYTE* Report(const std::vector<BYTE>& record) {
    const BYTE* kept = Function<const BYTE* (*)(const BYTE*, int)>(module_, "QxTestRfidTag")(
        record.data(), static_cast<int>(record.size()));
    Pump();
    return kept;
  }
  // Takes the scans out of the queue, so each call returns just what was delivered since the call
  // before, and an empty result means nothing new was sent.
  std::vector<std::string> Delivered() {
    std::vector<std::string> texts;
    for (const qx::test::QueuedScan& scan : qx::test::Take_queued_scans()) {
      EXPECT_EQ(scan.type, kRfidType);  // identifier 246
      texts.push_back(scan.data);
    }
    return texts;
  }
  // Runs one host command and returns what would have gone to the host, or "" if it sent nothing.
  // The command is passed by its first and last index, both inclusive, hence length - 1. The
  // capture points to local variables, so the global pointer must be reset before returning.
  std::string Host_reply(const char* command) {
    BYTE buffer[128];
    VtReplyCapture capture{buffer, sizeof buffer, 0};
    g_pVtReplyCapture = &capture;
    const size_t length = strlen(command);
    Rfid_handle_host_command(nullptr, reinterpret_cast<const BYTE*>(command), 0, static_cast<int>(length) - 1);
    g_pVtReplyCapture = nullptr;
    return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(capture.length));
  }
  HMODULE module_ = nullptr;
};

TEST_F(RfidReaderTest, BindingInitialisesConfiguresAndFetchesTheTriggerKeys) {
  config_->RfidConfigSetting6 = 9;
  config_->RfidTagSetting8 = 300;
  config_->RfidConfigSetting19 = 17;
  config_->RfidConfigSetting20 = 1;
  config_->RfidConfigSetting22 = 250;
  ASSERT_NE(Reader(), nullptr);
  EXPECT_EQ(g_pRfidExtension->m_hReaderWindow, window_);
  const BYTE* record = Function<const BYTE* (*)()>(module_, "QxTestRfidConfiguration")();
  // The 16-bit values are stored low byte first: 300 is 1 * 256 + 44 and appears as 44, 1. The 9
  // takes four bytes, while 17, 1 and 250 take two each.
  const BYTE expected[kRfidConfigurationSize] = {16, 0, 0, 0, 9, 0, 0, 0, 44, 1, 17, 0, 1, 0, 250, 0};
  EXPECT_EQ(memcmp(record, expected, sizeof expected), 0);
  ASSERT_NE(g_pRfidExtension->m_pTriggerKeys, nullptr);
  EXPECT_EQ(g_pRfidExtension->m_pTriggerKeys[0], 0xC1u);

  // When either step answers 0, binding returns null and the library must still be shut down
  // exactly once, even if it was the initialisation itself that failed.
  for (const char* failing : {"RFID_Initialize answer", "RFID_Configure answer"}) {
    HMODULE module = Library(u"qxtestrfid.dll");
    Set(module, failing, 0);
    EXPECT_EQ(Bind<CRfidExtensionInterface>(module), nullptr) << failing;
    EXPECT_EQ(Get(module, "RFID_Shutdown"), 1) << failing;
  }
  EXPECT_EQ(Bind<CRfidExtensionInterface>(Library(u"qxtestext.dll")), nullptr) << "without the RFID_ exports";
}

TEST_F(RfidReaderTest, ReadingAndDeliveringTagsAsFastAsTheIdlePassesGo) {
  ASSERT_NE(Reader(), nullptr);
  Rfid_start_reading();
  EXPECT_EQ(Posted_statuses(), (std::vector<int>{RFID_STATUS_OPENING, RFID_STATUS_READING}));
  EXPECT_TRUE(g_pRfidExtension->m_bDeviceOpen);
  EXPECT_TRUE(g_pRfidExtension->m_bReading);
  Report(Tag({0x0A, 0xFF}));
  Report(Tag({0x12, 0x34}));
  EXPECT_EQ(g_pRfidExtension->PendingTags(), 2);
  // One pass delivers one tag, in the order of arrival, so two reported tags need two passes.
  Rfid_do_work(0);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"0AFF"});
  EXPECT_EQ(Rfid_do_work(0), 7) << "the library's own work answers";
  EXPECT_EQ(Delivered(), std::vector<std::string>{"1234"});
  EXPECT_EQ(g_pRfidExtension->m_nTagCount, 0) << "all delivered: the list starts again";
  Rfid_stop_reading();
  EXPECT_FALSE(g_pRfidExtension->m_bDeviceOpen);
  EXPECT_EQ(Get(module_, "RFID_EndScanning"), 1);
  EXPECT_EQ(Get(module_, "RFID_CloseDevice"), 1);
}

TEST_F(RfidReaderTest, OpeningFailsWithStatus6) {
  ASSERT_NE(Reader(), nullptr);
  Set(module_, "RFID_OpenDevice answer", 0);
  Rfid_start_reading();
  EXPECT_EQ(Posted_statuses(), (std::vector<int>{RFID_STATUS_OPENING, RFID_STATUS_OPEN_FAILED}));
  EXPECT_FALSE(g_pRfidExtension->m_bDeviceOpen);
  // The open call is set to succeed again before the second start, so the empty status list can
  // only come from RFID being disabled.
  config_->RfidEnabled = 0;
  Set(module_, "RFID_OpenDevice answer", 1);
  Rfid_start_reading();
  EXPECT_TRUE(Posted_statuses().empty()) << "disabled: nothing";
}

// In the one-tag-per-field mode a tag goes into a newly entered field only
// when it fits; entering the same field again changes nothing.
TEST_F(RfidReaderTest, OneTagPerField) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidFieldSetting = 2;
  Rfid_start_reading();
  Report(Tag({1, 2, 3, 4, 5, 6}));
  Rfid_do_work(0);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"010203040506"}) << "the first tag goes at once";
  Report(Tag({7, 8, 9, 10, 11, 12}));
  Rfid_do_work(0);
  EXPECT_TRUE(Delivered().empty()) << "then each waits for a field";
  // The first argument is the field's size in characters. Six identifier bytes make 12 digits, so
  // a field of 4 leaves the tag waiting, and the later entry with 12 still gets it.
  Rfid_field_entered(4, 10, 2);
  EXPECT_TRUE(Delivered().empty()) << "12 characters do not fit in 4";
  Rfid_field_entered(12, 10, 2);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"0708090A0B0C"});
  // This tag is only 2 characters long and would fit, so it is held back because the field is the
  // one just served, not for its size.
  Report(Tag({1}));
  Rfid_field_entered(12, 10, 2);
  EXPECT_TRUE(Delivered().empty()) << "the same field again";
  Rfid_field_entered(12, 0, 3);
  EXPECT_EQ(Delivered(), std::vector<std::string>{"01"});
}

TEST_F(RfidReaderTest, AFullListDropsFurtherTags) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidTagSetting8 = 200;
  // Each report has its own identifier, so the count does not depend on how repeated tags are
  // treated. The 201st finds the list at its maximum of 200 and is dropped.
  for (int i = 0; i < 201; ++i) Report(Tag({BYTE(i)}));
  EXPECT_EQ(g_pRfidExtension->m_nTagCount, 200);
  config_->RfidTagSetting8 = 300;
  Report(Tag({0xEE}));
  EXPECT_EQ(g_pRfidExtension->m_nTagCount, 201) << "the list grew to the configured maximum";
  EXPECT_EQ(g_pRfidExtension->m_nTagCapacity, 300);
  // The list now has room for 99 more tags, so this one can only be refused for its length byte.
  auto bad = Tag({1});
  bad[kRfidTagIdLength] = 18;
  Report(bad);
  EXPECT_EQ(g_pRfidExtension->m_nTagCount, 201) << "an identifier beyond 17 bytes is no tag";
}

TEST_F(RfidReaderTest, TheReadTimeOutClosesTheReader) {
  ASSERT_NE(Reader(), nullptr);
  // The limit is in seconds while the clock counts milliseconds: 2 means 2000. The pass at 1999
  // leaves the reader open and the one at 2000 closes it, since the time is checked in
  // Rfid_do_work.
  config_->RfidSetting5 = 2;
  Rfid_start_reading();
  Posted_statuses();
  qx::time::AdvanceManualClock(1999);
  Rfid_do_work(0);
  EXPECT_TRUE(g_pRfidExtension->m_bDeviceOpen);
  qx::time::AdvanceManualClock(1);
  Rfid_do_work(0);
  EXPECT_FALSE(g_pRfidExtension->m_bDeviceOpen);
  const std::vector<int> posted = Posted_statuses();
  // Searches for the status instead of comparing the whole list, because the same passes also run
  // the device poll, which posts statuses of its own.
  EXPECT_NE(std::find(posted.begin(), posted.end(), RFID_STATUS_READ_TIMEOUT), posted.end());
}

// The first poll tells of itself, then of the device; a removable device is
// asked again every 2 s, a fixed one never again.
TEST_F(RfidReaderTest, TheDevicePoll) {
  ASSERT_NE(Reader(), nullptr);
  Rfid_do_work(0);
  EXPECT_EQ(Posted_statuses(), (std::vector<int>{RFID_STATUS_FIRST_POLL, RFID_STATUS_DEVICE_PRESENT}));
  // The answer changes at once, but the client notices it only at the next poll, 2000 ms after the
  // last one: nothing at 1999, DEVICE_GONE one millisecond later.
  Set(module_, "RFID_IsDeviceAvailable answer", 0);
  qx::time::AdvanceManualClock(1999);
  Rfid_do_work(0);
  EXPECT_TRUE(Posted_statuses().empty());
  qx::time::AdvanceManualClock(1);
  Rfid_do_work(0);
  EXPECT_EQ(Posted_statuses(), std::vector<int>{RFID_STATUS_DEVICE_GONE});
  Set(module_, "RFID_IsDeviceRemoveable answer", 0);
  Set(module_, "RFID_IsDeviceAvailable answer", 1);
  qx::time::AdvanceManualClock(2000);
  Rfid_do_work(0);
  EXPECT_EQ(Posted_statuses(), std::vector<int>{RFID_STATUS_DEVICE_PRESENT});
  // Counts the calls to the library, because a missing status alone would not prove that the
  // device was not asked. The 10000 ms that follow would be time for five polls.
  const intptr_t asked = Get(module_, "RFID_IsDeviceAvailable");
  qx::time::AdvanceManualClock(10000);
  Rfid_do_work(0);
  EXPECT_EQ(Get(module_, "RFID_IsDeviceAvailable"), asked) << "a fixed device is not asked again";
}

TEST_F(RfidReaderTest, TheStatusMessages) {
  ASSERT_NE(Reader(), nullptr);
  // Drops the messages left from binding, so that only those caused by the loop are compared.
  Take_status_messages();
  // Fourteen types are reported but thirteen messages, 53 to 65, are expected in order, so types
  // and messages do not match one to one.
  for (int type = 0; type <= 13; ++type) Function<void (*)(int, int)>(module_, "QxTestRfidStatus")(type, 5);
  Pump();
  std::vector<int> expected;
  for (int number = 53; number <= 65; ++number) expected.push_back(number);
  EXPECT_EQ(Take_status_messages(), expected);
}

// The read key toggles: the first press opens the reader and the next one closes it. The clear key
// empties the list but leaves the reader open. A result of 1 means the key was used, 0 that it was
// not.
TEST_F(RfidReaderTest, ReadAndClearKeys) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidReadKey = 0x75;
  config_->RfidReadKeyModifier = 2;
  config_->RfidClearKey = 0x76;
  config_->RfidClearKeyModifier = 0;
  EXPECT_EQ(Rfid_handle_key(0x75, 0), 0) << "the modifier must match";
  EXPECT_EQ(Rfid_handle_key(0x75, 2), 1);
  EXPECT_TRUE(g_pRfidExtension->m_bDeviceOpen);
  Report(Tag({1}));
  EXPECT_EQ(Rfid_handle_key(0x76, 0), 1);
  EXPECT_EQ(g_pRfidExtension->PendingTags(), 0);
  EXPECT_EQ(Rfid_handle_key(0x75, 2), 1);
  EXPECT_FALSE(g_pRfidExtension->m_bDeviceOpen);
  EXPECT_EQ(Rfid_handle_key(0x77, 0), 0);
}

TEST_F(RfidReaderTest, TheTrigger) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidSetting4 = 1;
  EXPECT_EQ(Is_rfid_trigger_key(0xC1), 0) << "the reader is not open";
  Rfid_start_reading();
  EXPECT_TRUE(g_pRfidExtension->m_bDeviceOpen);
  EXPECT_FALSE(g_pRfidExtension->m_bReading) << "waits for the trigger";
  // 0xC1 counts as a trigger key because it is in the list fetched from the library while binding.
  // The same key was refused above, while the reader was closed.
  EXPECT_EQ(Is_rfid_trigger_key(0xC1), 1);
  EXPECT_EQ(Is_rfid_trigger_key(0xC3), 0);
  Set_rfid_trigger_active(1);
  Rfid_do_work(0);
  EXPECT_TRUE(g_pRfidExtension->m_bReading);
  Set_rfid_trigger_active(0);
  Rfid_do_work(0);
  EXPECT_FALSE(g_pRfidExtension->m_bReading);
  Set(module_, "trigger pulled", 1);
  Rfid_do_work(0);
  EXPECT_TRUE(g_pRfidExtension->m_bReading) << "the library's own trigger";

  // With tags still pending, reading begins only after the begin delay.
  Set(module_, "trigger pulled", 0);
  // This pass sees the released trigger and ends the reading, so the next pull is a new one.
  Rfid_do_work(0);
  config_->RfidWorkSetting17 = 300;
  // Two tags are needed because a pass can deliver one of them; the other keeps the list from
  // being empty when the trigger is looked at.
  Report(Tag({1}));
  Report(Tag({2}));
  Set(module_, "trigger pulled", 1);
  Rfid_do_work(0);
  EXPECT_FALSE(g_pRfidExtension->m_bReading);
  qx::time::AdvanceManualClock(300);
  Rfid_do_work(0);
  EXPECT_TRUE(g_pRfidExtension->m_bReading);
}

// The setting itself is rewritten to 0, and reading starts at once. Otherwise the reader would
// stay open waiting for a trigger that the library cannot report.
TEST_F(RfidReaderTest, TriggerModeIsSwitchedOffForALibraryWithoutATrigger) {
  ASSERT_NE(Reader(u"qxtestrfidplain.dll"), nullptr);
  config_->RfidSetting4 = 1;
  Rfid_start_reading();
  EXPECT_EQ(config_->RfidSetting4, 0);
  EXPECT_TRUE(g_pRfidExtension->m_bReading);
}

// Stripping comes before the prefix and suffix are added: "0AFF12" loses 1 character at the start
// and 2 at the end, leaving "AFF", which becomes "<AFF>\r". The length is passed in and updated in
// place.
TEST_F(RfidReaderTest, PostProcessing) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidStripStart = 1;
  config_->RfidStripEnd = 2;
  strcpy(config_->RfidPrefixText, "<");
  config_->RfidPrefixTextLength = 1;
  strcpy(config_->RfidSuffixText, ">\r");
  config_->RfidSuffixTextLength = 2;
  char text[16] = "0AFF12";
  int length = 6;
  Rfid_post_process_tag(text, &length, sizeof text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "<AFF>\r");
  config_->RfidStripStart = 9;
  strcpy(text, "0AFF");
  length = 4;
  Rfid_post_process_tag(text, &length, sizeof text);
  EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "<>\r") << "strips all when not fewer";
  config_->RfidStripStart = 0;
  config_->RfidStripEnd = 0;
  // Six bytes hold five characters and the terminator: the prefix and "ABCD" fill them, and the
  // suffix is cut off.
  char small[6] = "ABCD";
  length = 4;
  Rfid_post_process_tag(small, &length, sizeof small);
  EXPECT_EQ(std::string(small, static_cast<size_t>(length)), "<ABCD") << "cut to the buffer, terminated";
}

// The RFID strip counts are logged as the bar codes' are, with what each
// removed: a count past the tag removes the tag.
TEST_F(RfidReaderTest, StripCountsLogWhatTheyRemoved) {
  ASSERT_NE(Reader(), nullptr);
  Reset_logging_state();
  Set_log_options(LOG_VERBOSE, 0xFFFFFFFF, "\\rfid.log", 1 << 20, 1);
  // The start is stripped first and the end takes from what remains: "0AFF12" becomes "FF12", then
  // "F". "0A" is empty after the first step, so the second logs 0 removed, not the configured 3.
  config_->RfidStripStart = 2;
  config_->RfidStripEnd = 3;
  const char* tags[] = {"0AFF12", "0A", "0AFF1234"};
  const char* results[] = {"F", "", "FF1"};
  for (int i = 0; i < 3; ++i) {
    char text[16];
    strcpy(text, tags[i]);
    int length = static_cast<int>(strlen(text));
    Rfid_post_process_tag(text, &length, sizeof text);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), results[i]) << tags[i];
  }
  // Logging is shut down before the file is read back, so that the lines are complete in it.
  Shutdown_logging();
  std::istringstream log(ReadDeviceFile(u"\\rfid.log"));
  std::string lines;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the text from "    Removed " onwards is kept, so whatever the logger writes before it
    // does not matter.
    const size_t at = line.find("    Removed ");
    if (at != std::string::npos) lines += line.substr(at) + "\n";
  }
  Reset_logging_state();
  EXPECT_EQ(lines,
            "    Removed 2 chars from the start\n    Removed 3 chars from the end\n"
            "    Removed 2 chars from the start\n    Removed 0 chars from the end\n"
            "    Removed 2 chars from the start\n    Removed 3 chars from the end\n");
}

TEST_F(RfidReaderTest, HostCommands) {
  ASSERT_NE(Reader(), nullptr);
  // The cases run in order on one configuration, so each depends on those before it. A command is
  // its parameters, separated by semicolons, and a final letter; for F, A and S a leading 0 asks
  // and a 1 sets. A refused command sends no reply, so the query after it shows that the old value
  // is still there.
  struct Case {
    const char* command;
    const char* reply;
  } cases[] = {
      {"0F", "\033$0;0F"},                 // no mask yet
      {"1;16;2;abcdF", ""},                // set
      {"0F", "\033$0;16;2;abcdF"},
      {"1;129;0;abF", ""},                 // 129 bits do not fit: refused
      {"0F", "\033$0;16;2;abcdF"},
      {"1;12;1;fF", ""},
      {"0F", "\033$0;12;1;f000F"},         // two bytes for 12 bits
      {"1;0F", ""},                        // cleared
      {"0F", "\033$0;0F"},
      {"1;40A", ""},
      {"0A", "\033$0;40A"},
      {"1;300A", ""},                      // above 255: ignored
      {"0A", "\033$0;40A"},
      {"1;7S", ""},
      {"0S", "\033$0;7S"},
      {"1;aA", ""},                        // a letter where a number is expected
      {"0A", "\033$0;40A"},
      {"0;1;2;3;4A", ""},                  // five parameters
      {"0;Ab", ""},                        // upper case is no parameter
      {"01234567890123456789012345678901A", ""},  // 32 characters
      {"1;1R", "\033$1R"},
      {"0;1R", "\033$0R"},
      {"1R", ""},
      {"0X", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Host_reply(c.command), c.reply) << c.command;
  // The A value ends up in setting 19 and the S value in setting 22, both unchanged by the refused
  // commands.
  EXPECT_EQ(config_->RfidConfigSetting19, 40);
  EXPECT_EQ(config_->RfidConfigSetting22, 7);
}

TEST_F(RfidReaderTest, HostCommandsStartReadingAndClearTags) {
  ASSERT_NE(Reader(), nullptr);
  config_->RfidEnabled = 0;
  EXPECT_EQ(Host_reply("1;1R"), "\033$1R");
  EXPECT_EQ(config_->RfidEnabled, 1) << "R enables RFID";
  Report(Tag({1}));
  Host_reply("C");
  EXPECT_EQ(g_pRfidExtension->PendingTags(), 0);
  Report(Tag({1}));
  // C clears the list with a parameter as well as without one.
  Host_reply("5C");
  EXPECT_EQ(g_pRfidExtension->PendingTags(), 0);
  // A new mask while reading restarts the reading with it.
  const intptr_t begun = Get(module_, "RFID_BeginScanningWithMask");
  Host_reply("1;8;0;c3F");
  EXPECT_EQ(Get(module_, "RFID_BeginScanningWithMask"), begun + 1);
  const BYTE* mask = Function<const BYTE* (*)()>(module_, "QxTestRfidMask")();
  // The library receives the length in bits in byte 0 and the mask itself from byte 2 on, here
  // "c3" as 0xC3.
  EXPECT_EQ(mask[0], 8);
  EXPECT_EQ(mask[2], 0xC3);
  Host_reply("1;8;0;c3F");
  EXPECT_EQ(Get(module_, "RFID_BeginScanningWithMask"), begun + 1) << "an unchanged mask changes nothing";
}

// With no library bound, each entry point must return without touching the null global: keys and
// work answer 0, a host query gets no reply and no status is posted.
TEST_F(RfidReaderTest, WithoutAReaderNothingHappens) {
  g_pRfidExtension = nullptr;
  Rfid_start_reading();
  EXPECT_EQ(Rfid_handle_key(0x75, 0), 0);
  EXPECT_EQ(Is_rfid_trigger_key(0xC1), 0);
  EXPECT_EQ(Rfid_do_work(0), 0);
  Rfid_field_entered(10, 1, 1);
  EXPECT_EQ(Host_reply("0F"), "");
  EXPECT_TRUE(Posted_statuses().empty());
}

}  // namespace
