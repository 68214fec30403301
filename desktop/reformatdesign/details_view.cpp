/*
 * Turns the current screen into a flat list of text lines and paints them in a scrolling pane.
 * Details_lines marks the lines of each list item with its list and position, and OnDraw records a
 * rectangle under the same pair in m_aRects. Mouse hits and the selection frame use those
 * rectangles, so they depend on the last drawing to the pane. The selection itself lives in the
 * document. Lists are walked afresh at each lookup, so a position must still match the order that
 * was drawn.
 */
#include "desktop/reformatdesign/details_view.h"

#include <algorithm>
#include <cstdio>

#include "desktop/reformatdesign/gridmorph_doc.h"
#include "desktop/reformatdesign/main_frame.h"
#include "desktop/reformatdesign/pane_common.h"
#include "desktop/reformatdesign/screen_names.h"
#include "platform/time/date_format.h"
#include "shared/codepage/codepage_list.h"

namespace gridmorph {

namespace {

// Widens byte by byte, which is right for ASCII text alone.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// The result is cut at 511 characters. String arguments must be ASCII, because the bytes are
// widened one by one.
std::u16string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return Ascii(buffer);
}

std::u16string Ansi(const std::string& text) {
  WCHAR wide[kCaptureTextMax * 2 + 2] = {};
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, static_cast<int>(std::size(wide)) - 1);
  return wide;
}

// Lines split at a line feed may still end in a carriage return, which is removed here with the
// blanks.
void Trim_right(std::u16string& line) {
  while (!line.empty() && (line.back() == u' ' || line.back() == u'\t' || line.back() == u'\r' ||
                           line.back() == u'\n' || line.back() == u'\f' || line.back() == u'\v'))
    line.pop_back();
}

// Each item describes itself, and the text is split at line feeds. All its lines carry the same
// list and index, so OnDraw can join them in one rectangle: "A\nB" from the third item gives two
// lines with index 2. An empty description still gives one line.
template <class Item>
void Add_items(std::vector<DetailsLine>& lines, int list, const Item* head) {
  std::vector<WCHAR> text(kDescriptionUnits + 1);
  int index = 0;
  for (const Item* item = head; item; item = item->m_pNext, ++index) {
    // The buffer is shared by all items; an item that writes nothing must not show the text of the
    // one before.
    text[0] = 0;
    item->Describe(text.data(), kDescriptionUnits + 1);
    std::u16string all(text.data());
    size_t start = 0;
    for (;;) {
      const size_t end = all.find(u'\n', start);
      std::u16string line = all.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
      Trim_right(line);
      lines.push_back({DetailsFont::kBody, line, list, index});
      if (end == std::u16string::npos) break;
      start = end + 1;
    }
  }
}

void Heading(std::vector<DetailsLine>& lines, const char* text) { lines.push_back({DetailsFont::kHeading, Ascii(text)}); }
void Body(std::vector<DetailsLine>& lines, std::u16string text) { lines.push_back({DetailsFont::kBody, std::move(text)}); }

// Splits at CR LF, turns a tab into four blanks and an empty line into one blank: "a\r\n\r\nb"
// gives "a", " " and "b". An empty comment gives no lines, which Details_lines uses to show its
// placeholder. A line break at the very end adds no extra line.
std::vector<std::u16string> Comment_lines(const std::string& comment) {
  std::vector<std::u16string> lines;
  const std::u16string wide = Wide_of(comment);
  size_t start = 0;
  while (start < wide.size()) {
    size_t end = wide.find(u"\r\n", start);
    std::u16string line = wide.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    std::u16string expanded;
    for (char16_t c : line) expanded += c == u'\t' ? std::u16string(u"    ") : std::u16string(1, c);
    lines.push_back(expanded.empty() ? u" " : expanded);
    if (end == std::u16string::npos) break;
    start = end + 2;
  }
  return lines;
}

}  // namespace

const char16_t* Colour_name(int index) {
  static const char16_t* const kNames[16] = {
      u"Black",        u"Red",        u"Green",         u"Yellow",       u"Blue",        u"Magenta",
      u"Cyan",         u"White",      u"Bright Black",  u"Bright Red",   u"Bright Green", u"Bright Yellow",
      u"Bright Blue",  u"Bright Magenta", u"Bright Cyan", u"Bright White"};
  return index >= 0 && index < 16 ? kNames[index] : u"Unknown";
}

// The position in the table is the stored emulation number, so the order must not change.
const char* Emulation_name(int kind) {
  static const char* const kNames[] = {"NONE", "5250", "3270", "BLOCK", "VT/HP", "WEB"};
  return kind >= 0 && kind < static_cast<int>(std::size(kNames)) ? kNames[kind] : "*** ERROR ***";
}

// The position is the stored terminal type. The four empty names hold places 22 to 25, so that
// "WEB" stays at 26.
const char* Terminal_type_name(int type) {
  static const char* const kNames[] = {
      "IBM-3477-FC",  "IBM-3477-FG",  "IBM-3180-2",   "IBM-3179-2", "IBM-3196-A1", "IBM-5292-2", "IBM-5291-1",
      "IBM-5251-11",  "IBM-5555-C01", "IBM-5555-B01", "IBM-3279-5-E", "IBM-3278-5-E", "IBM-3279-2-E",
      "IBM-3278-2-E", "IBM-3279-5",   "IBM-3278-5",   "IBM-3279-2", "IBM-3278-2", "HP", "XTERM", "VT220",
      "VT100",        "",             "",             "",           "",           "WEB"};
  return type >= 0 && type < static_cast<int>(std::size(kNames)) ? kNames[type] : "";
}

std::vector<std::u16string> Captured_details(const CapturedScreen& captured) {
  std::vector<std::u16string> lines;
  const ScreenPath path = Split_screen_path(captured);
  lines.push_back(u"Screen Name:  " + Wide_of(path.name));
  if (!path.collection.empty()) lines.push_back(u"Screen Collection:  " + Wide_of(path.collection));
  lines.push_back(Format("Emulation Type:  %s (%s)", Terminal_type_name(captured.terminalType),
                         Emulation_name(captured.emulation)));
  // captured.time follows the field order of SYSTEMTIME, so the day of the week comes third,
  // before the day of the month.
  SYSTEMTIME time{};
  time.wYear = captured.time[0];
  time.wMonth = captured.time[1];
  time.wDayOfWeek = captured.time[2];
  time.wDay = captured.time[3];
  time.wHour = captured.time[4];
  time.wMinute = captured.time[5];
  time.wSecond = captured.time[6];
  time.wMilliseconds = captured.time[7];
  WCHAR date[100] = {};
  WCHAR clock[100] = {};
  // A date or time that Windows rejects, such as month 0, is shown as empty text.
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, 100)) date[0] = 0;
  if (!GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &time, nullptr, clock, 100)) clock[0] = 0;
  lines.push_back(u"Date and Time Captured:  " + std::u16string(date) + u" " + clock);
  lines.push_back(Format("Emulation Screen Size:  %d Rows, %d Columns", captured.rows, captured.columns));
  lines.push_back(Format("Device Visible Area:  %d Rows, %d Columns", captured.visibleRows, captured.visibleColumns));
  lines.push_back(u"Host Profile:  " + Ansi(captured.hostProfile));
  // Code pages without a display name get no line at all.
  if (const WCHAR* name = Get_code_page_display_name(captured.codePage)) lines.push_back(u"Code Page:  " + std::u16string(name));
  if (const WCHAR* name = Get_code_page_display_name(captured.conversion))
    lines.push_back(u"Conversion Type:  " + std::u16string(name));
  lines.push_back(u"Font:  " + Wide_of(captured.fontName));
  // Positions are stored from 0 and shown from 1: a cursor row of 4 reads "Row 5". The fields
  // below are shifted the same way, but their lengths are not.
  lines.push_back(Format("Cursor Position:  Row %d, Column %d", captured.cursorRow + 1, captured.cursorColumn + 1));
  int number = 1;
  for (const CapturedField& field : captured.fields)
    lines.push_back(Format("Field %d:  Row %d, Column %d, Length %d", number++, field.row + 1, field.column + 1,
                           field.length));
  return lines;
}

// Builds the page from top to bottom. Each section keeps its heading even when it has nothing to
// list, and then shows a sentence saying so.
std::vector<DetailsLine> Details_lines(const CScreenGroup* screen) {
  std::vector<DetailsLine> lines;
  // Without a captured screen there is a title and nothing else, so the code below may use the
  // capture freely.
  if (!screen || !screen->m_pCaptured) {
    lines.push_back({DetailsFont::kTitle, u"No Captured Screens Available"});
    return lines;
  }
  const CapturedScreen& captured = *screen->m_pCaptured;
  lines.push_back({DetailsFont::kTitle, Wide_of(Split_screen_path(captured).name)});

  Heading(lines, "Screen Verify Criteria");
  if (screen->HasTests()) Add_items(lines, kListTests, screen->m_pTests->m_pHead);
  else Body(lines, u"No Verify Information Specified");

  Heading(lines, "Modified Screen Creation");
  if (screen->HasLayoutItems()) {
    const CScreenModifications& layout = *screen->m_pModifications;
    Body(lines, Format("Screen Size:  %d Rows, %d Columns", layout.m_wRows, layout.m_wColumns));
    Body(lines, layout.m_wFontSize ? Format("Font Size:  %u Point", static_cast<unsigned>(layout.m_wFontSize))
                                   : u"Font Size:  Same as initial screen");
    // Zero means unchanged, so colours are stored one higher than their index: 5 becomes index 4,
    // "Blue".
    Body(lines, layout.m_bBackground ? u"Background Color:  " + std::u16string(Colour_name(layout.m_bBackground - 1))
                                     : u"Background Color:  Same as initial screen");
    Add_items(lines, kListLayout, layout.m_items.m_pHead);
  } else {
    Body(lines, u"No Modification Information Specified");
  }

  Heading(lines, "Supporting Actions");
  if (screen->HasSupportActions()) Add_items(lines, kListSupport, screen->m_pSupport->m_pHead);
  else Body(lines, u"No Supporting Actions Specified");

  Heading(lines, "Closing Actions");
  if (screen->HasClosingActions()) Add_items(lines, kListClosing, screen->m_pClosing->m_pHead);
  else Body(lines, u"No Closing Actions Specified");

  Heading(lines, "Screen Comments");
  const std::vector<std::u16string> comment = Comment_lines(captured.comment);
  if (comment.empty()) Body(lines, u"No Screen Comments Specified");
  for (const std::u16string& line : comment) Body(lines, line);

  Heading(lines, "Screen Details");
  for (std::u16string& line : Captured_details(captured)) Body(lines, std::move(line));
  return lines;
}

// Centres an item in the pane and keeps the result inside the page. With a page of 1000 and a pane
// of 400, an item at 600 to 620 gives 610 - 200 = 410. One at 900 to 920 would give 710 and is
// held at 600, and a middle above 200 gives 0. The page must be taller than the pane, or the limit
// turns negative.
int Centred_scroll_position(int top, int bottom, int pageHeight, int clientHeight) {
  const int middle = (top + bottom) / 2;
  if (middle < clientHeight / 2) return 0;
  return std::min(middle - clientHeight / 2, pageHeight - clientHeight);
}

// The kind is read within its list, and a kind without a menu of its own takes that list's general
// one.
UINT Details_menu(int list, int kind) {
  switch (list) {
    case kListTests:
      switch (kind) {
        case kTestHostProfile: return IDR_EDIT_HOST_PROFILE;
        case kTestTextMatches: return IDR_EDIT_TEXT_VERIFY;
        case kTestTextDifferent: return IDR_EDIT_TEXT_DIFFERENT;
        case kTestTextNoChange: return IDR_EDIT_TEXT_NO_CHANGE;
        case kTestPersistentVariable: return IDR_EDIT_PERSISTENT_VARIABLE;
        default: return IDR_INITIAL_VERIFY;
      }
    case kListLayout:
      switch (kind) {
        case kActionFieldValue: return IDR_FIELD_VALUE_ACTION;
        case kActionCopyRegion: return IDR_MODIFIED_COPY_ACTION;
        default: return IDR_MODIFIED_TEXT_ACTION;
      }
    case kListSupport:
      switch (kind) {
        case kSupportTtsText: return IDR_SUPPORT_TTS_TEXT;
        case kSupportTtsCopy: return IDR_SUPPORT_TTS_COPY;
        case kSupportSpeechToText: return IDR_SUPPORT_STT;
        case kSupportScript: return IDR_SUPPORT_SCRIPT;
        default: return IDR_SUPPORT_ACTION;
      }
    case kListClosing:
      switch (kind) {
        case kClosingTtsText: return IDR_CLOSING_TTS_TEXT;
        case kClosingScript: return IDR_CLOSING_SCRIPT;
        default: return IDR_CLOSING_ACTION;
      }
    default: return IDR_DESC_BLANK;
  }
}

}  // namespace gridmorph

using namespace gridmorph;

IMPLEMENT_DYNCREATE(CGridmorphView, CScrollView)

BEGIN_MESSAGE_MAP(CGridmorphView, CScrollView)
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrint)
  ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

namespace {

// Fonts with no face name, by family; heights in tenths of a point.
void Make_font(CFont& font, CDC* dc, int tenths, int weight, bool italic, BYTE family) {
  LOGFONTW spec{};
  const int dpi = dc->GetDeviceCaps(LOGPIXELSY);
  // The unit is a tenth of a point, 720 to the inch, and adding 360 rounds to the nearest pixel.
  // At 96 dpi, 120 tenths give (11520 + 360) / 720 = 16. The minus sign asks for character height
  // rather than cell height.
  spec.lfHeight = -((tenths * dpi + 360) / 720);
  spec.lfWeight = weight;
  spec.lfItalic = italic ? 1 : 0;
  spec.lfPitchAndFamily = static_cast<BYTE>(family | VARIABLE_PITCH);
  font.CreateFontIndirect(&spec);
}

// Returns null past the end, which ends the loops that call ItemAt.
template <class Item>
const Item* Nth(const Item* head, int index) {
  for (int i = 0; head && i < index; ++i) head = head->m_pNext;
  return head;
}

// The search stops at kDetailsRects, since later items have no rectangle. Not found is -1.
template <class Item>
int Index_of(const Item* head, const void* item) {
  int index = 0;
  for (const Item* at = head; at && index < kDetailsRects; at = at->m_pNext, ++index)
    if (at == item) return index;
  return -1;
}

}  // namespace

// Null when the view has no document of this type. SelectItem does not test for that and relies on
// its callers having done so.
CGridmorphDoc* CGridmorphView::GetDocument() const { return dynamic_cast<CGridmorphDoc*>(m_pDocument); }

// Uses the page size from the last drawing; OnDraw corrects it when the new content measures
// differently.
void CGridmorphView::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {
  SetScrollSizes(MM_TEXT, SIZE{m_nPageWidth, m_nPageHeight});
  CScrollView::OnUpdate(sender, hint, hintObject);
}

// The flag keeps OnDraw from replacing the pane's rectangles and page size with printer
// measurements.
void CGridmorphView::OnPrint(CDC* dc, CPrintInfo* info) {
  m_bPrinting = true;
  OnDraw(dc);
  m_bPrinting = false;
}

// Lays out the lines from the top and measures as it draws. For the pane it also renews the
// rectangles, the page size, the scroll bars and the selection frame, while printing leaves all of
// these alone.
void CGridmorphView::OnDraw(CDC* dc) {
  CGridmorphDoc* doc = GetDocument();
  const bool printing = m_bPrinting;
  CFont fonts[3];
  Make_font(fonts[0], dc, 160, FW_NORMAL, false, FF_SWISS);
  Make_font(fonts[1], dc, 120, FW_BOLD, true, FF_SWISS);
  Make_font(fonts[2], dc, 120, FW_NORMAL, false, FF_ROMAN);
  // RestoreDC puts the old font back before the local fonts are destroyed, which must not happen
  // while one is still selected.
  const int saved = dc->SaveDC();
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(RGB(0, 0, 0));

  CScreenGroup* screen = doc ? doc->m_pCurrentScreen : nullptr;
  const std::vector<DetailsLine> lines = Details_lines(screen);
  // Old rectangles are emptied, so items that are gone or were moved leave nothing to hit.
  if (!printing) {
    for (auto& list : m_aRects)
      for (RECT& rect : list) rect = RECT{};
  }
  int y = 10;
  int widest = 0;
  // The pair from the line before tells whether a line starts a new item or continues the last
  // one.
  int previousList = -1;
  int previousItem = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const DetailsLine& line = lines[i];
    // The font value is the index, so the three fonts must be made in the order of DetailsFont.
    dc->SelectObject(&fonts[static_cast<int>(line.font)]);
    TEXTMETRICW metric{};
    dc->GetTextMetrics(&metric);
    const int height = metric.tmHeight;
    int x = 10;
    if (line.font == DetailsFont::kHeading) {
      y += 10;
    } else if (line.font == DetailsFont::kBody) {
      x = 30;
    }
    const CString text(line.text.c_str());
    dc->TextOut(x, y, text);
    const int width = text.IsEmpty() ? 0 : dc->GetTextExtent(text).cx;
    widest = std::max(widest, x + width);
    // Items from kDetailsRects on are drawn but get no rectangle, so they can be neither clicked
    // nor framed.
    if (!printing && line.list >= 0 && line.item < kDetailsRects) {
      RECT& rect = m_aRects[line.list][line.item];
      // The first line of an item sets the rectangle and later ones widen and lengthen it. Lines
      // at y 100 and 116, 16 high and 80 and 120 wide, give 30,100 to 110,116 and then 30,100 to
      // 150,132.
      if (line.list != previousList || line.item != previousItem) rect = RECT{30, y, 30 + width, y + height};
      else rect.right = std::max<LONG>(rect.right, 30 + width), rect.bottom = y + height;
    }
    previousList = line.list;
    previousItem = line.item;
    y += height;
    if (line.font == DetailsFont::kTitle) {
      if (screen && screen->m_pCaptured && !printing) {
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->SetScreenTitle(text);
      }
    }
  }
  dc->RestoreDC(saved);
  if (printing) return;
  const int width = widest + 15;
  const int height = y + 15;
  // The scroll sizes are set again only after a change, not at each drawing.
  if (width != m_nPageWidth || height != m_nPageHeight) {
    m_nPageWidth = width;
    m_nPageHeight = height;
    SetScrollSizes(MM_TEXT, SIZE{m_nPageWidth, m_nPageHeight});
  }
  // The bars show only while the page is larger than the pane.
  RECT client{};
  GetClientRect(&client);
  ::ShowScrollBar(m_hWnd, SB_VERT, m_nPageHeight > client.bottom);
  ::ShowScrollBar(m_hWnd, SB_HORZ, m_nPageWidth > client.right);
  // Comes last, because the frame needs the rectangles and page size just worked out.
  HighlightSelection(dc);
}

// Walks the current screen's list from its head at each call. Null means no screen, no such list
// or an index past the end.
void* CGridmorphView::ItemAt(int list, int index) const {
  const CGridmorphDoc* doc = GetDocument();
  const CScreenGroup* screen = doc ? doc->m_pCurrentScreen : nullptr;
  if (!screen || index < 0) return nullptr;
  switch (list) {
    case kListTests: return screen->m_pTests ? const_cast<CVerifyScreenTestBase*>(Nth(screen->m_pTests->m_pHead, index)) : nullptr;
    case kListLayout:
      return screen->m_pModifications
                 ? const_cast<CReformatActionBase*>(Nth(screen->m_pModifications->m_items.m_pHead, index))
                 : nullptr;
    case kListSupport: return screen->m_pSupport ? const_cast<CSupportActionBase*>(Nth(screen->m_pSupport->m_pHead, index)) : nullptr;
    case kListClosing: return screen->m_pClosing ? const_cast<CClosingActionBase*>(Nth(screen->m_pClosing->m_pHead, index)) : nullptr;
    default: return nullptr;
  }
}

void* CGridmorphView::FindIn(int list, POINT client) const {
  // The rectangles are in page coordinates, so the scroll position is added: a click at 100 in a
  // pane scrolled by 250 is looked up at 350.
  const POINT at{client.x + GetScrollPosition().x, client.y + GetScrollPosition().y};
  for (int index = 0; index < kDetailsRects; ++index) {
    void* item = ItemAt(list, index);
    // The first missing item is the end of the list, so no later index can match.
    if (!item) return nullptr;
    const RECT& r = m_aRects[list][index];
    if (at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom) return item;
  }
  return nullptr;
}

void* CGridmorphView::FindVerificationAt(POINT client) const { return FindIn(kListTests, client); }
void* CGridmorphView::FindModificationAt(POINT client) const { return FindIn(kListLayout, client); }
void* CGridmorphView::FindSupportActionAt(POINT client) const { return FindIn(kListSupport, client); }
void* CGridmorphView::FindClosingActionAt(POINT client) const { return FindIn(kListClosing, client); }

// Tries the lists in the order of their numbers and then finds the item's position by comparing
// pointers. On a miss both outputs keep the caller's values.
bool CGridmorphView::HitItem(POINT client, int* list, int* index) const {
  for (int l = 0; l < kListCount; ++l) {
    void* item = FindIn(l, client);
    if (!item) continue;
    for (int i = 0; i < kDetailsRects; ++i)
      if (ItemAt(l, i) == item) {
        *list = l;
        *index = i;
        return true;
      }
  }
  return false;
}

// The pointer is cast without a check, so it must come from the list that is named.
int CGridmorphView::KindOf(int list, void* item) const {
  switch (list) {
    case kListTests: return static_cast<CVerifyScreenTestBase*>(item)->GetType();
    case kListLayout: return static_cast<CReformatActionBase*>(item)->GetType();
    case kListSupport: return static_cast<CSupportActionBase*>(item)->GetType();
    case kListClosing: return static_cast<CClosingActionBase*>(item)->GetType();
    default: return -1;
  }
}

// Makes the item the selection and tells all views; when it is selected already, nothing is
// redrawn and the result is false.
bool CGridmorphView::SelectItem(int list, void* item) {
  CGridmorphDoc* doc = GetDocument();
  // Indexed by list number, so the order here must follow the kList constants.
  const void* selected[kListCount] = {doc->m_pSelectedTest, doc->m_pSelectedLayoutItem, doc->m_pSelectedSupport,
                                      doc->m_pSelectedClosing};
  if (selected[list] == item) return false;
  // The old selection is cleared first, because HighlightSelection frames a single item and would
  // prefer a layout item left over.
  doc->ClearSelection();
  switch (list) {
    case kListTests: doc->m_pSelectedTest = static_cast<CVerifyScreenTestBase*>(item); break;
    case kListLayout: doc->m_pSelectedLayoutItem = static_cast<CReformatActionBase*>(item); break;
    case kListSupport: doc->m_pSelectedSupport = static_cast<CSupportActionBase*>(item); break;
    default: doc->m_pSelectedClosing = static_cast<CClosingActionBase*>(item); break;
  }
  // Chosen here, so already in view: no scrolling.
  m_pLastHighlighted = item;
  // Sent after the pointers are set, since the views read the selection from the document when
  // they redraw.
  doc->UpdateAllViews(nullptr);
  return true;
}

void CGridmorphView::OnLButtonDown(UINT, POINT point) {
  int list = -1;
  int index = -1;
  // A click beside the items leaves the selection as it was.
  if (!GetDocument() || !HitItem(point, &list, &index)) return;
  SelectItem(list, ItemAt(list, index));
}

void CGridmorphView::OnRButtonDown(UINT, POINT point) {
  int list = -1;
  int index = -1;
  UINT menu = IDR_DESC_BLANK;
  if (GetDocument() && HitItem(point, &list, &index)) {
    void* item = ItemAt(list, index);
    // Selecting first makes the menu and the framed item agree. Beside the items the blank menu
    // opens and the selection stays.
    SelectItem(list, item);
    menu = Details_menu(list, KindOf(list, item));
  }
  Show_view_context_menu(this, menu, point.x, point.y);
}

// A double click selects the item and opens the same menu as the right button.
void CGridmorphView::OnLButtonDblClk(UINT flags, POINT point) { OnRButtonDown(flags, point); }

LRESULT CGridmorphView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Hand_on_wheel gets the wheel first; when it returns true, the view does not scroll as well.
  if (message == WM_MOUSEWHEEL && Hand_on_wheel(this, wParam, lParam)) return 0;
  return CScrollView::WindowProc(message, wParam, lParam);
}

// Frames the selected item and scrolls it into view once. With no device context given it draws
// through one of its own.
void CGridmorphView::HighlightSelection(CDC* dc) {
  CGridmorphDoc* doc = GetDocument();
  CScreenGroup* screen = doc ? doc->m_pCurrentScreen : nullptr;
  if (!screen) return;
  int list = -1;
  int index = -1;
  const void* item = nullptr;
  // The first selection found wins, in the order layout, tests, support, closing.
  if (doc->m_pSelectedLayoutItem && screen->m_pModifications) {
    list = kListLayout, item = doc->m_pSelectedLayoutItem;
    index = Index_of(screen->m_pModifications->m_items.m_pHead, item);
  } else if (doc->m_pSelectedTest && screen->m_pTests) {
    list = kListTests, item = doc->m_pSelectedTest;
    index = Index_of(screen->m_pTests->m_pHead, item);
  } else if (doc->m_pSelectedSupport && screen->m_pSupport) {
    list = kListSupport, item = doc->m_pSelectedSupport;
    index = Index_of(screen->m_pSupport->m_pHead, item);
  } else if (doc->m_pSelectedClosing && screen->m_pClosing) {
    list = kListClosing, item = doc->m_pSelectedClosing;
    index = Index_of(screen->m_pClosing->m_pHead, item);
  }
  // Covers no selection, an item that is not in this screen's list and one beyond the last
  // rectangle.
  if (index < 0) return;
  const RECT& r = m_aRects[list][index];
  CClientDC own(this);
  if (!dc) {
    // Shifts the drawing origin by the scroll position, which the page coordinates of the
    // rectangle need.
    OnPrepareDC(&own);
    dc = &own;
  }
  Draw_dashed_rect(dc->GetSafeHdc(), RECT{r.left - 1, r.top, r.right + 1, r.bottom}, RGB(0, 0, 0),
                    RGB(255, 255, 255));
  // An item already shown is not scrolled to again; otherwise each redraw would pull the pane back
  // and the user could not scroll away.
  if (item == m_pLastHighlighted) return;
  // Set before scrolling, so that a redraw caused by the scroll does not scroll once more.
  m_pLastHighlighted = item;
  RECT client{};
  GetClientRect(&client);
  // Centred_scroll_position needs a page taller than the pane; on a shorter one everything is in
  // view already.
  if (m_nPageHeight > client.bottom)
    ScrollToPosition(POINT{GetScrollPosition().x, Centred_scroll_position(r.top, r.bottom, m_nPageHeight, client.bottom)});
}
