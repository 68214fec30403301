// What Drovel writes, read by the client's own reader: the catalogue's
// defaults are the client's, every record is taken, edge values land in
// their fields, and every setting the client applies has an item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "client/config/config_file.h"
#include "client/config/device_config.h"
#include "client/config/terminal_config.h"
#include "desktop/cfgmanager/drovel_model.h"
#include "tests/client/config/config_test_support.h"

namespace qx::test {
namespace {

using drovel::Bytes;
using drovel::ItemList;

// Settings the client applies that the catalogue leaves out on purpose.
// Commands 1 and 10 carry scanner runs (the subcommand is the first byte
// of the run), which the scanner setup writes, not one value per setting.
const std::set<std::pair<int, int>> kDeliberateOmissions = [] {
  std::set<std::pair<int, int>> runs;
  for (int subcommand = 0; subcommand <= 255; ++subcommand) {
    runs.insert({1, subcommand});
    runs.insert({10, subcommand});
  }
  return runs;
}();

class DrovelClientReader : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    ASSERT_TRUE(drovel::LoadItemDescriptions(QX_CATALOGUE, &set_.items)) << QX_CATALOGUE;
  }
  void Load(const Bytes& file) {
    WriteDeviceFile(u"\\Config\\HostCfg.bin", std::string(file.begin(), file.end()));
    Load_terminal_config(config_, u"\\Config\\HostCfg.bin");
  }
  drovel::CItemType* Item(int command, int subcommand) {
    for (auto& item : set_.items) {
      if (item->command == command && item->subcommand == subcommand) return item.get();
    }
    return nullptr;
  }
  drovel::RecordSet set_;
};

TEST_F(DrovelClientReader, EveryDefaultIsTheClientsOwnAndEveryRecordIsTaken) {
  // Every item with a default is written with it.
  for (auto& item : set_.items) item->required = !item->defaultText.empty();
  Bytes file;
  ASSERT_TRUE(set_.Write(&file));
  std::vector<BYTE> before(sizeof(TerminalConfig));
  std::memcpy(before.data(), config_, sizeof(TerminalConfig));
  Load(file);
  const auto* after = reinterpret_cast<const BYTE*>(config_);
  for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], before[i]) << "TerminalConfig byte " << i << " changed";
  for (auto& item : set_.items) {
    if (!item->required) continue;
    const auto record = item->MakeDefaultRecord();
    EXPECT_EQ(Apply_terminal_config_record(config_, record->command, record->subcommand, record->data.data(),
                                           record->Length()),
              1)
        << drovel::Narrow(item->name);
  }
}

TEST_F(DrovelClientReader, EdgeValuesLandInTheirFields) {
  struct Case {
    int command, subcommand;
    const char16_t* typed;
    long long (*field)(const TerminalConfig&);
    long long expected;
  };
  const Case cases[] = {
      {0, 14, u"255", [](const TerminalConfig& c) { return (long long)c.PanMarginLeft; }, 255},
      {0, 7, u"65535", [](const TerminalConfig& c) { return (long long)c.ScanBeepFrequency; }, 65535},
      {0, 184, u"4294967295", [](const TerminalConfig& c) { return (long long)c.SerialPrinterBaud; }, 4294967295LL},
      {0, 99, u"1", [](const TerminalConfig& c) { return (long long)c.PrintMarkerRow; }, 0},
      {0, 99, u"255", [](const TerminalConfig& c) { return (long long)c.PrintMarkerRow; }, 254},
      // Strip counts are typed as numbers and written as one byte.
      {3, 150, u"7", [](const TerminalConfig& c) { return (long long)c.ScanTypeStripStart[13]; }, 7},
      {0, 47, u"255", [](const TerminalConfig& c) { return (long long)c.ScanStripStartAll; }, 255},
      {0, 63, u"2", [](const TerminalConfig& c) { return (long long)c.ScanTypeStripStart[14]; }, 2},
  };
  for (const Case& c : cases) {
    drovel::CItemType* item = Item(c.command, c.subcommand);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->ValidateValueText(c.typed));
    drovel::CRawType record;
    item->ParseValueText(c.typed, &record);
    ASSERT_EQ(Apply_terminal_config_record(config_, record.command = item->command,
                                           record.subcommand = item->subcommand, record.data.data(), record.Length()),
              1);
    EXPECT_EQ(c.field(*config_), c.expected) << drovel::Narrow(c.typed);
  }
  drovel::CItemType* marker = Item(0, 101);
  ASSERT_NE(marker, nullptr);
  drovel::CRawType record;
  marker->ParseValueText(u"<<", &record);
  Apply_terminal_config_record(config_, 0, 101, record.data.data(), record.Length());
  EXPECT_STREQ(config_->PrintStartMarker, "<<");
}

TEST_F(DrovelClientReader, EveryShippedDefaultIsAValidValue) {
  EXPECT_EQ(drovel::Clear_invalid_defaults(&set_.items), std::vector<drovel::Text>{});
}

// Every shipped item says what its setting does: none is left with a line
// that only names the client's field or its record, nor with a bare
// number for a name.
TEST_F(DrovelClientReader, EveryItemHasHelpWrittenForIt) {
  const char* const kPlaceholders[] = {"The client keeps this value as", "by its own steps",
                                       "A text the client adds to or strips from", "(command "};
  std::string bare;
  for (auto& item : set_.items) {
    const std::string name = drovel::Narrow(item->name);
    ASSERT_FALSE(item->help.body.empty()) << name;
    const std::string body = drovel::Narrow(item->help.body[0]);
    EXPECT_GE(body.size(), 20u) << name << ": " << body;
    for (const char* placeholder : kPlaceholders) {
      EXPECT_EQ(body.find(placeholder), std::string::npos) << name << ": " << body;
    }
    if (name.rfind("Scan text ", 0) == 0 || name.rfind("Setting ", 0) == 0) bare += " " + name;
  }
  EXPECT_EQ(bare, "") << "items named only by a number";
}

// A sub-folder gathers settings on one subject, named by the words their
// names begin with (the scan texts by their bar-code type); none is a
// stray first word of one or two settings ("Isbn", "N").
TEST_F(DrovelClientReader, EverySubFolderGathersSettingsNamedByItsWords) {
  std::map<std::string, std::vector<std::string>> folders;
  for (auto& item : set_.items) folders[drovel::Narrow(item->path)].push_back(drovel::Narrow(item->name));
  for (const auto& [path, names] : folders) {
    const size_t slash = path.find('\\');
    if (slash == std::string::npos || path.rfind("Scanning texts\\", 0) == 0) continue;
    const std::string sub = path.substr(slash + 1);
    EXPECT_GE(names.size(), 4u) << path;
    const auto lower = [](std::string text) {
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    };
    for (const std::string& name : names) EXPECT_EQ(lower(name).rfind(lower(sub) + " ", 0), 0u) << path << ": " << name;
  }
}

// The records the client takes as bytes (key codes, maps, a reset, the
// answerback's selector and text): the only items typed as hex.
const std::set<std::pair<int, int>> kRawRecords = {{0, 0},   {4, 0},   {4, 20},  {0, 116}, {0, 124}, {0, 143},
                                                   {0, 144}, {0, 145}, {0, 146}, {0, 154}, {0, 155}, {4, 9},
                                                   {4, 35},  {9, 61},  {9, 166}};

size_t Longest_run(const char* bytes, size_t size, char c) {
  size_t longest = 0, run = 0;
  for (size_t i = 0; i < size; ++i) {
    run = bytes[i] == c ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// The longest run of `c` in the client's settings: in their own bytes and
// in the texts and addresses they hold on the heap. A pointer's bytes are
// no setting: one of them may be a 'Q' wherever the heap happens to lie.
size_t Longest_run(const TerminalConfig& config, char c) {
  TerminalConfig copy;
  std::memcpy(static_cast<void*>(&copy), &config, sizeof copy);
  copy.ScanHandlerValueList = nullptr;
  copy.ScanItemList = copy.RfidItemList = copy.MsrItemList = nullptr;
  copy.MonitorAllowedAddresses = nullptr;
  copy.UnableToConnectText = copy.WebHeapText22 = copy.WebHeapText24 = copy.VoiceScreenText = nullptr;
  size_t longest = Longest_run(reinterpret_cast<const char*>(&copy), sizeof copy, c);
  for (const char* text : {config.UnableToConnectText, config.WebHeapText22, config.WebHeapText24,
                           config.VoiceScreenText})
    if (text) longest = std::max(longest, Longest_run(text, std::strlen(text), c));
  for (const MonitorAddress* a = config.MonitorAllowedAddresses; a; a = a->next)
    longest = std::max(longest, Longest_run(a->address, sizeof a->address, c));
  return longest;
}

// Each setting is shown as what the client reads: a switch or a choice
// as its named options, a number with its range, a text with the length
// the client's field holds; only the records the client takes as bytes
// are typed as hex.
TEST_F(DrovelClientReader, EverySettingIsShownAsWhatItIs) {
  std::string wrong;
  for (auto& item : set_.items) {
    const std::string name = drovel::Narrow(item->name);
    const int type = item->type;
    const bool raw = type == drovel::kBinary || type == drovel::kRevBinary;
    if (raw != (kRawRecords.count({item->command, item->subcommand}) == 1)) wrong += " raw:" + name;
    if (!item->options.empty()) {
      // Every option is a value the client takes, shown again by its name.
      for (const drovel::Text& option : item->options) {
        const drovel::Text label = option.substr(0, option.find(u'='));
        drovel::CRawType record;
        if (!item->ValidateValueText(label)) {
          wrong += " option:" + name;
          continue;
        }
        item->ParseValueText(label, &record);
        if (item->GetDisplayText(record) != label) wrong += " option-shown:" + name;
      }
      continue;
    }
    const bool number = type == drovel::kByte || type == drovel::kWord || type == drovel::kSignedByte;
    if (number && (item->max <= 0 || item->min > item->max)) wrong += " range:" + name;
    if (number && item->min == 0 && item->max == 1) wrong += " switch-without-names:" + name;
    if (type == drovel::kDWord && item->help.range != u"0 to 4294967295" && item->max <= 0) wrong += " range:" + name;
    const bool text = type == drovel::kString || type == drovel::kStringZ;
    if (text && item->max <= 0) wrong += " length:" + name;
    if ((number || text || type == drovel::kDWord) && item->help.range.empty()) wrong += " help-range:" + name;
    if (!text || item->max <= 0) continue;
    // The longest text the item takes lands whole in the client's field,
    // and the field holds no more: one character more is cut.
    for (int extra : {0, 1}) {
      const drovel::Text typed(item->max + extra, u'Q');
      drovel::CRawType record;
      item->ParseValueText(typed, &record);
      if (typed.size() + (type == drovel::kStringZ) > 255) continue;
      Set_terminal_config_defaults(config_);
      Apply_terminal_config_record(config_, item->command, item->subcommand, record.data.data(), record.Length());
      const size_t kept = Longest_run(*config_, 'Q');
      if (kept != 0 && kept != size_t(item->max)) {
        wrong += " length " + std::to_string(item->max) + " holds " + std::to_string(kept) + ":" + name;
      }
    }
    EXPECT_FALSE(item->ValidateValueText(drovel::Text(item->max + 1, u'Q'))) << name;
  }
  EXPECT_EQ(wrong, "");
}

// What a person chooses or types in Drovel is what the client takes, from
// the file as Drovel writes it.
TEST_F(DrovelClientReader, ChoicesNumbersAndTextsReachTheClient) {
  struct Case {
    int command, subcommand;
    const char16_t* chosen;
    long long (*field)(const TerminalConfig&);
    long long expected;
  };
  const Case cases[] = {
      {0, 164, u"Off", [](const TerminalConfig& c) { return (long long)c.CapsLockMode; }, 2},
      {0, 171, u"On", [](const TerminalConfig& c) { return (long long)c.MonochromeView; }, 1},
      {0, 174, u"On", [](const TerminalConfig& c) { return (long long)c.WebSetting174; }, 1},
      {0, 185, u"Even", [](const TerminalConfig& c) { return (long long)c.SerialPrinterParity; }, 2},
      {0, 179, u"Bold", [](const TerminalConfig& c) { return (long long)c.FontWeight; }, 700},
      {0, 130, u"-3", [](const TerminalConfig& c) { return (long long)c.ScreenSizeSetting130; }, -3},
      {0, 14, u"9", [](const TerminalConfig& c) { return (long long)c.PanMarginLeft; }, 9},
      {5, 3, u"19200", [](const TerminalConfig&) { return (long long)g_ComDataConfig.ComBaudIndex; }, 8},
  };
  for (const Case& c : cases) {
    drovel::CItemType* item = Item(c.command, c.subcommand);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->ValidateValueText(c.chosen)) << drovel::Narrow(c.chosen);
    auto record = std::make_unique<drovel::CRawType>();
    record->command = item->command;
    record->subcommand = item->subcommand;
    item->ParseValueText(c.chosen, record.get());
    item->records.push_back(std::move(record));
  }
  drovel::CItemType* password = Item(0, 125);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->name, u"Advanced configuration password");
  auto record = std::make_unique<drovel::CRawType>();
  password->ParseValueText(u"FIFTEEN-LETTERS", record.get());
  record->subcommand = 125;
  password->records.push_back(std::move(record));
  Bytes file;
  ASSERT_TRUE(set_.Write(&file));
  Load(file);
  for (const Case& c : cases) EXPECT_EQ(c.field(*config_), c.expected) << drovel::Narrow(c.chosen);
  EXPECT_STREQ(config_->AdvancedConfigPassword, "FIFTEEN-LETTERS");
}

// A value out of its range is refused with the range; a text longer than
// the client's field with its length.
TEST_F(DrovelClientReader, RefusalsSayTheRangeOrLength) {
  struct Case {
    int command, subcommand;
    const char16_t* typed;
    unsigned message;
    int64_t min, max;
  };
  const Case cases[] = {
      {0, 14, u"300", drovel::kMsgValueRange, 0, 255},
      {4, 61, u"29", drovel::kMsgValueRange, 1, 28},
      {0, 125, u"SIXTEEN-LETTERS!", drovel::kMsgTextLength, 0, 15},
      {0, 20, u"twenty characters!!!", drovel::kMsgTextLength, 0, 19},
  };
  for (const Case& c : cases) {
    drovel::CItemType* item = Item(c.command, c.subcommand);
    ASSERT_NE(item, nullptr);
    drovel::Refusal why;
    EXPECT_FALSE(item->ValidateValueText(c.typed, &why)) << drovel::Narrow(c.typed);
    EXPECT_EQ(why.message, c.message) << drovel::Narrow(c.typed);
    EXPECT_EQ(why.min, c.min);
    EXPECT_EQ(why.max, c.max);
  }
}

// The settings README.md, docs/connecting.md and docs/desktop-tools.md
// tell a person to look for in Drovel, under the folder and with the
// option names they give.
TEST_F(DrovelClientReader, TheSettingsTheDocsNameAreWhereTheySay) {
  struct Case {
    const char16_t* path;
    const char16_t* name;
    std::vector<drovel::Text> options;
  };
  const Case cases[] = {
      {u"Passwords", u"Advanced configuration password", {}},
      {u"Passwords", u"Terminal configuration password", {}},
      {u"Passwords", u"Exit password", {}},
      {u"Network", u"Session start-up limit", {}},
      {u"Screen", u"Battery indicator", {u"Never=0", u"Up to its threshold=1", u"Always=2"}},
      {u"Screen", u"Status indicator position", {}},
      {u"Screen", u"Pan margin left", {}},
      {u"Screen", u"Monochrome view", {u"Off=0", u"On=1"}},
      {u"Keys", u"Swap Enter and line feed", {u"Off=0", u"On=1"}},
      {u"VT and HP", u"Backspace sends DEL", {u"Off=0", u"On=1"}},
  };
  for (const Case& c : cases) {
    const drovel::CItemType* found = nullptr;
    for (auto& item : set_.items) found = item->name == c.name ? item.get() : found;
    ASSERT_NE(found, nullptr) << drovel::Narrow(c.name);
    EXPECT_EQ(found->path, c.path) << drovel::Narrow(c.name);
    EXPECT_EQ(found->options, c.options) << drovel::Narrow(c.name);
  }
}

// The Monochrome view box opens on a choice and its help names it (it
// opened empty, and the help named no default): off, as the client keeps
// it without a record on a colour display.
TEST_F(DrovelClientReader, MonochromeViewOpensOnItsDefault) {
  const drovel::CItemType* found = Item(0, 171);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->defaultText, u"0");
  EXPECT_EQ(found->help.defaultText, u"Off");
}

// Every choice opens on one of its options and its help names that one:
// four of them (Remove data identifiers, Client modifier keys, Field exit
// second mode, Append to the network log) opened on nothing, with no
// default in their help.
TEST_F(DrovelClientReader, EveryChoiceOpensOnAnOptionItsHelpNames) {
  int choices = 0;
  for (const auto& item : set_.items) {
    if (item->options.empty()) continue;
    ++choices;
    SCOPED_TRACE(std::to_string(item->command) + ":" + std::to_string(item->subcommand));
    const std::u16string shown = item->OptionValueToName(item->defaultText);
    EXPECT_NE(std::find(item->options.begin(), item->options.end(), shown + u"=" + item->defaultText),
              item->options.end())
        << "opens on nothing chosen";
    EXPECT_EQ(item->help.defaultText, shown) << "the help names no default";
  }
  EXPECT_GT(choices, 100);
}

TEST_F(DrovelClientReader, EverySettingTheClientAppliesHasAnItem) {
  std::set<std::pair<int, int>> described;
  for (auto& item : set_.items) described.insert({item->command, item->subcommand});
  std::string missing;
  const BYTE data[8] = {};
  for (int command = 0; command <= 10; ++command) {
    for (int subcommand = 0; subcommand <= 255; ++subcommand) {
      if (!Apply_terminal_config_record(config_, BYTE(command), BYTE(subcommand), data, sizeof data)) continue;
      if (described.count({command, subcommand}) || kDeliberateOmissions.count({command, subcommand})) continue;
      missing += " " + std::to_string(command) + ":" + std::to_string(subcommand);
    }
  }
  EXPECT_EQ(missing, "") << "applied by the client, without a catalogue item";
}

}  // namespace
}  // namespace qx::test
