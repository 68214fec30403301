// What Drovel writes, read by the client's own reader: the catalogue's
// defaults are the client's, every record is taken, edge values land in
// their fields, and every setting the client applies has an item.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "client/config/config_file.h"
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
