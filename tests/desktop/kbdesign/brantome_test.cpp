// Brantome as a person uses it, headless: start-up and its two modes, the
// file list, the property form's rules, the keyboard view's mouse, edges,
// blending and zoom, printing, importing a picture, and the compile after
// a save read back by the client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>

#include "desktop/kbdesign/kb_bitmap.h"
#include "platform/fs/fs.h"
#include "platform/gdi/gdi_draw.h"
#include "desktop/kbdesign/kb_keynames.h"
#include "platform/mfc/automation.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/print.h"
#include "platform/ui/commdlg.h"
#include "shared/keyboard/kbb_file.h"
#include "tests/desktop/kbdesign/brantome_support.h"
#include "tests/support/golden.h"

namespace kbtest {
namespace {

// One keyboard of width 160 and height 59 at (0, 181) with keys the tests
// name, in the written form.
constexpr char kSmallFile[] =
    "; small\r\n\r\ndefine_kbd,ALPHA,0\r\nkbd_position 0,181\r\nkbd_size 160,59\r\nemulation 2\r\n"
    "key \"A\",0,0,14,14,0,65,0\r\nkey \"F\",0,14,14,14,0,15104,0\r\nkey \"\",0,28,14,14,0,65,0\r\n"
    "key \"NUM\",0,44,14,14,1,1,0\r\nend_kbd,ALPHA\r\n"
    "define_kbd,NUM,0\r\nkbd_position 0,181\r\nkbd_size 160,59\r\nemulation 8\r\n"
    "key \"E\",0,0,14,14,0,13,0\r\nend_kbd,NUM\r\n";

class BrantomeStart : public BrantomeTest {};

TEST_F(BrantomeStart, AnEmptyFolderGetsTheBuiltInFilesAndTheFirstIsOpened) {
  ASSERT_TRUE(Start());
  for (const char* name : {"EM3270", "EM5250", "EMHP", "EMNONE", "EMNUM", "EMVT", "EMWEB"}) {
    struct stat info{};
    EXPECT_EQ(stat((CurrentFolder() + "/" + name + ".KB").c_str(), &info), 0) << name;
    EXPECT_EQ(stat((CurrentFolder() + "/" + name + ".KBB").c_str(), &info), 0) << name;
  }
  EXPECT_EQ(Doc()->GetTitle(), CString(u"EM3270.KB"));
  EXPECT_EQ(Doc()->text.keyboards.size(), 9u);
  EXPECT_EQ(SendMessageW(Frame()->FileList(), CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessageW(Frame()->FileList(), CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(qx::mfc::DefaultPrinterLandscape());
}

TEST_F(BrantomeStart, TheFileNamedOnTheCommandLineIsTheOneOpenAndChosen) {
  struct Case {
    const char16_t* arguments;
    const char16_t* title;
    int listed;  // its entry in the sorted list
  };
  const Case cases[] = {{u"EMVT.KB", u"EMVT.KB", 5}, {u"emhp.kb", u"emhp.kb", 2}, {u"/admin EMNUM.KB", u"EMNUM.KB", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + std::char_traits<char16_t>::length(c.arguments)));
    ASSERT_TRUE(Start(c.arguments));
    EXPECT_EQ(Doc()->GetTitle(), CString(c.title));
    EXPECT_FALSE(Doc()->text.keyboards.empty());
    if (c.listed >= 0) {
      EXPECT_EQ(SendMessageW(Frame()->FileList(), CB_GETCURSEL, 0, 0), c.listed);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(BrantomeStart, TheMenusFollowTheModeAndCtrlNAndCtrlOWorkInBoth) {
  struct Case {
    const char16_t* arguments;
    bool administrator;
  };
  const Case cases[] = {{u"", false}, {u"/nonadmin", false}, {u"/admin", true}, {u"-ADMINISTRATOR", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + std::char_traits<char16_t>::length(c.arguments)));
    ASSERT_TRUE(Start(c.arguments));
    EXPECT_EQ(qx::mfc::MenuItem(FrameWindow(), {u"&File", u"&New"}).found, c.administrator);
    EXPECT_EQ(qx::mfc::MenuItem(FrameWindow(), {u"&File", u"&Open..."}).found, c.administrator);
    EXPECT_EQ(qx::mfc::MenuItem(FrameWindow(), {u"&File", u"Save &As..."}).found, c.administrator);
    EXPECT_TRUE(qx::mfc::MenuItem(FrameWindow(), {u"&File", u"&Reset Keyboard File"}).found);
    EXPECT_EQ(Frame()->FileList() != nullptr, !c.administrator);
    // Administrator mode opens nothing: a new, empty document.
    EXPECT_EQ(Doc()->text.keyboards.empty(), c.administrator);
    // Ctrl+N: a new document, in both modes.
    SetForegroundWindow(FrameWindow());
    SetFocus(ViewWindow());
    TypeKey({VK_CONTROL}, 'N');
    EXPECT_TRUE(Doc()->text.keyboards.empty());
    // Ctrl+O: the open dialog, answered with a built-in file.
    qx::ui::QueueFileDialogAnswer(u"EMVT.KB");
    TypeKey({VK_CONTROL}, 'O');
    EXPECT_EQ(Doc()->GetTitle(), CString(u"EMVT.KB"));
    TearDown();
    SetUp();
  }
}

// A help page names only what the program does: every "Menu > Item" it
// names is on the menu bar and not greyed for good (it sent people to
// Edit > Undo, which is always greyed).
TEST_F(BrantomeStart, TheHelpNamesOnlyMenuItemsThatCanBeChosen) {
  HMENU bar = LoadMenuW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_BRANTOME));
  ASSERT_NE(bar, nullptr);
  const auto text_of = [](HMENU menu, int at) {
    WCHAR text[128] = {};
    GetMenuStringW(menu, static_cast<UINT>(at), text, 128, MF_BYPOSITION);
    return std::u16string(text);
  };
  const auto plain = [](std::u16string text) {
    text = text.substr(0, text.find(u'\t'));
    text.erase(std::remove(text.begin(), text.end(), u'&'), text.end());
    return text;
  };
  const std::regex reference("([A-Z][a-z]+) &gt; ([A-Z][A-Za-z]*(?: [A-Z][A-Za-z]*)*)");
  int named = 0;
  for (const auto& page : std::filesystem::directory_iterator(QX_SOURCE_DIR "/desktop/kbdesign/help")) {
    const std::string html = ReadHostFile(page.path().string());
    for (std::sregex_iterator at(html.begin(), html.end(), reference), end; at != end; ++at) {
      const std::u16string menu = qx::WidenUtf8((*at)[1].str()), item = qx::WidenUtf8((*at)[2].str());
      SCOPED_TRACE(page.path().filename().string() + ": " + at->str());
      ++named;
      bool found = false, greyed = false;
      for (int m = 0; m < GetMenuItemCount(bar) && !found; ++m) {
        HMENU popup = GetSubMenu(bar, m);
        if (plain(text_of(bar, m)) != menu || !popup) continue;
        for (int i = 0; i < GetMenuItemCount(popup) && !found; ++i)
          if (plain(text_of(popup, i)) == item) {
            found = true;
            greyed = GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED;
          }
      }
      EXPECT_TRUE(found) << "not on the menu bar";
      EXPECT_FALSE(greyed) << "greyed for good";
    }
  }
  EXPECT_GT(named, 0);
  DestroyMenu(bar);
}

TEST_F(BrantomeStart, AFolderThatCannotBeWrittenEndsTheProgramWithItsMessage) {
  // A full disk: permissions cannot stop root, who runs the tests in CI.
  qx::fs::SetWriteLimit(0);
  const bool started = Start();
  qx::fs::SetWriteLimit(-1);
  EXPECT_FALSE(started);
  // No part of a keyboard is left to be taken for one.
  for (const char* name : {"EM3270", "EM5250", "EMHP", "EMNONE", "EMNUM", "EMVT", "EMWEB"})
    EXPECT_FALSE(std::filesystem::exists(CurrentFolder() + "/" + name + ".KB")) << name;
  const auto texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"ERROR\nNo keyboard files exist!");
}

// A file named on the command line that does not open: the program ends
// and says so plainly, after the framework's word on why (it said
// "Previous message received because / No keyboard files exist!", while the
// built-in files had just been written).
TEST_F(BrantomeStart, ANamedFileThatDoesNotOpenEndsTheProgramSayingSoPlainly) {
  EXPECT_FALSE(Start(u"nothere.kb"));
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find(u"nothere.kb"), std::u16string::npos);
  EXPECT_EQ(texts[1], u"Brantome ends: the keyboard file nothere.kb named when it was started could not be opened "
                      u"(the message before says why).\nStart Brantome without a file name to open the first "
                      u"keyboard file of this folder.");
}

TEST_F(BrantomeStart, NoKeyboardFileEndsTheProgramWithItsMessage) {
  // The built-ins are there but not as ".kb" files the list can hold: a
  // folder of that name stands where each file would be written.
  for (const char* name : {"EM3270", "EM5250", "EMHP", "EMNONE", "EMNUM", "EMVT", "EMWEB"})
    std::filesystem::create_directory(CurrentFolder() + "/" + name + ".KB");
  EXPECT_FALSE(Start());
  const auto texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"ERROR\nNo keyboard files exist!");
}

class BrantomeFiles : public BrantomeTest {};

TEST_F(BrantomeFiles, TheListMatchesKbWithoutCaseAndABrokenFileKeepsTheOldSelection) {
  WriteHostFile(CurrentFolder() + "/my.Kb", kSmallFile);
  WriteHostFile(CurrentFolder() + "/notes.kbx", "x");
  ASSERT_TRUE(Start());
  HWND list = Frame()->FileList();
  ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 8);
  const int mine = static_cast<int>(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                 reinterpret_cast<LPARAM>(u"my.Kb")));
  ASSERT_GE(mine, 0);
  ASSERT_TRUE(Frame()->ChooseFile(mine));
  EXPECT_EQ(Doc()->text.keyboards.size(), 2u);
  // The file goes away before it is chosen: the framework's message, the
  // old selection back.
  const int vt = static_cast<int>(SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(u"EMVT.KB")));
  std::filesystem::remove(CurrentFolder() + "/EMVT.KB");
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(vt), 0);
  SendMessageW(FrameWindow(), WM_COMMAND, MAKEWPARAM(IDC_KB_FILE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  qx::window::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), mine);
  const auto texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find(u"EMVT.KB"), std::u16string::npos);
}

TEST_F(BrantomeFiles, CancelOnTheSaveQuestionKeepsTheDocumentAndTheSelection) {
  ASSERT_TRUE(Start());
  HWND list = Frame()->FileList();
  Doc()->SetModifiedFlag();
  qx::ui::QueueMessageBoxAnswer(IDCANCEL);
  SendMessageW(list, CB_SETCURSEL, 3, 0);
  SendMessageW(FrameWindow(), WM_COMMAND, MAKEWPARAM(IDC_KB_FILE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  qx::window::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(Doc()->GetTitle(), CString(u"EM3270.KB"));
  EXPECT_TRUE(Doc()->IsModified());
  // No: the chosen file opens.
  qx::ui::QueueMessageBoxAnswer(IDNO);
  SendMessageW(list, CB_SETCURSEL, 3, 0);
  SendMessageW(FrameWindow(), WM_COMMAND, MAKEWPARAM(IDC_KB_FILE_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  qx::window::PumpUntilIdle();
  EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Doc()->GetTitle(), CString(u"EMNONE.KB"));
}

// The small file open in non-administrator mode.
class BrantomeForm : public BrantomeTest {
 protected:
  void SetUp() override {
    BrantomeTest::SetUp();
    WriteHostFile(CurrentFolder() + "/A.KB", kSmallFile);
    ASSERT_TRUE(Start());
    ASSERT_EQ(Doc()->GetTitle(), CString(u"A.KB"));
    UseKeyboard(0);
  }
};

TEST_F(BrantomeForm, ValuesShowByNameWhereTheEmulationListsThem) {
  // 0x3B00 on a 5250 keyboard: "Key" with F1.
  UseKey(1);
  EXPECT_TRUE(Checked(IDC_KB_KEY_RADIO));
  const int chosen = static_cast<int>(SendDlgItemMessageW(FormWindow(), IDC_KB_VALUE_NAMES, CB_GETCURSEL, 0, 0));
  EXPECT_EQ(ItemText(IDC_KB_VALUE_NAMES, chosen), u"F1");
  EXPECT_TRUE(Enabled(IDC_KB_VALUE_NAMES));
  EXPECT_FALSE(Enabled(IDC_KB_VALUE));
  // The same key on a keyboard of emulation None: "Normal", 3B00 in Hex.
  Choose(IDC_KB_EMULATIONS, ItemOf(IDC_KB_EMULATIONS, u"None"));
  EXPECT_EQ(Doc()->CurrentKeyboard()->emulation, 1u);
  EXPECT_TRUE(Checked(IDC_KB_NORMAL));
  EXPECT_EQ(Text(IDC_KB_VALUE), u"3B00");
  EXPECT_EQ(SendDlgItemMessageW(FormWindow(), IDC_KB_FORMAT, CB_GETCURSEL, 0, 0), 2);
  EXPECT_TRUE(Enabled(IDC_KB_VALUE));
  // VT100 value 13: "Enter", the first row of that code.
  UseKeyboard(1);
  UseKey(0);
  const int enter = static_cast<int>(SendDlgItemMessageW(FormWindow(), IDC_KB_VALUE_NAMES, CB_GETCURSEL, 0, 0));
  EXPECT_EQ(ItemText(IDC_KB_VALUE_NAMES, enter), u"Enter");
  // 65 with an empty label: the text A and the label A.
  UseKeyboard(0);
  UseKey(2);
  EXPECT_TRUE(Checked(IDC_KB_NORMAL));
  EXPECT_EQ(Text(IDC_KB_VALUE), u"A");
  EXPECT_EQ(Doc()->CurrentKey()->label, "A");
  EXPECT_EQ(Text(IDC_KB_LABEL), u"A");
}

TEST_F(BrantomeForm, AnAutomaticLabelFollowsTheListAndATypedOneStays) {
  UseKey(1);
  // From a list choice the label is automatic and follows the next one.
  Choose(IDC_KB_VALUE_NAMES, ItemOf(IDC_KB_VALUE_NAMES, u"Help"));
  Doc()->CurrentKey()->label.clear();
  Choose(IDC_KB_VALUE_NAMES, ItemOf(IDC_KB_VALUE_NAMES, u"Help"));
  EXPECT_EQ(Doc()->CurrentKey()->label, "Help");
  Choose(IDC_KB_VALUE_NAMES, ItemOf(IDC_KB_VALUE_NAMES, u"Program Information"));
  EXPECT_EQ(Doc()->CurrentKey()->label, "Program Inf");
  EXPECT_EQ(Doc()->CurrentKey()->value, 0x1900);
  EXPECT_TRUE(Doc()->IsModified());
  // A typed label stays.
  Type(IDC_KB_LABEL, u"Mine");
  EXPECT_EQ(Doc()->CurrentKey()->label, "Mine");
  Choose(IDC_KB_VALUE_NAMES, ItemOf(IDC_KB_VALUE_NAMES, u"Field Exit"));
  EXPECT_EQ(Doc()->CurrentKey()->label, "Mine");
  EXPECT_EQ(Doc()->CurrentKey()->value, 0x000D);
}

TEST_F(BrantomeForm, TheValueListHoldsTheListedRowsOfTheEmulationInSortedOrder) {
  UseKey(1);
  for (const KbEmulation& emulation : Kb_emulations()) {
    SCOPED_TRACE(emulation.name);
    Choose(IDC_KB_EMULATIONS, ItemOf(IDC_KB_EMULATIONS, std::u16string(emulation.name, emulation.name + strlen(emulation.name))));
    std::vector<std::u16string> expected;
    for (const KbKeyName& row : Kb_key_names())
      if ((row.mask & kKbListedName) && (row.mask & emulation.mask))
        expected.emplace_back(row.name, row.name + strlen(row.name));
    std::stable_sort(expected.begin(), expected.end(), [](const std::u16string& a, const std::u16string& b) {
      return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
    });
    std::vector<std::u16string> shown;
    const int count = static_cast<int>(SendDlgItemMessageW(FormWindow(), IDC_KB_VALUE_NAMES, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) shown.push_back(ItemText(IDC_KB_VALUE_NAMES, i));
    EXPECT_EQ(shown, expected);
  }
}

TEST_F(BrantomeForm, TheSpinsKeepTheKeyboardBetweenItsKeysAndTheLargestSize) {
  CKeyboardInfo* board = Doc()->CurrentKeyboard();
  auto spin = [&](int id, int delta) {
    NMUPDOWN step{};
    step.hdr.hwndFrom = GetDlgItem(FormWindow(), id);
    step.hdr.idFrom = static_cast<UINT_PTR>(id);
    step.hdr.code = UDN_DELTAPOS;
    step.iDelta = delta;
    SendMessageW(FormWindow(), WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&step));
  };
  board->height = 215;
  board->y = 25;
  spin(IDC_KB_HEIGHT_SPIN, -1);  // up: grow
  EXPECT_EQ(board->height, 215);
  spin(IDC_KB_HEIGHT_SPIN, 1);
  EXPECT_EQ(board->height, 214);
  EXPECT_EQ(board->y, 26) << "the bottom edge stays";
  board->height = 15;  // the smallest that holds keys of row 0, height 14
  spin(IDC_KB_HEIGHT_SPIN, 1);
  EXPECT_EQ(board->height, 15);
  board->width = 59;  // the smallest: col 44 + width 14 + 1
  spin(IDC_KB_WIDTH_SPIN, 1);
  EXPECT_EQ(board->width, 59);
  board->width = 640;
  spin(IDC_KB_WIDTH_SPIN, -1);
  EXPECT_EQ(board->width, 640);

  // A file's keys beyond the largest size: the keyboard stays around them.
  CKeyInfo far;
  far.col = 700, far.row = 220;
  board->keys.push_back(far);
  board->width = 720, board->height = 240;
  spin(IDC_KB_WIDTH_SPIN, 1);
  EXPECT_EQ(board->width, 715);
  spin(IDC_KB_HEIGHT_SPIN, 1);
  EXPECT_EQ(board->height, 235);
}

TEST_F(BrantomeForm, FineAdjustmentRefusesAStepThatLeavesTheKeyboard) {
  UseKey(0);
  CKeyInfo* key = Doc()->CurrentKey();
  key->col = 145;
  Click(IDC_KB_RIGHT);
  EXPECT_EQ(key->col, 145) << "145 + 1 + 14 is not less than 160";
  key->col = 144;
  Click(IDC_KB_RIGHT);
  EXPECT_EQ(key->col, 145);
  Click(IDC_KB_DOWN);
  EXPECT_EQ(key->row, 1);
  // Without a key: the message of the mode.
  UseKey(-1);
  Click(IDC_KB_LEFT);
  const auto texts = BoxTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), u"You must first select a key.");
}

TEST_F(BrantomeForm, ImportTakesAPictureAndRefusesWhatTheDecodersRefuse) {
  std::vector<uint32_t> pixels(30 * 20, 0x336699);
  HBITMAP bitmap = CreateBitmap(30, 20, 1, 32, pixels.data());
  const std::vector<BYTE> bytes = BitmapFileBytes(bitmap);
  DeleteObject(bitmap);
  WriteHostFile(CurrentFolder() + "/pic.bmp", std::string(bytes.begin(), bytes.end()));
  WriteHostFile(CurrentFolder() + "/bad.gif", "GIF89a broken");
  qx::ui::QueueFileDialogAnswer(u"pic.bmp");
  Click(IDC_KB_IMPORT);
  EXPECT_EQ(Text(IDC_KB_GRAPHIC_TEXT), u"Width 30, Height 20");
  EXPECT_TRUE(Enabled(IDC_KB_REMOVE_PICTURE));
  EXPECT_TRUE(Enabled(IDC_KB_BLEND));
  const std::vector<BYTE> kept = Doc()->CurrentKeyboard()->picture;
  EXPECT_FALSE(kept.empty());
  qx::ui::TakeMessageBoxes();
  qx::ui::QueueFileDialogAnswer(u"bad.gif");
  Click(IDC_KB_IMPORT);
  const auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to load the picture.");
  EXPECT_EQ(boxes[0].caption, u"File Error");
  EXPECT_EQ(Doc()->CurrentKeyboard()->picture, kept);
  // Size Keyboard to Graphic keeps the keys and moves the bottom edge back.
  Click(IDC_KB_SIZE_TO_PICTURE);
  EXPECT_EQ(Doc()->CurrentKeyboard()->width, 59) << "no narrower than the keys";
  EXPECT_EQ(Doc()->CurrentKeyboard()->height, 20);
  EXPECT_EQ(Doc()->CurrentKeyboard()->y, 181 + 59 - 20);
  Click(IDC_KB_REMOVE_PICTURE);
  EXPECT_TRUE(Doc()->CurrentKeyboard()->picture.empty());
  EXPECT_EQ(Text(IDC_KB_GRAPHIC_TEXT), u"None");
}

// ---- the keyboard view

class BrantomeView : public BrantomeForm {};

TEST_F(BrantomeView, AClickOutsideEveryKeyGivesUpTheCurrentKey) {
  UseKey(0);
  const RECT area = View()->KeyboardArea();
  ClickView(ViewPoint(area.right - 6, area.bottom - 6));
  EXPECT_EQ(Doc()->currentKey, -1);
  EXPECT_FALSE(Doc()->IsModified());
  // A click on a key makes it current.
  const RECT key = View()->KeyRect(Doc()->CurrentKeyboard()->keys[1]);
  ClickView(ViewPoint((key.left + key.right) / 2, (key.top + key.bottom) / 2));
  EXPECT_EQ(Doc()->currentKey, 1);
}

TEST_F(BrantomeView, TheEdgesDragWithinTheirLimits) {
  ASSERT_EQ(View()->Zoom(), 2);
  CKeyboardInfo* board = Doc()->CurrentKeyboard();
  RECT area = View()->KeyboardArea();
  const int middle = (area.top + area.bottom) / 2;
  DragView(ViewPoint(area.right, middle), ViewPoint(area.right + 100, middle));
  EXPECT_EQ(board->width, 210);
  // The top edge, right of the keys: up by 40 pixels is 20 units.
  area = View()->KeyboardArea();
  const int free = area.right - 20;
  DragView(ViewPoint(free, area.top), ViewPoint(free, area.top - 40));
  EXPECT_EQ(board->height, 79);
  EXPECT_EQ(board->y, 161);
  area = View()->KeyboardArea();
  DragView(ViewPoint(free, area.top), ViewPoint(free, 0));
  EXPECT_LE(board->height, 215);
  EXPECT_GT(board->height, 79);
  // Far to the left: the smallest width that holds the keys.
  area = View()->KeyboardArea();
  DragView(ViewPoint(area.right, area.bottom - 4), ViewPoint(0, area.bottom - 4));
  EXPECT_EQ(board->width, 59);
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(BrantomeView, TheTrackerMovesKeysOnTheGridAndNeverOutOfTheKeyboard) {
  UseKey(0);
  CKeyInfo& key = Doc()->CurrentKeyboard()->keys[0];
  const RECT rect = View()->KeyRect(key);
  const POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  // 7 pixels right and 5 down at zoom 2: 3 and 2 units.
  DragView(ViewPoint(middle.x, middle.y), ViewPoint(middle.x + 7, middle.y + 5));
  EXPECT_EQ(key.col, 3);
  EXPECT_EQ(key.row, 2);
  EXPECT_EQ(key.width, 14);
  EXPECT_EQ(key.height, 14);
  // Far past the right edge: stopped inside it.
  const RECT moved = View()->KeyRect(key);
  DragView(ViewPoint((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2),
           ViewPoint(moved.left + 900, (moved.top + moved.bottom) / 2));
  EXPECT_EQ(key.col + key.width, 160) << "up to the edge, whole";
  EXPECT_EQ(key.width, 14);
}

TEST_F(BrantomeView, AClickOnAKeyAtTheEdgesChangesNothing) {
  UseKey(0);
  CKeyboardInfo* board = Doc()->CurrentKeyboard();
  CKeyInfo& key = board->keys[0];
  key.col = WORD(board->width - key.width);
  key.row = WORD(board->height - key.height);
  Doc()->SetModifiedFlag(FALSE);
  Doc()->UpdateAllViews(nullptr);
  const RECT rect = View()->KeyRect(key);
  const POINT middle = ViewPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  ClickView(middle);
  EXPECT_EQ(key.col + key.width, board->width);
  EXPECT_EQ(key.row + key.height, board->height);
  EXPECT_EQ(key.width, 14);
  EXPECT_FALSE(Doc()->IsModified());
  // Dragged left (from away from the click, which is no double click)
  // and back to the corner: still whole.
  const POINT aside{middle.x - 8, middle.y - 8};
  DragView(aside, POINT{aside.x - 20, aside.y});
  EXPECT_EQ(key.col + key.width, board->width - 10);
  const RECT moved = View()->KeyRect(key);
  DragView(ViewPoint((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2),
           ViewPoint(moved.right + 300, moved.bottom + 300));
  EXPECT_EQ(key.col + key.width, board->width);
  EXPECT_EQ(key.row + key.height, board->height);
  EXPECT_EQ(key.width, 14);
  EXPECT_EQ(key.height, 14);
  EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(BrantomeView, TheSliderBlendsThePictureOverTheKeys) {
  // A black picture: at slider 0 it is white (only the keys show); at 128
  // it covers the keys and their colours are white.
  std::vector<uint32_t> black(160 * 59, 0);
  HBITMAP bitmap = CreateBitmap(160, 59, 1, 32, black.data());
  Doc()->CurrentKeyboard()->picture = BitmapFileBytes(bitmap);
  DeleteObject(bitmap);
  struct Case {
    int slider;
    COLORREF inKey;  // inside the first key, away from its label
  };
  const Case cases[] = {{0, GetSysColor(COLOR_WINDOW)}, {128, RGB(0, 0, 0)}};
  for (const Case& c : cases) {
    Kb_graphics_slider_index() = c.slider;
    Doc()->UpdateAllViews(nullptr);
    qx::window::PumpUntilIdle();
    CClientDC dc(View());
    const RECT key = View()->KeyRect(Doc()->CurrentKeyboard()->keys[0]);
    const POINT at = ViewPoint(key.left + 3, key.top + 3);
    EXPECT_EQ(GetPixel(dc.GetSafeHdc(), at.x, at.y), c.inKey) << c.slider;
  }
}

TEST_F(BrantomeView, ZoomFourDoublesZoomTwoAndIsChecked) {
  const RECT two = View()->KeyRect(Doc()->CurrentKeyboard()->keys[1]);
  const RECT areaTwo = View()->KeyboardArea();
  Command(ID_KB_ZOOM_4);
  EXPECT_EQ(View()->Zoom(), 4);
  const RECT four = View()->KeyRect(Doc()->CurrentKeyboard()->keys[1]);
  EXPECT_EQ(four.left - View()->KeyboardArea().left, 2 * (two.left - areaTwo.left));
  EXPECT_EQ(four.right - four.left - 1, 2 * (two.right - two.left - 1));
  EXPECT_TRUE(qx::mfc::MenuItem(FrameWindow(), {u"&View", u"&Zoom", u"4X"}).checked);
  EXPECT_FALSE(qx::mfc::MenuItem(FrameWindow(), {u"&View", u"&Zoom", u"2X"}).checked);
}

// With no printer installed, File's Print, Print Preview and Print Setup
// say so and are cancelled (they were cancelled without a word).
TEST_F(BrantomeView, WithoutAPrinterThePrintCommandsSaySoAndPrintNothing) {
  qx::mfc::InstallRecordingPrinter(false);
  qx::ui::TakeMessageBoxes();
  const struct {
    const char16_t* item;
  } cases[] = {{u"&Print..."}, {u"Print Pre&view"}, {u"Pr&int Setup..."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qx::NarrowUtf8(c.item));
    qx::mfc::QueuePrintDialogAnswer({});  // a dialog that came would print
    ASSERT_TRUE(qx::ui::ChooseMenu(FrameWindow(), {u"&File", c.item}));
    qx::window::PumpUntilIdle();
    const auto boxes = qx::ui::TakeMessageBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    if (!boxes.empty()) {
      EXPECT_EQ(boxes[0].text,
                u"No printer is installed. Install a printer to print, preview the pages or set up printing.");
      EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    EXPECT_EQ(qx::mfc::TakePrintDialogCount(), 0);
    EXPECT_TRUE(qx::mfc::TakePrintedPages().empty());
    qx::mfc::ResetPrintingForTest();
  }
}

TEST_F(BrantomeView, ThePrintedPageHoldsTheTitleTheLineAndTheKeysAtScaleTwenty) {
  qx::mfc::QueuePrintDialogAnswer({});
  Command(ID_FILE_PRINT);
  const auto pages = qx::mfc::TakePrintedPages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].landscape);
  const qx::gdi::Image& page = pages[0].image;
  ASSERT_EQ(page.width, 1100);
  // The line from (100, 640) to (2600, 640), 20 wide.
  EXPECT_EQ(page.At(300, 640), 0x000000u);
  EXPECT_EQ(page.At(1000, 640), 0x000000u);
  // Ink of the title above it, nothing between title and line far right.
  bool title = false;
  for (int y = 450; y < 600 && !title; ++y)
    for (int x = 100; x < 600 && !title; ++x) title = page.At(x, y) != 0xFFFFFFu;
  EXPECT_TRUE(title);
  // The first key's frame: left edge at 100, top at 800 (below the page's
  // 850 only its top shows), the second key's left edge at 100 + 14 x 20.
  EXPECT_EQ(page.At(100, 820), 0x000000u);
  EXPECT_EQ(page.At(250, 800), 0x000000u);
  EXPECT_EQ(page.At(380, 830), 0x000000u);
  EXPECT_EQ(page.At(250, 830), 0xFFFFFFu);
}

// The main window with EM3270.KB at zoom 2 against its golden picture
// (remade with QX_UPDATE_GOLDEN=1: see tests/fixtures/brantome/README.md).
TEST_F(BrantomeStart, TheMainWindowLooksAsTheGoldenPictureShows) {
  static const int registered = qx::gdi::RegisterMachineFonts();
  (void)registered;
  ASSERT_TRUE(Start());
  UseKey(3);
  qx::window::PumpUntilIdle();
  qx::gdi::Image shown;
  ASSERT_TRUE(qx::gdi::CaptureWholeWindow(FrameWindow(), shown));
  qx::test::ExpectGoldenPicture(shown, QX_SOURCE_DIR "/tests/fixtures/brantome/main-window.png");
}

// ---- what the client reads

TEST_F(BrantomeForm, ASaveCompilesAKbbTheClientReadsWithTheDocumentsKeys) {
  UseKey(0);
  CKeyInfo& key = Doc()->CurrentKeyboard()->keys[0];
  key.col = 20;
  key.row = 30;
  Doc()->SetModifiedFlag();
  Command(ID_FILE_SAVE);
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  ASSERT_NE(frame, nullptr);
  auto* bar = dynamic_cast<CStatusBar*>(frame->GetControlBar(AFX_IDW_STATUS_BAR));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(std::u16string(bar->GetPaneText(0).GetString()), u"Saved A.KB and compiled its keyboards.");
  KbbFile file;
  SIZE hint{};
  const char* status = "";
  ASSERT_EQ(Read_kbb_file(u"A.KBB", &file, &hint, &status), 1) << status;
  ASSERT_EQ(file.keyboards.size(), 2u);
  EXPECT_STREQ(file.keyboards[0].name, "ALPHA");
  ASSERT_EQ(file.keyboards[0].keyCount, 4);
  // The document's key rectangles and codes.
  const CKeyboardInfo& board = Doc()->text.keyboards[0];
  for (int i = 0; i < 4; ++i) {
    KbbKey read{};
    ASSERT_TRUE(Kbb_key(file, 0, i, &read));
    const CKeyInfo& written = board.keys[static_cast<size_t>(i)];
    EXPECT_EQ(read.x, written.col) << i;
    EXPECT_EQ(read.y, written.row) << i;
    EXPECT_EQ(read.width, written.width) << i;
    EXPECT_EQ(read.height, written.height) << i;
    EXPECT_EQ(read.action, written.type) << i;
    EXPECT_EQ(read.action == 1 ? (read.value & 0xFF) : read.value, written.value) << i;
  }
  KbbKey first{};
  Kbb_key(file, 0, 0, &first);
  EXPECT_EQ(first.x, 20);
  EXPECT_EQ(first.y, 30);
}

}  // namespace
}  // namespace kbtest
