// Fuzz target of the tag helpers and the page rewriting: the first bytes
// pick the settings and up to three insertion items (their texts cut from
// the input), the rest is a received page. Every helper walks the page to
// its end; a rewritten page holds every byte of the page it came from in
// order and ends with its terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/web/browser_settings.h"
#include "client/web/insert_items.h"
#include "client/web/page_rewrite.h"
#include "client/web/tag_scan.h"

namespace {

// Whether `small` is a subsequence of `large`.
bool Kept_in_order(const std::string& small, const std::string& large) {
  size_t at = 0;
  for (char c : large) {
    if (at < small.size() && small[at] == c) ++at;
  }
  return at == small.size();
}

void Walk(const char* page) {
  int steps = 0;
  for (const char* tag = NextTag(page); tag && steps < 100000; tag = NextTag(tag), ++steps) {
    char name[8], value[6];
    GetTagName(tag, name, sizeof name);
    for (int index = 0; index < 3; ++index) GetTagAttribute(tag, index, name, sizeof name, value, sizeof value, nullptr);
    GetTagAttribute(tag, 0, name, sizeof name, value, sizeof value, "name");
    SkipTag(tag);
  }
  FindFirstTag(page, "meta", "/head");
  FindFirstTag(page, "/body", nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 1 << 16) return 0;
  const uint8_t flags = data[0];
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  BrowserSettings settings;
  settings.m_bNoFrameScrolling = flags & 1;
  if (flags & 2) std::strcpy(settings.m_szViewport, "<meta name=viewport content=\"width=240\">");
  InsertItem** tail = &settings.m_pFirstInsertItem;
  for (int i = 0; i < ((flags >> 2) & 3) && rest.size() > 2; ++i) {
    const size_t length = 1 + size_t(uint8_t(rest[0])) % 16;
    if (length + 1 > rest.size()) break;
    const std::string text = rest.substr(1, length);
    rest.erase(0, length + 1);
    const char* content = (flags & 16) ? "<" : nullptr;
    *tail = New_insert_item(text.data(), DWORD(text.size()), 1 + (uint8_t(text[0]) % 5), (flags & 32) ? "/" : nullptr,
                            (flags & 32) ? 1 : 0, content, content ? 1 : 0);
    if (*tail) tail = &(*tail)->next;
  }

  Walk(rest.c_str());
  char* page = new char[rest.size() + 1];
  std::memcpy(page, rest.c_str(), rest.size() + 1);
  DWORD length = DWORD(rest.size());
  if (Rewrite_web_page(settings, u"http://h/a/b", u"text/html", &page, &length)) {
    if (page[length] != 0) abort();
    const std::string before = rest.substr(0, std::strlen(rest.c_str()));
    // Frame values are replaced; everything else only grows.
    if (!settings.m_bNoFrameScrolling && !Kept_in_order(before, std::string(page, length))) abort();
    Walk(page);
  }
  delete[] page;
  return 0;
}
