/*
 * Changes a downloaded HTML page in memory before the browser gets it. Rewrite_web_page copies the
 * text into a Page, applies the insertion items of the settings in list order, then the viewport
 * text, then the frame attribute, and gives the caller a new buffer when something changed. Tag
 * searches answer pointers into the Page's string, which an insertion may move, so a place is kept
 * as an offset and searches after a change start afresh. An item's conditions are tested against
 * the page as received, so the text of one item cannot switch another on.
 */
#include "client/web/page_rewrite.h"

#include <cstring>
#include <new>
#include <string>

#include "shared/log/logging.h"
#include "client/web/browser_settings.h"
#include "client/web/insert_items.h"
#include "client/web/tag_scan.h"
#include "shared/text/text.h"

namespace {

// A page grown past this is left as it is rather than risk a length that
// no longer fits the reports.
constexpr size_t kLargestPage = 0x7FFFFFF0u;

bool Is_alnum(WCHAR c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The page text being rewritten; positions are offsets, since every change
// moves the bytes.
class Page {
 public:
  explicit Page(std::string text) : text_(std::move(text)) {}
  const char* Base() const { return text_.c_str(); }
  // `at` must point into the present text. A pointer found before an Insert or Replace is stale
  // after it.
  size_t Offset(const char* at) const { return size_t(at - text_.c_str()); }
  const std::string& Text() const { return text_; }
  bool Changed() const { return changed_; }

  const char* Find(const char* from, const char* name, const char* stop = nullptr) const {
    return FindFirstTag(from, name, stop);
  }
  // The first of the names found from the start.
  const char* Find_any(std::initializer_list<const char*> names) const {
    // The order of the names is a preference, not the order in the page: with {"head", "html"} the
    // "html" tag counts only when the page has no "head" tag at all.
    for (const char* name : names) {
      if (const char* tag = Find(Base(), name)) return tag;
    }
    return nullptr;
  }
  bool Insert(size_t at, const std::string& bytes) {
    // The bytes are held against the room left, not added to the size first. A refusal leaves the
    // text and changed_ as they were.
    if (at > text_.size() || bytes.size() > kLargestPage - text_.size()) return false;
    text_.insert(at, bytes);
    changed_ = true;
    return true;
  }
  bool Replace(size_t at, size_t count, const std::string& bytes) {
    // `at` is checked first, so `text_.size() - at` cannot wrap. The removed bytes are not
    // credited to the room left, so a page near the limit may be refused although the result would
    // fit.
    if (at > text_.size() || count > text_.size() - at || bytes.size() > kLargestPage - text_.size()) return false;
    text_.replace(at, count, bytes);
    changed_ = true;
    return true;
  }

 private:
  std::string text_;
  bool changed_ = false;
};

// `found` is needed besides `at`, since offset 0 is a real place: a page that begins with its body
// tag gives it for position 2 when it has no "/head".
struct Point {
  bool found = false;
  size_t at = 0;
};

// After the end of the tag, with the two warnings of the positions that
// insert after a tag.
Point After(const Page& page, const char* tag, const char* missing, const char* noEnd) {
  if (!tag) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "%s", missing);
    return {};
  }
  const char* end = SkipTag(tag);
  if (!end) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "%s", noEnd);
    return {};
  }
  return {true, page.Offset(end)};
}

Point Before(const Page& page, const char* tag, const char* missing) {
  if (!tag) {
    Log_line(LOG_WARNING, LOGMOD_WEBHANDLER, "%s", missing);
    return {};
  }
  return {true, page.Offset(tag)};
}

Point Insertion_point(const Page& page, DWORD position) {
  // Odd positions insert after a tag and even ones before a tag. Rewrite_web_page derives the
  // direction from `position % 2`, so a new position must keep to that. A number outside 1 to 4
  // finds no point, and its item is skipped without a warning.
  switch (position) {
    case 1:
      return After(page, page.Find_any({"head", "html"}), "Unable to find the header top to insert the data.",
                   "Unable to find the end of the header tag to insert the data.");
    case 2:
      return Before(page, page.Find_any({"/head", "body", "/html"}),
                    "Unable to find the header bottom to insert the data.");
    case 3:
      return After(page, page.Find_any({"body", "/head", "html"}), "Unable to find the body top to insert the data.",
                   "Unable to find the end of the body tag to insert the data.");
    case 4:
      return Before(page, page.Find_any({"/body", "/html"}), "Unable to find the body bottom to insert the data.");
    default:
      return {};
  }
}

// CR LF, the text, CR LF at the point, unless it is there already: among
// the blocks a pass may put at the point (`window` bytes from the point on
// for insertions after a tag, ending there for those before one), since
// the items of one position, and the viewport text at the head's top, stack
// up there in an order that puts only one of them right at the point.
void Insert_block(Page& page, size_t at, const char* text, size_t length, bool afterTag, size_t window) {
  // The two line ends add 4 bytes to the text. Rewrite_web_page counts the same 4 for each block
  // in its window, so both must change together.
  const std::string block = "\r\n" + std::string(text, length) + "\r\n";
  const std::string& bytes = page.Text();
  bool present;
  if (afterTag) {
    const size_t found = bytes.find(block, at);
    // The whole block must lie inside the window. With two items of 10 bytes the window is 28: the
    // block pushed down by the later one begins at 14 and ends at 28, so it is still recognized.
    present = found != std::string::npos && found - at + block.size() <= window;
  } else {
    // The search begins one block length before the point, so that a match ends at the point or
    // earlier. With fewer bytes than that in front there is no room for the block.
    const size_t found = at >= block.size() ? bytes.rfind(block, at - block.size()) : std::string::npos;
    present = found != std::string::npos && at - found <= window;
  }
  if (present) {
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Data already inserted into the web page.  Not inserting it again.");
    return;
  }
  if (page.Insert(at, block))
    Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Inserting %u bytes of data into the web page.", unsigned(length));
}

bool Applies(const InsertItem& item, const WCHAR* url, const std::string& received) {
  // A condition without text or with length 0 is no condition. When both are given both must hold,
  // compared with case, and a URL condition fails when there is no URL.
  if (item.urlMatch && item.urlMatchLength) {
    if (!url || !wcsstr(url, item.urlMatch)) return false;
  }
  if (item.contentMatch && item.contentMatchLength) {
    if (received.find(item.contentMatch, 0, item.contentMatchLength) == std::string::npos) return false;
  }
  return true;
}

bool Has_viewport_meta(const Page& page) {
  for (const char* tag = page.Find(page.Base(), "meta", "/head"); tag;) {
    char name[51], value[101];
    if (GetTagAttribute(tag, 0, name, sizeof name, value, sizeof value, "name") &&
        Compare_no_case(value, "viewport") == 0)
      return true;
    // The search goes on from the tag after this one, otherwise the same META tag would be found
    // again without end.
    const char* next = NextTag(tag);
    tag = next ? page.Find(next, "meta", "/head") : nullptr;
  }
  return false;
}

void Insert_viewport(Page& page, const char* viewport, size_t window) {
  const Point point = After(page, page.Find(page.Base(), "head"), "Unable to find the header top to insert the data.",
                            "Unable to find the header top to insert the data.");
  if (!point.found || Has_viewport_meta(page)) return;
  // This runs after the items, at the same point as those of position 1 when there is a head tag,
  // so the viewport text ends up above them.
  Insert_block(page, point.at, viewport, std::strlen(viewport), true, window);
}

void Force_frames_not_scrolling(Page& page) {
  // Frames are looked for after the body tag or, in a page without one, after the end of the head.
  // With neither the page stays as it is.
  const char* startTag = page.Find(page.Base(), "body");
  if (!startTag) startTag = page.Find(page.Base(), "/head");
  const char* start = startTag ? SkipTag(startTag) : nullptr;
  if (!start) return;
  size_t from = page.Offset(start);
  while (const char* tag = page.Find(page.Base() + from, "frame")) {
    const size_t tagAt = page.Offset(tag);
    const char* end = SkipTag(tag);
    if (!end) return;
    const size_t endAt = page.Offset(end);
    char name[51], value[101];
    // Moved on before the cases below, so that each `continue` goes to the next frame instead of
    // finding this one again.
    from = endAt;
    if (GetTagAttribute(tag, 0, name, sizeof name, value, sizeof value, "scrolling")) {
      if (Compare_no_case(value, "no") == 0) continue;
      const std::string inside = page.Text().substr(tagAt, endAt - tagAt);
      const size_t open = inside.find("scrolling=\"");
      if (open == std::string::npos) continue;
      // 11 is the length of `scrolling="`, so this is the first byte of the value. After the value
      // became "no", the search resumes 3 bytes on, past those two letters and the closing quote.
      const size_t valueAt = tagAt + open + 11;
      const size_t close = page.Text().find('"', valueAt);
      if (close == std::string::npos) continue;
      if (page.Replace(valueAt, close - valueAt, "no")) {
        Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Inserting frame scrolling=\"no\" attribute into the web page.");
        from = valueAt + 3;
      }
      continue;
    }
    // `endAt` is just past the ">", and a "/" before it has to stay last: `<frame src="a"/>`
    // becomes `<frame src="a" scrolling="no"/>`.
    size_t insertAt = endAt - 1;
    if (page.Text()[insertAt] != '>') {
      LOG_ASSERT_FAILED(LOGMOD_WEBHANDLER, "*pszInsertEnd == '>'");
      continue;
    }
    if (insertAt > tagAt && page.Text()[insertAt - 1] == '/') --insertAt;
    static const char kAttribute[] = " scrolling=\"no\"";
    if (page.Insert(insertAt, kAttribute)) {
      Log_line(LOG_VERBOSE, LOGMOD_WEBHANDLER, "Inserting frame scrolling=\"no\" attribute into the web page.");
      // The tag grew by the 15 bytes of the attribute (sizeof also counts the terminator), so its
      // end moved by as much.
      from = endAt + sizeof kAttribute - 1;
    }
  }
}

}  // namespace

bool Is_rewritable_mime_type(const WCHAR* mimeType) {
  if (!mimeType) return false;
  for (const WCHAR* prefix : {u"text/html", u"application/xhtml"}) {
    // "text/html; charset=UTF-8" and "application/xhtml+xml" pass, "text/html5" does not. Once the
    // prefix matched, the character after it can be read: at worst it is the terminator.
    const size_t length = wcslen(prefix);
    if (_wcsnicmp(mimeType, prefix, length) == 0 && !Is_alnum(mimeType[length])) return true;
  }
  return false;
}

bool Rewrite_web_page(const BrowserSettings& settings, const WCHAR* url, const WCHAR* mimeType, char** page,
                      DWORD* length) {
  if (!page || !*page || !length) return false;
  if (!settings.m_pFirstInsertItem && !settings.m_szViewport[0] && !settings.m_bNoFrameScrolling) return false;
  if (!Is_rewritable_mime_type(mimeType)) return false;
  // The helpers stop at a NUL byte: a page that holds one is read up to it.
  const std::string received(*page, *length);
  // The most this pass can put at one point.
  size_t window = settings.m_szViewport[0] ? std::strlen(settings.m_szViewport) + 4 : 0;
  // Items that turn out not to apply are counted too, so this is an upper bound. A viewport text
  // of 40 bytes and items of 10 and 20 give 44 + 14 + 24 = 82.
  for (const InsertItem* item = settings.m_pFirstInsertItem; item; item = item->next) window += item->textLength + 4;
  Page rewritten(received);
  for (const InsertItem* item = settings.m_pFirstInsertItem; item; item = item->next) {
    if (!item->text || !Applies(*item, url, received)) continue;
    const Point point = Insertion_point(rewritten, item->position);
    if (point.found)
      Insert_block(rewritten, point.at, item->text, item->textLength, item->position % 2 == 1, window);
  }
  if (settings.m_szViewport[0]) Insert_viewport(rewritten, settings.m_szViewport, window);
  if (settings.m_bNoFrameScrolling) Force_frames_not_scrolling(rewritten);
  if (!rewritten.Changed()) return false;

  const std::string& text = rewritten.Text();
  // The result is allocated before the old page is freed, so that a failure leaves the caller's
  // page and length untouched.
  char* result = new (std::nothrow) char[text.size() + 1];
  if (!result) return false;
  std::memcpy(result, text.data(), text.size());
  result[text.size()] = 0;
  delete[] *page;
  *page = result;
  *length = DWORD(text.size());
  return true;
}
