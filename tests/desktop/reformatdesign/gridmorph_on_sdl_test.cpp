// Gridmorph's collection, import and comment dialogs in front of a person:
// the sdl display on a desktop in memory (Xvfb), keys typed and buttons
// clicked through XTest. The pictures are kept beside the display's
// scratch files (gridmorph-*.png).
#include <cstdio>
#include <thread>

#include "desktop/reformatdesign/collection_dialogs.h"
#include "desktop/reformatdesign/gridmorph_ids.h"
#include "desktop/reformatdesign/main_frame.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/ui/automation.h"
#include "tests/desktop/reformatdesign/gridmorph_fixture.h"
#include "tests/support/device_test.h"
#ifdef QX_WITH_SDL_AND_XTEST
#include "tests/platform/display/sdl_person.h"
#endif

namespace qx::test::gridmorph {
namespace {

#ifdef QX_WITH_SDL_AND_XTEST

class GridmorphOnSdl : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (!TheSdlDesktop(1024, 768).up) GTEST_SKIP() << "no sdl display: " << TheSdlDesktop().why;
    static const int registered = qx::gdi::RegisterMachineFonts();
    (void)registered;
    world_ = std::make_unique<DesktopWorld>();
  }
  void TearDown() override {
    app_.m_pMainWnd = nullptr;
    world_.reset();
    DeviceTest::TearDown();
  }
  // Runs the dialog on a worker thread; `drive` gets it once it is shown,
  // then the picture is kept and `button` clicked.
  INT_PTR Run(CDialog& dialog, int templateId, const std::string& picture, const std::function<void(HWND)>& drive,
              int button = IDOK, const std::function<void()>& prepare = nullptr) {
    ui::HoldDialogs hold;
    INT_PTR result = 0;
    // Windows the dialog reads belong to its own thread.
    std::thread worker([&] {
      if (prepare) prepare();
      result = dialog.DoModal();
    });
    SdlPerson person{&TheSdlDesktop()};
    HWND window = ui::WaitForDialog(ui::ByTemplate(templateId));
    EXPECT_NE(window, nullptr);
    if (window) {
      EXPECT_TRUE(WaitFor([&] { return TheSdlDesktop().x.Shown() != 0; }));
      drive(window);
      person.Keep(picture);
      std::fprintf(stderr, "picture: %s/%s\n", TheSdlDesktop().folder.c_str(), picture.c_str());
      Click(window, button);
      if (!ui::WaitForDialogEnd(window)) ui::ClickButton(window, IDCANCEL);
    }
    worker.join();
    return result;
  }
  static void Click(HWND dialog, int id) {
    const POINT at = ui::CentreOf(dialog, id);
    TheSdlDesktop().x.Click(TheSdlDesktop().x.Shown(), at.x, at.y);
  }
  static void Type(const std::string& text) {
    for (char c : text) TheSdlDesktop().x.Tap(static_cast<KeySym>(c));
  }

  std::unique_ptr<DesktopWorld> world_;
  CGridmorphApp app_;
};

namespace ui = qx::ui;

TEST_F(GridmorphOnSdl, APersonNamesACollectionChoosesOneAndWritesAComment) {
  CAddCollection add;
  add.m_bOfferTopLevel = true;
  EXPECT_EQ(Run(add, IDD_ADD_COLLECTION, "gridmorph-add-collection.png",
                [](HWND dialog) {
                  Click(dialog, IDC_COLLECTION_NAME);
                  Type("orders");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_COLLECTION_NAME) == u"orders"; }, 10));
                }),
            IDOK);
  EXPECT_EQ(add.m_name, CString(u"orders"));

  // The frame's tree of collections, copied into the selection dialog.
  CMainFrame frame;
  app_.m_pMainWnd = &frame;
  HWND tree = nullptr;
  auto make_tree = [&] {
    tree = CreateWindowExW(0, WC_TREEVIEW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
    frame.m_hTreePane = tree;
    TVINSERTSTRUCTW insert{};
    insert.hParent = TVI_ROOT;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<WCHAR*>(u"Main Screen Collection");
    insert.hParent = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    insert.item.pszText = const_cast<WCHAR*>(u"Orders");
    SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert));
  };
  CGridmorphDoc doc;
  doc.m_bAutoDelete = FALSE;
  CSelectScreenCollection select(true);
  select.m_pDocument = &doc;
  select.m_preselected = u"Main Screen Collection";
  EXPECT_EQ(Run(select, IDD_SELECT_COLLECTION, "gridmorph-select-collection.png",
                [](HWND dialog) {
                  TheSdlDesktop().x.Tap(XK_Down);  // from the preselected collection to Orders inside it
                  EXPECT_TRUE(WaitFor([&] {
                    HWND view = GetDlgItem(dialog, IDC_COLLECTION_TREE);
                    return reinterpret_cast<HTREEITEM>(SendMessageW(view, TVM_GETNEXTITEM, TVGN_CARET, 0)) ==
                           ui::TreeItemByPath(view, u"Main Screen Collection\\Orders");
                  }, 10));
                },
                IDOK, make_tree),
            IDOK);
  EXPECT_EQ(select.m_chosen, CString(u"Main Screen Collection\\Orders"));
  app_.m_pMainWnd = nullptr;

  CImportConfirm confirm;
  EXPECT_EQ(Run(confirm, IDD_IMPORT_CONFIRM, "gridmorph-import.png", [](HWND) {}, IDC_IMPORT_MERGE), IDC_IMPORT_MERGE);

  CEditScreenComments comments;
  EXPECT_EQ(Run(comments, IDD_SCREEN_COMMENTS, "gridmorph-comments.png",
                [](HWND dialog) {
                  Click(dialog, IDC_SCREEN_COMMENT);
                  Type("first");
                  TheSdlDesktop().x.Tap(XK_Return);
                  Type("second");
                  EXPECT_TRUE(WaitFor([&] { return ui::ControlText(dialog, IDC_SCREEN_COMMENT).size() >= 12; }, 10));
                }),
            IDOK);
  EXPECT_EQ(std::u16string(comments.m_comment.GetString()).find(u"first"), 0u);
  EXPECT_NE(std::u16string(comments.m_comment.GetString()).find(u"\nsecond"), std::u16string::npos);
}

#endif

}  // namespace
}  // namespace qx::test::gridmorph
