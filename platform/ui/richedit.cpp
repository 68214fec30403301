// The rich edit control: text with a character format per character and a
// paragraph format per paragraph, laid out in lines of pieces of one font,
// painted with gdi, edited by keys, the pointer and the EM_ messages.
#include "platform/ui/richedit.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>

#include "platform/ui/control_base.h"

namespace qx::ui {
namespace {

// Keeps the text in one string, with a format index per character and a format per paragraph, and
// runs a window procedure around that state. RichEditProc takes the messages and changes the state
// through ReplaceRange, Select or the format setters. After a text change, Changed drops the old
// layout, and SelectionMoved scrolls and tells the parent. Layout rebuilds the lines on demand;
// hit testing, scrolling and painting read them, so each needs Layout to have run first. The
// window class is registered only while the library is marked as loaded.
constexpr LONG kDefaultLimit = 32767;
// Pixels kept free between the client edge and the text. Inside applies them, and PositionOf falls
// back on them when there are no lines.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;

// One look of text, compared field by field in FormatIndex. A field added here separates formats
// by itself, but FontOf, Merged and Report have to be taught about it.
struct CharFormat {
  std::u16string face = u"Tahoma";
  LONG twips = 200;  // 10 points
  // While CFE_AUTOCOLOR is set, TextColour ignores `colour` and uses the system's window text
  // colour.
  DWORD effects = CFE_AUTOCOLOR;
  COLORREF colour = 0;
  BYTE charSet = DEFAULT_CHARSET;
  BYTE pitch = DEFAULT_PITCH;
  bool operator==(const CharFormat&) const = default;
};

// Lengths are in twips, 1/1440 inch, and are turned into pixels only when lines are laid out or
// the caret is placed.
struct ParaFormat {
  LONG startIndent = 0;
  LONG rightIndent = 0;
  LONG offset = 0;  // of the lines after the first, from the start indent
  WORD alignment = PFA_LEFT;
  LONG spaceBefore = 0;
  LONG spaceAfter = 0;
};

// A stretch of one line in one font.
struct Piece {
  // The piece covers [from, to). A paragraph mark is never inside one, because pieces stop at the
  // line's end, which lies before the mark.
  LONG from;
  LONG to;
  int x;
  uint32_t format;
};

// Positions index the text; pixels are client pixels with nothing scrolled. Subtract ScrollPixels
// from y before drawing or handing it out.
struct Line {
  LONG start;
  LONG end;   // before the paragraph mark, if the line ends one
  LONG next;  // where the next line starts
  int y;      // the top of the line's text, space before included above it
  int height;
  int ascent;
  size_t paragraph;
  std::vector<Piece> pieces;
};

// charFormat must stay as long as the text, and fonts as long as formats. Code that changes one of
// a pair changes the other in the same step.
struct RichData {
  std::u16string text;             // paragraphs end with '\r'
  std::vector<uint32_t> charFormat;  // per character, into `formats`
  // Entries are appended, never changed or removed, so indexes held in charFormat stay right and a
  // font made for an entry does not go stale.
  std::vector<CharFormat> formats;
  std::vector<HFONT> fonts;  // made when first drawn, one per format
  std::vector<ParaFormat> paragraphs{ParaFormat{}};  // one more than the paragraph marks
  uint32_t defaultFormat = 0;
  uint32_t insertFormat = 0;  // what typing or EM_REPLACESEL writes
  // The fixed end of the selection. The caret is the moving end and may lie before it, so ranges
  // are taken through SelMin and SelMax.
  LONG anchor = 0;
  LONG caret = 0;
  bool hideSelection = false;
  bool systemBackground = true;
  COLORREF background = 0;
  DWORD eventMask = 0;
  LONG limit = kDefaultLimit;
  int wrapSetting = -1;  // -1: by style; 0: wrap to the window; 1: no wrap
  // Scrolling is by whole lines: this is the index of the first line shown. It can point past the
  // end after the text shrinks, until ShowScrollState clamps it.
  size_t topLine = 0;
  bool selecting = false;
  // Kept only to answer WM_GETFONT. The control draws with its own fonts and does not delete this
  // one.
  HFONT wmFont = nullptr;
  // Layout, made again whenever the text, formats or width change.
  bool laidOut = false;
  // Empty when Layout could not get a device context, so readers check for that before indexing.
  std::vector<Line> lines;
  std::vector<int> advance;  // per character
};

// Finds an equal format or appends it, so equal looks share one index and one font. The push may
// move the table: hold no reference into `formats` across this call.
uint32_t FormatIndex(RichData& d, const CharFormat& format) {
  for (size_t i = 0; i < d.formats.size(); ++i)
    if (d.formats[i] == format) return static_cast<uint32_t>(i);
  d.formats.push_back(format);
  d.fonts.push_back(nullptr);
  return static_cast<uint32_t>(d.formats.size() - 1);
}

// Falls back to 96 when there is no screen device context or it reports nothing usable, so callers
// can divide by the result.
int ScreenDpi(int index) {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, index) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// value * numerator / denominator, rounded to the nearest.
LONG Scale(LONG value, LONG numerator, LONG denominator) {
  // The product is taken in 64 bits so it cannot overflow. Half the denominator is added away from
  // zero, so negative values round like positive ones: 200 * 96 / 1440 gives 13, and -200 gives
  // -13.
  const int64_t product = static_cast<int64_t>(value) * numerator;
  const int64_t half = denominator / 2;
  return static_cast<LONG>((product >= 0 ? product + half : product - half) / denominator);
}

int TwipsToPixels(LONG twips, int index) { return Scale(twips, ScreenDpi(index), 1440); }

// Makes the font on first use and keeps it in the slot of its format. The state owns it until
// DropFonts.
HFONT FontOf(RichData& d, uint32_t index) {
  if (index >= d.formats.size()) index = d.defaultFormat;
  if (!d.fonts[index]) {
    const CharFormat& f = d.formats[index];
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading, which is what a
    // point size means. 200 twips at 96 dpi gives -13; the minimum of 1 avoids 0, which would
    // select a default size.
    font.lfHeight = -std::max(1, TwipsToPixels(f.twips, LOGPIXELSY));
    font.lfWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
    font.lfItalic = (f.effects & CFE_ITALIC) ? 1 : 0;
    font.lfUnderline = (f.effects & (CFE_UNDERLINE | CFE_LINK)) ? 1 : 0;
    font.lfStrikeOut = (f.effects & CFE_STRIKEOUT) ? 1 : 0;
    font.lfCharSet = f.charSet;
    font.lfPitchAndFamily = f.pitch;
    // One place is left for the terminator, which is already there because the structure starts
    // zeroed.
    const size_t count = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
    std::copy_n(f.face.begin(), count, font.lfFaceName);
    d.fonts[index] = CreateFontIndirectW(&font);
  }
  return d.fonts[index];
}

// The slots are cleared as well as the fonts deleted, so FontOf could make them again afterwards.
void DropFonts(RichData& d) {
  for (HFONT& font : d.fonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
}

LONG Size(const RichData& d) { return static_cast<LONG>(d.text.size()); }

// The paragraph a character position lies in.
size_t ParagraphOf(const RichData& d, LONG at) {
  // Counts the marks before the position, so a mark belongs to the paragraph it ends. In "a\rb",
  // position 1 is in paragraph 0 and position 2 in paragraph 1.
  return static_cast<size_t>(std::count(d.text.begin(), d.text.begin() + std::clamp<LONG>(at, 0, Size(d)), u'\r'));
}

bool Wraps(HWND window, const RichData& d) {
  // An explicit EM_SETTARGETDEVICE setting wins over the window style.
  if (d.wrapSetting >= 0) return d.wrapSetting == 0;
  const DWORD style = StyleOf(window);
  return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
}

RECT Inside(HWND window) {
  RECT inside;
  GetClientRect(window, &inside);
  inside.left += kMarginX;
  // Keeps right from falling below left in a window narrower than its margins.
  inside.right = std::max(inside.left, inside.right - kMarginX);
  inside.top += kMarginY;
  return inside;
}

// ---------------------------------------------------------------------------
// Layout

// The format a paragraph's empty line is measured with: its mark's.
uint32_t MarkFormat(const RichData& d, LONG end) {
  // With no mark after it, the last line borrows the format of the last character, or in an empty
  // text the one typing would use.
  if (end < Size(d)) return d.charFormat[static_cast<size_t>(end)];
  return d.text.empty() ? d.insertFormat : d.charFormat.back();
}

// Fills `advance` with each character's width, measured one run of equal format at a time. Layout,
// hit testing and painting all add up these widths, so they agree on where a character stands.
void Measure(HWND window, RichData& d, HDC dc) {
  d.advance.assign(d.text.size(), 0);
  LONG i = 0;
  while (i < Size(d)) {
    LONG j = i;
    while (j < Size(d) && d.charFormat[static_cast<size_t>(j)] == d.charFormat[static_cast<size_t>(i)]) ++j;
    SelectObject(dc, FontOf(d, d.charFormat[static_cast<size_t>(i)]));
    std::vector<int> ends(static_cast<size_t>(j - i), 0);
    SIZE total{};
    int fit = 0;
    GetTextExtentExPointW(dc, d.text.c_str() + i, j - i, 0x7FFFFFFF, &fit, ends.data(), &total);
    for (LONG k = i; k < j; ++k) {
      // The extents are running totals from the start of the run, so a width is the difference of
      // two neighbours: totals 7, 15, 21 mean widths 7, 8, 6.
      const int before = k == i ? 0 : ends[static_cast<size_t>(k - i - 1)];
      // A paragraph mark takes no room, whatever width the font gives it.
      d.advance[static_cast<size_t>(k)] = d.text[static_cast<size_t>(k)] == u'\r' ? 0 : ends[static_cast<size_t>(k - i)] - before;
    }
    i = j;
  }
  (void)window;
}

// Splits [start, end) into pieces of one format from `left` onwards and sets the line's ascent and
// height. Needs Measure to have run.
void FinishLine(RichData& d, HDC dc, Line& line, int left) {
  int x = left;
  int ascent = 0, descent = 0;
  auto take = [&](uint32_t format) {
    SelectObject(dc, FontOf(d, format));
    TEXTMETRICW metric{};
    GetTextMetricsW(dc, &metric);
    // Ascent and descent are maximised apart because pieces share a baseline: fonts of 12+3 and
    // 10+5 need 17 pixels, not 15.
    ascent = std::max<int>(ascent, metric.tmAscent);
    descent = std::max<int>(descent, metric.tmHeight - metric.tmAscent);
  };
  for (LONG i = line.start; i < line.end;) {
    const uint32_t format = d.charFormat[static_cast<size_t>(i)];
    LONG j = i;
    int width = 0;
    while (j < line.end && d.charFormat[static_cast<size_t>(j)] == format) width += d.advance[static_cast<size_t>(j++)];
    line.pieces.push_back(Piece{i, j, x, format});
    take(format);
    x += width;
    i = j;
  }
  // An empty line has no piece to measure but still needs a height for the caret and the lines
  // below.
  if (line.pieces.empty()) take(MarkFormat(d, line.end));
  line.ascent = ascent;
  line.height = std::max(1, ascent + descent);
}

// Rebuilds all lines unless the last layout still holds. Anything that changes text, formats or
// width must clear laidOut, or the old lines go on being used.
void Layout(HWND window, RichData& d) {
  if (d.laidOut) return;
  d.lines.clear();
  HDC dc = GetDC(window);
  // Leaves no lines and laidOut still false, so the next call tries again.
  if (!dc) return;
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  Measure(window, d, dc);
  const RECT inside = Inside(window);
  const bool wrap = Wraps(window, d);
  int y = inside.top;
  LONG start = 0;
  // Walks paragraphs and text together: each pass takes the text up to the next mark. That works
  // only while there is one more paragraph than there are marks.
  for (size_t p = 0; p < d.paragraphs.size(); ++p) {
    const ParaFormat& para = d.paragraphs[p];
    LONG end = start;
    while (end < Size(d) && d.text[static_cast<size_t>(end)] != u'\r') ++end;
    y += TwipsToPixels(para.spaceBefore, LOGPIXELSY);
    const int first = inside.left + TwipsToPixels(para.startIndent, LOGPIXELSX);
    const int rest = std::max<int>(inside.left, first + TwipsToPixels(para.offset, LOGPIXELSX));
    const int right = inside.right - TwipsToPixels(para.rightIndent, LOGPIXELSX);
    LONG at = start;
    bool firstLine = true;
    do {
      const int left = firstLine ? first : rest;
      // At least one pixel, so indents wider than the window still give a usable width.
      const int room = std::max(1, right - left);
      LONG cut = end;
      if (wrap) {
        int width = 0;
        LONG blank = -1;
        for (LONG i = at; i < end; ++i) {
          width += d.advance[static_cast<size_t>(i)];
          // The first character of a line is accepted however wide it is, so each pass moves on
          // and the loop ends. With 10-pixel characters and room for 35, "aa bb" overflows at
          // index 3; the last blank ended at 3, so the lines are "aa " and "bb".
          if (width > room && i > at) {
            // After the last blank that fits; a word wider than the line
            // is cut where it must be.
            cut = blank > at ? blank : i;
            break;
          }
          if (d.text[static_cast<size_t>(i)] == u' ') blank = i + 1;
        }
      }
      Line line{at, cut, cut, y, 0, 0, p, {}};
      if (cut == end) line.next = end < Size(d) ? end + 1 : end;
      FinishLine(d, dc, line, left);
      // Alignment moves the pieces within the room.
      if (para.alignment == PFA_RIGHT || para.alignment == PFA_CENTER) {
        int width = 0;
        for (LONG i = line.start; i < line.end; ++i) width += d.advance[static_cast<size_t>(i)];
        // With room 100 and width 40, a right-aligned line moves 60 pixels and a centred one 30. A
        // line wider than the room stays where it is.
        const int shift = std::max(0, room - width) / (para.alignment == PFA_CENTER ? 2 : 1);
        for (Piece& piece : line.pieces) piece.x += shift;
      }
      y += line.height;
      d.lines.push_back(std::move(line));
      // The do-while runs once even for an empty paragraph, which therefore still gets a line.
      at = cut;
      firstLine = false;
    } while (at < end);
    y += TwipsToPixels(para.spaceAfter, LOGPIXELSY);
    start = end + 1;
  }
  // The cached font must not stay selected in a context that is being given back.
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  d.laidOut = true;
}

// A position where a line was wrapped belongs to the later line, as only positions before the next
// line's start are matched. Positions past the end give the last line.
size_t LineOf(HWND window, RichData& d, LONG at) {
  Layout(window, d);
  for (size_t i = 0; i + 1 < d.lines.size(); ++i)
    if (at < d.lines[i + 1].start) return i;
  return d.lines.empty() ? 0 : d.lines.size() - 1;
}

// Where a character position is drawn, in unscrolled client pixels.
POINT PositionOf(HWND window, RichData& d, LONG at) {
  const size_t index = LineOf(window, d, at);
  if (d.lines.empty()) return POINT{kMarginX, kMarginY};
  const Line& line = d.lines[index];
  int x = line.pieces.empty() ? Inside(window).left : line.pieces.front().x;
  for (const Piece& piece : line.pieces) {
    // Starts afresh at each piece, so after the loop x is inside the piece holding the position,
    // or at the right end of the last piece.
    x = piece.x;
    for (LONG i = piece.from; i < piece.to && i < at; ++i) x += d.advance[static_cast<size_t>(i)];
    if (at < piece.to) break;
  }
  if (line.pieces.empty()) {
    // Without pieces there is no stored x, so it is worked out from the start indent again.
    const ParaFormat& para = d.paragraphs[line.paragraph];
    x = Inside(window).left + TwipsToPixels(para.startIndent, LOGPIXELSX);
  }
  return POINT{x, line.y};
}

// Measured from the first line's own top, so the margin and space above the text remain at the top
// of the window when scrolled.
int ScrollPixels(const RichData& d) {
  return d.topLine < d.lines.size() ? d.lines[d.topLine].y - d.lines.front().y : 0;
}

// The position nearest a client point.
LONG PositionAt(HWND window, RichData& d, POINT at) {
  Layout(window, d);
  if (d.lines.empty()) return 0;
  // Lines are stored unscrolled, so the client point is moved into their coordinates first. Points
  // above the text match the first line and points below it the last.
  const int y = at.y + ScrollPixels(d);
  size_t index = d.lines.size() - 1;
  for (size_t i = 0; i < d.lines.size(); ++i)
    if (y < d.lines[i].y + d.lines[i].height) {
      index = i;
      break;
    }
  const Line& line = d.lines[index];
  for (const Piece& piece : line.pieces) {
    int x = piece.x;
    for (LONG i = piece.from; i < piece.to; ++i) {
      const int width = d.advance[static_cast<size_t>(i)];
      // The left half of a character gives the position before it, the right half the one after:
      // for a 10-pixel character at x 20, 24 gives i and 25 goes on to the next.
      if (at.x < x + width / 2) return i;
      x += width;
    }
  }
  return line.end;
}

// ---------------------------------------------------------------------------
// Scrolling

size_t VisibleFrom(HWND window, const RichData& d, size_t top) {
  // Counts the lines that fit whole when `top` is the first shown. The first counts even when it
  // is taller than the window, so paging always moves at least one line.
  RECT client;
  GetClientRect(window, &client);
  const int bottom = client.bottom;
  size_t count = 0;
  const int base = top < d.lines.size() ? d.lines[top].y : 0;
  for (size_t i = top; i < d.lines.size(); ++i) {
    if (d.lines[i].y - base + d.lines[i].height > bottom - kMarginY && count > 0) break;
    ++count;
  }
  return std::max<size_t>(count, 1);
}

// The last top line that still fills the window.
size_t LastTop(HWND window, const RichData& d) {
  if (d.lines.empty()) return 0;
  size_t top = d.lines.size() - 1;
  while (top > 0 && VisibleFrom(window, d, top - 1) >= d.lines.size() - (top - 1)) --top;
  return top;
}

// Clamps topLine, then sets the scroll bar. It does not lay out, so Layout must have run since the
// last change.
void ShowScrollState(HWND window, RichData& d) {
  d.topLine = std::min(d.topLine, LastTop(window, d));
  if (!(StyleOf(window) & WS_VSCROLL)) return;
  // The range runs to the last line's index and the page is the count of visible lines. For 10
  // lines with 4 visible, the thumb stops at 9 - 4 + 1 = 6, the same as LastTop.
  SCROLLINFO bar{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                 static_cast<int>(std::max<size_t>(d.lines.size(), 1) - 1),
                 static_cast<UINT>(VisibleFrom(window, d, d.topLine)), static_cast<int>(d.topLine), 0};
  SetScrollInfo(window, SB_VERT, &bar, TRUE);
}

void ScrollTo(HWND window, RichData& d, intptr_t top) {
  Layout(window, d);
  d.topLine = static_cast<size_t>(std::clamp<intptr_t>(top, 0, static_cast<intptr_t>(LastTop(window, d))));
  ShowScrollState(window, d);
  InvalidateRect(window, nullptr, TRUE);
}

// Moves the top line as little as needed to bring the caret's line into view. It does not redraw;
// callers invalidate.
void ScrollToCaret(HWND window, RichData& d) {
  Layout(window, d);
  const size_t line = LineOf(window, d, d.caret);
  if (line < d.topLine) d.topLine = line;
  while (d.topLine < line && line >= d.topLine + VisibleFrom(window, d, d.topLine)) ++d.topLine;
  ShowScrollState(window, d);
}

// ---------------------------------------------------------------------------
// Editing

LONG SelMin(const RichData& d) { return std::min(d.anchor, d.caret); }
LONG SelMax(const RichData& d) { return std::max(d.anchor, d.caret); }

// Must follow a successful ReplaceRange. The layout is dropped before the parent hears EN_CHANGE,
// so a parent that asks about lines at that moment gets new ones.
void Changed(HWND window, RichData& d) {
  d.laidOut = false;
  std::u16string shown;
  for (char16_t c : d.text) {
    if (c == u'\r') shown += u"\r\n";
    else shown.push_back(c);
  }
  MirrorText(window, shown);
  InvalidateRect(window, nullptr, TRUE);
  if (d.eventMask & ENM_CHANGE) NotifyParent(window, EN_CHANGE);
}

void SelectionMoved(HWND window, RichData& d, bool follow) {
  // Typing goes on in the format of the character before the caret.
  if (d.anchor == d.caret) {
    d.insertFormat = d.caret > 0 ? d.charFormat[static_cast<size_t>(d.caret - 1)]
                     : d.text.empty() ? d.insertFormat
                                      : d.charFormat.front();
  } else {
    // Typing over a selection goes on in the format of its first character.
    d.insertFormat = d.charFormat[static_cast<size_t>(SelMin(d))];
  }
  if (follow) ScrollToCaret(window, d);
  InvalidateRect(window, nullptr, TRUE);
  // Sent on each call when asked for, even if the selection ended up where it was.
  if (d.eventMask & ENM_SELCHANGE) {
    SELCHANGE change{};
    change.chrg = CHARRANGE{SelMin(d), SelMax(d)};
    change.seltyp = d.anchor == d.caret ? SEL_EMPTY : SEL_TEXT;
    NotifyParent(window, change.nmhdr, EN_SELCHANGE);
  }
}

// The ends are clamped but not ordered: a caret before the anchor is a selection made backwards.
void Select(HWND window, RichData& d, LONG anchor, LONG caret, bool follow = true) {
  d.anchor = std::clamp<LONG>(anchor, 0, Size(d));
  d.caret = std::clamp<LONG>(caret, 0, Size(d));
  SelectionMoved(window, d, follow);
}

// CR LF and lone LF become one paragraph mark; a single-line control keeps
// the text before the first line end.
std::u16string Normalised(HWND window, const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Skips the LF of a pair, so "a\r\nb\nc" becomes "a\rb\rc" in a multiline control and "a" in a
    // single-line one.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    if (c == u'\n') c = u'\r';
    if (c == u'\r' && !(StyleOf(window) & ES_MULTILINE)) break;
    out.push_back(c);
  }
  return out;
}

// Replaces [from, to) with `insert` in `format`; as much of it as the
// limit leaves room for (EN_MAXTEXT tells the parent the rest is cut).
// The paragraphs whose marks go are merged into the one whose mark stays.
bool ReplaceRange(HWND window, RichData& d, LONG from, LONG to, std::u16string insert, uint32_t format) {
  // Expects text already passed through Normalised. It does not mark the layout old, redraw or
  // send EN_CHANGE; that is the caller's part when the result is true.
  from = std::clamp<LONG>(from, 0, Size(d));
  to = std::clamp<LONG>(to, from, Size(d));
  const LONG kept = Size(d) - (to - from);
  // With a limit of 10 and 9 characters, replacing 2 keeps 7 and leaves room for 3, so 5 inserted
  // characters are cut to 3. Marks count as one character.
  if (kept + static_cast<LONG>(insert.size()) > d.limit) {
    insert.resize(static_cast<size_t>(std::max<LONG>(0, d.limit - kept)));
    NotifyParent(window, EN_MAXTEXT);
    // Nothing to insert and nothing to remove. When a range was given, it is still deleted
    // although the new text was cut away.
    if (insert.empty() && from == to) return false;
  }
  // Paragraphs and marks are counted before the text changes, as the counting reads the old text.
  const size_t paragraph = ParagraphOf(d, from);
  const auto removedMarks = std::count(d.text.begin() + from, d.text.begin() + to, u'\r');
  // Deleting the first mark of "a\rb\rc" removes paragraph 0's format, so the joined "ab" has the
  // format of what was paragraph 1.
  d.paragraphs.erase(d.paragraphs.begin() + static_cast<std::ptrdiff_t>(paragraph),
                     d.paragraphs.begin() + static_cast<std::ptrdiff_t>(paragraph) + removedMarks);
  const auto addedMarks = std::count(insert.begin(), insert.end(), u'\r');
  d.paragraphs.insert(d.paragraphs.begin() + static_cast<std::ptrdiff_t>(paragraph), static_cast<size_t>(addedMarks),
                      d.paragraphs[paragraph]);
  d.text.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), insert);
  // The same cut and insert as in the text, to keep one format index per character.
  d.charFormat.erase(d.charFormat.begin() + from, d.charFormat.begin() + to);
  d.charFormat.insert(d.charFormat.begin() + from, insert.size(), format);
  d.insertFormat = format;
  d.anchor = d.caret = from + static_cast<LONG>(insert.size());
  return true;
}

// A person's change of [from, to): the parent may refuse it when it
// touches protected text (EN_PROTECTED, when asked for).
bool MayChange(HWND window, RichData& d, LONG from, LONG to, UINT message, WPARAM wParam) {
  if (!(d.eventMask & ENM_PROTECTED)) return true;
  bool touches = false;
  // Only characters that would be replaced are checked, so typing between two protected characters
  // does not ask.
  for (LONG i = from; i < to && !touches; ++i) touches = d.formats[d.charFormat[static_cast<size_t>(i)]].effects & CFE_PROTECTED;
  if (!touches) return true;
  ENPROTECTED ask{};
  ask.msg = message;
  ask.wParam = wParam;
  ask.chrg = CHARRANGE{from, to};
  return NotifyParent(window, ask.nmhdr, EN_PROTECTED) == 0;
}

void PersonReplaces(HWND window, RichData& d, LONG from, LONG to, const std::u16string& insert, UINT message,
                    WPARAM wParam) {
  // Read-only and protection hold for keys, paste and cut, which come through here. EM_REPLACESEL
  // and WM_SETTEXT call ReplaceRange directly and are not held back.
  if (StyleOf(window) & ES_READONLY) return;
  if (!MayChange(window, d, from, to, message, wParam)) return;
  if (!ReplaceRange(window, d, from, to, Normalised(window, insert), d.insertFormat)) return;
  // Changed comes first: SelectionMoved scrolls to the caret and would otherwise work with the old
  // lines.
  Changed(window, d);
  SelectionMoved(window, d, true);
}

// ---------------------------------------------------------------------------
// Formats

bool ValidCharFormat(const CHARFORMATW* format) {
  return format && (format->cbSize == sizeof(CHARFORMATW) || format->cbSize == sizeof(CHARFORMAT2W));
}

// Returns `base` with only the fields named in the mask taken over; the base is a copy, so the
// table entry stays as it was.
CharFormat Merged(CharFormat base, const CHARFORMATW& given) {
  constexpr DWORD kEffects = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK;
  const DWORD mask = given.dwMask;
  // Bits outside the mask survive. An italic, underlined base given the mask bold and italic with
  // the effect bold becomes bold and underlined.
  base.effects = (base.effects & ~(mask & kEffects)) | (given.dwEffects & mask & kEffects);
  if (mask & CFM_SIZE) base.twips = std::clamp<LONG>(given.yHeight, kMinCharTwips, kMaxCharTwips);
  if (mask & CFM_FACE) {
    std::u16string face = BoundedText(given.szFaceName, LF_FACESIZE - 1);
    // An empty name keeps the old face.
    if (!face.empty()) base.face = face;
    base.pitch = given.bPitchAndFamily;
  }
  if (mask & CFM_CHARSET) base.charSet = given.bCharSet;
  if (mask & CFM_COLOR) {
    // The automatic colour belongs to CFM_COLOR, so it is set or cleared along with the colour.
    base.effects = (base.effects & ~CFE_AUTOCOLOR) | (given.dwEffects & CFE_AUTOCOLOR);
    base.colour = given.crTextColor & 0x00FFFFFF;
  }
  return base;
}

// A format told back: every field, and in the mask only those that are the
// same over the whole range.
void Report(const std::vector<CharFormat>& spread, CHARFORMATW& out) {
  // `spread` must not be empty. The first format supplies the values, the others only take bits
  // out of the mask.
  const CharFormat& f = spread.front();
  // Read before the structure is reset, which wipes it; the caller's size decides which of the two
  // structures may be written.
  const UINT size = out.cbSize;
  if (size == sizeof(CHARFORMAT2W)) {
    auto& wide = static_cast<CHARFORMAT2W&>(out);
    wide = CHARFORMAT2W{};
    wide.wWeight = (f.effects & CFE_BOLD) ? FW_BOLD : FW_NORMAL;
  } else {
    out = CHARFORMATW{};
  }
  out.cbSize = size;
  out.dwEffects = f.effects;
  out.yHeight = f.twips;
  out.crTextColor = f.colour;
  out.bCharSet = f.charSet;
  out.bPitchAndFamily = f.pitch;
  const size_t count = std::min<size_t>(f.face.size(), LF_FACESIZE - 1);
  std::copy_n(f.face.begin(), count, out.szFaceName);
  // No character offset is stored, so it is never claimed as known.
  DWORD mask = CFM_ALL & ~CFM_OFFSET;
  for (const CharFormat& other : spread) {
    for (DWORD bit : {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK})
      if ((other.effects & bit) != (f.effects & bit)) mask &= ~bit;
    if (other.twips != f.twips) mask &= ~CFM_SIZE;
    if (other.face != f.face) mask &= ~CFM_FACE;
    if (other.charSet != f.charSet) mask &= ~CFM_CHARSET;
    if ((other.effects & CFE_AUTOCOLOR) != (f.effects & CFE_AUTOCOLOR) || other.colour != f.colour) mask &= ~CFM_COLOR;
  }
  out.dwMask = mask;
}

LRESULT SetCharFormat(HWND window, RichData& d, WPARAM target, const CHARFORMATW* given) {
  if (!ValidCharFormat(given)) return 0;
  // Merges into the format each character already has, so making a mixed selection bold keeps its
  // sizes and colours.
  auto apply = [&](uint32_t index) { return FormatIndex(d, Merged(d.formats[index], *given)); };
  if (target & SCF_ALL) {
    // Characters to come follow the change too, through insertFormat.
    for (uint32_t& index : d.charFormat) index = apply(index);
    d.insertFormat = apply(d.insertFormat);
  } else if (target & SCF_SELECTION) {
    LONG from = SelMin(d), to = SelMax(d);
    // With the caret in "ab|c d", the range grows to the three letters of "abc". If no word
    // touches the caret, only what is typed next changes.
    if ((target & SCF_WORD) && from == to) {
      while (from > 0 && std::iswalnum(d.text[static_cast<size_t>(from - 1)])) --from;
      while (to < Size(d) && std::iswalnum(d.text[static_cast<size_t>(to)])) ++to;
    }
    if (from == to) {
      d.insertFormat = apply(d.insertFormat);
      return 1;
    }
    for (LONG i = from; i < to; ++i) d.charFormat[static_cast<size_t>(i)] = apply(d.charFormat[static_cast<size_t>(i)]);
    d.insertFormat = d.charFormat[static_cast<size_t>(from)];
  } else {
    // Text already there keeps its look. The new default serves later WM_SETTEXT calls, and typing
    // while the control is empty.
    d.defaultFormat = apply(d.defaultFormat);
    if (d.text.empty()) d.insertFormat = d.defaultFormat;
  }
  d.laidOut = false;
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

LRESULT GetCharFormat(const RichData& d, WPARAM target, CHARFORMATW* out) {
  if (!ValidCharFormat(out)) return 0;
  std::vector<CharFormat> spread;
  if (target & SCF_SELECTION) {
    for (LONG i = SelMin(d); i < SelMax(d); ++i) spread.push_back(d.formats[d.charFormat[static_cast<size_t>(i)]]);
    // With nothing selected, the format reported is the one typing would use.
    if (spread.empty()) spread.push_back(d.formats[d.insertFormat]);
  } else {
    spread.push_back(d.formats[d.defaultFormat]);
  }
  Report(spread, *out);
  return out->dwMask;
}

bool ValidParaFormat(const PARAFORMAT* format) {
  return format && (format->cbSize == sizeof(PARAFORMAT) || format->cbSize == sizeof(PARAFORMAT2));
}

LONG ClampTwips(LONG twips, LONG low) { return std::clamp<LONG>(twips, low, kMaxParagraphTwips); }

// The paragraphs the selection touches get the fields of the mask.
LRESULT SetParaFormat(HWND window, RichData& d, const PARAFORMAT* given) {
  if (!ValidParaFormat(given)) return 0;
  const DWORD mask = given->dwMask;
  const bool wide = given->cbSize == sizeof(PARAFORMAT2);
  // A selection that ends just after a mark also touches the paragraph that starts there; a bare
  // caret touches its own.
  const size_t first = ParagraphOf(d, SelMin(d)), last = ParagraphOf(d, SelMax(d));
  for (size_t p = first; p <= last && p < d.paragraphs.size(); ++p) {
    ParaFormat& para = d.paragraphs[p];
    // An absolute indent wins when both bits are set; otherwise the value is added to the present
    // indent.
    if (mask & PFM_STARTINDENT) para.startIndent = ClampTwips(given->dxStartIndent, 0);
    else if (mask & PFM_OFFSETINDENT) para.startIndent = ClampTwips(para.startIndent + given->dxStartIndent, 0);
    if (mask & PFM_RIGHTINDENT) para.rightIndent = ClampTwips(given->dxRightIndent, 0);
    // The offset is the one field that may go negative, for hanging indents.
    if (mask & PFM_OFFSET) para.offset = ClampTwips(given->dxOffset, -kMaxParagraphTwips);
    if ((mask & PFM_ALIGNMENT) && given->wAlignment >= PFA_LEFT && given->wAlignment <= PFA_CENTER)
      para.alignment = given->wAlignment;
    if (wide) {
      const auto* more = static_cast<const PARAFORMAT2*>(given);
      if (mask & PFM_SPACEBEFORE) para.spaceBefore = ClampTwips(more->dySpaceBefore, 0);
      if (mask & PFM_SPACEAFTER) para.spaceAfter = ClampTwips(more->dySpaceAfter, 0);
    }
  }
  d.laidOut = false;
  InvalidateRect(window, nullptr, TRUE);
  return 1;
}

LRESULT GetParaFormat(const RichData& d, PARAFORMAT* out) {
  if (!ValidParaFormat(out)) return 0;
  const size_t first = ParagraphOf(d, SelMin(d)), last = ParagraphOf(d, SelMax(d));
  // The first touched paragraph gives the values; a field that differs in another loses its mask
  // bit.
  const ParaFormat& f = d.paragraphs[first];
  DWORD mask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_SPACEBEFORE | PFM_SPACEAFTER;
  for (size_t p = first + 1; p <= last; ++p) {
    const ParaFormat& o = d.paragraphs[p];
    if (o.startIndent != f.startIndent) mask &= ~PFM_STARTINDENT;
    if (o.rightIndent != f.rightIndent) mask &= ~PFM_RIGHTINDENT;
    if (o.offset != f.offset) mask &= ~PFM_OFFSET;
    if (o.alignment != f.alignment) mask &= ~PFM_ALIGNMENT;
    if (o.spaceBefore != f.spaceBefore) mask &= ~PFM_SPACEBEFORE;
    if (o.spaceAfter != f.spaceAfter) mask &= ~PFM_SPACEAFTER;
  }
  const UINT size = out->cbSize;
  if (size == sizeof(PARAFORMAT2)) {
    auto& wide = static_cast<PARAFORMAT2&>(*out);
    wide = PARAFORMAT2{};
    wide.dySpaceBefore = f.spaceBefore;
    wide.dySpaceAfter = f.spaceAfter;
  } else {
    *out = PARAFORMAT{};
    // The short structure has no fields for spacing, so the mask must not name them.
    mask &= ~(PFM_SPACEBEFORE | PFM_SPACEAFTER);
  }
  out->cbSize = size;
  out->dwMask = mask;
  out->dxStartIndent = f.startIndent;
  out->dxRightIndent = f.rightIndent;
  out->dxOffset = f.offset;
  out->wAlignment = f.alignment;
  return mask;
}

// ---------------------------------------------------------------------------
// Painting

COLORREF TextColour(const CharFormat& f) {
  return (f.effects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : f.colour;
}

void Paint(HWND window, RichData& d) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) return;
  Layout(window, d);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH back = CreateSolidBrush(d.systemBackground ? GetSysColor(COLOR_WINDOW) : d.background);
  // Covers the whole client area, which is why WM_ERASEBKGND can report the background as done.
  FillRect(dc, &client, back);
  DeleteObject(back);
  HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == window;
  // ES_NOHIDESEL keeps the selection visible without focus, but hideSelection overrides it.
  const bool showSelection = !d.hideSelection && (focused || (StyleOf(window) & ES_NOHIDESEL));
  const LONG from = SelMin(d), to = SelMax(d);
  const int shift = ScrollPixels(d);
  for (size_t l = d.topLine; l < d.lines.size(); ++l) {
    const Line& line = d.lines[l];
    const int top = line.y - shift;
    if (top >= client.bottom) break;
    for (const Piece& piece : line.pieces) {
      SelectObject(dc, FontOf(d, piece.format));
      TEXTMETRICW metric{};
      GetTextMetricsW(dc, &metric);
      // Puts all pieces on one baseline: in a line with ascent 20, a font with ascent 12 starts 8
      // pixels lower.
      const int y = top + line.ascent - metric.tmAscent;
      // Up to three stretches: before, inside and after the selection.
      int x = piece.x;
      LONG i = piece.from;
      while (i < piece.to) {
        const bool selected = showSelection && i >= from && i < to;
        LONG j = i + 1;
        while (j < piece.to && (showSelection && j >= from && j < to) == selected) ++j;
        int width = 0;
        // Steps by the measured widths, so the text stands where PositionAt looks for it.
        for (LONG k = i; k < j; ++k) width += d.advance[static_cast<size_t>(k)];
        if (selected) {
          RECT band{x, top, x + width, top + line.height};
          FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
          SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else {
          SetTextColor(dc, TextColour(d.formats[piece.format]));
        }
        ExtTextOutW(dc, x, y, 0, nullptr, d.text.c_str() + i, static_cast<UINT>(j - i), nullptr);
        x += width;
        i = j;
      }
    }
  }
  // The caret is drawn as part of the painting, one pixel wide, so each move has to invalidate the
  // window.
  if (focused && !d.hideSelection && from == to && !d.lines.empty()) {
    const POINT at = PositionOf(window, d, d.caret);
    const Line& line = d.lines[LineOf(window, d, d.caret)];
    RECT caret{at.x, at.y - shift, at.x + 1, at.y - shift + line.height};
    FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  // Takes the control's font out of the context before the paint ends.
  SelectObject(dc, previous);
  EndPaint(window, &paint);
}

// ---------------------------------------------------------------------------
// Keys and the pointer

bool IsWordCharacter(char16_t c) { return std::iswalnum(c) || c == u'_'; }

void Key(HWND window, RichData& d, WPARAM key) {
  const bool extend = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  Layout(window, d);
  if (d.lines.empty()) return;  // nothing laid out (no DC): nowhere to move
  LONG caret = d.caret;
  const size_t line = LineOf(window, d, caret);
  // PositionAt adds the scroll itself, so it is taken off the stored y here. The column comes from
  // the caret's present place and is not remembered across a shorter line.
  auto sameColumn = [&](size_t target) {
    const POINT at = PositionOf(window, d, caret);
    return PositionAt(window, d, POINT{at.x, d.lines[target].y - ScrollPixels(d)});
  };
  switch (key) {
    case VK_LEFT: caret = std::max<LONG>(0, caret - 1); break;
    case VK_RIGHT: caret = std::min(Size(d), caret + 1); break;
    case VK_UP: if (line > 0) caret = sameColumn(line - 1); break;
    case VK_DOWN: if (line + 1 < d.lines.size()) caret = sameColumn(line + 1); break;
    // Page keys move ten lines, whatever the window's height.
    case VK_PRIOR: caret = sameColumn(line > 10 ? line - 10 : 0); break;
    case VK_NEXT: caret = sameColumn(std::min(d.lines.size() - 1, line + 10)); break;
    case VK_HOME: caret = control ? 0 : d.lines[line].start; break;
    case VK_END: caret = control ? Size(d) : d.lines[line].end; break;
    case VK_DELETE: {
      LONG from = SelMin(d), to = SelMax(d);
      if (from == to) to = std::min(Size(d), to + 1);
      // Returns without Select, as the replacement already moves the caret. Deleting at a
      // paragraph's end removes its mark and joins it with the next.
      if (from < to) PersonReplaces(window, d, from, to, u"", WM_KEYDOWN, key);
      return;
    }
    default: return;
  }
  // Without Shift both ends move together and the selection collapses.
  Select(window, d, extend ? d.anchor : caret, caret);
}

void Character(HWND window, RichData& d, WCHAR c) {
  switch (c) {
    case 0x01: Select(window, d, 0, Size(d)); return;  // Ctrl+A
    case 0x03:  // Ctrl+C
    case 0x18:  // Ctrl+X
      // Copied before it is removed. In a read-only control a cut still copies, as only
      // PersonReplaces refuses.
      if (SelMin(d) < SelMax(d)) PutOnClipboard(window, d.text.substr(static_cast<size_t>(SelMin(d)),
                                                                      static_cast<size_t>(SelMax(d) - SelMin(d))));
      if (c == 0x18 && SelMin(d) < SelMax(d)) PersonReplaces(window, d, SelMin(d), SelMax(d), u"", WM_CHAR, c);
      return;
    case 0x16: PersonReplaces(window, d, SelMin(d), SelMax(d), ClipboardText(window), WM_CHAR, c); return;  // Ctrl+V
    case u'\b': {
      LONG from = SelMin(d);
      // With nothing selected, the range is the one character before the caret; at the start it
      // stays empty and nothing happens.
      if (from == SelMax(d) && from > 0) --from;
      if (from < SelMax(d)) PersonReplaces(window, d, from, SelMax(d), u"", WM_CHAR, c);
      return;
    }
    case u'\r': PersonReplaces(window, d, SelMin(d), SelMax(d), u"\r", WM_CHAR, c); return;
    default:
      // Control characters not handled above, such as Tab, are dropped.
      if (c >= 0x20) PersonReplaces(window, d, SelMin(d), SelMax(d), std::u16string(1, c), WM_CHAR, c);
  }
}

// EN_LINK for a press or release on linked text (when asked for).
bool TellLink(HWND window, RichData& d, UINT message, WPARAM wParam, LPARAM lParam, LONG at) {
  if (!(d.eventMask & ENM_LINK) || at >= Size(d)) return false;
  // Tests the effect rather than the format index, so a link that is partly bold is still reported
  // as one range.
  auto linked = [&](LONG i) { return (d.formats[d.charFormat[static_cast<size_t>(i)]].effects & CFE_LINK) != 0; };
  if (!linked(at)) return false;
  LONG from = at, to = at;
  while (from > 0 && linked(from - 1)) --from;
  while (to < Size(d) && linked(to)) ++to;
  ENLINK link{};
  link.msg = message;
  link.wParam = wParam;
  link.lParam = lParam;
  link.chrg = CHARRANGE{from, to};
  // True means the parent dealt with it, and a press then neither moves the caret nor starts a
  // selection.
  return NotifyParent(window, link.nmhdr, EN_LINK) != 0;
}

// The text between two positions, paragraph marks as they are kept.
std::u16string Range(const RichData& d, LONG from, LONG to) {
  from = std::clamp<LONG>(from, 0, Size(d));
  // A negative end means the end of the text, so 0 and -1 give all of it.
  to = to < 0 ? Size(d) : std::clamp<LONG>(to, from, Size(d));
  return d.text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

// Cuts the text where the character format changes and after each mark, so every run lies in one
// paragraph: "ab\rcd" in one format gives "ab\r" and "cd".
void CollectRuns(const RichData& d, std::vector<RichTextRun>& runs) {
  runs.clear();
  LONG i = 0;
  size_t paragraph = 0;
  while (i < Size(d)) {
    const uint32_t format = d.charFormat[static_cast<size_t>(i)];
    LONG j = i;
    while (j < Size(d) && d.charFormat[static_cast<size_t>(j)] == format) {
      // The index moves past the mark before the loop stops, so the mark ends its run instead of
      // starting the next.
      if (d.text[static_cast<size_t>(j++)] == u'\r') break;
    }
    const CharFormat& f = d.formats[format];
    const ParaFormat& p = d.paragraphs[paragraph];
    RichTextRun run;
    run.text = Range(d, i, j);
    run.face = f.face;
    run.twips = f.twips;
    run.bold = f.effects & CFE_BOLD;
    run.italic = f.effects & CFE_ITALIC;
    run.underline = f.effects & CFE_UNDERLINE;
    run.strikeOut = f.effects & CFE_STRIKEOUT;
    run.protect = f.effects & CFE_PROTECTED;
    run.link = f.effects & CFE_LINK;
    run.autoColour = f.effects & CFE_AUTOCOLOR;
    run.colour = f.colour;
    run.startIndent = p.startIndent;
    run.spaceBefore = p.spaceBefore;
    runs.push_back(std::move(run));
    if (d.text[static_cast<size_t>(j - 1)] == u'\r') ++paragraph;
    i = j;
  }
}

}  // namespace

LRESULT RichEditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* d = DataOf<RichData>(window);
  // Messages can come before WM_CREATE and after WM_NCDESTROY, when there is no state to work on.
  if (!d && message != WM_CREATE) return DefWindowProcW(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE: {
      d = Attach<RichData>(window);
      // Entry 0 must exist before text goes in, as defaultFormat and insertFormat both start at 0.
      d->formats.push_back(CharFormat{});
      d->fonts.push_back(nullptr);
      auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName))
        ReplaceRange(window, *d, 0, 0, Normalised(window, BoundedText(create->lpszName, kDefaultLimit)), 0);
      // ReplaceRange left the caret after the window's text; a new control starts at the
      // beginning.
      d->anchor = d->caret = 0;
      Changed(window, *d);
      return 0;
    }
    case WM_NCDESTROY:
      // The fonts are reachable only through the state, so they go before it is detached.
      DropFonts(*d);
      Detach<RichData>(window);
      break;
    case WM_SETFONT: {
      // The font becomes the default format's face and size.
      LOGFONTW font{};
      d->wmFont = reinterpret_cast<HFONT>(wParam);
      if (!d->wmFont || !GetObjectW(d->wmFont, sizeof font, &font)) return 0;
      CHARFORMATW given{};
      given.cbSize = sizeof given;
      given.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC;
      std::copy_n(font.lfFaceName, LF_FACESIZE, given.szFaceName);
      const LONG pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
      // The reverse of TwipsToPixels: 16 pixels at 96 dpi give 240 twips, 12 points. A height of 0
      // falls back to 10 points.
      given.yHeight = pixels ? Scale(pixels, 1440, ScreenDpi(LOGPIXELSY)) : 200;
      given.dwEffects = (font.lfWeight >= FW_BOLD ? CFE_BOLD : 0) | (font.lfItalic ? CFE_ITALIC : 0);
      SetCharFormat(window, *d, SCF_DEFAULT, &given);
      // With no text, setting the default has already updated insertFormat.
      if (!d->text.empty()) SetCharFormat(window, *d, SCF_ALL, &given);
      return 0;
    }
    case WM_GETFONT: return reinterpret_cast<LRESULT>(d->wmFont);
    case WM_SIZE:
      // A new width moves the wraps, and the scroll bar needs the new lines at once.
      d->laidOut = false;
      Layout(window, *d);
      ShowScrollState(window, *d);
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      const std::u16string text = Normalised(window, BoundedText(reinterpret_cast<LPCWSTR>(lParam), 0x7FFFFFFF));
      d->paragraphs.assign(1, ParaFormat{});
      ReplaceRange(window, *d, 0, Size(*d), text, d->defaultFormat);
      d->topLine = 0;
      Changed(window, *d);
      Select(window, *d, 0, 0);
      return TRUE;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      // Marks are told as CR LF, so this length is larger than the control's positions: "a\rb"
      // holds 3 characters and reports 4.
      std::u16string shown;
      for (char16_t c : d->text) {
        if (c == u'\r') shown += u"\r\n";
        else shown.push_back(c);
      }
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(shown.size());
      return CopyText(shown, reinterpret_cast<WCHAR*>(lParam), wParam);
    }
    case WM_GETDLGCODE: return EditDialogCode(window, lParam);
    case WM_PAINT: Paint(window, *d); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(window, nullptr, TRUE);
      NotifyParent(window, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: Key(window, *d, wParam); return 0;
    case WM_CHAR: Character(window, *d, static_cast<WCHAR>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Signed, as a captured pointer can be left of or above the window.
      const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      if (GetFocus() != window) SetFocus(window);
      const LONG position = PositionAt(window, *d, at);
      if (TellLink(window, *d, message, wParam, lParam, position)) return 0;
      if (message == WM_LBUTTONDBLCLK) {
        LONG from = position, to = position;
        while (from > 0 && IsWordCharacter(d->text[static_cast<size_t>(from - 1)])) --from;
        while (to < Size(*d) && IsWordCharacter(d->text[static_cast<size_t>(to)])) ++to;
        Select(window, *d, from, to);
        return 0;
      }
      // With Shift the old anchor stays and the selection reaches to the press.
      Select(window, *d, (wParam & MK_SHIFT) ? d->anchor : position, position);
      d->selecting = true;
      SetCapture(window);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (d->selecting) {
        const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        const LONG position = PositionAt(window, *d, at);
        // Skips moves within one character, which would redraw and send EN_SELCHANGE for nothing.
        if (position != d->caret) Select(window, *d, d->anchor, position);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d->selecting) {
        d->selecting = false;
        ReleaseCapture();
      } else {
        // No drag was going on, as after a press the parent took through EN_LINK, so the release
        // is told as well.
        const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        TellLink(window, *d, message, wParam, lParam, PositionAt(window, *d, at));
      }
      return 0;
    case WM_CAPTURECHANGED: d->selecting = false; return 0;
    case WM_VSCROLL: {
      Layout(window, *d);
      const intptr_t page = static_cast<intptr_t>(VisibleFrom(window, *d, d->topLine));
      intptr_t top = static_cast<intptr_t>(d->topLine);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        // Past the end on purpose; ScrollTo clamps it to the last useful top line.
        case SB_BOTTOM: top = static_cast<intptr_t>(d->lines.size()); break;
        default: return 0;
      }
      ScrollTo(window, *d, top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // A positive delta scrolls up: 240 is two notches and moves six lines.
      const int notches = static_cast<SHORT>(HIWORD(wParam)) / WHEEL_DELTA;
      ScrollTo(window, *d, static_cast<intptr_t>(d->topLine) - 3 * notches);
      return 0;
    }
    case WM_COPY:
    case WM_CUT:
      Character(window, *d, message == WM_COPY ? 0x03 : 0x18);
      return 0;
    case WM_PASTE: Character(window, *d, 0x16); return 0;
    case WM_CLEAR: PersonReplaces(window, *d, SelMin(*d), SelMax(*d), u"", message, 0); return 0;

    case EM_GETSEL: {
      const DWORD from = static_cast<DWORD>(SelMin(*d)), to = static_cast<DWORD>(SelMax(*d));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      // The result holds only 16 bits of each end; larger positions come back through the
      // pointers.
      return MAKELONG(from, to);
    }
    case EM_SETSEL:
    case EM_EXSETSEL: {
      LONG from = static_cast<LONG>(wParam), to = static_cast<LONG>(lParam);
      if (message == EM_EXSETSEL) {
        auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!range) return SelMax(*d);
        from = range->cpMin;
        to = range->cpMax;
      }
      // A negative start drops the selection at its end, and a negative end means the end of the
      // text, so 0 and -1 select everything. The view follows only while the selection is not
      // hidden.
      if (from < 0) Select(window, *d, SelMax(*d), SelMax(*d), !d->hideSelection);
      else if (to < 0) Select(window, *d, from, Size(*d), !d->hideSelection);
      else Select(window, *d, from, to, !d->hideSelection);
      return SelMax(*d);
    }
    case EM_EXGETSEL: {
      if (auto* range = reinterpret_cast<CHARRANGE*>(lParam)) *range = CHARRANGE{SelMin(*d), SelMax(*d)};
      return 0;
    }
    case EM_REPLACESEL: {
      const std::u16string insert = Normalised(window, BoundedText(reinterpret_cast<LPCWSTR>(lParam), 0x7FFFFFFF));
      if (ReplaceRange(window, *d, SelMin(*d), SelMax(*d), insert, d->insertFormat)) Changed(window, *d);
      SelectionMoved(window, *d, !d->hideSelection);
      return 0;
    }
    case EM_GETTEXTRANGE: {
      auto* range = reinterpret_cast<TEXTRANGEW*>(lParam);
      if (!range || !range->lpstrText) return 0;
      const std::u16string part = Range(*d, range->chrg.cpMin, range->chrg.cpMax);
      // The caller's buffer holds the range it asked for and a terminator.
      return CopyText(part, range->lpstrText, part.size() + 1);
    }
    case EM_SETCHARFORMAT: return SetCharFormat(window, *d, wParam, reinterpret_cast<const CHARFORMATW*>(lParam));
    case EM_GETCHARFORMAT: return GetCharFormat(*d, wParam, reinterpret_cast<CHARFORMATW*>(lParam));
    case EM_SETPARAFORMAT: return SetParaFormat(window, *d, reinterpret_cast<const PARAFORMAT*>(lParam));
    case EM_GETPARAFORMAT: return GetParaFormat(*d, reinterpret_cast<PARAFORMAT*>(lParam));
    case EM_HIDESELECTION:
      d->hideSelection = wParam != 0;
      InvalidateRect(window, nullptr, TRUE);
      return 0;
    case EM_SETBKGNDCOLOR: {
      // The colour in use is read before it is replaced, as it is the result.
      const COLORREF before = d->systemBackground ? GetSysColor(COLOR_WINDOW) : d->background;
      d->systemBackground = wParam != 0;
      d->background = static_cast<COLORREF>(lParam) & 0x00FFFFFF;
      InvalidateRect(window, nullptr, TRUE);
      return before;
    }
    case EM_SETREADONLY:
      // The style bit is the only record of this state; PersonReplaces and EM_CANPASTE read it
      // back.
      SetWindowLongW(window, GWL_STYLE,
                     static_cast<LONG>(wParam ? StyleOf(window) | ES_READONLY : StyleOf(window) & ~ES_READONLY));
      return TRUE;
    case EM_SETEVENTMASK: {
      const DWORD before = d->eventMask;
      d->eventMask = static_cast<DWORD>(lParam);
      return before;
    }
    case EM_GETEVENTMASK: return d->eventMask;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
      const LONG asked = static_cast<LONG>(message == EM_EXLIMITTEXT ? lParam : static_cast<LPARAM>(wParam));
      // Text already longer than a new limit is not cut; it only stops more from going in.
      d->limit = asked > 0 ? asked : kDefaultLimit;
      return 0;
    }
    case EM_GETLIMITTEXT: return d->limit;
    case EM_SETTARGETDEVICE:
      d->wrapSetting = lParam == 0 ? 0 : 1;
      d->laidOut = false;
      InvalidateRect(window, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT: Layout(window, *d); return static_cast<LRESULT>(std::max<size_t>(d->lines.size(), 1));
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
      const LONG at = static_cast<LONG>(message == EM_EXLINEFROMCHAR ? lParam : static_cast<LPARAM>(wParam));
      return static_cast<LRESULT>(LineOf(window, *d, at < 0 ? d->caret : at));
    }
    case EM_LINEINDEX: {
      Layout(window, *d);
      const intptr_t line = static_cast<int>(wParam) < 0 ? static_cast<intptr_t>(LineOf(window, *d, d->caret))
                                                        : static_cast<intptr_t>(static_cast<int>(wParam));
      if (static_cast<size_t>(line) >= d->lines.size()) return d->lines.empty() && line == 0 ? 0 : -1;
      return d->lines[static_cast<size_t>(line)].start;
    }
    case EM_LINELENGTH: {
      const LONG at = static_cast<LONG>(wParam);
      const Line* line = nullptr;
      Layout(window, *d);
      // The parameter is a character position, not a line number; the length leaves out the mark.
      if (!d->lines.empty()) line = &d->lines[LineOf(window, *d, at < 0 ? d->caret : at)];
      return line ? line->end - line->start : 0;
    }
    case EM_GETFIRSTVISIBLELINE: return static_cast<LRESULT>(d->topLine);
    case EM_LINESCROLL: ScrollTo(window, *d, static_cast<intptr_t>(d->topLine) + static_cast<LONG>(lParam)); return TRUE;
    case EM_SCROLL: {
      const WORD request = static_cast<WORD>(wParam);
      // Only line and page steps are allowed; the thumb requests would need a position that this
      // message does not carry.
      if (request > SB_PAGEDOWN) return 0;
      const size_t before = d->topLine;
      RichEditProc(window, WM_VSCROLL, request, 0);
      // The low word tells how many lines were really moved, negative when going up and 0 at
      // either end.
      return MAKELONG(static_cast<WORD>(static_cast<intptr_t>(d->topLine) - static_cast<intptr_t>(before)), TRUE);
    }
    case EM_SCROLLCARET: ScrollToCaret(window, *d); InvalidateRect(window, nullptr, TRUE); return 0;
    case EM_POSFROMCHAR: {
      auto* point = reinterpret_cast<POINT*>(wParam);
      if (!point) return 0;
      Layout(window, *d);
      *point = PositionOf(window, *d, std::clamp<LONG>(static_cast<LONG>(lParam), 0, Size(*d)));
      point->y -= ScrollPixels(*d);
      return 0;
    }
    case EM_CHARFROMPOS: {
      auto* point = reinterpret_cast<const POINT*>(lParam);
      return point ? PositionAt(window, *d, *point) : 0;
    }
    case EM_CANPASTE: return !(StyleOf(window) & ES_READONLY);
    case EM_CANUNDO:
    case EM_UNDO:
    // No changes are recorded, so there is nothing to undo.
    case EM_EMPTYUNDOBUFFER: return 0;
    case WM_QX_RICH_RUNS:
      // lParam is the caller's own vector, passed by address; what it held before is cleared.
      if (auto* runs = reinterpret_cast<std::vector<RichTextRun>*>(lParam)) CollectRuns(*d, *runs);
      return 1;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

namespace {
std::atomic<bool> g_libraryLoaded{false};
}  // namespace

void EnsureRichEditClass() {
  // Does nothing until the library is marked as loaded, and nothing again once the class is known,
  // so it can be called repeatedly.
  if (!g_libraryLoaded) return;
  WNDCLASSW known{};
  if (GetClassInfoW(nullptr, RICHEDIT_CLASSW, &known)) return;
  WNDCLASSW cls{};
  // Without this style the window would get no WM_LBUTTONDBLCLK, and a double click would not
  // select a word.
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = RichEditProc;
  cls.cbWndExtra = sizeof(void*);  // the state object
  cls.lpszClassName = RICHEDIT_CLASSW;
  RegisterClassW(&cls);
}

void RichEditLibraryLoaded(bool loaded) {
  // Set before the class is made, because EnsureRichEditClass tests it.
  g_libraryLoaded = loaded;
  if (loaded) EnsureRichEditClass();
  else UnregisterClassW(RICHEDIT_CLASSW, nullptr);
}

}  // namespace qx::ui
