// Drawing the screen view: incremental redraws, markers, blink, colours and
// lines, and painting the window from the off-screen bitmap.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/emulation/codepage.h"
#include "client/runtime/session.h"
#include "tests/client/display/view_fixture.h"

namespace {

using qx::test::ScreenViewTest;

constexpr DisplayAttribute kWhiteOnBlack = 0x000F;
constexpr DisplayAttribute kGreenOnBlack = 0x0002;

class DrawingTest : public ScreenViewTest {
 protected:
  void SetUp() override {
    ScreenViewTest::SetUp();
    MakeView();
    view_->ResizePlanes(24, 80);
    view_->ClearScreen();
    view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
    view_->ClearDrawnCellCount();
  }
  int CellWidth() { return view_->GetCellWidth(); }
  int CellHeight() { return view_->GetCellHeight(); }
  // Pixels of one cell of the bitmap that are not the cell's background.
  int Ink(const qx::gdi::Image& image, int row, int column, uint32_t background) {
    int ink = 0;
    for (int y = row * CellHeight(); y < (row + 1) * CellHeight(); ++y)
      for (int x = column * CellWidth(); x < (column + 1) * CellWidth(); ++x)
        if (image.At(x, y) != background) ++ink;
    return ink;
  }
};

TEST_F(DrawingTest, AWholeRedrawWithoutChangesDrawsNothing) {
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 0u);
}

TEST_F(DrawingTest, OneChangedCellDrawsOneCell) {
  Write(5, 10, u"Hello", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 5u);
  view_->ClearDrawnCellCount();
  *view_->GetCharCell(5, 12) = u'L';
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 1u);
  EXPECT_EQ(view_->DrawnChars()[5 * 81 + 12], u'L');
  // A change outside the requested rectangle waits for its own redraw.
  view_->ClearDrawnCellCount();
  *view_->GetCharCell(9, 0) = u'Q';
  view_->RedrawCells(0, 0, 0, 80, 5, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 0u);
  view_->RedrawCells(0, 0, 9, 1, 1, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 1u);
}

TEST_F(DrawingTest, AChangedAttributeDrawsItsCellsAsTheirOwnRun) {
  Write(2, 0, u"abcdef", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  view_->ClearDrawnCellCount();
  *view_->GetAttributeCell(2, 2) = kGreenOnBlack;
  *view_->GetAttributeCell(2, 3) = kGreenOnBlack;
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 2u);
  EXPECT_EQ(view_->DrawnAttributes()[2 * 81 + 3], kGreenOnBlack);
}

TEST_F(DrawingTest, ARequestIsClippedToTheScreen) {
  Write(0, 0, u"X", kWhiteOnBlack);
  Write(23, 79, u"Y", kWhiteOnBlack);
  view_->RedrawCells(0, -5, -5, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 2u);
  EXPECT_EQ(view_->DrawnChars()[0], u'X');
  EXPECT_EQ(view_->DrawnChars()[23 * 81 + 79], u'Y');
}

TEST_F(DrawingTest, BlinkingCellsAreRedrawnOnEveryCall) {
  const DisplayAttribute blink = kWhiteOnBlack | kAttrBlink;
  Write(3, 0, std::u16string(80, u'B'), blink);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  view_->ClearDrawnCellCount();
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 80u);
  EXPECT_TRUE(view_->BlinkingCellsPresent());
}

TEST_F(DrawingTest, TheBlinkStepHidesBlinkingTextInTheOffPhase) {
  Write(1, 1, u"W", kWhiteOnBlack | kAttrBlink);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_GT(Ink(Bitmap(), 1, 1, 0x000000), 0);
  ASSERT_TRUE(view_->GetBlinkPhase());
  view_->OnBlinkTimer();  // redraws in the "on" phase, then turns "off"
  EXPECT_FALSE(view_->GetBlinkPhase());
  view_->OnBlinkTimer();  // redraws in the "off" phase
  EXPECT_EQ(Ink(Bitmap(), 1, 1, 0x000000), 0);
  view_->OnBlinkTimer();
  EXPECT_GT(Ink(Bitmap(), 1, 1, 0x000000), 0);
  // Without blinking cells the flag clears on the next step.
  Write(1, 1, u"W", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  view_->OnBlinkTimer();
  EXPECT_FALSE(view_->BlinkingCellsPresent());
}

TEST_F(DrawingTest, AWideCharacterAndItsMarkerAreNeverSplit) {
  Write(4, 10, u"\u4E2D", kWhiteOnBlack);
  Write(4, 11, std::u16string(1, kCellWideSecond), kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 2u);
  // Only the marker changes (here: its scripting characters): both cells
  // are drawn again.
  view_->ClearDrawnCellCount();
  view_->GetScriptingCharCell(4, 11)->first = 0x0E48;
  view_->RedrawCells(0, 11, 4, 1, 1, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 2u);
  // Only the character changes: its marker is drawn with it.
  view_->ClearDrawnCellCount();
  *view_->GetCharCell(4, 10) = 0x6587;
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 2u);
}

TEST_F(DrawingTest, AMaskedCellIsDrawnAndRecordedAsAStar) {
  Write(6, 6, u"A", kWhiteOnBlack | kAttrMasked);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnChars()[6 * 81 + 6], u'*');
  view_->ClearDrawnCellCount();
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  EXPECT_EQ(view_->DrawnCellCount(), 0u);
  // The masked bit lies in the foreground byte: the cell is still drawn in
  // a palette colour (white, index 0x4F modulo 16).
  qx::gdi::Image image = Bitmap();
  bool white = false;
  for (int y = 6 * CellHeight(); y < 7 * CellHeight(); ++y)
    for (int x = 6 * CellWidth(); x < 7 * CellWidth(); ++x) white |= image.At(x, y) == 0xFFFFFF;
  EXPECT_TRUE(white);
}

TEST_F(DrawingTest, MonochromeReverseShowsWhiteTextOnBlack) {
  config_->MonochromeView = 1;
  Apply();
  EXPECT_EQ(view_->GetColorDepth(), 2);
  Write(0, 0, u"R ", 0x0402 | kAttrReverse);  // colours are ignored in monochrome
  Write(1, 0, u"N ", 0x0402);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  const int x = CellWidth() + 1, y = 1;
  EXPECT_EQ(image.At(x, y), 0x000000u);                    // reversed blank: black
  EXPECT_EQ(image.At(x, CellHeight() + y), 0xFFFFFFu);      // normal blank: white
  EXPECT_GT(Ink(image, 0, 0, 0x000000), 0);                // white ink on black
  EXPECT_GT(Ink(image, 1, 0, 0xFFFFFF), 0);                // black ink on white
}

TEST_F(DrawingTest, ColoursComeFromThePalette) {
  Write(0, 0, u" ", 0x0400);       // blue background
  Write(0, 1, u" ", 0x0104);       // red background
  Write(0, 2, u" ", 0x0204 | kAttrReverse);  // reversed: blue background
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  EXPECT_EQ(image.At(1, 1), 0x0000FFu);
  EXPECT_EQ(image.At(CellWidth() + 1, 1), 0xFF0000u);
  EXPECT_EQ(image.At(2 * CellWidth() + 1, 1), 0x0000FFu);
}

TEST_F(DrawingTest, NonDisplayTextIsDrawnInTheBackgroundColour) {
  Write(2, 0, u"Secret", kWhiteOnBlack | kAttrNonDisplay);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  for (int column = 0; column < 6; ++column) EXPECT_EQ(Ink(image, 2, column, 0x000000), 0);
}

TEST_F(DrawingTest, LinesFollowTheAttribute) {
  Write(0, 0, u"  ", kWhiteOnBlack | kAttrUnderline);
  Write(1, 0, u"  ", kWhiteOnBlack | kAttrMiddleLine);
  Write(2, 0, u"  ", kWhiteOnBlack | kAttrColumnSeparator);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  const int w = CellWidth(), h = CellHeight();
  for (int x = 0; x < 2 * w; ++x) {
    EXPECT_EQ(image.At(x, h - 2), 0xFFFFFFu) << x;
    EXPECT_EQ(image.At(x, h + h / 2), 0xFFFFFFu) << x;
  }
  EXPECT_EQ(image.At(2 * w, h - 2), 0x000000u);  // the line stops with the run
  for (int y = 2 * h; y < 3 * h; ++y) {
    EXPECT_EQ(image.At(0, y), 0xFFFFFFu);
    EXPECT_EQ(image.At(w, y), 0xFFFFFFu);
  }
  // Runs of other colours one after another in a redraw: each line takes
  // its own run's colour.
  const struct {
    DisplayAttribute colour;
    uint32_t pixel;
  } runs[] = {{kWhiteOnBlack, 0xFFFFFF}, {0x0001, 0xFF0000}, {0x0001, 0xFF0000}, {kWhiteOnBlack, 0xFFFFFF},
              {0x0004, 0x0000FF}};
  for (int i = 0; i < static_cast<int>(std::size(runs)); ++i)
    Write(3, 2 * i, i % 2 ? u"ab" : u"cd", runs[i].colour | kAttrUnderline);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  image = Bitmap();
  for (int i = 0; i < static_cast<int>(std::size(runs)); ++i)
    EXPECT_EQ(image.At(2 * i * w + 1, 4 * h - 2), runs[i].pixel) << "run " << i;
  // Short ticks with the other separator style.
  config_->view_column_separator_style = 1;
  Apply();
  view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 0);
  image = Bitmap();
  EXPECT_EQ(image.At(0, 2 * h), 0x000000u);
  EXPECT_EQ(image.At(0, 3 * h - 1), 0xFFFFFFu);
}

TEST_F(DrawingTest, DoubleHeightLinesMoveTheirLines) {
  // Top half: the middle line becomes an underline; bottom half: dropped.
  Write(0, 0, u" ", kWhiteOnBlack | kAttrMiddleLine);
  Write(0, 1, std::u16string(1, kCellDoubleHeightTop), kWhiteOnBlack | kAttrMiddleLine);
  Write(1, 0, u" ", kWhiteOnBlack | kAttrMiddleLine | kAttrUnderline);
  Write(1, 1, std::u16string(1, kCellDoubleHeightBottom), kWhiteOnBlack | kAttrMiddleLine | kAttrUnderline);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  const int w = CellWidth(), h = CellHeight();
  EXPECT_EQ(image.At(2 * w - 1, h - 2), 0xFFFFFFu);       // underline of the top half
  EXPECT_EQ(image.At(2 * w - 1, h + h - 2), 0xFFFFFFu);   // underline of the bottom half
  EXPECT_EQ(image.At(2 * w - 1, h + h / 2), 0x000000u);   // no middle line there
}

TEST_F(DrawingTest, DoubleWidthAndDoubleHeightLinesStretchOneGlyph) {
  Write(0, 0, u"I", kWhiteOnBlack);
  Write(1, 0, u"I", kWhiteOnBlack);
  Write(1, 1, std::u16string(1, kCellDoubleWidthSecond), kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  qx::gdi::Image image = Bitmap();
  // The stretched glyph covers two cells and has twice the ink per row.
  EXPECT_EQ(Ink(image, 1, 0, 0) + Ink(image, 1, 1, 0), 2 * Ink(image, 0, 0, 0));
  EXPECT_GT(Ink(image, 1, 1, 0), 0);
  Write(2, 0, u"I", kWhiteOnBlack);
  Write(2, 1, std::u16string(1, kCellDoubleHeightTop), kWhiteOnBlack);
  Write(3, 0, u"I", kWhiteOnBlack);
  Write(3, 1, std::u16string(1, kCellDoubleHeightBottom), kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  image = Bitmap();
  // The two halves together are the glyph doubled both ways.
  int tall = Ink(image, 2, 0, 0) + Ink(image, 2, 1, 0) + Ink(image, 3, 0, 0) + Ink(image, 3, 1, 0);
  EXPECT_GE(tall, 3 * Ink(image, 0, 0, 0));
}

// A face that remembers the logical fonts it was asked for.
class RecordingFace : public qx::gdi::FontFace {
 public:
  std::u16string Name() const override { return u"Recorder"; }
  bool FixedPitch() const override { return true; }
  BYTE Family() const override { return FF_MODERN; }
  qx::gdi::FontMetrics Metrics(const LOGFONTW& font) const override {
    requests.push_back(font);
    qx::gdi::FontMetrics metrics;
    metrics.height = 16;
    metrics.ascent = 13;
    metrics.descent = 3;
    metrics.averageWidth = metrics.maxWidth = 8;
    metrics.weight = font.lfWeight;
    return metrics;
  }
  int Advance(WCHAR, const qx::gdi::FontMetrics& metrics) const override { return metrics.averageWidth; }
  void DrawGlyph(const qx::gdi::Raster&, int x, int, WCHAR character, uint32_t,
                 const qx::gdi::FontMetrics&) const override {
    if (character >= 0x0590) glyphs.push_back({character, x});
  }
  mutable std::vector<LOGFONTW> requests;
  struct Glyph {
    WCHAR character;
    int x;
  };
  mutable std::vector<Glyph> glyphs;  // characters beyond Latin, as drawn
};

TEST_F(DrawingTest, BoldLightAndItalicRunsGetAVariantOfTheScreenFont) {
  auto face = std::make_shared<RecordingFace>();
  qx::gdi::RegisterFontFace(face);
  strcpy(config_->FontFace, "Recorder");
  Apply();
  const struct {
    DisplayAttribute flags;
    LONG weight;
    BYTE italic;
  } cases[] = {
      {kAttrBold | kAttrLight, FW_BOLD, 0},  // bold wins
      {kAttrLight, FW_LIGHT, 0},
      {kAttrItalic, FW_NORMAL, 1},  // the configured weight
  };
  for (const auto& c : cases) {
    face->requests.clear();
    Write(0, 0, u"V", kWhiteOnBlack | c.flags);
    view_->RedrawCells(0, 0, 0, 1, 1, 0);
    ASSERT_EQ(face->requests.size(), 1u) << std::hex << c.flags;
    EXPECT_EQ(face->requests[0].lfWeight, c.weight) << std::hex << c.flags;
    EXPECT_EQ(face->requests[0].lfItalic, c.italic) << std::hex << c.flags;
    Write(0, 0, u" ", kWhiteOnBlack);
    view_->RedrawCells(0, 0, 0, 1, 1, 0);
  }
  // A variant is made once and kept: bold again asks the face for nothing.
  face->requests.clear();
  Write(0, 0, u"B", kWhiteOnBlack | kAttrBold);
  view_->RedrawCells(0, 0, 0, 1, 1, 0);
  EXPECT_TRUE(face->requests.empty());
  // A new screen font gets variants of its own (the bold "B" on the
  // screen is drawn again in it).
  const LONG height = view_->GetLogFont().lfHeight;
  face->requests.clear();
  view_->SetFontSize(view_->GetFontSize() + 4);
  view_->RedrawCells(0, 0, 0, 1, 1, 0);
  const LONG newHeight = view_->GetLogFont().lfHeight;
  ASSERT_NE(newHeight, height);
  EXPECT_TRUE(std::any_of(face->requests.begin(), face->requests.end(), [&](const LOGFONTW& font) {
    return font.lfHeight == newHeight && font.lfWeight == FW_BOLD;
  }));
  // Plain runs use the screen font itself.
  face->requests.clear();
  Write(0, 0, u"P", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, 1, 1, 0);
  EXPECT_TRUE(face->requests.empty());
}

TEST_F(DrawingTest, RightToLeftVtLinesAreDrawnInVisualOrderAndAlways) {
  auto face = std::make_shared<RecordingFace>();
  qx::gdi::RegisterFontFace(face);
  strcpy(config_->FontFace, "Recorder");
  config_->view_right_to_left = 1;
  ActiveSession(EMULATION_VTHP);
  Apply();
  Write(0, 0, u" \u05D0\u05D1\u05D2 ", kWhiteOnBlack);
  face->glyphs.clear();
  view_->RedrawCells(0, 0, 0, kWholeScreen, 1, 0);
  ASSERT_EQ(face->glyphs.size(), 3u);
  EXPECT_EQ(face->glyphs[0].character, 0x05D2);
  EXPECT_EQ(face->glyphs[2].character, 0x05D0);
  // Cells that are not blank are never taken as unchanged in this mode.
  view_->ClearDrawnCellCount();
  view_->RedrawCells(0, 0, 0, kWholeScreen, 1, 0);
  EXPECT_GE(view_->DrawnCellCount(), 3u);
}

TEST_F(DrawingTest, ThaiCombiningCharactersAreDrawnOverTheirBaseCell) {
  auto face = std::make_shared<RecordingFace>();
  qx::gdi::RegisterFontFace(face);
  strcpy(config_->FontFace, "Recorder");
  ASSERT_EQ(Set_display_code_page(Get_display_code_page_state(), 874), 1);
  Apply();
  Write(2, 3, u"\u0E01\u0E02", kWhiteOnBlack);
  view_->GetScriptingCharCell(2, 3)->first = 0x0E48;
  face->glyphs.clear();
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  ASSERT_EQ(face->glyphs.size(), 3u);
  EXPECT_EQ(face->glyphs[0].character, 0x0E01);
  EXPECT_EQ(face->glyphs[1].character, 0x0E48);
  // The base advances one cell; the mark takes none, so the next base
  // shares its origin (Thai fonts draw marks left of their origin).
  EXPECT_EQ(face->glyphs[1].x, face->glyphs[0].x + CellWidth());
  EXPECT_EQ(face->glyphs[2].x, face->glyphs[1].x);
}

TEST_F(DrawingTest, PaintingCopiesTheBitmapIntoTheTextArea) {
  MakeView(700, 520);  // room for the frame around the text area
  view_->ResizePlanes(24, 80);
  view_->ClearScreen();
  Write(0, 0, u" ", 0x0100);  // red cell at the top left
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  Paint();
  qx::gdi::Image window = Window();
  const int left = view_->GetLeftOffset(), top = view_->GetTopOffset();
  EXPECT_GT(left, 0);
  EXPECT_GT(top, 0);
  EXPECT_EQ(window.At(left + 1, top + 1), 0xFF0000u);
  EXPECT_EQ(window.At(left + CellWidth() + 1, top + 1), 0x000000u);
  // Outside the text area: the black fill, and the etched frame around it.
  EXPECT_EQ(window.At(0, 0), 0x000000u);
  const RECT& area = view_->GetTextArea();
  ASSERT_GE(area.left, 3);
  EXPECT_NE(window.At(area.left - 3, (area.top + area.bottom) / 2), 0x000000u);
  EXPECT_EQ(window.At(area.left - 1, (area.top + area.bottom) / 2), 0x000000u);
}

TEST_F(DrawingTest, InvalidatingACellCoversItsRectangleAndAPixelAround) {
  Paint();
  ValidateRect(window_, nullptr);
  EXPECT_TRUE(view_->InvalidateCell(2, 3));
  RECT update;
  ASSERT_TRUE(GetUpdateRect(window_, &update, FALSE));
  RECT cell;
  view_->GetCellRect(&cell, 2, 3, 1);
  EXPECT_EQ(update.left, cell.left - 1);
  EXPECT_EQ(update.bottom, cell.bottom + 1);
  EXPECT_FALSE(view_->InvalidateCell(-1, 3));
}

TEST_F(DrawingTest, InvertRectFlipsTheWindowPixels) {
  Paint();
  const int left = view_->GetLeftOffset(), top = view_->GetTopOffset();
  RECT cell{left, top, left + 4, top + 4};
  view_->InvertRect(cell);
  EXPECT_EQ(Window().At(left + 1, top + 1), 0xFFFFFFu);
}

}  // namespace

namespace {

// Cells drawn by redraws that did not ask for the window are asked for by
// the next that does: only their rows' band, with a cell beside each end of
// a row's, so that the margins beside the screen are not filled again; a
// redraw that drew nothing asks for nothing, and a new bitmap for all of it.
TEST_F(DrawingTest, ARedrawAsksForTheBandOfTheRowsDrawnBeforeIt) {
  RECT client;
  GetClientRect(window_, &client);
  Paint();
  const int screenRight = view_->GetLeftOffset() + (view_->GetVisibleColumns() + 1) * CellWidth();
  ASSERT_LT(screenRight, client.right);  // a margin to keep
  HDC dc = GetDC(window_);
  SetPixel(dc, client.right - 1, client.bottom / 2, RGB(0, 0, 255));
  ReleaseDC(window_, dc);
  const uint32_t margin = Window().At(client.right - 1, client.bottom / 2);
  Write(5, 10, u"Hello", kWhiteOnBlack);
  Write(7, 0, u"x", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE));
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  ASSERT_TRUE(GetUpdateRect(window_, &update, FALSE));
  RECT first, last;
  view_->GetCellRect(&first, 5, 0, 1);
  view_->GetCellRect(&last, 7, 0, 1);
  EXPECT_EQ(update.top, first.top);
  EXPECT_EQ(update.bottom, last.bottom);
  RECT afterHello;
  view_->GetCellRect(&afterHello, 5, 15, 1);
  EXPECT_EQ(update.left, view_->GetLeftOffset());
  EXPECT_EQ(update.right, afterHello.right);
  UpdateWindow(window_);
  EXPECT_EQ(Window().At(client.right - 1, client.bottom / 2), margin);
  Paint();
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE)) << "nothing drawn";
  Paint();
  view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 1);
  ASSERT_TRUE(GetUpdateRect(window_, &update, FALSE)) << "new bitmap";
  EXPECT_EQ(update.top, client.top);
  EXPECT_EQ(update.bottom, client.bottom);
}

// Three rows far apart drawn by a redraw that did not ask for the window
// are asked for one rectangle a row; pixels of the window in an unchanged
// row, or beside the changed cells of a changed row, stay as they were
// until a whole paint.
TEST_F(DrawingTest, AThreeRowChangeCopiesOnlyThoseRowsCells) {
  Paint();
  const int rows[] = {2, 11, 20};
  for (int row : rows) Write(row, 30, u"abc", kWhiteOnBlack);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  RECT parts[qx::window::kMaxInvalidParts];
  ASSERT_EQ(qx::window::GetUpdateRects(window_, parts, qx::window::kMaxInvalidParts), 3);
  for (int i = 0; i < 3; ++i) {
    RECT cells;
    view_->GetCellRect(&cells, rows[i], 29, 5);  // the cells drawn and one beside each end
    EXPECT_TRUE(EqualRect(&parts[i], &cells)) << rows[i];
  }
  RECT unchangedRow, besideTheChange;
  view_->GetCellRect(&unchangedRow, 6, 30, 1);
  view_->GetCellRect(&besideTheChange, 11, 60, 1);
  HDC dc = GetDC(window_);
  for (const RECT* cell : {&unchangedRow, &besideTheChange}) SetPixel(dc, cell->left, cell->top, RGB(0, 0, 255));
  ReleaseDC(window_, dc);
  UpdateWindow(window_);
  qx::gdi::Image painted = Window();
  EXPECT_EQ(painted.At(unchangedRow.left, unchangedRow.top), 0x0000FFu);
  EXPECT_EQ(painted.At(besideTheChange.left, besideTheChange.top), 0x0000FFu);
  // The changed cells show what a paint of everything shows.
  Paint();
  qx::gdi::Image whole = Window();
  EXPECT_NE(whole.At(unchangedRow.left, unchangedRow.top), 0x0000FFu);
  for (int row : rows) {
    RECT cells;
    view_->GetCellRect(&cells, row, 30, 3);
    for (int y = cells.top; y < cells.bottom; ++y)
      for (int x = cells.left; x < cells.right; ++x) ASSERT_EQ(painted.At(x, y), whole.At(x, y)) << row;
  }
}

// A redraw that asks for the window draws its changed cells straight onto
// it, leaving nothing to paint: the margins, unchanged rows and the cells
// beside a change keep their pixels, the cells drawn show what a paint of
// everything shows, and the bitmap, which a later paint copies, holds them
// too (the window stays the same through a paint of everything).
TEST_F(DrawingTest, ARedrawDrawsItsCellsOnTheWindowAndTheBitmapFollows) {
  RECT client;
  GetClientRect(window_, &client);
  Paint();
  RECT unchangedRow, besideTheChange;
  view_->GetCellRect(&unchangedRow, 6, 30, 1);
  view_->GetCellRect(&besideTheChange, 11, 60, 1);
  const POINT marks[] = {{client.right - 1, client.bottom / 2},
                         {unchangedRow.left, unchangedRow.top},
                         {besideTheChange.left, besideTheChange.top}};
  HDC dc = GetDC(window_);
  for (const POINT& at : marks) SetPixel(dc, at.x, at.y, RGB(0, 0, 255));
  ReleaseDC(window_, dc);
  const int rows[] = {2, 11, 20};
  for (int round = 0; round < 3; ++round) {
    for (int row : rows) Write(row, 30 + round, u"abc" + std::u16string(1, u'0' + round), kWhiteOnBlack | kAttrBold);
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(window_, &update, FALSE)) << round;
    const qx::gdi::Image drawn = Window();
    for (const POINT& at : marks) EXPECT_EQ(drawn.At(at.x, at.y), 0x0000FFu) << round;
    // A part of a drawn row painted again comes from the bitmap.
    RECT part;
    view_->GetCellRect(&part, 11, 31, 2);
    InvalidateRect(window_, &part, FALSE);
    UpdateWindow(window_);
    EXPECT_TRUE(drawn.pixels == Window().pixels) << round;
  }
  const qx::gdi::Image drawn = Window();
  Paint();
  const qx::gdi::Image whole = Window();
  for (int row : rows) {
    RECT cells;
    view_->GetCellRect(&cells, row, 30, 6);
    for (int y = cells.top; y < cells.bottom; ++y)
      for (int x = cells.left; x < cells.right; ++x) ASSERT_EQ(drawn.At(x, y), whole.At(x, y)) << row;
  }
  RECT cells;
  view_->GetCellRect(&cells, 2, 30, 6);
  const qx::gdi::Image bitmap = Bitmap();
  for (int y = 0; y < CellHeight(); ++y)
    for (int x = 0; x < 6 * CellWidth(); ++x)
      ASSERT_EQ(bitmap.At(30 * CellWidth() + x, 2 * CellHeight() + y), whole.At(cells.left + x, cells.top + y));
}

// The message box stays over cells that a redraw draws straight onto the
// window under it: the window shows what a paint of everything shows.
TEST_F(DrawingTest, TheMessageBoxStaysOverCellsDrawnUnderIt) {
  view_->SetCursorPosition(23, 0);
  view_->SetMessageText(u"A message over the screen");
  Paint();
  const RECT box = view_->GetMessageBoxRect();
  ASSERT_FALSE(IsRectEmpty(&box));
  const int row = (box.top - view_->GetTopOffset()) / CellHeight();
  const int column = (box.left - view_->GetLeftOffset()) / CellWidth();
  Write(row, column, u"XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", kWhiteOnBlack | kAttrReverse);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  UpdateWindow(window_);
  const qx::gdi::Image shown = Window();
  Paint();
  EXPECT_TRUE(shown.pixels == Window().pixels);
}

// A screen wider and taller than the window: a redraw draws on the window
// the cells it shows, those cut by its edges included, and the cells out of
// sight are in the bitmap when the view moves to them.
TEST_F(DrawingTest, CellsOutOfSightAreThereWhenTheViewMovesToThem) {
  const int cellWidth = CellWidth(), cellHeight = CellHeight();
  MakeView(cellWidth * 30 + cellWidth / 2, cellHeight * 10 + cellHeight / 2);
  view_->ResizePlanes(24, 80);
  view_->SetFontSize(view_->GetFontSize());
  view_->ClearScreen();
  ASSERT_LT(view_->GetVisibleColumns(), 80);
  Paint();
  for (int round = 0; round < 2; ++round) {
    for (int row = 0; row < 24; ++row) {
      std::u16string text;
      for (int column = 0; column < 80; ++column) text += static_cast<char16_t>(u'A' + (row + column + round) % 26);
      Write(row, 0, text, kWhiteOnBlack | (row % 2 ? kAttrBold : kAttrUnderline));
    }
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
    UpdateWindow(window_);
    const qx::gdi::Image drawn = Window();
    Paint();
    EXPECT_TRUE(drawn.pixels == Window().pixels) << round;
  }
  const std::pair<int, int> origins[] = {{0, 40}, {12, 0}, {14, 50}};
  for (const auto& [row, column] : origins) {
    view_->SetOrigin(row, column);
    Paint();
    const qx::gdi::Image moved = Window();
    view_->RedrawCells(1, 0, 0, kWholeScreen, kWholeScreen, 1);  // every cell drawn anew
    UpdateWindow(window_);
    EXPECT_TRUE(moved.pixels == Window().pixels) << row << ", " << column;
  }
}

// A paint that covers the cursor's cell, part of it or none of it leaves
// the cursor drawn once: the cell shows as after a paint of everything.
TEST_F(DrawingTest, APaintOfSomeRowsLeavesTheCursorDrawn) {
  view_->SetCursorPosition(1, 1);
  view_->HideCursor();
  view_->ShowCursor();
  ASSERT_TRUE(view_->CursorDrawn());
  RECT cell;
  view_->GetCellRect(&cell, 1, 1, 1);
  const auto cursorCell = [&] {
    qx::gdi::Image window = Window();
    std::vector<uint32_t> pixels;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) pixels.push_back(window.At(x, y));
    return pixels;
  };
  for (int row : {10, 1, 2}) {
    Write(row, 0, u"changed" + std::u16string(1, static_cast<char16_t>(u'0' + row)), kWhiteOnBlack);
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
    UpdateWindow(window_);
    EXPECT_TRUE(view_->CursorDrawn()) << "row " << row;
    const std::vector<uint32_t> painted = cursorCell();
    Paint();
    EXPECT_EQ(painted, cursorCell()) << "row " << row;
  }
}

}  // namespace

namespace {

class OnePassTest : public DrawingTest {
 protected:
  // A screen of every kind of run: plain, bold, light, italic and their
  // mixes in turn, reverse, underline, column separators, non-display text.
  void WriteMixedScreen(int round) {
    static const DisplayAttribute kinds[] = {kWhiteOnBlack,
                                             kWhiteOnBlack | kAttrBold,
                                             kGreenOnBlack,
                                             kGreenOnBlack | kAttrItalic,
                                             kWhiteOnBlack | kAttrBold,
                                             kWhiteOnBlack | kAttrLight | kAttrUnderline,
                                             0x0104 | kAttrReverse,
                                             kWhiteOnBlack | kAttrBold | kAttrItalic,
                                             kGreenOnBlack | kAttrColumnSeparator,
                                             kWhiteOnBlack | kAttrNonDisplay};
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 80; column += 5) {
        std::u16string text;
        for (int i = 0; i < 5; ++i) text += static_cast<char16_t>(u'A' + (row * 3 + column + i + round) % 58);
        Write(row, column, text, kinds[(row + column / 5 + round) % std::size(kinds)]);
      }
  }
  // The view's bitmap once every run of the screen is drawn in one pass,
  // and once the same screen is drawn a run at a time.
  std::pair<qx::gdi::Image, qx::gdi::Image> OnePassAndRunByRun(int round) {
    WriteMixedScreen(round);
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 0);
    qx::gdi::Image onePass = Bitmap();
    view_->RedrawCells(1, 0, 0, 0, 0, 0);  // a new bitmap, no cell drawn yet
    for (int row = 0; row < 24; ++row)
      for (int column = 0; column < 80; column += 5) view_->RedrawCells(0, column, row, 5, 1, 0);
    return {onePass, Bitmap()};
  }
};

// Runs of different weights and lines one after the other in a redraw
// draw as each would alone: every run gets its own font and colours.
TEST_F(OnePassTest, AScreenDrawnInOnePassEqualsItDrawnRunByRun) {
  ASSERT_GT(qx::gdi::RegisterMachineFonts(), 0);
  strcpy(config_->FontFace, "DejaVu Sans Mono");
  Apply();
  for (int round : {0, 1, 7}) {
    const auto [onePass, runByRun] = OnePassAndRunByRun(round);
    ASSERT_EQ(onePass.width, runByRun.width);
    EXPECT_TRUE(onePass.pixels == runByRun.pixels) << "round " << round;
  }
  // Bold and italic differ from plain cells: the comparison sees the fonts.
  const std::u16string text = u"AbcWxyz09";
  const int width = static_cast<int>(text.size()) * CellWidth();
  for (DisplayAttribute variant : {kAttrBold, kAttrItalic}) {
    Write(0, 0, text, kWhiteOnBlack);
    Write(1, 0, text, kWhiteOnBlack | variant);
    view_->RedrawCells(0, 0, 0, kWholeScreen, 2, 0);
    const qx::gdi::Image image = Bitmap();
    int differing = 0;
    for (int y = 0; y < CellHeight(); ++y)
      for (int x = 0; x < width; ++x) differing += image.At(x, y) != image.At(x, y + CellHeight());
    EXPECT_GT(differing, 0) << std::hex << variant;
  }
}

// The window painted through the bands of changed rows shows what a paint
// of the whole window shows, the frame around the text area included.
TEST_F(OnePassTest, TheWindowPaintedRowByRowEqualsAWholePaint) {
  MakeView(700, 520);  // room for the frame around the text area
  view_->ResizePlanes(24, 80);
  view_->ClearScreen();
  view_->SetCursorPosition(3, 4);
  WriteMixedScreen(0);
  view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
  UpdateWindow(window_);
  for (int round = 1; round < 4; ++round) {
    for (int row = round; row < 24; row += 5) Write(row, 0, u"changed row", kWhiteOnBlack | kAttrBold);
    view_->RedrawCells(0, 0, 0, kWholeScreen, kWholeScreen, 1);
    UpdateWindow(window_);
    const qx::gdi::Image banded = Window();
    Paint();
    EXPECT_TRUE(banded.pixels == Window().pixels) << "round " << round;
  }
}

}  // namespace
