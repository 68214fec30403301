/*
 * Shows the document's current keyboard and turns mouse and key input into changes to it. A picked
 * key runs through the tracker, which snaps its rectangle, and is written back to the document; an
 * edge drag is armed by mouse motion, begun by a press, previewed while painting and committed on
 * release. Changes end in UpdateAllViews, which leads back to OnUpdate to recompute area_ and
 * place the tracker. area_ and key rectangles are in scrolled view coordinates, the tracker and
 * mouse points in client coordinates, so the scroll position is added or taken off where they
 * meet.
 */
#include "desktop/kbdesign/kb_view.h"

#include <algorithm>

#include "desktop/kbdesign/kb_bitmap.h"
#include "desktop/kbdesign/kb_ids.h"
#include "desktop/kbdesign/kb_keyview.h"
#include "platform/mfc/app.h"
#include "platform/mfc/frame.h"
#include "platform/mfc/menu.h"
#include "platform/mfc/print.h"

namespace {

bool Inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

RECT Offset(RECT rect, int dx, int dy) {
  OffsetRect(&rect, dx, dy);
  return rect;
}

// A key's rectangle at a scale, from an origin.
RECT Key_rect(const CKeyInfo& key, int left, int top, int scale) {
  // The extra pixel makes neighbours share a border line: at scale 2 from origin 0, a key at
  // column 0 of width 14 spans 0 to 29, and the next one, at column 14, starts at 28. AdjustRect
  // and OnLButtonDown take this pixel off again, so the three must change together.
  return RECT{left + scale * key.col, top + scale * key.row, left + scale * (key.col + key.width) + 1,
              top + scale * (key.row + key.height) + 1};
}

// The % operator keeps the sign of value: -3 with step 4 gives -3, which is lifted to 1.
// Subtracting the result therefore moves a coordinate down to a grid line on either side of the
// origin.
int Floor_mod(int value, int step) {
  const int r = value % step;
  return r < 0 ? r + step : r;
}

}  // namespace

// ---- the tracker

CKeyTracker::CKeyTracker() {
  m_nStyle = resizeInside;
  m_nHandleSize = 4;
  m_sizeMin = SIZE{5, 5};
}

// Applies the bounds first, then the base class's limits, then the grid. bounds and grid must be
// set before Track starts, with bounds in the same client coordinates as the rectangle.
void CKeyTracker::AdjustRect(int handle, RECT* rect) {
  if (!rect) return;
  const bool moving = handle == hitMiddle;
  // Within the bounds: a side past one is set to it; a moved rectangle keeps its size.
  if (rect->left < bounds.left) {
    // Moving shifts the far side too: with bounds.left 10, a rectangle from 4 to 33 becomes 10 to
    // 39, whereas a resize gives 10 to 33.
    if (moving) rect->right += bounds.left - rect->left;
    rect->left = bounds.left;
  }
  if (rect->top < bounds.top) {
    if (moving) rect->bottom += bounds.top - rect->top;
    rect->top = bounds.top;
  }
  if (rect->right > bounds.right) {
    if (moving) rect->left -= rect->right - bounds.right;
    rect->right = bounds.right;
  }
  if (rect->bottom > bounds.bottom) {
    if (moving) rect->top -= rect->bottom - bounds.bottom;
    rect->bottom = bounds.bottom;
  }
  CRectTracker::AdjustRect(handle, rect);
  const int z = std::max(1, grid);
  rect->left -= Floor_mod(rect->left - bounds.left, z);
  rect->top -= Floor_mod(rect->top - bounds.top, z);
  // Right and bottom sides lie one pixel past a grid line, hence the 1: with bounds.left 10 and
  // grid 2, a right side of 38 leaves remainder 1 and becomes 37, which is 10 + 2 * 13 + 1. A
  // moved rectangle that started on the grid has both sides lowered equally and keeps its size.
  rect->right -= Floor_mod(rect->right - bounds.left - 1, z);
  rect->bottom -= Floor_mod(rect->bottom - bounds.top - 1, z);
  // The least size may not fit the grid at the edge: the key keeps one unit.
  if (rect->right <= rect->left) rect->right = rect->left + z + 1;
  if (rect->bottom <= rect->top) rect->bottom = rect->top + z + 1;
}

// ---- the view

IMPLEMENT_DYNCREATE(CBrantomeView, CScrollView)

BEGIN_MESSAGE_MAP(CBrantomeView, CScrollView)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_KEYDOWN()
  ON_WM_CONTEXTMENU()
  ON_COMMAND(ID_KB_ZOOM_1, OnZoom1)
  ON_COMMAND(ID_KB_ZOOM_2, OnZoom2)
  ON_COMMAND(ID_KB_ZOOM_3, OnZoom3)
  ON_COMMAND(ID_KB_ZOOM_4, OnZoom4)
  ON_UPDATE_COMMAND_UI(ID_KB_ZOOM_1, OnUpdateZoom)
  ON_UPDATE_COMMAND_UI(ID_KB_ZOOM_2, OnUpdateZoom)
  ON_UPDATE_COMMAND_UI(ID_KB_ZOOM_3, OnUpdateZoom)
  ON_UPDATE_COMMAND_UI(ID_KB_ZOOM_4, OnUpdateZoom)
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

CBrantomeView::CBrantomeView() {
  MakeFont();
  MakePens(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT));
  MakeBrushes(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT),
              GetSysColor(COLOR_HIGHLIGHTTEXT));
}

CBrantomeView::~CBrantomeView() { ReleaseBlend(); }

void CBrantomeView::ReleaseBlend() {
  if (blended_) DeleteObject(blended_);
  blended_ = nullptr;
  blendedFrom_.clear();
  blendedLevel_ = -1;
  blendedSize_ = SIZE{0, 0};
}

void CBrantomeView::MakeFont() {
  font_.DeleteObject();
  LOGFONTW log{};
  log.lfHeight = -7 * zoom_;
  const CString& face = face_;
  for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) log.lfFaceName[i] = face[i];
  font_.CreateFontIndirect(&log);
}

void CBrantomeView::MakePens(COLORREF text, COLORREF highlight) {
  textPen_.DeleteObject();
  highlightPen_.DeleteObject();
  textPen_.CreatePen(PS_SOLID, zoom_, text);
  highlightPen_.CreatePen(PS_SOLID, zoom_, highlight);
}

void CBrantomeView::MakeBrushes(COLORREF window, COLORREF text, COLORREF highlight, COLORREF highlightText) {
  windowBrush_.DeleteObject();
  textBrush_.DeleteObject();
  highlightBrush_.DeleteObject();
  highlightTextBrush_.DeleteObject();
  windowBrush_.CreateSolidBrush(window);
  textBrush_.CreateSolidBrush(text);
  highlightBrush_.CreateSolidBrush(highlight);
  highlightTextBrush_.CreateSolidBrush(highlightText);
}

// Must run before KeyRect is used, which measures from area_. At zoom 2 a keyboard at x 0 of width
// 160 runs from 10 to 2 * 159 + 11 = 329. Without a keyboard the area is empty.
void CBrantomeView::ComputeArea() {
  CKeyboardInfo* board = GetDocument() ? GetDocument()->CurrentKeyboard() : nullptr;
  if (!board) {
    area_ = RECT{0, 0, 0, 0};
    return;
  }
  const int z = zoom_;
  area_ = RECT{z * board->x + 10, z * board->y + 10, z * (board->x + board->width - 1) + 11,
               z * (board->y + board->height - 1) + 11};
}

RECT CBrantomeView::KeyRect(const CKeyInfo& key) const { return Key_rect(key, area_.left, area_.top, zoom_); }

BOOL CBrantomeView::PreCreateWindow(CREATESTRUCTW& cs) {
  // Both bars, for the keyboard at zooms larger than the pane.
  cs.style |= WS_HSCROLL | WS_VSCROLL;
  return CScrollView::PreCreateWindow(cs);
}

void CBrantomeView::OnInitialUpdate() { CScrollView::OnInitialUpdate(); }

// Reached through UpdateAllViews, for instance after a key or the zoom has changed. The area comes
// first because the scroll range and KeyRect depend on it.
void CBrantomeView::OnUpdate(CView*, LPARAM, CObject*) {
  ComputeArea();
  SetScrollSizes(MM_TEXT, SIZE{std::max(zoom_ * kKbScreenWidth + 20, static_cast<int>(area_.right) + 10),
                               zoom_ * kKbScreenHeight + 20});
  const POINT scroll = GetScrollPosition();
  if (CKeyInfo* key = GetDocument() ? GetDocument()->CurrentKey() : nullptr) {
    tracker.m_rect = Offset(KeyRect(*key), -scroll.x, -scroll.y);
    tracker.grid = zoom_;
  }
  Invalidate(TRUE);
}

// Draws with the pen and font already selected in dc and puts the old brush back, so a caller may
// destroy its brushes afterwards.
void CBrantomeView::DrawKey(CDC* dc, const CKeyInfo& key, const RECT& rect, CBrush* brush, COLORREF label,
                            int inset) {
  CBrush* old = dc->SelectObject(brush);
  dc->Rectangle(&rect);
  dc->SelectObject(old);
  dc->SetTextColor(label);
  RECT text = rect;
  InflateRect(&text, -inset, -inset);
  const std::u16string wide(key.label.begin(), key.label.end());
  dc->DrawText(CString(wide), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CBrantomeView::DrawFrames(CDC* dc) {
  const int z = zoom_;
  CDC memory;
  if (!memory.CreateCompatibleDC(dc)) return;
  // A width of 0 or a negative height means the bitmap's own size times the zoom. Height 0 is
  // taken literally, because the strip above the keyboard can be empty. With fromBottom, y is the
  // lower edge.
  auto draw = [&](UINT id, int x, int y, int width, int height, bool fromBottom) {
    CBitmap picture;
    if (!picture.LoadBitmap(id)) return;
    BITMAP info{};
    picture.GetBitmap(&info);
    const int w = width ? width : z * info.bmWidth;
    const int h = height >= 0 ? height : z * info.bmHeight;
    CBitmap* old = memory.SelectObject(&picture);
    dc->StretchBlt(x, fromBottom ? y - h : y, w, h, &memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    memory.SelectObject(old);
  };
  draw(IDB_KB_FRAME_LEFT, 10 - z / 2, 10 - z / 2, 0, -1, false);
  // At zoom 2 and keyboard y 20, area_.top is 50 and the strip is 39 high, from 9 to 48. At y 0
  // the sum is -1, which max turns into 0 so that it is not taken for the bitmap's own height.
  draw(IDB_KB_FRAME_TOP, 10 - z / 2, 10 - z / 2, 0, std::max(0, static_cast<int>(area_.top) - z / 2 - 10), false);
  draw(IDB_KB_FRAME_CORNER, area_.left - z / 2, area_.top - z / 2, 0, -1, true);
}

void CBrantomeView::OnDraw(CDC* dc) {
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc ? doc->CurrentKeyboard() : nullptr;
  if (!board) return;
  const int z = zoom_;
  RECT area = area_;
  if (EdgeDragRunning()) {
    // The preview follows the pointer, within the sizes the keyboard may take.
    if (draggingRight_)
      area.right = area.left + std::clamp(static_cast<int>(area_.right - area_.left) + (pointer_.x - start_.x),
                                          z * (smallestWidth_ - 1), z * (largestWidth_ - 1));
    if (draggingTop_)
      area.top = area.bottom - std::clamp(static_cast<int>(area_.bottom - area_.top) + (start_.y - pointer_.y),
                                          z * (smallestHeight_ - 1), z * (largestHeight_ - 1));
  }
  const int s = std::clamp(Kb_graphics_slider_index(), 0, 128);
  // Without a picture nothing is blended: the keys keep their plain colours.
  const bool picture = !board->picture.empty();
  const int g = picture ? s + 128 : 128;
  if (picture) {
    // Blending is redone when the level or the picture's bytes differ, which also covers a switch
    // to a keyboard with another picture. If no bitmap can be made, blended_ stays null and the
    // next paint tries again.
    if (!blended_ || blendedLevel_ != 256 - s || blendedFrom_ != board->picture) {
      ReleaseBlend();
      if (HBITMAP plain = BitmapFromFileBytes(board->picture.data(), board->picture.size())) {
        blended_ = BlendBitmap(plain, 256 - s);
        DeleteObject(plain);
        BITMAP info{};
        if (blended_ && GetObject(blended_, sizeof info, &info)) blendedSize_ = SIZE{info.bmWidth, info.bmHeight};
        blendedFrom_ = board->picture;
        blendedLevel_ = 256 - s;
      }
    }
  } else {
    ReleaseBlend();
  }
  const COLORREF window = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  // Pens, brushes and font are rebuilt before they are selected, and the old objects go back into
  // dc at the end, because a pen or brush cannot be deleted properly while a device context still
  // holds it.
  MakePens(BlendColor(text, g), BlendColor(highlight, g));
  MakeBrushes(BlendColor(window, g), BlendColor(text, g), BlendColor(highlight, g), BlendColor(highlightText, g));
  if (!board->font.empty()) {
    const std::u16string wanted(board->font.begin(), board->font.end());
    if (CString(wanted) != face_) {
      face_ = CString(wanted);
      MakeFont();
    }
  }
  dc->SetBkMode(TRANSPARENT);
  CFont* oldFont = dc->SelectObject(&font_);
  CPen* oldPen = dc->SelectObject(&highlightPen_);
  CBrush* oldBrush = dc->SelectObject(&windowBrush_);
  dc->Rectangle(&area);
  DrawFrames(dc);
  dc->SelectObject(&textPen_);
  const int current = doc->currentKey;
  for (size_t i = 0; i < board->keys.size(); ++i) {
    // The current key is drawn after the loop, so that an overlapping key cannot cover it;
    // OnLButtonDown tests it first to match.
    if (static_cast<int>(i) == current) continue;
    const CKeyInfo& key = board->keys[i];
    if (key.reverse) DrawKey(dc, key, KeyRect(key), &textBrush_, BlendColor(window, g), z / 2);
    else DrawKey(dc, key, KeyRect(key), &windowBrush_, BlendColor(text, g), z / 2);
  }
  if (const CKeyInfo* key = doc->CurrentKey()) {
    if (key->reverse) DrawKey(dc, *key, KeyRect(*key), &highlightTextBrush_, BlendColor(highlight, g), z / 2);
    else DrawKey(dc, *key, KeyRect(*key), &highlightBrush_, BlendColor(highlightText, g), z / 2);
  }
  // SRCAND lets the keys show through: white picture pixels leave them as they are, black ones
  // turn black. The picture is stretched to the keyboard's area, including the previewed one
  // during a drag.
  if (blended_) {
    CDC memory;
    if (memory.CreateCompatibleDC(dc)) {
      HGDIOBJ old = memory.SelectObject(blended_);
      dc->StretchBlt(area.left - 1, area.top - 1, area.right - area.left + 1, area.bottom - area.top + 1, &memory, 0, 0,
                     blendedSize_.cx, blendedSize_.cy, SRCAND);
      memory.SelectObject(old);
    }
  }
  // Drawn after the picture so that the handles stay on top. dc works in scrolled coordinates but
  // the tracker in client ones, so a copy is moved by the scroll position and the member stays
  // untouched.
  if (doc->CurrentKey() && !EdgeDragRunning()) {
    const POINT scroll = GetScrollPosition();
    CRectTracker shown = tracker;
    shown.m_rect = Offset(tracker.m_rect, scroll.x, scroll.y);
    shown.Draw(dc);
  }
  dc->SelectObject(oldBrush);
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

BOOL CBrantomeView::OnPreparePrinting(CPrintInfo* info) {
  info->SetMaxPage(1);
  return DoPreparePrinting(info);
}

// Prints at 20 units to one keyboard unit in plain system colours, with neither the picture nor a
// mark on the current key. The typeface is the one OnDraw last put in face_.
void CBrantomeView::OnPrint(CDC* dc, CPrintInfo*) {
  CKeyboardInfo* board = GetDocument() ? GetDocument()->CurrentKeyboard() : nullptr;
  if (!board) return;
  constexpr int kScale = 20;
  LOGFONTW log{};
  log.lfHeight = -7 * kScale;
  for (int i = 0; i < face_.GetLength() && i < LF_FACESIZE - 1; ++i) log.lfFaceName[i] = face_[i];
  CFont font;
  font.CreateFontIndirect(&log);
  CPen pen(PS_SOLID, kScale, GetSysColor(COLOR_WINDOWTEXT));
  CBrush window(GetSysColor(COLOR_WINDOW)), text(GetSysColor(COLOR_WINDOWTEXT));
  CFont* oldFont = dc->SelectObject(&font);
  CPen* oldPen = dc->SelectObject(&pen);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
  const std::u16string name(board->name.begin(), board->name.end());
  CString title;
  title.Format(u"Keyboard: %s", name.c_str());
  RECT titleRect{100, 100, 4000, 600};
  dc->DrawText(title, &titleRect, DT_LEFT | DT_BOTTOM | DT_SINGLELINE);
  dc->MoveTo(100, 640);
  dc->LineTo(2600, 640);
  for (const CKeyInfo& key : board->keys) {
    const RECT rect = Key_rect(key, 100, 800, kScale);
    if (key.reverse) DrawKey(dc, key, rect, &text, GetSysColor(COLOR_WINDOW), kScale / 2);
    else DrawKey(dc, key, rect, &window, GetSysColor(COLOR_WINDOWTEXT), kScale / 2);
  }
  dc->SelectObject(oldPen);
  dc->SelectObject(oldFont);
}

// A press on a key selects it and runs the tracker. A press elsewhere clears the selection and, if
// OnMouseMove has armed an edge, begins the drag that OnLButtonUp ends.
void CBrantomeView::OnLButtonDown(UINT, POINT point) {
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc ? doc->CurrentKeyboard() : nullptr;
  if (!board) return;
  const POINT scroll = GetScrollPosition();
  const POINT at{point.x + scroll.x, point.y + scroll.y};
  int hit = -1;
  if (const CKeyInfo* key = doc->CurrentKey(); key && Inside(KeyRect(*key), at)) hit = doc->currentKey;
  // Later keys are drawn over earlier ones, so the search runs backwards to find the one seen on
  // top.
  for (int i = static_cast<int>(board->keys.size()) - 1; hit < 0 && i >= 0; --i)
    if (Inside(KeyRect(board->keys[static_cast<size_t>(i)]), at)) hit = i;
  if (hit < 0) {
    if (doc->currentKey >= 0) {
      doc->currentKey = -1;
      doc->UpdateAllViews(nullptr);
    }
    if (rightArmed_ || topArmed_) {
      draggingRight_ = rightArmed_;
      draggingTop_ = topArmed_;
      start_ = pointer_ = point;
      smallestWidth_ = std::max(1, Kb_smallest_width(*board));
      smallestHeight_ = std::max(1, Kb_smallest_height(*board));
      largestWidth_ = KB_MAX_WIDTH;
      largestHeight_ = KB_MAX_HEIGHT;
      SetCapture(m_hWnd);
    }
    return;
  }
  if (hit != doc->currentKey) {
    doc->currentKey = hit;
    doc->UpdateAllViews(nullptr);
  }
  CKeyInfo& key = board->keys[static_cast<size_t>(hit)];
  tracker.m_rect = Offset(KeyRect(key), -scroll.x, -scroll.y);
  // The bounds are where the keys may lie: a key touching the keyboard's
  // right or bottom edge reaches one unit past the drawn area.
  CKeyInfo whole;
  // whole keeps row and column 0, so KeyRect spans the keyboard from its corner: at zoom 2, x 0
  // and width 160 it runs from 10 to 331, while area_ ends at 329.
  whole.width = static_cast<WORD>(std::max(0, board->width));
  whole.height = static_cast<WORD>(std::max(0, board->height));
  RECT bounds = KeyRect(whole);
  bounds.right = std::max(bounds.right, area_.right);
  bounds.bottom = std::max(bounds.bottom, area_.bottom);
  tracker.bounds = Offset(bounds, -scroll.x, -scroll.y);
  tracker.grid = zoom_;
  if (!tracker.Track(this, point)) {
    Invalidate(TRUE);
    return;
  }
  const RECT& r = tracker.m_rect;
  const int z = zoom_;
  CKeyInfo placed = key;
  // Reverses Key_rect. At zoom 2 with bounds.left 10, a rectangle from 38 to 67 gives column 28 /
  // 2 = 14 and width (67 - 38 - 1) / 2 = 14. Both operands are client coordinates, so the scroll
  // position cancels out.
  placed.row = static_cast<WORD>(std::max(0, static_cast<int>(r.top - tracker.bounds.top) / z));
  placed.col = static_cast<WORD>(std::max(0, static_cast<int>(r.left - tracker.bounds.left) / z));
  placed.height = static_cast<WORD>(std::max(1, static_cast<int>(r.bottom - r.top - 1) / z));
  placed.width = static_cast<WORD>(std::max(1, static_cast<int>(r.right - r.left - 1) / z));
  // A click without motion leaves the key and the file as they were.
  if (placed.row == key.row && placed.col == key.col && placed.height == key.height && placed.width == key.width) {
    Invalidate(TRUE);
    return;
  }
  key = placed;
  doc->SetModifiedFlag();
  doc->UpdateAllViews(nullptr);
}

void CBrantomeView::OnMouseMove(UINT, POINT point) {
  if (EdgeDragRunning()) {
    pointer_ = point;
    Invalidate(TRUE);
    return;
  }
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc ? doc->CurrentKeyboard() : nullptr;
  // Cleared before the early returns, so that a pointer over a key, or the lack of a keyboard,
  // leaves no edge armed.
  rightArmed_ = topArmed_ = false;
  if (!board) return;
  const POINT scroll = GetScrollPosition();
  const POINT at{point.x + scroll.x, point.y + scroll.y};
  for (const CKeyInfo& key : board->keys)
    if (Inside(KeyRect(key), at)) return;
  const RECT& a = area_;
  const bool nearRight = std::abs(at.x - a.right) <= 3, nearTop = std::abs(at.y - a.top) <= 3;
  if (nearRight && nearTop) {
    rightArmed_ = topArmed_ = true;
  } else if (nearRight && at.y >= a.top - 3 && at.y <= a.bottom + 3) {
    rightArmed_ = true;
  } else if (nearTop && at.x >= a.left - 3 && at.x <= a.right + 3) {
    topArmed_ = true;
  }
  LPCWSTR shape = rightArmed_ && topArmed_ ? IDC_SIZENESW : rightArmed_ ? IDC_SIZEWE : topArmed_ ? IDC_SIZENS : IDC_ARROW;
  ::SetCursor(LoadCursorW(nullptr, shape));
}

void CBrantomeView::OnLButtonUp(UINT, POINT point) {
  if (!EdgeDragRunning()) return;
  CBrantomeDoc* doc = GetDocument();
  CKeyboardInfo* board = doc ? doc->CurrentKeyboard() : nullptr;
  const int z = zoom_;
  bool changed = false;
  if (board && draggingRight_) {
    // Pixels become whole keyboard units and the division drops the rest: at zoom 2, 9 pixels add
    // 4 units and 1 pixel changes nothing.
    const int width = std::clamp(board->width + (point.x - start_.x) / z, smallestWidth_, largestWidth_);
    changed = changed || width != board->width;
    board->width = width;
  }
  if (board && draggingTop_) {
    const int height = std::clamp(board->height + (start_.y - point.y) / z, smallestHeight_, largestHeight_);
    changed = changed || height != board->height;
    // Keeps the bottom edge in place: y 180 and height 60 grown by 10 become y 170 and height 70,
    // both ending at 240. It needs the old height, so it comes before the assignment.
    board->y -= height - board->height;
    board->height = height;
  }
  // Cleared even without a keyboard, and before the update, so that OnDraw paints the stored size
  // and not the preview.
  draggingRight_ = draggingTop_ = false;
  if (GetCapture() == m_hWnd) ReleaseCapture();
  if (changed) {
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr);
  } else {
    Invalidate(TRUE);
  }
}

// Tab works without a current key; the other keys need one. Commands go to the main window as
// WM_COMMAND, the way a menu choice would.
void CBrantomeView::OnKeyDown(UINT key, UINT, UINT) {
  CBrantomeDoc* doc = GetDocument();
  if (!doc) return;
  CWnd* frame = AfxGetMainWnd();
  auto command = [&](UINT id) {
    if (frame) frame->SendMessage(WM_COMMAND, id, 0);
  };
  if (key == VK_TAB) {
    command(GetKeyState(VK_SHIFT) < 0 ? ID_KB_PREVIOUS_KEY : ID_KB_NEXT_KEY);
    return;
  }
  if (!doc->CurrentKey()) return;
  switch (key) {
    case VK_LEFT: if (form) form->FineAdjust(IDC_KB_LEFT); break;
    case VK_UP: if (form) form->FineAdjust(IDC_KB_UP); break;
    case VK_RIGHT: if (form) form->FineAdjust(IDC_KB_RIGHT); break;
    case VK_DOWN: if (form) form->FineAdjust(IDC_KB_DOWN); break;
    case VK_DELETE:
      if (MessageBoxW(m_hWnd, u"Are you sure you want to delete the key?", u"Confirm Delete",
                      MB_YESNO | MB_ICONQUESTION) == IDYES)
        command(ID_KB_REMOVE_KEY);
      break;
    default: break;
  }
}

void CBrantomeView::OnContextMenu(CWnd*, POINT point) {
  CWnd* frame = AfxGetMainWnd();
  if (!frame) return;
  HMENU bar = ::GetMenu(frame->GetSafeHwnd());
  // Index 2 is the third popup of the main window's menu bar, so reordering that menu changes what
  // opens here.
  HMENU keyboard = bar ? ::GetSubMenu(bar, 2) : nullptr;
  if (!keyboard) return;
  if (point.x == -1 && point.y == -1) GetCursorPos(&point);
  ::TrackPopupMenu(keyboard, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, frame->GetSafeHwnd(), nullptr);
}

void CBrantomeView::SetZoom(int zoom) {
  // Set before MakeFont and MakePens, which read zoom_. The brushes do not depend on it, and the
  // update recomputes the area and scroll range.
  zoom_ = std::clamp(zoom, 1, 4);
  MakeFont();
  MakePens(GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT));
  if (GetDocument()) GetDocument()->UpdateAllViews(nullptr);
}

void CBrantomeView::OnUpdateZoom(CCmdUI* ui) { ui->SetCheck(static_cast<int>(ui->m_nID) - (ID_KB_ZOOM_1 - 1) == zoom_); }

LRESULT CBrantomeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Without the TRUE, default handling could put the window class's cursor back over an armed
  // edge. Other hit codes, such as those of the scroll bars, go on to the base class.
  if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
    if (rightArmed_ || topArmed_ || EdgeDragRunning()) {
      LPCWSTR shape = (rightArmed_ || draggingRight_) && (topArmed_ || draggingTop_) ? IDC_SIZENESW
                      : (rightArmed_ || draggingRight_)                              ? IDC_SIZEWE
                                                                                     : IDC_SIZENS;
      ::SetCursor(LoadCursorW(nullptr, shape));
      return TRUE;
    }
    if (GetDocument() && GetDocument()->CurrentKey() && tracker.SetCursor(this, LOWORD(lParam))) return TRUE;
  }
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    // The tracker moves with the current key.
    const LRESULT result = CScrollView::WindowProc(message, wParam, lParam);
    if (GetDocument() && GetDocument()->CurrentKey()) {
      const POINT scroll = GetScrollPosition();
      tracker.m_rect = Offset(KeyRect(*GetDocument()->CurrentKey()), -scroll.x, -scroll.y);
    }
    return result;
  }
  // Asks for Tab and the arrows, which dialog key handling would otherwise use to move the focus
  // before OnKeyDown sees them.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS;
  return CScrollView::WindowProc(message, wParam, lParam);
}
