// Where a page may go: the origin of a URL and the rule that holds a page
// from the web away from the device's files. In the platform library, not
// the page engine's, so that hosts, which reach the engine only through
// its controls, hold what a page asks of them to the engine's own rule.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace qx::html {

// The origin of a URL: its scheme, host and port in lower case, the
// scheme's own port when none is written ("http://host:80"); a URL without
// a host has its scheme's ("file:", "about:"); text that is no URL has one
// of its own. A document's own origin is DocumentOrigin's.
std::u16string OriginOf(const std::u16string& url);
// Whether a page of the origin may load, frame or navigate to the URL: a
// page that came over http or https never reaches the device's files.
bool MayLoad(const std::u16string& origin, const std::u16string& url);

// The origin of the page that asked for the navigation that a control on
// this thread is announcing now (inside its BeforeNavigate events): a link,
// a form, a script, a frame's src; empty when the host asked, and outside
// an announcement. A host that acts on a URL itself (and cancels the
// navigation) holds the page to what it may ask.
std::u16string AnnouncedNavigationOrigin();
// The engine's side: the origin (kept by the caller) is the announced one
// while this lives.
class AnnouncingNavigation {
 public:
  explicit AnnouncingNavigation(const std::u16string* origin);
  ~AnnouncingNavigation();
  AnnouncingNavigation(const AnnouncingNavigation&) = delete;
  AnnouncingNavigation& operator=(const AnnouncingNavigation&) = delete;
};

// A page's own move through a kind-0 control's history by `step` (-1
// back, 1 forward), as its history.back() and forward() move: refused, as
// its links are, when the entry is one a page of `origin` may not navigate
// to. On the control's thread; false when refused, when there is no such
// entry, or when the page engine is not loaded.
bool PageHistoryMove(IUnknown* control, int step, const std::u16string& origin);
// The engine's side, set when it loads.
using PageHistoryMoveCall = bool (*)(IUnknown* control, int step, const std::u16string& origin);
void SetPageHistoryMove(PageHistoryMoveCall call);

}  // namespace qx::html
