// Every desktop tool's menus: a shortcut a menu text shows is one the
// tool's accelerators take, for that command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/loader/resource.h"
#include "resources/compiler/script.h"
#include "platform/core/codepage.h"

namespace qx::test {
namespace {

constexpr WORD kVirtKey = 0x01, kShift = 0x04, kControl = 0x08, kAlt = 0x10, kLast = 0x80;

struct Accelerator {
  WORD flags;
  WORD key;
  WORD command;
};

// A key the tool takes elsewhere than in its accelerator table, or through
// an accelerator whose command stands for the item's.
struct Elsewhere {
  const char* script;
  const char* shortcut;
  WORD item;
  WORD command;  // the accelerator's command; 0 when the view takes the key itself
};
const Elsewhere kElsewhere[] = {
    // Brantome's key view moves between and removes keys itself.
    {"desktop/kbdesign/resources/kbdesign.rsc", "Del", 32780, 0},
    {"desktop/kbdesign/resources/kbdesign.rsc", "Tab", 32781, 0},
    {"desktop/kbdesign/resources/kbdesign.rsc", "Shift+Tab", 32785, 0},
    // Gridmorph's Delete removes whatever is selected; F1 is the help command.
    {"desktop/reformatdesign/resources/gridmorph.rsc", "Del", 32777, 32817},
    {"desktop/reformatdesign/resources/gridmorph.rsc", "Del", 32783, 32817},
    {"desktop/reformatdesign/resources/gridmorph.rsc", "Del", 32812, 32817},
    {"desktop/reformatdesign/resources/gridmorph.rsc", "F1", 57667, 57670},
};

const char* const kScripts[] = {
    "desktop/cfgmanager/drovel.rsc",       "desktop/cfgmanager/resources/ENUDrovel.rsc",
    "desktop/hostprofiles/yarrowby.rsc",   "desktop/hostprofiles/resources/ResourceENU_7_3.rsc",
    "desktop/kbdesign/resources/kbdesign.rsc", "desktop/reformatdesign/resources/gridmorph.rsc",
    "desktop/resedit/lumquist.rsc",        "desktop/scriptedit/resources/quillet.rsc",
};

// "Ctrl+Shift+F7" as accelerator flags and a virtual key; false for a name
// this test does not know, so that a new one is noticed.
bool ParseShortcut(std::string text, WORD& flags, WORD& key) {
  flags = kVirtKey;
  for (;;) {
    if (text.rfind("Ctrl+", 0) == 0) flags |= kControl, text.erase(0, 5);
    else if (text.rfind("Shift+", 0) == 0) flags |= kShift, text.erase(0, 6);
    else if (text.rfind("Alt+", 0) == 0) flags |= kAlt, text.erase(0, 4);
    else break;
  }
  struct Named { const char* name; WORD key; };
  static const Named kNamed[] = {{"Del", 0x2E}, {"Tab", 0x09}, {"Page Up", 0x21}, {"Page Down", 0x22},
                                 {"Home", 0x24}, {"End", 0x23}, {"Ins", 0x2D}, {"Enter", 0x0D},
                                 {"Backspace", 0x08}};
  for (const Named& named : kNamed)
    if (text == named.name) return key = named.key, true;
  if (text.size() == 1 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= '0' && text[0] <= '9')))
    return key = static_cast<WORD>(text[0]), true;
  if (text.size() >= 2 && text[0] == 'F') {
    const int number = std::atoi(text.c_str() + 1);
    if (number >= 1 && number <= 24) return key = static_cast<WORD>(0x6F + number), true;
  }
  return false;
}

struct Shortcut {
  std::string text;
  WORD item;
};

void CollectShortcuts(const std::vector<resource::MenuItem>& items, std::vector<Shortcut>& out) {
  for (const resource::MenuItem& item : items) {
    if (item.popup) CollectShortcuts(item.children, out);
    const size_t tab = item.text.find(u'\t');
    if (item.popup || item.separator || tab == std::u16string::npos) continue;
    out.push_back({NarrowUtf8(item.text.substr(tab + 1)), static_cast<WORD>(item.id)});
  }
}

TEST(DesktopMenus, EveryShortcutAMenuShowsIsAnAcceleratorForItsCommand) {
  for (const char* script : kScripts) {
    SCOPED_TRACE(script);
    const std::string path = std::string(QX_SOURCE_DIR) + "/" + script;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    rc::Output output;
    std::string error;
    ASSERT_TRUE(rc::CompileScript(text, path, {{QX_SOURCE_DIR}}, output, error)) << error;
    std::vector<Accelerator> accelerators;
    std::vector<Shortcut> shortcuts;
    for (const resource::ResourceItem& item : output.items) {
      if (!item.type.isId) continue;
      if (item.type.id == 9) {
        for (size_t at = 0; at + 8 <= item.data.size(); at += 8) {
          auto word = [&](size_t offset) {
            return static_cast<WORD>(item.data[at + offset] | item.data[at + offset + 1] << 8);
          };
          accelerators.push_back({static_cast<WORD>(word(0) & ~kLast), word(2), word(4)});
        }
      } else if (item.type.id == 4) {
        resource::MenuTemplate menu;
        ASSERT_TRUE(resource::ParseMenuTemplate(item.data.data(), item.data.size(), menu));
        CollectShortcuts(menu.items, shortcuts);
      }
    }
    for (const Shortcut& shortcut : shortcuts) {
      SCOPED_TRACE(shortcut.text + " for " + std::to_string(shortcut.item));
      WORD flags = 0, key = 0;
      ASSERT_TRUE(ParseShortcut(shortcut.text, flags, key));
      WORD command = shortcut.item;
      bool viewTakesIt = false;
      for (const Elsewhere& elsewhere : kElsewhere)
        if (std::strcmp(elsewhere.script, script) == 0 && shortcut.text == elsewhere.shortcut &&
            elsewhere.item == shortcut.item)
          command = elsewhere.command, viewTakesIt = elsewhere.command == 0;
      if (viewTakesIt) continue;
      bool found = false;
      for (const Accelerator& accelerator : accelerators)
        found |= accelerator.flags == flags && accelerator.key == key && accelerator.command == command;
      EXPECT_TRUE(found);
    }
  }
}

}  // namespace
}  // namespace qx::test
