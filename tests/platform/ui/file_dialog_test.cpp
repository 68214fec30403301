// The file dialogs a person answers: a folder's list, the name, the
// filter, the overwrite question and several files at once.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <thread>

#include "tests/support/desktop_test.h"

#include "platform/window/window.h"
#include "tests/platform/display/outside_programs.h"
#include "tests/platform/ui/ui_test.h"

namespace {

constexpr int kList = 1120, kName = 1152, kFilter = 1136, kFolder = 1088;
constexpr WCHAR kFilterText[] = u"Script Files (*.qxs)\0*.qxs\0All Files (*.*)\0*.*\0";

class FileDialogTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    CreateDirectoryW(u"\\Scripts", nullptr);
    CreateDirectoryW(u"\\Scripts\\Old", nullptr);
    WriteDeviceFile(u"\\Scripts\\one.qxs", "1");
    WriteDeviceFile(u"\\Scripts\\two.qxs", "2");
    WriteDeviceFile(u"\\Scripts\\notes.txt", "n");
    CreateDirectoryW(u"\\Nest", nullptr);
    CreateDirectoryW(u"\\Nest\\Inner", nullptr);
  }
  // Runs the dialog on a worker thread and hands it to `drive`.
  template <class F>
  BOOL Run(bool save, DWORD flags, F&& drive) {
    qx::ui::HoldDialogs hold;
    info_.lStructSize = sizeof info_;
    info_.lpstrFile = file_;
    info_.nMaxFile = 200;
    info_.lpstrFilter = kFilterText;
    info_.nFilterIndex = 1;
    info_.lpstrInitialDir = initialDir_;
    info_.lpstrTitle = u"Choose";
    info_.lpstrDefExt = u"qxs";
    info_.Flags = flags;
    BOOL result = FALSE;
    std::thread worker([&] { result = save ? GetSaveFileNameW(&info_) : GetOpenFileNameW(&info_); });
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Choose"));
    EXPECT_NE(dialog, nullptr);
    if (dialog) drive(dialog);
    worker.join();
    return result;
  }
  static std::vector<std::u16string> Items(HWND dialog) {
    std::vector<std::u16string> items;
    for (int i = 0; i < qx::ui::ItemCount(dialog, kList); ++i) items.push_back(qx::ui::ItemText(dialog, kList, i));
    return items;
  }

  const WCHAR* initialDir_ = u"\\Scripts";
  OPENFILENAMEW info_{};
  WCHAR file_[200] = {};
};

TEST_F(FileDialogTest, TheFolderIsListedByTheFilterAndFoldersAreEntered) {
  const BOOL chosen = Run(false, OFN_FILEMUSTEXIST, [&](HWND dialog) {
    EXPECT_EQ(qx::ui::ControlText(dialog, kFolder), u"\\Scripts");
    EXPECT_EQ(Items(dialog), (std::vector<std::u16string>{u"[..]", u"[Old]", u"one.qxs", u"two.qxs"}));
    EXPECT_TRUE(qx::ui::ChooseItem(dialog, kFilter, 1));
    EXPECT_EQ(Items(dialog), (std::vector<std::u16string>{u"[..]", u"[Old]", u"notes.txt", u"one.qxs", u"two.qxs"}));
    EXPECT_TRUE(qx::ui::DoubleClickItem(dialog, kList, 1));
    EXPECT_EQ(qx::ui::ControlText(dialog, kFolder), u"\\Scripts\\Old");
    EXPECT_TRUE(qx::ui::DoubleClickItem(dialog, kList, 0));
    // A name that is not there is told and kept; a listed one is taken.
    qx::ui::SetControlText(dialog, kName, u"missing");
    qx::ui::QueueMessageBoxAnswer(IDOK);
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(qx::ui::DoubleClickItem(dialog, kList, 4));
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::u16string(file_), u"\\Scripts\\two.qxs");
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"\\Scripts\\missing.qxs\nFile not found.\nCheck the file name and try again.");
}

// With keys alone: the arrows choose in the list, Return goes into a
// folder ([..] too) and takes a file (a folder chosen did nothing, and
// only a typed name left the folder). The list starts on its first file,
// or its first line where it has neither file nor folder.
TEST_F(FileDialogTest, ReturnInTheListEntersAFolderAndTakesAFile) {
  const BOOL chosen = Run(false, OFN_FILEMUSTEXIST, [&](HWND dialog) {
    ASSERT_EQ(qx::ui::FocusedControl(dialog), kList);
    const struct {
      std::vector<int> keys;
      const char16_t* folder;
    } steps[] = {
        {{VK_UP, VK_RETURN}, u"\\Scripts\\Old"},
        {{VK_RETURN}, u"\\Scripts"},  // [..], chosen as the empty folder opened
    };
    for (const auto& step : steps) {
      for (int key : step.keys) EXPECT_TRUE(qx::ui::PressKey(dialog, key));
      EXPECT_EQ(qx::ui::ControlText(dialog, kFolder), step.folder);
      EXPECT_TRUE(IsWindow(dialog));
    }
    for (int key : {VK_DOWN, VK_UP, VK_RETURN}) qx::ui::PressKey(dialog, key);
    if (IsWindow(dialog)) qx::ui::ClickButton(dialog, IDCANCEL);  // a step that failed leaves it open
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::u16string(file_), u"\\Scripts\\one.qxs");
}

// An open's list starts with a line chosen, so Return alone acts on it (it
// did nothing until an arrow chose one): the proposed name's line when
// listed, else the first file, else the first folder, in a list for one
// file or for several; never [..], which would leave the folder asked for.
// A name proposed and not listed is still what Return takes, unless the
// file must exist: then the line shown chosen (Return said "File not found").
TEST_F(FileDialogTest, ReturnAtOnceActsOnTheLineChosenAtTheStart) {
  const struct {
    const char* what;
    const char16_t* folder;
    DWORD flags;
    const char16_t* proposed;
    const char16_t* folderAfter;  // the dialog stays, in this folder
    const char16_t* taken;        // or it ends with this file
    const char16_t* told;         // what a box said, if one came
  } cases[] = {
      {"the first file, not [..] or a folder", u"\\Scripts", OFN_FILEMUSTEXIST, u"", nullptr,
       u"\\Scripts\\one.qxs", nullptr},
      {"the first file of a list for several", u"\\Scripts", OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, u"",
       nullptr, u"\\Scripts\\one.qxs", nullptr},
      {"with no file, the first folder, not [..]", u"\\Nest", OFN_FILEMUSTEXIST, u"", u"\\Nest\\Inner",
       nullptr, nullptr},
      {"with neither, [..]", u"\\Scripts\\Old", OFN_FILEMUSTEXIST, u"", u"\\Scripts", nullptr, nullptr},
      {"the proposed name's line", u"\\Scripts", OFN_FILEMUSTEXIST, u"two.qxs", nullptr, u"\\Scripts\\two.qxs",
       nullptr},
      {"a proposed name not listed, of a file that must exist", u"\\Scripts", OFN_FILEMUSTEXIST, u"new.qxs", nullptr,
       u"\\Scripts\\one.qxs", nullptr},
      {"a proposed name not listed", u"\\Scripts", 0, u"new.qxs", nullptr, u"\\Scripts\\new.qxs", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    initialDir_ = c.folder;
    std::fill(std::begin(file_), std::end(file_), u'\0');
    std::copy(c.proposed, c.proposed + wcslen(c.proposed), file_);
    if (c.told) qx::ui::QueueMessageBoxAnswer(IDOK);
    std::u16string folder;
    const BOOL chosen = Run(false, c.flags, [&](HWND dialog) {
      ASSERT_EQ(qx::ui::FocusedControl(dialog), kList);
      // The name stays as proposed: one typed into it is the person's own.
      EXPECT_EQ(qx::ui::ControlText(dialog, kName), c.proposed);
      EXPECT_TRUE(qx::ui::PressKey(dialog, VK_RETURN));
      if (IsWindow(dialog)) {
        folder = qx::ui::ControlText(dialog, kFolder);
        qx::ui::ClickButton(dialog, IDCANCEL);
      }
    });
    if (c.taken) {
      EXPECT_TRUE(chosen);
      EXPECT_EQ(std::u16string(file_), c.taken);
    } else {
      EXPECT_FALSE(chosen);
      EXPECT_EQ(folder, c.folderAfter);
    }
    const auto boxes = qx::ui::TakeMessageBoxes();
    EXPECT_EQ(boxes.size(), c.told ? 1u : 0u);
    if (c.told && !boxes.empty()) {
      EXPECT_EQ(boxes[0].text, c.told);
    }
  }
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirstAndTheExtensionIsAdded) {
  const BOOL chosen = Run(true, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, [&](HWND dialog) {
    qx::ui::SetControlText(dialog, kName, u"one");
    qx::ui::QueueMessageBoxAnswer(IDNO);
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
    EXPECT_TRUE(IsWindow(dialog)) << "No keeps the dialog";
    qx::ui::SetControlText(dialog, kName, u"three");
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::u16string(file_), u"\\Scripts\\three.qxs");
  auto boxes = qx::ui::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"\\Scripts\\one.qxs already exists.\nDo you want to replace it?");
}

// What a person types in a save dialog names the file: the name proposed
// is selected in the field that has the keys (they went to the list, and
// the typed name was lost); an open dialog starts in the list.
TEST_F(FileDialogTest, ASaveStartsInTheNameAndAnOpenInTheList) {
  for (bool save : {true, false}) {
    SCOPED_TRACE(save ? "save" : "open");
    std::copy_n(u"capture.qxs", 12, file_);
    int focused = 0;
    DWORD from = 1, to = 0;
    Run(save, 0, [&](HWND dialog) {
      focused = qx::ui::FocusedControl(dialog);
      SendDlgItemMessageW(dialog, kName, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    if (save) {
      EXPECT_EQ(focused, kName);
      EXPECT_EQ(from, 0u);
      EXPECT_EQ(to, 11u) << "the proposed name is typed over";
    } else {
      EXPECT_EQ(focused, kList);
    }
  }
}

TEST_F(FileDialogTest, SeveralFilesComeBackAsTheFolderAndTheirNames) {
  const BOOL chosen = Run(false, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, [&](HWND dialog) {
    HWND list = GetDlgItem(dialog, kList);
    SendMessageW(list, LB_SETSEL, TRUE, 2);
    SendMessageW(list, LB_SETSEL, TRUE, 3);
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  });
  ASSERT_TRUE(chosen);
  EXPECT_EQ(std::u16string(file_, 26), std::u16string(u"\\Scripts\0one.qxs\0two.qxs\0\0", 26));
  EXPECT_EQ(info_.nFileOffset, 9);
}

// On a screen larger than the device's the dialog has a size of its own in
// the middle of it; on the device's it takes the screen.
TEST_F(FileDialogTest, TheDialogTakesTheDevicesScreenButNotALargerOne) {
  struct Case {
    int width, height;
    bool whole;
  } cases[] = {{240, 320, true}, {1024, 768, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    qx::display::Use(qx::display::MakeHeadless(c.width, c.height));
    RECT work{}, placed{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Run(false, 0, [&](HWND dialog) {
      GetWindowRect(dialog, &placed);
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(EqualRect(&placed, &work) != FALSE, c.whole);
    EXPECT_GE(placed.left, work.left);
    EXPECT_LE(placed.right, work.right);
    EXPECT_GE(placed.top, work.top);
    EXPECT_LE(placed.bottom, work.bottom);
    if (!c.whole) {
      EXPECT_EQ(placed.left - work.left, work.right - placed.right) << "in the middle";
      EXPECT_GE(placed.right - placed.left, 320);
    }
  }
}

// Windows on the device have no frame: the dialog's title ("Screen Capture
// File" in the client) stood nowhere. It has a band of its own at the top,
// painted in the caption's colour as a message box's is, above the
// folder's name; on the desktop the frame carries it.
TEST_F(FileDialogTest, OnTheDeviceTheTitleStandsInABandAboveTheFolder) {
  struct Case {
    bool desktop;
  } cases[] = {{false}, {true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.desktop);
    std::optional<qx::test::DesktopWorld> desktop;
    if (c.desktop) desktop.emplace();
    initialDir_ = c.desktop ? nullptr : u"\\Scripts";
    int folderTop = -1;
    bool framed = false, banded = false;
    Run(true, 0, [&](HWND dialog) {
      RECT place{};
      GetWindowRect(GetDlgItem(dialog, kFolder), &place);
      POINT top{place.left, place.top};
      ScreenToClient(dialog, &top);
      folderTop = top.y;
      qx::window::FrameParts parts;
      framed = qx::window::GetFrameParts(dialog, parts) && !IsRectEmpty(&parts.caption);
      // The band's corner, once the dialog's thread has painted it.
      if (!c.desktop) {
        banded = qx::test::WaitFor([&] {
          HDC dc = GetDC(dialog);
          const COLORREF seen = GetPixel(dc, 1, 1);
          ReleaseDC(dialog, dc);
          return seen == GetSysColor(COLOR_ACTIVECAPTION);
        });
      }
      qx::ui::ClickButton(dialog, IDCANCEL);
    });
    EXPECT_EQ(framed, c.desktop);
    if (c.desktop) {
      EXPECT_LT(folderTop, 10) << "no band: the frame has the title";
    } else {
      EXPECT_GE(folderTop, 14) << "below the band";
      EXPECT_TRUE(banded) << "the band is painted in the caption's colour";
    }
  }
}

TEST_F(FileDialogTest, CancelChoosesNothing) {
  const BOOL chosen = Run(true, 0, [&](HWND dialog) { qx::ui::ClickButton(dialog, IDCANCEL); });
  EXPECT_FALSE(chosen);
  auto shown = qx::ui::TakeFileDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown[0].answer.empty());
}

// A desktop program's dialog starts in its current folder (not the host's
// root), shown as the host writes it, and takes a listed file from there,
// whether or not the caller named that folder; the program gets the path in
// its own form.
TEST_F(FileDialogTest, OnTheDesktopTheCurrentFolderIsListedAndItsFilesAreTaken) {
  qx::test::DesktopWorld desktop;
  char hostFolder[] = "/tmp/qxfiledlgXXXXXX";
  ASSERT_NE(mkdtemp(hostFolder), nullptr);
  std::ofstream(std::string(hostFolder) + "/Fresh.qxs") << "f";
  WCHAR before[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, before);
  std::u16string folder;
  for (const char* c = hostFolder; *c; ++c) folder += *c == '/' ? u'\\' : static_cast<char16_t>(*c);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  for (const WCHAR* initial : {static_cast<const WCHAR*>(nullptr), static_cast<const WCHAR*>(folder.c_str())}) {
    SCOPED_TRACE(initial ? "named" : "not named");
    initialDir_ = initial;
    file_[0] = 0;
    const BOOL chosen = Run(false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER,
                            [&](HWND dialog) {
                              EXPECT_EQ(qx::ui::ControlText(dialog, kFolder), qx::WidenUtf8(hostFolder));
                              const auto items = Items(dialog);
                              ASSERT_FALSE(items.empty());
                              EXPECT_EQ(items.back(), u"Fresh.qxs");
                              EXPECT_TRUE(qx::ui::DoubleClickItem(dialog, kList, static_cast<int>(items.size()) - 1));
                              if (IsWindow(dialog)) qx::ui::ClickButton(dialog, IDCANCEL);
                            });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::u16string(file_), folder + u"\\Fresh.qxs");
    EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  }
  // A whole host path typed with forward slashes is taken as well.
  file_[0] = 0;
  const BOOL typed = Run(false, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, [&](HWND dialog) {
    qx::ui::SetControlText(dialog, kName, (qx::WidenUtf8(hostFolder) + u"/Fresh.qxs").c_str());
    EXPECT_TRUE(qx::ui::ClickButton(dialog, IDOK));
  });
  EXPECT_TRUE(typed);
  EXPECT_EQ(std::u16string(file_), folder + u"\\Fresh.qxs");
  EXPECT_TRUE(qx::ui::TakeMessageBoxes().empty());
  SetCurrentDirectoryW(before);
  unlink((std::string(hostFolder) + "/Fresh.qxs").c_str());
  rmdir(hostFolder);
}

}  // namespace
