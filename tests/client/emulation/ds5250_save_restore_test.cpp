// Save Screen and Restore Screen, and restores of data that did not come
// from a save.
#include <cstring>

#include "tests/client/emulation/ds5250_fixture.h"

namespace qx::test {
namespace {

// Saves the 5250 screen as a host would, sends the saved data back and checks that the same screen
// returns. The reply to a save is itself a restore command: three command bytes, a state block,
// the compressed plane and the field entries, with 0xFE and 0xFF escaped. Tests take it with
// SavedData, clear the screen, feed it under the restore opcode and compare State before and
// after. Those that alter the data by offset undo the escaping first with Plain and may redo it
// with Escaped.
class Ds5250SaveRestore : public Ds5250Test {
 protected:
  void SetUp() override {
    Ds5250Test::SetUp();
    Host({0x04, 0x40});
  }

  // A screen with text, fields, an error row and a cursor.
  void Draw() {
    // The entries this makes are used by the tampering tests: two fields, the first at 0-based row
    // 4, column 9 with length 6, the second one row below.
    Host(Wtd(0, 0, Cat({{0x01, 0x04, 0x00, 0x00, 0x00, 20}, Sba(2, 3), E("SAVED SCREEN"),
                        Sba(5, 9), Sof(0x4800, 0x24, 6), E("IN"), Sba(6, 9),
                        Sof(0x6000, 0x20, 3), {0x13, 5, 12}})));
    S()->cursor_row = 4;
    S()->cursor_column = 11;
  }

  // The saved screen as the host would send it back: the saved data of the
  // last reply.
  Bytes SavedData() { return LastReplyData(); }

  static Bytes Plain(Bytes data) {
    int length = static_cast<int>(data.size());
    bool trailing = false;
    // Works in place and lowers length, so the vector has to be cut to it afterwards.
    Unescape_5250_saved_screen(data.data(), &length, &trailing);
    data.resize(static_cast<size_t>(length));
    return data;
  }

  static Bytes Escaped(Bytes data) {
    int length = static_cast<int>(data.size());
    // Each byte can turn into two, so twice the size is enough for whatever the data holds.
    data.resize(data.size() * 2);
    EXPECT_TRUE(Escape_5250_saved_screen(data.data(), &length, static_cast<int>(data.size())));
    data.resize(static_cast<size_t>(length));
    return data;
  }

  // Everything a restore must bring back, in short: a digest of the plane
  // and the field table, and the values that matter beside them.
  std::string State() {
    const Screen5250* s = S();
    // FNV-1a: XOR in a byte, then multiply by the prime. The order of the bytes matters, so text
    // that moved also changes the digest.
    uint32_t digest = 2166136261u;
    auto mix = [&digest](const void* data, size_t size) {
      for (size_t i = 0; i < size; ++i) digest = (digest ^ static_cast<const BYTE*>(data)[i]) * 16777619u;
    };
    mix(s->plane, kPlaneSize5250);
    // Only entries in use are mixed in; what an earlier screen left behind them does not count.
    mix(s->fields, sizeof(Field5250) * s->field_count);
    char state[128];
    snprintf(state, sizeof state, "%08X fields %d/%d cursor %d,%d ic %d,%d error row %d mdt %d",
             digest, s->field_count, s->input_field_count, s->cursor_row, s->cursor_column,
             s->insert_cursor_row, s->insert_cursor_column, s->error_row, s->master_mdt);
    return state;
  }
};

TEST_F(Ds5250SaveRestore, CompressedPlane) {
  Host(Wtd(0, 0, Cat({Sba(3, 5), E("AB"), Sba(3, 8), E("C")})));
  Host({0x04, 0x02});
  Bytes data = Plain(SavedData());
  ASSERT_GT(data.size(), 3u + kSaveStateBlockSize5250);
  EXPECT_EQ((Bytes{0x04, 0x12, 0x02}), Bytes(data.begin(), data.begin() + 3));
  Bytes plane(data.begin() + 3 + kSaveStateBlockSize5250, data.end());
  // Row 3, column 5 is stored 0-based as 2, 4. The one null between B and C stays in the run,
  // since a new address would take three bytes. 0x1D opens the field entries, none here, and 0x04
  // closes the data.
  EXPECT_EQ((Bytes{0x11, 0x02, 0x04, 'A', 'B', 0x00, 'C', 0x1D, 0x04}), plane);
}

TEST_F(Ds5250SaveRestore, SaveThenRestoreBringsTheScreenBack) {
  Draw();
  const std::string before = State();
  Host({0x04, 0x02});
  Bytes saved = SavedData();
  Host({0x04, 0x40});
  // Shows that the clear really changed the state; otherwise the comparison after the restore
  // would prove nothing.
  ASSERT_NE(before, State());
  Feed(Record(OPCODE_RESTORE_SCREEN, saved));
  EXPECT_EQ(before, State());
  EXPECT_FALSE(Get_5250_data_stream(0)->restore_started);
}

TEST_F(Ds5250SaveRestore, SaveScreenOpcodeAnswersAtOnce) {
  Draw();
  Feed(Record(OPCODE_SAVE_SCREEN, {}));
  ASSERT_EQ(1u, Records().size());
  // Byte 9 of the record header is the opcode, and the reply repeats the one it answers.
  EXPECT_EQ(OPCODE_SAVE_SCREEN, Records()[0][9]);
  EXPECT_EQ(kReadNone, S()->read_type);
}

TEST_F(Ds5250SaveRestore, RestoreSplitAtEveryByteOfTheRecord) {
  Draw();
  const std::string before = State();
  Host({0x04, 0x02});
  Bytes record = Record(OPCODE_RESTORE_SCREEN, SavedData());
  // Cuts fall at each byte from 1 to 300, then at every seventh. The parser must keep its place
  // whether the cut lies in the header, the state block, the plane or a field entry.
  for (size_t cut = 1; cut < record.size(); cut += (cut < 300 ? 1 : 7)) {
    SCOPED_TRACE(cut);
    Host({0x04, 0x40});
    Feed(Bytes(record.begin(), record.begin() + cut));
    Feed(Bytes(record.begin() + cut, record.end()));
    EXPECT_EQ(before, State());
  }
}

TEST_F(Ds5250SaveRestore, EscapedBytesRoundTrip) {
  // Attribute 0x3F shows as display byte 0xFF.
  Host(Wtd(0, 0, Cat({Sba(2, 2), {0x3F, 0x3E}, E("Z")})));
  // Index 81 is row 2, column 2: 80 cells for the first row, plus 1.
  ASSERT_EQ(0xFF, S()->plane[81]);
  const std::string before = State();
  Host({0x04, 0x02});
  Bytes saved = SavedData();
  bool sawEscape = false;
  for (size_t i = 0; i + 1 < saved.size(); ++i) {
    if (saved[i] == 0xFE && saved[i + 1] == 0x00) sawEscape = true;
    // 0xFF is the telnet command byte, so saved data must not contain it.
    EXPECT_NE(0xFF, saved[i]);
  }
  EXPECT_TRUE(sawEscape);
  Host({0x04, 0x40});
  Feed(Record(OPCODE_RESTORE_SCREEN, saved));
  EXPECT_EQ(before, State());

  // 0xFF is sent as FE 00 and 0xFE as FE FE, so 1 FF FE 2 grows from four bytes to six.
  struct Case {
    Bytes plain;
    Bytes escaped;
  } cases[] = {{{0xFF}, {0xFE, 0x00}}, {{0xFE}, {0xFE, 0xFE}}, {{1, 0xFF, 0xFE, 2}, {1, 0xFE, 0x00, 0xFE, 0xFE, 2}}};
  for (const Case& c : cases) {
    Bytes buffer = c.plain;
    buffer.resize(16);
    int length = static_cast<int>(c.plain.size());
    ASSERT_TRUE(Escape_5250_saved_screen(buffer.data(), &length, 16));
    EXPECT_EQ(c.escaped, Bytes(buffer.begin(), buffer.begin() + length));
    // Starts as true so that the check below proves the call cleared it.
    bool trailing = true;
    Unescape_5250_saved_screen(buffer.data(), &length, &trailing);
    EXPECT_EQ(c.plain, Bytes(buffer.begin(), buffer.begin() + length));
    EXPECT_FALSE(trailing);
  }
  Bytes tooSmall = {0xFF, 0xFF, 0, 0};
  int length = 2;
  // Two 0xFF need four bytes and the limit given is three. The call refuses and leaves length at
  // 2.
  EXPECT_FALSE(Escape_5250_saved_screen(tooSmall.data(), &length, 3));
  EXPECT_EQ(2, length);
}

TEST_F(Ds5250SaveRestore, LargestSavedScreenIsSentWhole) {
  // Every position 0xFF and 250 fields: far more than the shared buffer.
  Host({0x04, 0x20});
  Screen5250* s = S();
  memset(s->plane, 0xFF, static_cast<size_t>(Get_5250_screen_size(s)));
  for (int i = 0; i < kMaxFields5250; ++i) {
    // Ten fields a row at columns 0, 13 and so on to 117, each 12 long, leave a free cell between
    // neighbours. 250 of them fill rows 0 to 24 without overlapping, which a restore would reject.
    s->fields[i] = {static_cast<BYTE>(i / 10), static_cast<BYTE>(i % 10 * 13), 12, 0x4000, 0, 0};
  }
  s->field_count = kMaxFields5250;
  s->input_field_count = kMaxFields5250;
  const std::string before = State();
  Host({0x04, 0x02});
  ASSERT_EQ(1u, Records().size());
  const Bytes record = Records()[0];
  EXPECT_GT(record.size(), static_cast<size_t>(kHostSendBufferSize));
  // The length is two bytes, high byte first, and must cover the record even beyond the send
  // buffer's size.
  EXPECT_EQ(record.size(), static_cast<size_t>((record[0] << 8) | record[1]));
  Host({0x04, 0x40});
  Feed(Record(OPCODE_RESTORE_SCREEN, SavedData()));
  EXPECT_EQ(before, State());
}

TEST_F(Ds5250SaveRestore, RestoreTakesNoMoreEntriesThanTheStateBlockCounts) {
  Draw();
  Host({0x04, 0x02});
  Bytes saved = SavedData();
  // Add a third entry before the closing byte; the state block says 2.
  saved.insert(saved.end() - 1, {9, 9, 2, 0, 0x00, 0x40, 0, 0});
  Host({0x04, 0x40});
  Feed(Record(OPCODE_RESTORE_SCREEN, saved));
  // The added entry lies inside the screen and overlaps nothing, so the count alone keeps it out.
  EXPECT_EQ(2, S()->field_count);
  EXPECT_FALSE(Get_5250_data_stream(0)->restore_started);
}

TEST_F(Ds5250SaveRestore, RestoredAddressesAndCountsAreNotTrusted) {
  Draw();
  Host({0x04, 0x02});
  const Bytes saved = Plain(SavedData());
  const size_t block = 3;
  struct Case {
    const char* name;
    // Counts in unescaped bytes. Field entries are 8 bytes each before one closing byte, so the
    // first of two starts at size - 17 and the second at size - 9.
    size_t offset;
    Bytes bytes;
    // True where the layout cannot be used: 0x2C, 0x01 is a count of 300, above the limit of 250,
    // and an entry moved to 4,10 lies inside the first field, which covers columns 9 to 14. Bad
    // addresses or a bad cursor leave text and fields intact.
    bool screenCleared;
  } cases[] = {
      {"addresses", block + 4, {0xEF, 0xBE, 0xAD, 0xDE}, false},
      {"type-ahead buffer", block + 208, {0xEF, 0xBE, 0xAD, 0xDE}, false},
      {"cursor outside", block + 30, {200, 0, 200, 0}, false},
      {"field count 300", block + 46, {0x2C, 0x01}, true},
      {"run address outside", block + kSaveStateBlockSize5250 + 1, {30}, true},
      {"field entry outside", saved.size() - 1 - 16, {40}, true},
      {"entries overlap", saved.size() - 1 - 8, {4, 10}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes tampered = saved;
    std::copy(c.bytes.begin(), c.bytes.end(), tampered.begin() + static_cast<long>(c.offset));
    Host({0x04, 0x40});
    // Read before the restore: the session must keep its own pointer, not the one in the data.
    WORD* typeahead = S()->typeahead;
    Feed(Record(OPCODE_RESTORE_SCREEN, Escaped(tampered)));
    const Screen5250* s = S();
    EXPECT_EQ(typeahead, s->typeahead);
    EXPECT_EQ(0, s->session);
    EXPECT_LT(s->cursor_row, Get_5250_rows(s));
    EXPECT_LT(s->write_position, Get_5250_screen_size(s));
    EXPECT_LE(s->field_count, kMaxFields5250);
    if (c.screenCleared) {
      EXPECT_EQ(0, s->field_count);
      EXPECT_EQ(std::string(12, '.'), Text(2, 3, 12));
    } else {
      EXPECT_EQ("SAVED SCREEN", Text(2, 3, 12));
      EXPECT_EQ(2, s->field_count);
    }
    EXPECT_FALSE(Get_5250_data_stream(0)->restore_started);
    // Whatever the restore did, the next record must be read as ordinary commands.
    Host(Wtd(0, 0, Cat({Sba(1, 1), E("AFTER")})));
    EXPECT_EQ("AFTER", Text(1, 1, 5));
  }
}

TEST_F(Ds5250SaveRestore, RestoreCutShortByItsRecordEndsThere) {
  Draw();
  Host({0x04, 0x02});
  Bytes saved = SavedData();
  // Five bytes are the closing byte and half of the second 8-byte entry. The incomplete entry is
  // not taken, which leaves one field.
  Bytes cut(saved.begin(), saved.end() - 5);  // the last field entry is missing
  Host({0x04, 0x40});
  Feed(Record(OPCODE_RESTORE_SCREEN, cut));
  EXPECT_EQ(1, S()->field_count);
  EXPECT_EQ("SAVED SCREEN", Text(2, 3, 12));
  EXPECT_FALSE(Get_5250_data_stream(0)->restore_started);
  EXPECT_FALSE(Get_5250_data_stream(0)->restoring_fields);
  // The next record is commands again.
  Host(Wtd(0, 0, Cat({Sba(1, 1), E("NEXT")})));
  EXPECT_EQ("NEXT", Text(1, 1, 4));
}

}  // namespace
}  // namespace qx::test
