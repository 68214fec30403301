/*
 * Draws pictures from image lists onto a small off-screen canvas and checks single pixels of the
 * result. The fixture gives each test a blue 32 x 16 canvas, so a see-through pixel shows up as
 * blue unless the test refills it. Tests build a list from a generated bitmap or a resource, draw
 * from it, then read the canvas back. The drag image test works on the screen instead: it puts two
 * coloured windows side by side and reads screen pixels as the image moves, hides and ends.
 */
#include "tests/platform/ui/common_controls_test.h"

namespace {

using qx::test::MakeBitmap;
using qx::test::Rgb;
using qx::test::ScreenPixel;

// Written 0xRRGGBB, as the pixels read back are. A COLORREF has red in the low byte, so masks
// passed to the image list are built with RGB() instead.
constexpr uint32_t kRed = 0xFF0000, kGrey = 0xC0C0C0, kWhite = 0xFFFFFF, kBlue = 0x0000FF;

class ImageListTest : public qx::test::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    dc_ = CreateCompatibleDC(nullptr);
    // Wide enough for two 8 x 8 pictures, drawn at x = 0 and x = 16 without touching.
    canvas_ = CreateBitmap(32, 16, 1, 32, nullptr);
    SelectObject(dc_, canvas_);
    Fill(kBlue);
  }
  void TearDown() override {
    // The DC goes first: a bitmap cannot be deleted while it is selected into a DC.
    DeleteDC(dc_);
    DeleteObject(canvas_);
    UiTest::TearDown();
  }
  void Fill(uint32_t colour) {
    RECT all{0, 0, 32, 16};
    HBRUSH brush = CreateSolidBrush(RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF));
    FillRect(dc_, &all, brush);
    DeleteObject(brush);
  }
  // Reads the canvas as it is at the moment of the call, so a test calls it again after drawing
  // more.
  qx::gdi::Image Picture() {
    qx::gdi::Image image;
    EXPECT_TRUE(qx::gdi::CaptureBitmap(canvas_, image));
    return image;
  }
  HDC dc_ = nullptr;
  HBITMAP canvas_ = nullptr;
};

// Two 8 x 8 pictures: a red square on the key colour, and all key colour.
TEST_F(ImageListTest, MaskColourMakesPixelsSeeThrough) {
  // CLR_DEFAULT takes the key from the bitmap's top left pixel, which is white here because the
  // square starts at x = 2. CLR_NONE makes nothing see-through, so the key colour itself is drawn.
  struct Case {
    const char* name;
    uint32_t key;
    COLORREF mask;
    bool keyShows;
  } cases[] = {
      {"grey face", kGrey, RGB(192, 192, 192), false},
      {"white", kWhite, RGB(255, 255, 255), false},
      {"top left pixel", kWhite, CLR_DEFAULT, false},
      {"no mask", kGrey, CLR_NONE, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 2, 2);
    // The 16 wide strip is cut into two pictures. The square covers 2 to 5 both ways, so it lies
    // wholly in the first.
    HBITMAP strip = MakeBitmap(16, 8, [&](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? kRed : c.key; });
    // The result is the index of the first picture added, so it is 0 although two went in.
    EXPECT_EQ(ImageList_AddMasked(list, strip, c.mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // The canvas still holds the last case's picture, whose key colour could otherwise be taken
    // for this one's.
    Fill(kBlue);
    EXPECT_TRUE(ImageList_Draw(list, 0, dc_, 0, 0, ILD_TRANSPARENT));
    const qx::gdi::Image picture = Picture();
    EXPECT_EQ(picture.At(3, 3), kRed);
    EXPECT_EQ(picture.At(0, 0), c.keyShows ? c.key : kBlue);
    DeleteObject(strip);
    ImageList_Destroy(list);
  }
}

TEST_F(ImageListTest, MaskBitmapMarksSeeThroughWhite) {
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP image = MakeBitmap(8, 8, [](int, int) { return kRed; });
  // White in the mask means see-through, so the left half (x 0 to 3) lets the canvas show and the
  // right half stays red.
  HBITMAP mask = MakeBitmap(8, 8, [](int x, int) { return x < 4 ? kWhite : 0u; });
  EXPECT_EQ(ImageList_Add(list, image, mask), 0);
  EXPECT_TRUE(ImageList_Draw(list, 0, dc_, 0, 0, ILD_NORMAL));
  const qx::gdi::Image picture = Picture();
  EXPECT_EQ(picture.At(1, 1), kBlue);
  EXPECT_EQ(picture.At(6, 1), kRed);
  // ILD_MASK draws the mask itself.
  EXPECT_TRUE(ImageList_Draw(list, 0, dc_, 16, 0, ILD_MASK));
  // Drawn at x = 16, so 17 is mask column 1 (white) and 22 is column 6 (black).
  EXPECT_EQ(Picture().At(17, 1), kWhite);
  EXPECT_EQ(Picture().At(22, 1), 0u);
  DeleteObject(image);
  DeleteObject(mask);
  ImageList_Destroy(list);
}

TEST_F(ImageListTest, SelectedBlendsWithTheHighlightAndBackgroundFills) {
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 1);
  HBITMAP strip = MakeBitmap(8, 8, [](int x, int) { return x < 4 ? kGrey : kWhite; });
  ImageList_AddMasked(list, strip, RGB(192, 192, 192));
  ImageList_Draw(list, 0, dc_, 0, 0, ILD_SELECTED);
  const uint32_t highlight = Rgb(GetSysColor(COLOR_HIGHLIGHT));
  const uint32_t blended = Picture().At(6, 1);
  EXPECT_NE(blended, kWhite);
  for (int shift : {16, 8, 0}) {
    // An even mix of white and the highlight, channel by channel: a highlight channel of 0 gives
    // 255 * 50 / 100 = 127. The check allows 1 either way for rounding.
    const int expected = ((0xFF * 50) + static_cast<int>((highlight >> shift) & 0xFF) * 50) / 100;
    EXPECT_NEAR(static_cast<int>((blended >> shift) & 0xFF), expected, 1);
  }
  EXPECT_EQ(Picture().At(1, 1), kBlue);  // see-through stays so
  // Returns the colour set before, and a new list has none. From here see-through pixels are
  // filled with green instead of left alone.
  EXPECT_EQ(ImageList_SetBkColor(list, RGB(0, 255, 0)), CLR_NONE);
  ImageList_Draw(list, 0, dc_, 16, 0, ILD_NORMAL);
  EXPECT_EQ(Picture().At(17, 1), 0x00FF00u);
  DeleteObject(strip);
  ImageList_Destroy(list);
}

TEST_F(ImageListTest, AnIndexOutsideTheListDrawsNothing) {
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24, 1, 1);
  HBITMAP strip = MakeBitmap(8, 8, [](int, int) { return kRed; });
  ImageList_Add(list, strip, nullptr);
  // The list holds one picture, so 1 is already one past the end.
  for (int index : {-1, 1, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(ImageList_Draw(list, index, dc_, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(qx::ui::DrawImageGreyed(list, index, dc_, 0, 0));
    // All 512 pixels must still have the blue from SetUp, so a refused draw leaves no partial
    // picture.
    EXPECT_EQ(qx::test::CountColour(Picture(), RECT{0, 0, 32, 16}, kBlue), 32 * 16);
  }
  EXPECT_FALSE(ImageList_Draw(nullptr, 0, dc_, 0, 0, ILD_NORMAL));
  DeleteObject(strip);
  ImageList_Destroy(list);
  EXPECT_FALSE(ImageList_Draw(list, 0, dc_, 0, 0, ILD_NORMAL));  // stale handle
}

TEST_F(ImageListTest, LoadedFromABitmapResourceWithAMaskColour) {
  // Three 16 x 16 pictures side by side, grey around a coloured middle.
  const uint32_t middles[] = {kRed, 0x00FF00, kBlue};
  // x / 16 picks the picture and x % 16 the column in it: x = 40, y = 8 is column 8 of picture 2,
  // so blue.
  HMODULE module = Module({}, {qx::test::BitmapResource(150, 48, 16, [&](int x, int y) {
                                 const int inX = x % 16;
                                 return inX >= 4 && inX < 12 && y >= 4 && y < 12 ? middles[x / 16] : kGrey;
                               })});
  HIMAGELIST list = ImageList_LoadImage(module, MAKEINTRESOURCEW(150), 16, 1, RGB(192, 192, 192), IMAGE_BITMAP,
                                        LR_CREATEDIBSECTION);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  int width = 0, height = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &width, &height));
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  // Picture 2 has a blue middle, which could not be told from the usual blue canvas.
  Fill(kWhite);
  ImageList_Draw(list, 2, dc_, 0, 0, ILD_NORMAL);
  EXPECT_EQ(Picture().At(8, 8), kBlue);
  EXPECT_EQ(Picture().At(1, 1), kWhite);
  ImageList_Destroy(list);
  EXPECT_EQ(ImageList_LoadImage(module, MAKEINTRESOURCEW(151), 16, 1, CLR_NONE, IMAGE_BITMAP, 0), nullptr);
}

}  // namespace

namespace {

// A plain top-level window filled with one colour.
HWND Painted(int x, int y, uint32_t colour) {
  // A pop-up without a frame: its client area starts at x, y on the screen, so a screen point less
  // x, y is a point in the window.
  HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, x, y, 100, 100, nullptr, nullptr, nullptr,
                                nullptr);
  HDC dc = GetDC(window);
  RECT all{0, 0, 100, 100};
  HBRUSH brush = CreateSolidBrush(RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF));
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
  return window;
}

// The drag image is shown over every window, whichever it is over, and
// never painted into them.
TEST_F(ImageListTest, TheDragImageGoesOverEveryWindow) {
  // They cover screen x 0 to 99 and 120 to 219, with a gap between.
  HWND left = Painted(0, 0, kWhite), right = Painted(120, 0, kGrey);
  HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR24 | ILC_MASK, 1, 0);
  // A red square whose top left pixel is see-through (the key colour).
  HBITMAP picture = MakeBitmap(8, 8, [](int x, int y) { return x == 0 && y == 0 ? kBlue : kRed; });
  ASSERT_EQ(ImageList_AddMasked(list, picture, RGB(0, 0, 255)), 0);
  // The hot spot is (2, 2), so the picture's corner lies two pixels up and left of the given
  // point: entering at 20, 20 puts it at 18, 18.
  ASSERT_TRUE(ImageList_BeginDrag(list, 0, 2, 2));
  ASSERT_TRUE(ImageList_DragEnter(left, 20, 20));
  EXPECT_EQ(ScreenPixel(19, 19), kRed);  // the hot spot sits at the point
  EXPECT_EQ(ScreenPixel(18, 18), kWhite);  // see-through
  // Moved past the lock window's side: over the other window.
  ASSERT_TRUE(ImageList_DragMove(150, 40));
  // The old place has its white back, so a move also restores what the image covered.
  EXPECT_EQ(ScreenPixel(19, 19), kWhite);
  EXPECT_EQ(ScreenPixel(150, 40), kRed);
  qx::gdi::Image shown;
  ASSERT_TRUE(qx::gdi::CaptureWindow(right, shown));
  // Screen x = 150 is x = 30 in this window, which starts at 120.
  EXPECT_EQ(shown.At(30, 40), kGrey) << "nothing painted into the window";
  HWND lock = nullptr;
  POINT at{};
  EXPECT_TRUE(qx::ui::DragImageShown(&lock, &at));
  EXPECT_EQ(lock, left);
  // The reported place is the picture's corner, not the pointer: 150 - 2 = 148.
  EXPECT_EQ(at.x, 148);
  // Hidden and shown again; gone when the drag ends.
  EXPECT_TRUE(ImageList_DragShowNolock(FALSE));
  EXPECT_EQ(ScreenPixel(150, 40), kGrey);
  EXPECT_TRUE(ImageList_DragShowNolock(TRUE));
  EXPECT_EQ(ScreenPixel(150, 40), kRed);
  EXPECT_TRUE(ImageList_DragLeave(left));
  EXPECT_EQ(ScreenPixel(150, 40), kGrey);
  // Without a lock window the coordinates are the screen's.
  ASSERT_TRUE(ImageList_DragEnter(nullptr, 60, 50));
  // The point is over the left window, so ending the drag must bring white back here.
  EXPECT_EQ(ScreenPixel(60, 50), kRed);
  ImageList_EndDrag();
  EXPECT_EQ(ScreenPixel(60, 50), kWhite);
  EXPECT_FALSE(qx::ui::DragImageShown(nullptr, nullptr));
  EXPECT_FALSE(ImageList_DragMove(10, 10)) << "no drag";
  DeleteObject(picture);
  ImageList_Destroy(list);
  DestroyWindow(left);
  DestroyWindow(right);
}

}  // namespace
