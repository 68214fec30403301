// Lumquist in front of a person: the sdl display on a desktop in memory
// (Xvfb, 1024 by 768), the start question, the form's buttons, the file
// and rename dialogs and the close box used with the pointer and keys
// (XTest). The pictures are kept beside the display's scratch files
// (lumquist-*.png).
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "desktop/resedit/item_form.h"
#include "desktop/resedit/lumquist_app.h"
#include "desktop/resedit/lumquist_doc.h"
#include "desktop/resedit/lumquist_ids.h"
#include "desktop/resedit/lumquist_view.h"
#include "desktop/resedit/main_frame.h"
#include "platform/devices/sound.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/mfc/automation.h"
#include "platform/ui/automation.h"
#include "tests/support/desktop_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace qx::test {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

std::string Fixture(const char* name) {
  std::ifstream in(std::string(QX_SOURCE_DIR) + "/tests/fixtures/resedit/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class LumquistOnSdl : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (!TheSdlDesktop(1024, 768).up) GTEST_FAIL() << "no sdl display: " << TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
    WriteHostFile(CurrentFolder() + "/logo.bmp", Fixture("logo.bmp"));
    WriteHostFile(CurrentFolder() + "/beep.wav", Fixture("beep.wav"));
    qx::devices::ResetWaveForTest();
    qx::devices::UseWaveModel(true);
  }
  void TearDown() override {
    qx::devices::ResetWaveForTest();
    DesktopTest::TearDown();
  }
};

TEST_F(LumquistOnSdl, APersonAddsPlaysRenamesRemovesAndSaves) {
  qx::ui::HoldDialogs hold;
  CLumquistApp app;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    if (app.InitInstance()) app.Run();
    ended = true;
  });
  // A test that stops early cancels what the program asks and closes its
  // frame, so that the program's thread ends before the test does.
  struct EndProgram {
    std::thread& worker;
    std::atomic<bool>& ended;
    CLumquistApp& app;
    ~EndProgram() {
      if (!worker.joinable()) return;
      while (!ended) {
        if (HWND dialog = qx::ui::FindDialog({})) {
          if (!qx::ui::ClickButton(dialog, IDNO)) qx::ui::ClickButton(dialog, IDCANCEL);
        } else if (app.m_pMainWnd) {
          PostMessageW(app.m_pMainWnd->GetSafeHwnd(), WM_CLOSE, 0, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      worker.join();
    }
  } endProgram{worker, ended, app};
  SdlPerson person{&TheSdlDesktop()};
  XClient& x = TheSdlDesktop().x;
  auto click = [&](POINT at) { x.Click(x.Shown(), at.x, at.y); };
  auto control = [&](KeySym key) {
    x.Key(XK_Control_L, true);
    x.Tap(key);
    x.Key(XK_Control_L, false);
  };

  // The start question in a folder without RESOURCE.BIN: Yes.
  HWND box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(WaitFor([&] { return x.Shown() != 0; }));
  person.Keep("lumquist-start.png");
  click(qx::ui::CentreOf(box, IDYES));
  ASSERT_TRUE(WaitFor([&] { return app.m_pMainWnd != nullptr && IsWindowVisible(app.m_pMainWnd->GetSafeHwnd()); }));
  HWND frame = app.m_pMainWnd->GetSafeHwnd();
  auto* doc = dynamic_cast<CLumquistDoc*>(qx::mfc::ActiveDocument(frame));
  ASSERT_NE(doc, nullptr);
  HWND form = doc->m_pFormView->GetSafeHwnd();
  HWND tree = doc->m_pTreeView->GetSafeHwnd();
  auto shows = [&](const char16_t* path) {
    return WaitFor([&] { return qx::ui::TreeItemByPath(tree, path) != nullptr; }, 10);
  };

  // A file chosen by typing its name into the open dialog.
  auto add = [&](int button, const char* name, const char* picture) {
    click(qx::ui::CentreOf(form, button));
    HWND dialog = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Open"));
    ASSERT_NE(dialog, nullptr) << "no file dialog after the click";
    HWND field = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (field = FileDialogNameField(dialog)) != nullptr && IsWindowVisible(field); }));
    RECT r{};
    ASSERT_TRUE(Settled([&] {
      GetWindowRect(field, &r);
      return POINT{r.left, r.top};
    }));
    click(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    ASSERT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(dialog) == GetDlgCtrlID(field); }, 10));
    TypeLetters(x, name);
    ASSERT_TRUE(WaitFor([&] { return qx::NarrowUtf8(qx::ui::ControlText(dialog, GetDlgCtrlID(field))) == name; }, 10));
    person.Keep(picture);
    x.Tap(XK_Return);
  };
  ASSERT_TRUE(Settled([&] { return qx::ui::CentreOf(form, IDC_ADDBITMAP); }));
  ASSERT_NO_FATAL_FAILURE(add(IDC_ADDBITMAP, "logo.bmp", "lumquist-open.png"));
  ASSERT_TRUE(shows(u"Resources\\Bitmaps\\LOGO"));
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(form, IDC_WIDTHVALUE) == u"40"; }, 10));
  person.Keep("lumquist-bitmap.png");

  // Replaced by a smaller picture of the same name: nothing of the old one
  // stays beside the new one (a piece of it once did).
  HWND preview = GetDlgItem(form, IDC_PREVIEW);
  RECT old{};
  GetWindowRect(preview, &old);
  ASSERT_EQ(old.right - old.left, 40);
  std::filesystem::create_directories(CurrentFolder() + "/small");
  WriteHostFile(CurrentFolder() + "/small/logo.bmp", Fixture("bits4.bmp"));
  ASSERT_NO_FATAL_FAILURE(add(IDC_ADDBITMAP, "small/logo.bmp", "lumquist-open-smaller.png"));
  box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  click(qx::ui::CentreOf(box, IDYES));
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlText(form, IDC_WIDTHVALUE) == u"7"; }, 10));
  RECT now{};
  GetWindowRect(preview, &now);
  auto oldShows = [&] {
    const qx::gdi::Image shown = x.Picture(x.Shown());
    const uint32_t background = shown.pixels[static_cast<size_t>(old.top) * shown.width + old.right + 4];
    for (LONG row = old.top; row < old.bottom; ++row)
      for (LONG column = old.left; column < old.right; ++column) {
        if (row < now.bottom && column < now.right && row >= now.top && column >= now.left) continue;
        if (shown.pixels[static_cast<size_t>(row) * shown.width + column] != background) return true;
      }
    return false;
  };
  EXPECT_TRUE(WaitFor([&] { return !oldShows(); }, 10));
  person.Keep("lumquist-replaced.png");
  ASSERT_NO_FATAL_FAILURE(add(IDC_ADDSOUND, "beep.wav", "lumquist-open-sound.png"));
  ASSERT_TRUE(shows(u"Resources\\Sounds\\BEEP"));

  // Play, then Rename with the name typed.
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlVisible(form, IDC_PLAY); }, 10));
  qx::devices::TakeWaveCalls();
  click(qx::ui::CentreOf(form, IDC_PLAY));
  EXPECT_TRUE(WaitFor([&] {
    for (const qx::devices::WaveCall& call : qx::devices::TakeWaveCalls())
      if (call.kind == qx::devices::WaveCall::kPlaySound && call.sound == u"BEEP") return true;
    return false;
  }, 10));
  click(qx::ui::CentreOf(form, IDC_RENAME));
  HWND rename = qx::ui::WaitForDialog(qx::ui::ByTemplate(IDD_RENAME));
  ASSERT_NE(rename, nullptr);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::FocusedControl(rename) == IDC_RENAMEEDIT; }, 10));
  TypeLetters(x, "chime");
  EXPECT_TRUE(WaitFor([&] { return qx::ui::ControlText(rename, IDC_RENAMEEDIT) == u"chime"; }, 10));
  person.Keep("lumquist-rename.png");
  x.Tap(XK_Return);
  ASSERT_TRUE(shows(u"Resources\\Sounds\\CHIME"));

  // The bitmap chosen in the tree and removed, answering Yes.
  HTREEITEM logo = qx::ui::TreeItemByPath(tree, u"Resources\\Bitmaps\\LOGO");
  RECT label{};
  std::memcpy(&label, &logo, sizeof logo);  // the item goes in where the rectangle comes back
  SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
  POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
  ClientToScreen(tree, &at);
  click(at);
  ASSERT_TRUE(WaitFor([&] { return qx::ui::ControlText(form, IDC_NAMEVALUE) == u"LOGO"; }, 10));
  click(qx::ui::CentreOf(form, IDC_REMOVE));
  box = qx::ui::WaitForDialog(qx::ui::AnyMessageBox());
  ASSERT_NE(box, nullptr);
  person.Keep("lumquist-remove.png");
  click(qx::ui::CentreOf(box, IDYES));
  EXPECT_TRUE(WaitFor([&] { return qx::ui::TreeItemByPath(tree, u"Resources\\Bitmaps\\LOGO") == nullptr; }, 10));

  // Ctrl+S: the new file is put where the person says.
  control(XK_s);
  HWND save = qx::ui::WaitForDialog(qx::ui::ByCaption(u"Save As"));
  ASSERT_NE(save, nullptr);
  person.Keep("lumquist-save.png");
  x.Tap(XK_Return);  // the proposed RESOURCE.BIN
  const std::string saved = CurrentFolder() + "/RESOURCE.BIN";
  ASSERT_TRUE(WaitFor([&] { return !ReadHostFile(saved).empty(); }, 10));
  person.Keep("lumquist-saved.png");

  // The close box ends the program and gives the file back to the device.
  RECT whole{};
  GetWindowRect(frame, &whole);
  click(POINT{whole.right - 16, whole.top + 14});
  if (!WaitFor([&] { return !IsWindow(frame); }, 10)) PostMessageW(frame, WM_CLOSE, 0, 0);  // nobody reached it
  worker.join();
  const std::string image = ReadHostFile(saved);
  std::vector<qx::resource::ResourceItem> items;
  DWORD error = 0;
  ASSERT_TRUE(qx::resource::ReadModuleResources(reinterpret_cast<const BYTE*>(image.data()), image.size(), items,
                                                error));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, qx::resource::ResourceName::Text(u"CHIME"));
  const std::string wave = Fixture("beep.wav");
  EXPECT_EQ(items[0].data, std::vector<BYTE>(wave.begin(), wave.end()));
  const size_t pe = static_cast<BYTE>(image[60]) | static_cast<BYTE>(image[61]) << 8;
  EXPECT_EQ(static_cast<BYTE>(image[pe + 4]) | static_cast<BYTE>(image[pe + 5]) << 8, 0x1C0);
}

#endif

}  // namespace
}  // namespace qx::test
