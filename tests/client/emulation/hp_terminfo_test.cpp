// The HP session against the system's terminfo entry hp70092: the bytes
// `tput -T hp70092` prints for each drawing capability act on the screen
// as the capability means, and with the keypad transmitting (smkx) each
// HP key sends the bytes of its key capability. Fails without tput or
// the entry (Debian's ncurses-term).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "client/display/key_names.h"
#include "tests/client/emulation/hp_fixture.h"

namespace qx::test {
namespace {

constexpr const char* kWithoutEntry = "needs tput and the hp70092 terminfo entry (package ncurses-term)";

// The bytes of one capability, or "" when tput has none (or fails).
std::string Tput(const std::string& arguments) {
  std::string command = "tput -T hp70092 " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  return pclose(pipe) == 0 ? out : "";
}

bool Entry_installed() { return Tput("cols") == "80\n"; }

class HpTerminfoTest : public HpTest {
 protected:
  void SetUp() override {
    HpTest::SetUp();
    if (!Entry_installed()) GTEST_FAIL() << kWithoutEntry;
  }

 public:
  // For the checks of the capability table.
  std::string RowText(int row) { return Row(row); }
  int ClassAt(int row, int column) { return Class(row, column); }
  int SetAt(int row, int column) { return Set(row, column); }
  bool RunStartAt(int row, int column) { return RunStart(row, column); }
  std::string CursorText() { return Cursor(); }
  const ScreenVthp* RecordOf() { return Record(); }

 protected:
  // A capability that must exist in the entry.
  std::string Cap(const std::string& arguments) {
    std::string bytes = Tput(arguments);
    EXPECT_FALSE(bytes.empty()) << arguments;
    return bytes;
  }
};

TEST_F(HpTerminfoTest, DrawingCapabilitiesActAsTheyMean) {
  struct Case {
    const char* name;
    std::string setup;        // host bytes first (capabilities in braces below)
    std::string capabilities; // tput arguments, one capability per line
    std::function<void(HpTerminfoTest*)> check;
  };
  const auto cursor = [](const char* expected) {
    return [expected](HpTerminfoTest* s) { EXPECT_EQ(s->CursorText(), expected); };
  };
  const std::vector<Case> cases = {
      {"cup", "", "cup 5 10", cursor("5,10")},
      {"vpa keeps the column", "abc", "vpa 7", cursor("7,3")},
      {"hpa keeps the row", "\r\n", "hpa 12", cursor("1,12")},
      {"cuu1 cud1 cuf1 cub1 cr", "", "cup 5 5\ncuu1\ncuu1\ncud1\ncuf1\ncuf1\ncub1", cursor("4,6")},
      {"cr", "abc", "cr", cursor("0,0")},
      {"clear", "abc\r\ndef", "clear",
       [](HpTerminfoTest* s) {
         EXPECT_EQ(s->CursorText(), "0,0");
         EXPECT_EQ(s->RecordOf()->cells[0], 0);
         EXPECT_EQ(s->RecordOf()->cells[160], 0);
       }},
      {"el", "abcdef", "cup 0 2\nel", [](HpTerminfoTest* s) { EXPECT_EQ(s->RowText(0), "ab"); }},
      {"il1", "a\r\nb", "cup 0 0\nil1",
       [](HpTerminfoTest* s) {
          EXPECT_EQ(s->RowText(0), "");
         EXPECT_EQ(s->RowText(1), "a");
         EXPECT_EQ(s->RowText(2), "b");
       }},
      {"dl1", "a\r\nb\r\nc", "cup 1 0\ndl1",
       [](HpTerminfoTest* s) {
          EXPECT_EQ(s->RowText(1), "c");
         EXPECT_EQ(s->RowText(2), "");
       }},
      {"dch1", "abcdef", "cup 0 1\ndch1", [](HpTerminfoTest* s) { EXPECT_EQ(s->RowText(0), "acdef"); }},
      {"smir rmir", "abc", "cup 0 1\nsmir\n{XY}\nrmir\n{Z}",
       [](HpTerminfoTest* s) { EXPECT_EQ(s->RowText(0), "aXYZc"); }},
      {"ri at the top", "a", "cup 0 0\nri",
       [](HpTerminfoTest* s) {
          EXPECT_EQ(s->RowText(0), "");
         EXPECT_EQ(s->RowText(1), "a");
         EXPECT_EQ(s->CursorText(), "0,0");
       }},
      {"hts ht tbc", "", "hpa 8\nhts\nhpa 30\nhts\ncr\nht\n{x}\nht\n{y}\ntbc\nht", cursor("1,0")},
      {"cbt to the stop before", "", "hpa 4\nhts\nhpa 9\ncbt", cursor("0,4")},
      {"bel", "ab", "bel", cursor("0,2")},
      {"rev bold smso", "", "{a}\nrev\n{b}\nbold\n{c}\nsmso\n{d}\nsgr0\n{e}",
       [](HpTerminfoTest* s) {
          EXPECT_EQ(s->RowText(0), "abcde");
         for (int column : {1, 2, 3}) EXPECT_EQ(s->ClassAt(0, column), 1) << column;
         EXPECT_EQ(s->ClassAt(0, 0), 0);
         EXPECT_EQ(s->ClassAt(0, 4), 0);
       }},
      {"blink dim smul rmul rmso", "", "blink\n{a}\ndim\n{b}\nsmul\n{c}\nrmul\n{d}\nsmso\nrmso\n{e}",
       [](HpTerminfoTest* s) {
          for (int column = 0; column < 5; ++column) EXPECT_EQ(s->ClassAt(0, column), 0) << column;
         EXPECT_TRUE(s->RunStartAt(0, 0));
         EXPECT_TRUE(s->RunStartAt(0, 4));
       }},
      {"smacs rmacs", "", "smacs\n{lqk,.}\nrmacs\n{,}",
       [](HpTerminfoTest* s) {
          EXPECT_EQ(s->RowText(0), "lqk-|,");
         EXPECT_EQ(s->SetAt(0, 0), 1);
         EXPECT_EQ(s->SetAt(0, 5), 0);
       }},
      {"smkx rmkx", "", "smkx",
       [](HpTerminfoTest* s) { EXPECT_EQ(s->RecordOf()->hp.strap_a, 1); }},
      {"rmkx", "\x1b&s1A", "rmkx",
       [](HpTerminfoTest* s) { EXPECT_EQ(s->RecordOf()->hp.strap_a, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartHp();
    Feed(c.setup);
    size_t from = 0;
    while (from < c.capabilities.size()) {
      size_t end = c.capabilities.find('\n', from);
      if (end == std::string::npos) end = c.capabilities.size();
      std::string line = c.capabilities.substr(from, end - from);
      from = end + 1;
      if (line.front() == '{') {
        Feed(line.substr(1, line.size() - 2));
      } else {
        Feed(Cap(line));
      }
    }
    c.check(this);
  }
}

// Each HP key name with the capability that names its bytes.
TEST_F(HpTerminfoTest, KeysSendTheirKeyCapabilitiesWithTheKeypadTransmitting) {
  const struct {
    const char* keyName;
    const char* capability;
  } keys[] = {
      {"F1", "kf1"}, {"F2", "kf2"}, {"F3", "kf3"}, {"F4", "kf4"},
      {"F5", "kf5"}, {"F6", "kf6"}, {"F7", "kf7"}, {"F8", "kf8"},
      {"Cursor Up", "kcuu1"}, {"Cursor Down", "kcud1"}, {"Cursor Left", "kcub1"},
      {"Cursor Right", "kcuf1"}, {"Backspace", "kbs"}, {"Delete Char", "kdch1"},
      {"Insert Char", "kich1"}, {"Insert Line", "kil1"}, {"Delete Line", "kdl1"},
      {"Clear Line", "kel"}, {"Clear Display", "ked"}, {"Next Screen", "knp"},
      {"Prev Screen", "kpp"}, {"Scroll Up", "kind"}, {"Scroll Down", "kri"},
  };
  const KeyNameList& list = Key_name_list(kKeyNamesHp);
  StartHp();
  Feed(Cap("smkx"));
  for (const auto& k : keys) {
    SCOPED_TRACE(k.keyName);
    const KeyNameEntry* entry = nullptr;
    for (int i = 0; i < list.count && !entry; ++i) {
      if (std::string(list.entries[i].name) == k.keyName) entry = &list.entries[i];
    }
    ASSERT_NE(entry, nullptr);
    std::string expected = Cap(k.capability);
    // User keys transmit with the reply terminator once the host's DC1
    // allows it.
    bool userKey = k.keyName[0] == 'F';
    if (userKey) {
      Feed("\x11");
      expected += "\r";
    }
    TakeSent();
    Key(entry->code);
    EXPECT_EQ(TakeSent(), expected);
  }
  // With insert mode on the Insert Char key ends it: krmir.
  Feed(Cap("smir"));
  Key(0x5300);
  EXPECT_EQ(TakeSent(), Cap("krmir"));
}

}  // namespace
}  // namespace qx::test
