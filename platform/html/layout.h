// Layout and painting of pages into gdi DCs: litehtml lays out each
// document through a container of ours over gdi; our model stays the truth
// and every box maps back to its element. Framesets and iframes, which
// litehtml does not know, are laid out here; each frame has its own layout
// and scroll position.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gdi/gdi.h"
#include "platform/html/browser.h"

namespace qx::html {

// Text size levels, smallest to largest; the percent each scales text by.
inline constexpr int kZoomLevels = 5;
inline constexpr int kZoomPercent[kZoomLevels] = {70, 85, 100, 120, 145};
inline constexpr int kDefaultZoom = 2;
// A reading scale on top of the level (percent), kept within these bounds.
inline constexpr int kMinTextScale = 25;
inline constexpr int kMaxTextScale = 400;

// Bounds that keep absurd pages from exhausting the stack or the memory:
// elements nested deeper than kMaxLayoutDepth are laid out as their text
// only; width, height,
// size and span attributes are cut to these values; a laid-out page is
// never wider or taller than kMaxPageExtent.
inline constexpr int kMaxLayoutDepth = 160;
// The layout engine measures a table's cells more than once, so its work
// grows exponentially with table nesting: tables inside more than this
// many tables are laid out as their text.
inline constexpr int kMaxTableNesting = 8;
inline constexpr int kMaxAttributeExtent = 10000;
inline constexpr int kMaxTableSpan = 1000;
inline constexpr int kMaxPageExtent = 1000000;
// The engine's boxes one page's layout may make (an element, a word or a
// space each): past it the rest of the page is not laid out and the page
// ends with a line saying so. A megabyte of text makes about 300,000. The
// layout's memory is bounded besides, with its model's (page_memory.h).
inline constexpr size_t kMaxLayoutBoxes = 500000;
// A picture larger than this (its header says so) shows as its alt box.
inline constexpr int kMaxImageSide = 8192;
inline constexpr long long kMaxImagePixels = 4ll * 1024 * 1024;

// A page's picture (PNG, BMP, GIF's first frame, JPEG) at most
// kMaxImageBytes long and kMaxImagePixels large, transparency laid over
// white; false for anything else.
bool DecodePicture(const std::string& bytes, gdi::Image& image);

// How form fields look: drawn with their value, caret and marks (the
// kind-0 control), or left as empty placeholders whose rectangles are
// reported so real child windows can stand there (the kind-1 control).
enum class FieldStyle { Drawn, Placeholder };

struct FieldBox {
  Node* element = nullptr;
  RECT rect{};  // in the view's client coordinates
};

// Cells: a page laid out for a text display, every character one cell wide
// and every line one row high, whatever its font. A cell stands for
// kCellWidth by kCellHeight pixels of the page at the default zoom (fewer
// as the zoom grows, so margins and boxes given in pixels take more cells).
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
// The pixels of the page one cell stands for at a zoom level and scale.
SIZE CellPixels(int zoom, int textScale);

// Where a page's cells are drawn: the screen, the pixels one cell stands
// for, the part drawn into (in the view's pixels), and the element with the
// focus (marked, and given the cursor).
struct CellCanvas {
  display::TextScreen* screen = nullptr;
  int cellWidth = kCellWidth;
  int cellHeight = kCellHeight;
  RECT clip{};
  const Node* focus = nullptr;
};

class PageContainer;

// Test control: called on the laying-out thread as a page's boxes are made
// anew, before the work (a test holds a layout there on a latch); none
// when empty.
void SetRebuildHook(std::function<void()> hook);

// One document's layout: the page at a viewport size, text size and scroll
// position. Rebuilt from the model when the model, the viewport, the zoom
// or an image changed (checked on each use); a field's typing only
// repaints, since fields keep their box.
class PageLayout {
 public:
  PageLayout();
  ~PageLayout();
  PageLayout(const PageLayout&) = delete;
  PageLayout& operator=(const PageLayout&) = delete;

  void SetDocument(Document* document);
  Document* GetDocument() const { return document_; }
  void SetViewport(int width, int height);
  int ViewportWidth() const { return viewWidth_; }
  int ViewportHeight() const { return viewHeight_; }
  // Level 0 to 4; others are clamped.
  void SetZoom(int level);
  int Zoom() const { return zoom_; }
  void SetFieldStyle(FieldStyle style);
  FieldStyle GetFieldStyle() const { return fieldStyle_; }
  // Laid out as cells (see CellPixels) instead of pixels.
  void SetCells(bool cells);
  bool Cells() const { return cells_; }
  // Whether the page may show scroll bars (a frame's scrolling="no" says
  // no) and how wide they are (0 hides them).
  void SetScrollBars(bool allowed, int size);
  // Whether the page paints its bars itself (false: a window's own bars
  // stand there, the space still kept for them).
  void SetBarsPainted(bool painted);
  // Which bars the page may have at all (a registry size of 0 takes one away).
  void SetBarAxes(bool horizontal, bool vertical);
  // The reading scale in percent, applied on top of the zoom level.
  void SetTextScale(int percent);
  int TextScale() const { return textScale_; }

  // Lays the page out again when anything it depends on changed.
  void Update();
  // Paints the visible part into the DC, the viewport's top left at (x, y).
  void Paint(HDC dc, int x, int y);
  // Draws the visible part as cells (a page laid out as cells), the
  // viewport's top left at (x, y) of the canvas's pixels.
  void PaintCells(CellCanvas& canvas, int x, int y);

  // Geometry, in viewport coordinates (the point relative to the view).
  Node* ElementAtPoint(int x, int y);
  // "scrollbarUp", "scrollbarDown", "scrollbarPageUp", "scrollbarPageDown",
  // "scrollbarVThumb" and the horizontal "scrollbarLeft", "scrollbarRight",
  // "scrollbarPageLeft", "scrollbarPageRight", "scrollbarHThumb" on the
  // page's bars, "scrollbarCorner" between the two; "outside" outside the
  // viewport; empty on content.
  std::u16string ComponentAtPoint(int x, int y);
  // The laid-out page's size, at least the viewport's (less its bars).
  int ScrollWidth();
  int ScrollHeight();
  int ScrollLeft() const { return scrollLeft_; }
  int ScrollTop() const { return scrollTop_; }
  // Clamped to 0 .. size - view; answers whether the position changed.
  bool SetScroll(int left, int top);
  // The element's border box in page coordinates; false when it has no box.
  bool Placement(const Node* element, RECT& rect);
  // Puts a text field's caret at the character nearest a viewport point.
  bool PlaceCaret(Node* field, int x, int y);
  // The form fields' boxes in viewport coordinates.
  std::vector<FieldBox> Fields();
  // Whether the bars are shown now.
  bool HasVerticalBar();
  bool HasHorizontalBar();
  // The viewport less the bars.
  int ClientWidth();
  int ClientHeight();

  // Images decoded from the document's fetched bytes, by resolved URL.
  const gdi::Image* DecodedImage(const std::u16string& url);

  // The page as markup, as the layout reads it (the test control's dump).
  std::string LaidOutText() const;

  // The engine's boxes of the page as laid out now, and of every layout
  // of the process, so that a test can see a page's boxes go with it.
  size_t Boxes() const;
  // Whether the page as laid out now was cut (its model or its layout
  // passed a bound), its end saying so.
  bool WasCut() const;
  static size_t BoxesInAllLayouts();

 private:
  friend class PageContainer;
  friend class BoxElement;
  // The pixels one cell stands for now.
  SIZE Cell() const;
  void Rebuild();
  void Clamp();
  bool HasHorizontalBarOnly();
  int ScrollWidthNoUpdate();
  int ScrollHeightNoUpdate();
  void PaintBars(HDC dc, int x, int y);
  void PaintFocus(HDC dc, int x, int y);

  Document* document_ = nullptr;
  std::unique_ptr<PageContainer> container_;
  int viewWidth_ = 240;
  int viewHeight_ = 320;
  int zoom_ = kDefaultZoom;
  FieldStyle fieldStyle_ = FieldStyle::Drawn;
  bool cells_ = false;
  bool barsAllowed_ = true;
  bool barsPainted_ = true;
  bool horizontalAllowed_ = true;
  bool verticalAllowed_ = true;
  int barSize_ = 13;
  int textScale_ = 100;
  int scrollLeft_ = 0;
  int scrollTop_ = 0;
  // What the layout was made for besides the page: the view's settings,
  // then the states of the page's images and sheets (-1 between them).
  std::array<int, 9> builtSettings_{};
  std::vector<int> builtStates_;
  uint64_t builtRevision_ = 0;  // the document's revision the layout was made from
  std::vector<Node*> nodes_;  // by the index each element carries
  std::map<std::u16string, std::unique_ptr<gdi::Image>> decoded_;
  size_t decodedBytes_ = 0;  // their pixels
};

// The rectangles of a frameset's frames inside `area`, in order (nested
// framesets included, their frames in place): rows and cols in pixels,
// percent and "*" shares. Frames beyond the cells get no rectangle.
std::vector<std::pair<Node*, RECT>> FramesetGeometry(Node* frameset, const RECT& area);
// A rows or cols list cut into sizes that fill `total` exactly.
std::vector<int> FrameSizes(const std::u16string& list, int total);

// The browser's pages in one view: the top page and its frames, each with
// its own layout, painted into one DC. The view is the truth for geometry
// the facades read.
class PageView {
 public:
  explicit PageView(Browser& browser);
  ~PageView();

  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetZoom(int level);
  int Zoom() const { return zoom_; }
  void SetFieldStyle(FieldStyle style);
  void SetScrollBarSize(int size);
  // Whether the top page paints its own bars (false when the window's bars
  // stand in their place); frames always paint theirs.
  void SetTopBarsPainted(bool painted);
  void SetTopBarAxes(bool horizontal, bool vertical);
  void SetTextScale(int percent);
  int TextScale() const { return textScale_; }
  // Lays the pages out as cells for a text display of `columns` by `rows`
  // (the view's size follows from the zoom); 0 by 0 goes back to pixels.
  void SetCellGrid(int columns, int rows);
  bool Cells() const { return cellColumns_ > 0 && cellRows_ > 0; }
  int CellColumns() const { return cellColumns_; }
  int CellRows() const { return cellRows_; }

  // Brings every context's layout up to date and places the frames.
  void Update();
  void Paint(HDC dc);
  // The pages as cells, into a screen of the grid's size; the cursor on
  // the focused field's caret or the focused element.
  void PaintCells(display::TextScreen& screen);

  // The layout of a context (after Update), null when it has none (a
  // frameset page, a frame not loaded).
  PageLayout* LayoutOf(const Context& context);
  // The context's rectangle in the view.
  bool AreaOf(const Context& context, RECT& rect);
  // The innermost element at a view point, across frames.
  Node* ElementAtPoint(int x, int y);
  // The context whose area holds the point, innermost.
  Context* ContextAtPoint(int x, int y);
  // The form fields of every page, in view coordinates.
  std::vector<FieldBox> Fields();

  // A tap at a view point: the element there gets it as a click would.
  bool Tap(int x, int y);

 private:
  struct Frame {
    Context* context = nullptr;
    RECT area{};
    std::unique_ptr<PageLayout> layout;
  };
  Frame* Find(const Context& context);

  Browser& browser_;
  int width_ = 240;
  int height_ = 320;
  int zoom_ = kDefaultZoom;
  FieldStyle fieldStyle_ = FieldStyle::Drawn;
  int barSize_ = 13;
  bool topBarsPainted_ = true;
  bool topHorizontal_ = true;
  bool topVertical_ = true;
  int textScale_ = 100;
  int cellColumns_ = 0;
  int cellRows_ = 0;
  std::vector<std::unique_ptr<Frame>> frames_;  // parents before children
};

}  // namespace qx::html
