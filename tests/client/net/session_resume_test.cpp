// The resume list and sessions.dat. Save times are FILETIMEs computed with
// Python's datetime for a clock standing at 2024-03-01 12:00:00 UTC.
#include <gtest/gtest.h>

#include <string>

#include "client/net/session_resume.h"
#include "tests/client/net/proxy_test_support.h"

namespace {

using qx::test::Resume_record;
using qx::test::Sessions_file;

constexpr int64_t kNowMs = 1709294400000;                  // 2024-03-01 12:00:00 UTC
// A FILETIME counts 100 ns units from 1601: (1709294400000 + 11644473600000) ms × 10000. An hour
// is 36000000000 units, so the two values below lie 23 and 25 times that earlier, one on each side
// of the age limit.
constexpr uint64_t kSavedNow = 133537680000000000ull;      // the same as a FILETIME
constexpr uint64_t kSaved23HoursAgo = 133536852000000000ull;
constexpr uint64_t kSaved25HoursAgo = 133536780000000000ull;
constexpr uint64_t kYear = 365ull * 864000000000ull;
// kSavedNow as the file stores it, lowest byte first. The length is spelled out because the first
// byte is zero and would end the string.
const std::string kNowBytes("\x00\xa0\x87\xfc\xcf\x6b\xda\x01", 8);

class ResumeListTest : public qx::test::ProxySessionTest {
 protected:
  void SetUp() override {
    ProxySessionTest::SetUp();
    // Stops the clock at the moment the save times were computed for; otherwise their ages would
    // depend on the day the test runs.
    qx::time::UseManualClock(kNowMs);
  }
  std::string File() { return ReadDeviceFile(u"\\Config\\sessions.dat"); }
  void Put(const std::string& image) { WriteDeviceFile(u"\\Config\\sessions.dat", image); }
  int Entries() {
    int count = 0;
    for (const ResumeEntry* entry = Resume_list(); entry; entry = entry->next) ++count;
    return count;
  }
};

TEST_F(ResumeListTest, TheFileIsLoadedOnlyWhenSoundAndRecent) {
  // Two records that differ in each field, so that a value read from the wrong record or offset
  // shows. The key is made of session number, terminal type and host alias.
  const std::string two =
      Resume_record(u"0;20;Stores", 0, "aaaa", 1, 1) + Resume_record(u"1;20;Stores", 1, "bbbb", 2, 0);
  struct Case {
    const char* what;
    std::string image;
    // Problems in the 12-byte header (size, time, count) cost the whole file. A record cut short
    // costs only itself: 12 + 384 + 100 bytes hold one complete record, which is loaded, and the
    // file stays.
    int entries;  // -1: the file is deleted
  } const cases[] = {
      {"saved 23 hours ago", Sessions_file(kSaved23HoursAgo, two), 2},
      {"saved 25 hours ago", Sessions_file(kSaved25HoursAgo, two), -1},
      {"a count of 0", Sessions_file(kSavedNow, "", 0), -1},
      {"a count of 1001", Sessions_file(kSavedNow, two, 1001), -1},
      {"a record size of 383", Sessions_file(kSavedNow, two, 2, 383), -1},
      {"a header cut short", Sessions_file(kSavedNow, two).substr(0, 11), -1},
      {"a save time in the future (the clock was set back)", Sessions_file(kSavedNow + kYear, two), 2},
      {"a record cut short", Sessions_file(kSavedNow, two).substr(0, 12 + 384 + 100), 1},
  };
  for (const Case& c : cases) {
    Put(c.image);
    // Reading replaces the list: the cases run on without emptying it, and the 25-hour case must
    // find 0 entries after the 2 of the case before.
    Read_sessions_file();
    const bool deleted = c.entries < 0;
    EXPECT_EQ(!DeviceFileExists(u"\\Config\\sessions.dat"), deleted) << c.what;
    EXPECT_EQ(Entries(), deleted ? 0 : c.entries) << c.what;
  }
  Put(Sessions_file(kSaved23HoursAgo, two));
  Read_sessions_file();
  ASSERT_EQ(Entries(), 2);
  const ResumeEntry* second = Resume_list()->next;
  EXPECT_EQ(std::u16string(second->key), u"1;20;Stores");
  EXPECT_EQ(second->server_entry, 1);
  EXPECT_STREQ(second->session_id, "bbbb");
  EXPECT_EQ(second->disconnect_mode, 2);
  EXPECT_EQ(second->live, 0);
}

TEST_F(ResumeListTest, UnterminatedFieldsAreCutToTheirSize) {
  std::string record(384, 'A');  // every byte of key and id taken
  Put(Sessions_file(kSavedNow, record));
  Read_sessions_file();
  ASSERT_EQ(Entries(), 1);
  // The key has 120 bytes, or 60 UTF-16 units, and the id 257 bytes. One place in each goes to the
  // terminator, which leaves 59 and 256.
  EXPECT_EQ(std::u16string(Resume_list()->key).size(), 59u);
  EXPECT_EQ(strlen(Resume_list()->session_id), 256u);
}

TEST_F(ResumeListTest, ASaveWritesTheListAndNothingWhenUnchanged) {
  Attach(0, Stores());
  // Not passed to the save: the value 2 has to reach the record from the session's own state.
  Get_telnet_session(0)->current_server_entry = 2;
  Save_session_resume_entry(0, 20, "ABCD", 1, 1);
  std::string image = File();
  ASSERT_EQ(image.size(), 12u + 384u);
  EXPECT_EQ(image.substr(0, 2), std::string("\x80\x01", 2));
  EXPECT_EQ(image.substr(2, 8), kNowBytes);
  EXPECT_EQ(image.substr(10, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(image.substr(12), Resume_record(u"0;20;Stores", 2, "ABCD", 1, 1));
  EXPECT_FALSE(DeviceFileExists(u"\\Config\\sessions.tmp")) << "the new file took the old one's place";

  // An hour later a rewrite would carry another save time, so an identical image proves that the
  // file was not written.
  qx::time::AdvanceManualClock(3600000);
  Save_session_resume_entry(0, 20, "abcd", 1, 1);
  EXPECT_EQ(File(), image) << "the same id (any case) with nothing changed while first: not written";
  Save_session_resume_entry(0, 20, "abcd", 1, 0);
  EXPECT_NE(File().substr(2, 8), kNowBytes) << "a change is written";
  // Offset 382 of the record, after the 12-byte header, is the live flag; the id starts at offset
  // 124.
  EXPECT_EQ(File()[12 + 382], 0);
  EXPECT_EQ(File().substr(12 + 124, 5), std::string("ABCD\0", 5)) << "the id found keeps its own letters";

  Save_session_resume_entry(1, 20, "EFGH", 2, 1);
  ASSERT_EQ(Entries(), 2);
  EXPECT_STREQ(Resume_list()->session_id, "EFGH") << "the newest first";
  Save_session_resume_entry(0, 20, "ABCD", 1, 0);
  EXPECT_STREQ(Resume_list()->session_id, "ABCD") << "moved to the front, though unchanged";
  // Same session, type and host, hence the same key: the entry is changed in place of adding a
  // second one, and the count stays 2.
  Save_session_resume_entry(0, 20, "WXYZ", 1, 1);
  EXPECT_EQ(Entries(), 2) << "the session's own entry takes the new id";
  EXPECT_STREQ(Resume_list()->session_id, "WXYZ");

  // With the argument 1 entries of disconnect mode 2 are left out: EFGH is dropped and WXYZ, mode
  // 1, remains. The list is then freed and read back, so that the check sees the file's content
  // and not what was in memory.
  Write_sessions_file(1);
  EXPECT_EQ(File().size(), 12u + 384u) << "disconnect mode 2 is not kept past the end of a run";
  Free_resume_list();
  Read_sessions_file();
  ASSERT_EQ(Entries(), 1);
  EXPECT_STREQ(Resume_list()->session_id, "WXYZ");
  Free_resume_list();
  Write_sessions_file(1);
  EXPECT_FALSE(DeviceFileExists(u"\\Config\\sessions.dat")) << "nothing to keep";
}

TEST_F(ResumeListTest, AFailedWriteLeavesNoHalfFile) {
  Attach(0, Stores());
  Save_session_resume_entry(0, 20, "ABCD", 1, 1);
  ASSERT_TRUE(DeviceFileExists(u"\\Config\\sessions.dat"));
  qx::fs::SetWriteLimit(200);  // less than the 396 bytes of the file
  Save_session_resume_entry(0, 20, "EFGH", 1, 1);
  qx::fs::SetWriteLimit(-1);
  // The good file of the first save goes too. Until a later save succeeds, the list in memory is
  // the only copy.
  EXPECT_FALSE(DeviceFileExists(u"\\Config\\sessions.dat")) << "a failed write deletes the file";
  EXPECT_FALSE(DeviceFileExists(u"\\Config\\sessions.tmp"));
  EXPECT_STREQ(Resume_list()->session_id, "EFGH") << "the list itself is kept";
  Save_session_resume_entry(0, 20, "IJKL", 1, 1);
  EXPECT_EQ(File().size(), 12u + 384u) << "written again once there is room";
}

TEST_F(ResumeListTest, TwoSessionsOnOneHostNeverShareAProxySession) {
  Attach(0, Stores());
  Attach(1, Stores());
  Attach(2, Stores());
  Save_session_resume_entry(2, 20, "older", 1, 1);
  Save_session_resume_entry(0, 20, "first", 1, 1);
  char id[33] = {};
  int entry = -1;
  // Session 1 has no entry of its own, so it is offered the most recent one for the same host and
  // terminal type, saved by session 0.
  ASSERT_EQ(Find_session_resume_entry(1, 20, id, &entry), 1);
  EXPECT_STREQ(id, "first") << "any slot's entry while nobody uses it";

  TelnetSession* first = Get_telnet_session(0);
  first->connect_state = kTelnetConnected;
  first->handshake_reply = strdup("*HSP");
  // Upper case on purpose: the id in use is matched with the saved "first" regardless of case.
  // Session 1 then falls back to "older", whose session 2 is not connected.
  strcpy(first->proxy_session_id, "FIRST");
  ASSERT_EQ(Find_session_resume_entry(1, 20, id, &entry), 1);
  EXPECT_STREQ(id, "older") << "the first session's id is in use";
  EXPECT_EQ(Find_session_resume_entry(1, 17, id, &entry), 0) << "another terminal type";
  ASSERT_EQ(Find_session_resume_entry(0, 20, id, &entry), 1);
  EXPECT_STREQ(id, "first") << "a session's own entry always applies";

  // The reply is the test's own copy; it is freed and nulled, and the state put back, so that the
  // session does not go into TearDown looking connected.
  free(first->handshake_reply);
  first->handshake_reply = nullptr;
  first->connect_state = kTelnetNotConnected;
}

// Each proxy session of a new host or terminal type adds an entry: the
// list keeps no more than sessions.dat can hold, the least recently used
// going first, also of entries the file leaves out (disconnect mode 4).
TEST_F(ResumeListTest, TheListKeepsNoMoreEntriesThanTheFileHolds) {
  Attach(0, Stores());
  constexpr int kMore = 5;
  auto id_of = [](int type) { return "id" + std::to_string(type); };
  // One new key per terminal type. With a limit of N, types 0 to N + 4 are saved and the five
  // oldest, 0 to 4, fall out; type 5 is the oldest one left.
  for (int type = 0; type < kMaxResumeRecords + kMore; ++type) {
    Save_session_resume_entry(0, type, id_of(type).c_str(), 4, 1);
  }
  EXPECT_EQ(Entries(), kMaxResumeRecords);
  EXPECT_EQ(Resume_list()->session_id, id_of(kMaxResumeRecords + kMore - 1)) << "the newest first";
  char id[33] = {};
  // The entry number is not wanted here, and Find accepts a null pointer for it.
  EXPECT_EQ(Find_session_resume_entry(0, kMore - 1, id, nullptr), 0) << "the least recently used went";
  ASSERT_EQ(Find_session_resume_entry(0, kMore, id, nullptr), 1);
  EXPECT_EQ(std::string(id), id_of(kMore));
}

TEST_F(ResumeListTest, AUserDisconnectKeepsTheProxySessionForLater) {
  Attach(0, Stores());
  TelnetSession* telnet = Get_telnet_session(0);
  // Without a handshake reply the session has no proxy session, and the save leaves the list empty
  // instead of adding an entry with an empty id.
  Save_session_resume_at_disconnect(0);
  EXPECT_EQ(Resume_list(), nullptr) << "no proxy session";
  telnet->handshake_reply = strdup("*HSP");
  strcpy(telnet->proxy_session_id, "kept");
  Save_session_resume_at_disconnect(0);
  ASSERT_NE(Resume_list(), nullptr);
  EXPECT_STREQ(Resume_list()->session_id, "kept");
  // Saved as not live, since the user ended the connection. The disconnect mode matches the 1 that
  // Stores() gives its first server entry, the current one after Attach.
  EXPECT_EQ(Resume_list()->live, 0);
  EXPECT_EQ(Resume_list()->disconnect_mode, 1);
}

}  // namespace
