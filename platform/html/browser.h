// Browsing contexts: a top context and its frames, each with its own
// document, URL and name; navigation through the binding driver with bind
// flags by kind; targets, form submission, stop, refresh and history. The
// facades hear what happens through BrowserEvents. Runs on the thread that
// made it, which must pump its messages for fetches to progress.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/editing.h"
#include "platform/html/origin.h"
#include "platform/html/script.h"

namespace qx::html {

// Frames nested deeper than this (a frame that loads its own page, or a
// chain of frame pages) are not loaded.
inline constexpr int kMaxFrameDepth = 8;
// A page's images beyond this many distinct sources are not fetched, and an
// image larger than kMaxImageBytes is dropped as it arrives.
inline constexpr size_t kMaxImagesPerPage = 512;
inline constexpr size_t kMaxImageBytes = 8u * 1024 * 1024;
// A page's style sheets (linked and imported, all levels) beyond this many
// are not fetched, and a sheet larger than kMaxStyleSheetBytes is dropped.
inline constexpr size_t kMaxStyleSheetsPerPage = 32;
inline constexpr size_t kMaxStyleSheetBytes = 1024u * 1024;

// A page script's request (XMLHttpRequest) is refused beyond these: its
// reply's bytes, and the time a synchronous one may keep the script waiting
// (besides the script's own budget).
inline constexpr size_t kMaxRequestReplyBytes = 8u * 1024 * 1024;
// History keeps this many of the newest entries: a person walks back a few
// pages, never a hundred, and a page that navigates itself for ever costs
// no more than these.
inline constexpr size_t kMaxHistoryEntries = 100;

class Browser;
struct Fetch;

// What a page script's request carries and what came back.
struct PageRequest {
  std::u16string method = u"GET";
  std::u16string url;       // resolved
  std::u16string headers;   // "Name: value\r\n" lines
  std::string body;         // UTF-8
};
struct PageReply {
  bool ok = false;          // false: refused, failed or too large (status 0)
  unsigned long status = 0;
  std::u16string statusText;
  std::u16string headers;   // "Name: value\r\n" lines
  std::string body;
};

struct Context {
  Browser* browser = nullptr;
  Context* parent = nullptr;
  NodeRef frameElement;  // the frame or iframe in the parent's document
  std::u16string frameSrc;       // its src attribute when it was last loaded
  std::u16string name;
  std::u16string url;
  std::unique_ptr<Document> document;
  std::vector<std::unique_ptr<Context>> frames;
  std::unique_ptr<Fetch> fetch;  // the navigation under way, if any
  std::vector<std::unique_ptr<Fetch>> imageFetches;  // the page's images under way
  std::vector<std::unique_ptr<Fetch>> sheetFetches;  // the page's style sheets under way
  std::unique_ptr<Fetch> scriptFetch;  // a src script the page's scripts wait for
  std::vector<std::unique_ptr<Fetch>> requestFetches;  // the page's scripts' requests under way
  bool completeSent = false;
  bool replaceHistoryEntry = false;  // the navigation under way replaces its entry
  Context();
  ~Context();
  int Depth() const;
};

// What a navigation carries.
struct NavigationRequest {
  std::u16string url;
  unsigned long bindFlags = 0;
  std::u16string target;
  std::u16string verb = u"GET";
  std::string postData;
  std::u16string contentType = u"application/x-www-form-urlencoded";  // of the post data
  std::u16string headers;
  // The page takes the place of the current history entry instead of
  // adding one.
  bool replaceHistoryEntry = false;
  // The origin of the page that asks for it (a link, a form, a script, a
  // frame's src); empty when the host asks.
  std::u16string origin;
};

class BrowserEvents {
 public:
  virtual ~BrowserEvents() = default;
  // True cancels the navigation.
  virtual bool BeforeNavigate(Context&, const NavigationRequest&) { return false; }
  virtual void DownloadBegin(Context&) {}
  virtual void DownloadComplete(Context&) {}
  virtual void NavigateComplete(Context&, const std::u16string& /*url*/) {}
  virtual void Progress(Context&, unsigned long /*progress*/, unsigned long /*max*/) {}
  virtual void TitleChange(const std::u16string&) {}
  virtual void DocumentComplete(Context&, const std::u16string& /*url*/) {}
  virtual void CommandStateChange(bool /*canGoBack*/, bool /*canGoForward*/) {}
  // An image or a style sheet of the context's page arrived (or failed):
  // the layout redraws.
  virtual void ImageLoaded(Context&, const std::u16string& /*url*/) {}
  // _blank and unknown top-level targets ask the host; true cancels. Nothing
  // opens when the host lets it be: there is no second window here.
  virtual bool NewWindow(const NavigationRequest&) { return true; }
  // An error of the page's own script: the host decides whether the page's
  // scripts keep running. Without a decision a message box shows the error
  // and asks.
  virtual ScriptErrorAnswer ScriptError(Context&, const ScriptErrorInfo&) { return ScriptErrorAnswer::None; }
  // The page's script called window.close().
  virtual void WindowClose(Context&) {}
  // The page's script changed its page (once when its run has ended, however
  // many changes it made): the layout follows.
  virtual void ContentChanged(Context&) {}
  // The page's script focused the element (its focus()).
  virtual void FocusedByScript(Node&) {}
};

class Browser {
 public:
  explicit Browser(BrowserEvents* events);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  Context& Top() { return *top_; }
  // The host goes: nothing more is told to it.
  void ForgetEvents() { events_ = &noEvents_; }

  // Navigates the context the target names (or the top); false when it was
  // cancelled or could not start.
  bool Navigate(NavigationRequest request, Context* from = nullptr);
  // Test control: the top document from text, as if fetched from `url`.
  void LoadText(const std::u16string& text, const std::u16string& url = u"about:blank");
  void Stop();
  bool Refresh();
  bool GoBack();
  bool GoForward();
  // A page's own move through the history (its history.back() and
  // forward()): refused, as its links are, when the entry is one the page
  // could not navigate to.
  bool GoBy(int step, const std::u16string& origin);
  // History keeps the top page's navigations only, and back and forward
  // move the top page alone (its frames load what it names).
  void KeepTopHistoryOnly(bool on) { topHistoryOnly_ = on; }
  bool CanGoBack() const { return historyIndex_ > 0; }
  bool CanGoForward() const { return historyIndex_ + 1 < history_.size(); }
  size_t HistoryLength() const { return history_.size(); }
  // True when no context has a fetch under way.
  bool IsComplete() const;

  // What the facades' download control allows.
  bool downloadFrames = true;
  bool downloadImages = false;

  // The focus, innermost across frames, and the input the facade passes in.
  Node* ActiveElement();
  bool HandleKey(unsigned virtualKey, bool shift);
  bool HandleChar(char16_t character);
  // `byPerson`: a tap or key of the person's, not a script's or host's
  // click(); only such a click opens a file field's open-file dialog.
  bool Click(Node* element, int x = 0, int y = 0, bool byPerson = false);

  // The tab stops of the page and its frames in one order: a frame's page
  // stands in its frame element's place.
  std::vector<Node*> TabOrderAcrossFrames();
  bool MoveFocusAcrossFrames(bool backward);

  // Submits the form (submitter may be null), as Enter or a tap does: its
  // onsubmit may cancel. A script's form.submit() fires no onsubmit.
  bool Submit(Node* form, Node* submitter, int x = 0, int y = 0, bool fireSubmit = true);
  // A key released (keyup for the page's scripts).
  bool HandleKeyUp(unsigned virtualKey);
  // Focus as a script moves it: blur, change and focus fire.
  bool FocusElement(Node* element);
  void BlurElement(Node* element);
  // A script's element.focus(): as FocusElement, and the host is told.
  bool ScriptFocus(Node* element);

  // Page scripts. ExecScript runs code in the context's document, as the
  // hosts' execScript does: "javascript" (any case) and "jscript" run (an
  // empty language is JavaScript); any other language answers
  // CO_E_CLASSSTRING, this platform having no other engine. Results: S_OK,
  // kScriptSyntaxError, DISP_E_EXCEPTION, and E_ACCESSDENIED while the
  // document is being replaced or not made yet.
  HRESULT ExecScript(Context& context, const std::u16string& code, const std::u16string& language = u"javascript");
  ScriptHost& Scripts() { return *scripts_; }
  // The owner of the scripts' message boxes (the control's window).
  HWND window = nullptr;
  Context* ContextOf(const Document* document);

  // Reached by the script engine.
  bool FetchScript(Context& context, const std::u16string& url);
  void ScriptFinished(Context& context, long result, const std::string& bytes);
  ScriptErrorAnswer ScriptErrorRaised(Context& context, const ScriptErrorInfo& error);
  void WindowCloseRequested(Context& context) { events_->WindowClose(context); }
  void TitleChanged(const Document& document);
  // A page's script wrote a page after loading (document.write, open and
  // close): what it wrote replaces the page, the URL and history entry
  // staying, as a javascript: URL's text does.
  void WritePage(Context& context, const std::u16string& text);
  // A script changed the page: images and sheets it added are fetched.
  void ContentChanged(Context& context);
  // A page script's request, through the session's handler as navigation
  // goes, to its page's own origin only (a device file from the web never).
  // Asynchronous: false when refused; else the reply comes later to the
  // script engine (RequestArrived) under `id`. Synchronous: runs the
  // thread's messages until the reply is in (at most `milliseconds`).
  bool StartRequest(Context& context, const PageRequest& request, long id);
  PageReply Request(Context& context, const PageRequest& request, unsigned long milliseconds);
  void RequestFinished(Context& context, Fetch* fetch, long result);
  void DeliverDeferredReplies();
  // Whether a page script's request is under way.
  bool RequestsPending() const;

  // The script engine is about to free the nodes out of the pages: the
  // browser lets go of those it kept (the field whose change it watched).
  void ReleaseRemovedNodes();

  // Reached by the fetches.
  void Finished(Context& context, long result, const std::string& bytes, const std::u16string& contentType);
  void Progressed(Context& context, unsigned long progress, unsigned long max);
  void ImageFinished(Context& context, const std::u16string& url, long result, const std::string& bytes);
  // The fetches of a url whose end has been heard, kept until nothing of them runs.
  void RetireFetches(std::vector<std::unique_ptr<Fetch>>& fetches, const std::u16string& url);
  void SheetFinished(Context& context, const std::u16string& url, long result, const std::string& bytes,
                     const std::u16string& contentType);

 private:
  struct HistoryEntry {
    std::vector<std::pair<std::u16string, std::u16string>> urls;  // frame path -> URL, the top's path empty
  };
  bool Start(Context& context, const NavigationRequest& request);
  Context* FindTarget(Context& from, std::u16string target);
  void LoadFrames(Context& context);
  std::unique_ptr<Context> MakeFrame(Context& parent, Node* element);
  // The navigation of a frame to its element's src (about:blank without).
  NavigationRequest FrameRequest(Context& frame);
  // A page's script changed its frames: added ones load, removed ones go.
  void UpdateFrames(Context& context);
  std::unique_ptr<Fetch> SubresourceFetch(Context& context, const std::u16string& url);
  std::unique_ptr<Fetch> RequestFetch(Context& context, const PageRequest& request);
  void LoadImages(Context& context);
  void LoadSheets(Context& context);
  void RequestSheet(Context& context, const std::u16string& url);
  // Ends a fetch under way (if any): it waits in the graveyard until none
  // of its callbacks can be running.
  void Abandon(std::unique_ptr<Fetch>& fetch);
  // Ends the page's image and style sheet fetches.
  void StopSubresources(Context& context);
  void CheckComplete(Context& context);
  void FinishDocument(Context& context, std::unique_ptr<Document> document);
  bool Act(Document& document, const Action& action);
  bool RunJavaScriptUrl(Context& context, const NavigationRequest& request);
  void DetachScripts(Context& context);
  void FocusMoved(Node* before);
  HistoryEntry Snapshot();
  bool GoTo(size_t index, const std::u16string& origin = {});
  void Record(Context& context);
  Context* FindPath(const std::u16string& path);

  BrowserEvents* events_;
  BrowserEvents noEvents_;
  std::unique_ptr<Context> top_;
  std::vector<HistoryEntry> history_;
  size_t historyIndex_ = 0;
  bool restoring_ = false;  // going back or forward: frames load their recorded URLs
  bool topHistoryOnly_ = false;
  HistoryEntry restoreEntry_;
  // Ended and stopped fetches wait here until none of their callbacks is
  // running: Collect, as a page is asked for and as one ends, frees those.
  std::vector<std::unique_ptr<Fetch>> graveyard_;
  // The element that had the focus and its value then (for onchange).
  NodeRef focused_;
  std::u16string focusedValue_;
  bool replacing_ = false;  // a document is being replaced
  // A synchronous request is waiting: other replies wait for it to end,
  // then come from a timer of the thread's (none reaches a script mid-run).
  int waitingRequests_ = 0;
  UINT_PTR deferredTimer_ = 0;
  std::unique_ptr<ScriptHost> scripts_;

 public:
  void Collect();
};

// The distinct image sources of the page (img and image inputs), resolved,
// in document order, at most kMaxImagesPerPage.
std::vector<std::u16string> ImageSources(const Document& document);

// Whether the element is a link to a style sheet (rel has the token
// "stylesheet", any case, and not "alternate") with an href.
bool IsStyleSheetLink(const Node* element);
// The sheets a style sheet's @import rules name, as written (unresolved),
// in order; comments and strings are passed over.
std::vector<std::u16string> StyleSheetImports(const std::u16string& css);
// The reference resolved against an absolute base URL (RFC 3986).
std::u16string ResolveAgainst(const std::u16string& base, const std::u16string& reference);

// The value of the header `name` (lower case) in "Name: value\r\n" lines,
// empty when absent.
std::u16string HeaderValueOf(const std::u16string& headers, const std::u16string& name);

// The context's frame path: its frame names from the top, '/'-separated.
std::u16string FramePath(const Context& context);
// The URL a relative reference means in the document: against its base
// element's href, else its URL (RFC 3986).
std::u16string ResolveUrl(const Document& document, const std::u16string& reference);

// OriginOf and MayLoad: platform/html/origin.h.
// The origin a new document of the URL gets: OriginOf, except that each
// `file:` document is an origin of its own.
std::u16string DocumentOrigin(const std::u16string& url);

// Test control: pumps the thread's messages until the browser is complete
// (bounded by real time); true when it is.
bool RunUntilComplete(Browser& browser, unsigned long milliseconds = 20000);
// Test control: moves the manual clock on by `milliseconds`, in steps of
// `step`, running the thread's messages after each, so that the page
// scripts' timers fire at their times (a late timer fires once, however
// late, so the steps should be no longer than the shortest timer).
void StepTimers(unsigned long milliseconds, unsigned long step = 10);

}  // namespace qx::html
