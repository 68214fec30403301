// The Language page: which device and host code pages and keyboards each
// kind of host is offered, how the lists follow each other, and what is
// stored.
#include <gmock/gmock.h>

#include <cstring>

#include "desktop/hostprofiles/keyboard_types.h"
#include "shared/codepage/codepage_list.h"
#include "tests/desktop/hostprofiles/yarrowby_fixture.h"

namespace yarrowby::test {
namespace {

using Texts = std::vector<std::u16string>;

// Keeps the order of the list box, so a comparison with a written list checks the sorting as well
// as the entries.
Texts Items(HWND page, int id) {
  Texts texts;
  for (int k = 0; k < qx::ui::ItemCount(page, id); ++k) texts.push_back(qx::ui::ItemText(page, id, k));
  return texts;
}

// Expected entries go through the same name lookup as the product, so a test pins down code page
// numbers and not the wording of their names.
std::u16string Name(DWORD codePage) { return Get_code_page_display_name(codePage); }

class LanguagePageTest : public YarrowbyTest {
 protected:
  // Must run before the dialog opens, or the page takes the host for one of an unknown type. The
  // slot wants a char*, hence the cast; the literal behind it must not be written to.
  void KnowDoubleByte5250() { termTypes_[2] = const_cast<char*>("ibm-5555-c01"); }
  // The Language page of the first host; `local` as with /LangLocal.
  void OnLanguagePage(const std::function<void(HWND page)>& drive, bool local = false) {
    PageOptions options;
    options.showLanguagePage = true;
    options.allCodePages = !local;
    RunDialog(
        [&](HWND dialog, CYarrowbyDlg& dlg) {
          qx::ui::ChooseItem(dialog, kHostList, 0);
          // A failed ASSERT leaves only this lambda: the drive and the OK click are skipped, while
          // the checks after OnLanguagePage still run.
          ASSERT_TRUE(dlg.m_sheet.SetActivePage(&dlg.m_pageLanguage));
          drive(PageWindow(dialog));
          // OK carries the choices into the host, which is why tests read the stored fields only
          // after OnLanguagePage returns.
          qx::ui::ClickButton(dialog, kOkButton);
        },
        options);
  }
};

TEST_F(LanguagePageTest, WithoutIbm5555OnlyTheBuiltInTablesAreOfferedToIbmHosts) {
  AddHost(u"h", u"IBM-3179-2");
  OnLanguagePage([](HWND page) {
    // The whole list is compared, so an extra code page or a none entry that isn't last fails
    // here.
    EXPECT_EQ(Items(page, 1042), (Texts{Name(37), Name(500), Name(1140), Name(1148), u"(none)"}));
    EXPECT_TRUE(qx::ui::ControlEnabled(page, 1042));
    const Texts device = Items(page, 1041);
    EXPECT_THAT(device, ::testing::Contains(Name(1252)));
    // Inside this loop `page` is a code page number and hides the window handle; the device list
    // was read beforehand, so nothing here needs the window.
    for (DWORD page : {932u, 936u, 65001u, 37u, 1200u})
      EXPECT_THAT(device, ::testing::Not(::testing::Contains(Name(page)))) << page;
    EXPECT_EQ(device.back(), u"(none)");
    EXPECT_FALSE(qx::ui::ControlVisible(page, 1043));
    EXPECT_TRUE(qx::ui::ControlVisible(page, 1044));
    // No host code page: only the none entry, disabled.
    EXPECT_EQ(Items(page, 1044), Texts{u"(none)"});
    EXPECT_FALSE(qx::ui::ControlEnabled(page, 1044));
    // Choosing a host code page refills the keyboard list and enables it; the same list held just
    // the none entry a moment ago.
    qx::ui::ChooseItemByText(page, 1042, Name(37));
    EXPECT_EQ(Items(page, 1044), (Texts{u"Brazilian Portuguese", u"Japan United States Basic", u"Netherlands",
                                        u"Portugal", u"U.S./Canada"}));
    EXPECT_TRUE(qx::ui::ControlEnabled(page, 1103));
    qx::ui::ChooseItemByText(page, 1044, u"U.S./Canada");
    qx::ui::ChooseItemByText(page, 1041, Name(1252));
  });
  // The device code page lands in nCodePage and the host code page in nConversionType; the
  // keyboard is stored as its code, "USB" for the row U.S./Canada.
  EXPECT_EQ(Host_body(hosts_)->nCodePage, 1252);
  EXPECT_EQ(Host_body(hosts_)->nConversionType, 37);
  EXPECT_STREQ(Host_body(hosts_)->szKeyboardType, "USB");
}

TEST_F(LanguagePageTest, VtHostsAreOfferedEveryScriptButNoHostCodePageWithoutIbm5555) {
  AddHost(u"h", u"VT220");
  OnLanguagePage([](HWND page) {
    const Texts device = Items(page, 1041);
    // 932 and 936 are offered here although the IBM-3179-2 host above is refused them: the device
    // list depends on the kind of host.
    for (DWORD page : {932u, 936u, 949u, 950u, 1252u}) EXPECT_THAT(device, ::testing::Contains(Name(page))) << page;
    for (DWORD page : {65001u, 37u, 20290u})
      EXPECT_THAT(device, ::testing::Not(::testing::Contains(Name(page)))) << page;
    EXPECT_EQ(Items(page, 1042), Texts{u"(none)"});
    EXPECT_FALSE(qx::ui::ControlEnabled(page, 1042));
    EXPECT_FALSE(qx::ui::ControlEnabled(page, 1040));
    EXPECT_FALSE(qx::ui::ControlVisible(page, 1044));
    EXPECT_FALSE(qx::ui::ControlVisible(page, 1103));
  });
}

TEST_F(LanguagePageTest, TheDeviceCodePageRestrictsTheHostCodePagesOfADoubleByteHost) {
  KnowDoubleByte5250();
  HostBody& host = AddHost(u"h", u"IBM-5555-C01");
  // Stored before the dialog opens, so the host list is already narrowed to Japanese on its first
  // display.
  host.nCodePage = 932;
  OnLanguagePage([](HWND page) {
    EXPECT_TRUE(qx::ui::ControlVisible(page, 1043));
    const Texts japanese = Items(page, 1042);
    EXPECT_THAT(japanese, ::testing::Contains(Name(20290)));
    for (const std::u16string& name : japanese)
      if (name != u"(none)") {
        // Turns each shown name back into a number and asks for its script; the none entry is left
        // out because it names no code page.
        EXPECT_EQ(Get_code_page_script(Find_code_page_by_name(name.c_str())), DWORD(CPSCRIPT_JAPANESE));
      }
    // 20290 is picked while the list is narrowed. Setting the device to none then rebuilds the
    // list with every script, and the choice has to survive that.
    qx::ui::ChooseItemByText(page, 1042, Name(20290));
    qx::ui::ChooseItemByText(page, 1041, u"(none)");
    const Texts any = Items(page, 1042);
    EXPECT_THAT(any, ::testing::IsSupersetOf({Name(20290), Name(37), Name(870)}));
    EXPECT_EQ(qx::ui::ControlText(page, 1042), Name(20290)) << "the host code page stays chosen";
  });
  // The none entry is stored as 0.
  EXPECT_EQ(Host_body(hosts_)->nCodePage, 0);
  EXPECT_EQ(Host_body(hosts_)->nConversionType, 20290);
}

TEST_F(LanguagePageTest, AStoredCodeShowsAsItsFirstRowAndAnUninstalledCodePageIsDropped) {
  KnowDoubleByte5250();
  HostBody& host = AddHost(u"h", u"IBM-3179-2");
  host.nCodePage = 709;  // listed, but nothing converts it
  host.nConversionType = 870;
  // Four bytes, so the terminator is copied too. The code is in lower case on purpose: it must
  // still find its row, and OK writes it back as "YGI".
  std::memcpy(host.szKeyboardType, "ygi", 4);
  // The only test that passes `local`, which turns allCodePages off.
  OnLanguagePage(
      [](HWND page) {
        EXPECT_EQ(qx::ui::ControlText(page, 1041), u"(none)");
        EXPECT_EQ(qx::ui::ControlText(page, 1042), Name(870));
        EXPECT_EQ(qx::ui::ControlText(page, 1044), u"Croatia");
        EXPECT_THAT(Items(page, 1044), ::testing::ElementsAre(u"Croatia", u"Czech Republic", u"Hungary",
                                                              u"Latin-2/ROECE", u"Poland", u"Romania",
                                                              u"Serbia (Latin)", u"Slovakia", u"Slovenia"));
        EXPECT_TRUE(qx::ui::ControlVisible(page, 1043));
      },
      true);
  EXPECT_EQ(Host_body(hosts_)->nCodePage, 0);
  EXPECT_EQ(Host_body(hosts_)->nConversionType, 870);
  EXPECT_STREQ(Host_body(hosts_)->szKeyboardType, "YGI");
}

TEST(KeyboardTypes, HaveThreeLetterCodesAndAreOrderedByName) {
  int ygi = 0;
  for (const KeyboardTypeEntry& row : g_KeyboardTypes) {
    EXPECT_EQ(std::strlen(row.code), 3u) << qx::NarrowUtf8(row.displayName);
    // Adds 1 for each match. Three rows share the code YGI, so a stored code can't tell them apart
    // and the page shows the first of them, Croatia.
    ygi += std::string(row.code) == "YGI";
  }
  EXPECT_EQ(ygi, 3);
  // Only the two ends of the table are checked for the order by name.
  EXPECT_EQ(std::u16string(g_KeyboardTypes[0].displayName), u"Albania");
  EXPECT_EQ(std::u16string(g_KeyboardTypes[kKeyboardTypeCount - 1].displayName), u"Vietnam Euro");
}

}  // namespace
}  // namespace yarrowby::test
