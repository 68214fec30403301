// The kind-0 browser control: a COM object of class CLSID_WebBrowser
// (registered in the class registry when the platform loads) that a
// container places in one of its windows through IOleObject, drives
// through IWebBrowser2 and hears through DWebBrowserEvents2. It shows the
// page in its own windows (the control window, inside it a "Shell DocObject
// View" whose first child is the document window) and hands out document,
// window and element objects over the page model (mshtml.h). It runs on
// the thread that created it, which must pump its messages.
#pragma once

#include "platform/html/layout.h"
#include "platform/html/mshtml.h"

namespace qx::html {

// The document window's class.
inline constexpr const char16_t* kDocumentWindowClass = u"QxHtmlDocument";
// Navigate's post data is refused (E_INVALIDARG) beyond this size.
inline constexpr ULONG kMaxNavigatePostBytes = 16u * 1024 * 1024;
// A URL longer than this is refused.
inline constexpr size_t kMaxNavigateUrlLength = 65536;

// Test control: how other versions of the control behave, which hosts
// compensate for. Applies to controls created afterwards (process-wide).
struct WebBrowserQuirks {
  // A character typed into an empty text field arrives twice.
  bool doubleTypedCharacter = false;
  // The document window sits inside an "ATL:" window under the view, and
  // navigations are announced with the older events (100, 200).
  bool atlHostedView = false;
  // execScript answers E_ACCESSDENIED this many times before it runs.
  int execScriptDenials = 0;
  // readyState reads "interactive" this many more times once complete.
  int notReadyReads = 0;
  // CoCreateInstance of the class fails (E_FAIL).
  bool failCreation = false;
  // CoCreateInstance of the class takes this long (ms of the platform
  // clock) before it makes the control.
  DWORD stallCreationMs = 0;
  // DownloadComplete comes after DocumentComplete, not before it.
  bool downloadCompleteLast = false;
};
void SetWebBrowserQuirks(const WebBrowserQuirks& quirks);
WebBrowserQuirks GetWebBrowserQuirks();

// Test control: how many controls exist (made and not yet destroyed), and
// how many were made since the program started.
int LiveWebBrowserControls();
int WebBrowserControlsMade();

// Test control: the engine behind a control made by CoCreateInstance (any
// of its interfaces), null for anything else.
Browser* BrowserOfControl(IUnknown* control);
PageView* ViewOfControl(IUnknown* control);
HWND ControlWindowOf(IUnknown* control);
HWND DocumentWindowOf(IUnknown* control);

// The ambient download flags the control applies: images are fetched only
// with DLCTL_DLIMAGES. Without a site, or one that does not answer, all.
inline constexpr LONG kDefaultDownloadFlags = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;

// Parses Navigate's arguments as the control does: S_OK with the request,
// or E_INVALIDARG for a missing or empty URL, wrong variant types, or post
// data beyond kMaxNavigatePostBytes. Each argument may be null, VT_EMPTY,
// or a VT_BYREF|VT_VARIANT reference to its value.
struct NavigateArguments {
  std::u16string url;
  LONG flags = 0;
  std::u16string target;
  std::string postData;
  bool hasPostData = false;
  std::u16string headers;
};
HRESULT ParseNavigateArguments(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers,
                               NavigateArguments& out);

}  // namespace qx::html
