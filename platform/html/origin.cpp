/*
 * Reduces a URL to a comparable origin string and decides with its leading scheme whether a page
 * may reach file URLs. AnnouncingNavigation pushes an origin on a per-thread stack and pops it
 * when destroyed, so AnnouncedNavigationOrigin reads the innermost announcement still alive.
 * History moves go through a function pointer that the engine registers, and fail while it is
 * null.
 */
#include "platform/html/origin.h"

#include <atomic>
#include <string>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/inet/url.h"

namespace qx::html {
namespace {

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

// The asking page's origin of the navigation announced now, innermost
// announcement first.
thread_local std::vector<const std::u16string*> t_announcing;

std::atomic<PageHistoryMoveCall> g_historyMove{nullptr};

}  // namespace

std::u16string OriginOf(const std::u16string& url) {
  inet::UrlParts parts;
  DWORD error = 0;
  // The whole text is kept, so two different unsplittable texts never share an origin.
  if (url.empty() || !inet::SplitUrl(url, parts, error)) return u"null:" + url;
  std::u16string scheme = Lower(std::u16string(parts.scheme));
  if (scheme == u"file" || !parts.hasAuthority || parts.host.empty()) return scheme + u":";
  return scheme + u"://" + Lower(std::u16string(parts.host)) + u":" + WidenUtf8(std::to_string(inet::PortOf(parts)));
}

bool MayLoad(const std::u16string& origin, const std::u16string& url) {
  std::u16string lower = Lower(origin.substr(0, 8));
  bool web = lower.starts_with(u"http://") || lower.starts_with(u"https://");
  // Leading blanks and control characters are skipped, so " FILE:x" is refused to a web page too.
  size_t start = 0;
  while (start < url.size() && url[start] <= u' ') ++start;
  return !web || Lower(url.substr(start, 5)) != u"file:";
}

std::u16string AnnouncedNavigationOrigin() {
  return t_announcing.empty() || !t_announcing.back() ? std::u16string() : *t_announcing.back();
}

AnnouncingNavigation::AnnouncingNavigation(const std::u16string* origin) { t_announcing.push_back(origin); }
AnnouncingNavigation::~AnnouncingNavigation() { t_announcing.pop_back(); }

bool PageHistoryMove(IUnknown* control, int step, const std::u16string& origin) {
  const PageHistoryMoveCall call = g_historyMove.load();
  return call && call(control, step, origin);
}

void SetPageHistoryMove(PageHistoryMoveCall call) { g_historyMove = call; }

}  // namespace qx::html
