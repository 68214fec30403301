// Browsing contexts, navigation through the binding driver, and history.
#include "platform/html/browser.h"

#include <algorithm>
#include <atomic>
#include <map>

#include "platform/com/com.h"
#include "platform/core/codepage.h"
#include "platform/html/forms.h"
#include "platform/html/page_memory.h"
#include "platform/inet/bind_request.h"
#include "platform/inet/url.h"
#include "platform/time/time.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/messagebox.h"
#include "platform/window/window.h"

namespace qx::html {

std::u16string HeaderValueOf(const std::u16string& headers, const std::u16string& name) {
  size_t start = 0;
  while (start < headers.size()) {
    size_t end = headers.find(u"\r\n", start);
    if (end == std::u16string::npos) end = headers.size();
    std::u16string line = headers.substr(start, end - start);
    size_t colon = line.find(u':');
    if (colon != std::u16string::npos && LowerAscii(line.substr(0, colon)) == name) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == u' ') ++v;
      return line.substr(v);
    }
    start = end + 2;
  }
  return {};
}

namespace {

// The browsers whose deferred replies a timer of this thread delivers.
thread_local std::map<UINT_PTR, Browser*> t_deferred;

void CALLBACK DeferredRepliesDue(HWND, UINT, UINT_PTR timer, DWORD) {
  auto found = t_deferred.find(timer);
  if (found == t_deferred.end()) {
    KillTimer(nullptr, timer);
    return;
  }
  found->second->DeliverDeferredReplies();
}

}  // namespace

// One navigation of one context: the binding driver's client.
struct Fetch final : inet::BindingClient {
  Browser* browser = nullptr;
  Context* context = nullptr;
  inet::BindRequest* request = nullptr;
  inet::Binding* binding = nullptr;
  std::u16string url;  // kept for the binding, which may read it after Start returns
  std::string bytes;
  bool ended = false;
  bool stopping = false;  // stopped: its end is not a page
  bool image = false;     // an image of the context's page, not a navigation
  bool script = false;    // a src script of the context's page
  bool sheet = false;     // a style sheet of the context's page
  bool pageRequest = false;  // a page script's request
  bool waited = false;    // a synchronous one: its caller reads the end
  bool deferred = false;  // ended while a synchronous one waited
  bool overflowed = false;  // stopped for its size: failed, whatever comes after
  std::vector<std::u16string> redirects;  // where it was sent on to
  std::u16string mimeType;  // the type the protocol reported, for a reply without a Content-Type
  long requestId = 0;
  HRESULT result = S_OK;
  // Its callbacks under way: Collect leaves it while any is.
  int calling = 0;
  struct Calling {
    explicit Calling(Fetch& fetch) : fetch(fetch) { ++fetch.calling; }
    ~Calling() { --fetch.calling; }
    Fetch& fetch;
  };

  ~Fetch() override {
    if (binding) {
      stopping = true;
      inet::AbortBinding(binding);
      inet::ReleaseBinding(binding);
    }
    if (request) request->Release();
  }
  void OnProgress(ULONG status, LPCWSTR text) override {
    Calling during(*this);
    if (status == BINDSTATUS_REDIRECTING && text) redirects.emplace_back(reinterpret_cast<const char16_t*>(text));
    if ((status == BINDSTATUS_MIMETYPEAVAILABLE || status == BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE) && text)
      mimeType = reinterpret_cast<const char16_t*>(text);
  }
  void OnDataNotification(DWORD, ULONG progress, ULONG progressMax) override {
    Calling during(*this);
    if (!stopping && !image && !sheet) browser->Progressed(*context, progress, progressMax);
  }
  void OnData(const BYTE* data, ULONG size) override {
    Calling during(*this);
    size_t limit = image ? kMaxImageBytes : sheet ? kMaxStyleSheetBytes : pageRequest ? kMaxRequestReplyBytes : SIZE_MAX;
    if (bytes.size() + size > limit) {
      // An image larger than any the engine draws, a sheet beyond reason:
      // not kept.
      // The abort may report the end at once: that end is not heard, so
      // the page is told here.
      bool heard = ended;
      stopping = true;
      inet::AbortBinding(binding);
      if (heard) return;
      overflowed = true;
      result = E_ABORT;
      if (pageRequest) {
        if (!waited) browser->RequestFinished(*context, this, E_ABORT);
      } else if (image) browser->ImageFinished(*context, url, E_ABORT, {});
      else browser->SheetFinished(*context, url, E_ABORT, {}, {});
      return;
    }
    bytes.append(reinterpret_cast<const char*>(data), size);
  }
  void OnSwitch(const PROTOCOLDATA&) override {}
  void OnResult(HRESULT result, DWORD, LPCWSTR) override {
    Calling during(*this);
    ended = true;
    if (stopping) return;
    this->result = result;
    if (pageRequest) {
      if (!waited) browser->RequestFinished(*context, this, result);
      return;
    }
    std::u16string contentType;
    for (const auto& response : request->Responses()) contentType = HeaderValueOf(response.headers, u"content-type");
    if (contentType.empty()) contentType = mimeType;
    if (image || script || sheet) {
      // An error page is no picture, script or style.
      for (const auto& response : request->Responses())
        if (response.status >= 400 && SUCCEEDED(result)) result = E_FAIL;
      if (script) browser->ScriptFinished(*context, result, bytes);
      else if (sheet) browser->SheetFinished(*context, url, result, bytes, contentType);
      else browser->ImageFinished(*context, url, result, bytes);
      return;
    }
    browser->Finished(*context, result, bytes, contentType);
  }
};

namespace {

// A fetch of the context's for the URL, not started.
std::unique_ptr<Fetch> MakeFetch(Browser* browser, Context& context, const inet::BindRequest::Settings& settings,
                                 const std::u16string& url) {
  auto fetch = std::make_unique<Fetch>();
  fetch->browser = browser;
  fetch->context = &context;
  fetch->request = inet::BindRequest::Create(settings);
  fetch->url = url;
  return fetch;
}

// Starts the fetch; false (and no binding) when it could not start.
bool StartFetch(Fetch& fetch) {
  if (SUCCEEDED(inet::StartBinding(fetch.url.c_str(), fetch.request, 0, &fetch, &fetch.binding))) return true;
  fetch.binding = nullptr;
  return false;
}

// Every context under `root` (itself first), parents before children.
std::vector<Context*> AllContexts(Context& root) {
  std::vector<Context*> all;
  std::vector<Context*> stack{&root};
  while (!stack.empty()) {
    Context* c = stack.back();
    stack.pop_back();
    all.push_back(c);
    for (size_t i = c->frames.size(); i-- > 0;) stack.push_back(c->frames[i].get());
  }
  return all;
}

}  // namespace

Context::Context() = default;
Context::~Context() = default;

int Context::Depth() const {
  int depth = 0;
  for (const Context* c = parent; c; c = c->parent) ++depth;
  return depth;
}

std::u16string FramePath(const Context& context) {
  std::u16string path;
  for (const Context* c = &context; c && c->parent; c = c->parent) path = u"/" + c->name + path;
  return path;
}

std::u16string ResolveUrl(const Document& document, const std::u16string& reference) {
  std::u16string base = document.url;
  DWORD error = 0;
  for (Node* n : document.All()) {
    if (n->IsElement("base") && n->HasAttr("href")) {
      std::u16string combined;
      if (inet::CombineUrl(document.url, n->Attr("href"), 0, combined, error)) base = combined;
      break;
    }
  }
  std::u16string result;
  if (!inet::CombineUrl(base, reference, 0, result, error)) return reference;
  return result;
}

std::u16string DocumentOrigin(const std::u16string& url) {
  // A device file's page shares its origin with no other page, not even
  // one of the same file, so no file's page reads another file.
  static std::atomic<unsigned long long> made{0};
  std::u16string origin = OriginOf(url);
  if (origin != u"file:") return origin;
  return origin + u"#" + WidenUtf8(std::to_string(++made));
}

Browser::Browser(BrowserEvents* events)
    : events_(events ? events : &noEvents_),
      top_(std::make_unique<Context>()),
      scripts_(std::make_unique<ScriptHost>(*this)) {
  top_->browser = this;
  top_->document = std::make_unique<Document>();
  top_->document->origin = OriginOf(u"about:blank");
}

Browser::~Browser() {
  if (deferredTimer_) {
    KillTimer(nullptr, deferredTimer_);
    t_deferred.erase(deferredTimer_);
  }
  Stop();
  scripts_.reset();
  top_.reset();
  graveyard_.clear();
}

bool Browser::IsComplete() const {
  for (Context* c : AllContexts(*top_))
    if (c->fetch || c->scriptFetch || !c->imageFetches.empty() || !c->sheetFetches.empty()) return false;
  return true;
}

Context* Browser::FindTarget(Context& from, std::u16string target) {
  if (target.empty() && from.document) {
    for (Node* n : from.document->All())
      if (n->IsElement("base") && n->HasAttr("target")) {
        target = n->Attr("target");
        break;
      }
  }
  std::u16string lower = LowerAscii(target);
  if (target.empty() || lower == u"_self") return &from;
  if (lower == u"_parent") return from.parent ? from.parent : &from;
  if (lower == u"_top") return top_.get();
  if (lower == u"_blank") return nullptr;
  for (Context* c : AllContexts(*top_))
    if (c->parent && c->name == target) return c;
  return nullptr;
}

bool Browser::Navigate(NavigationRequest request, Context* from) {
  Context* source = from ? from : top_.get();
  Context* context = FindTarget(*source, request.target);
  if (!context) {
    events_->NewWindow(request);
    return false;
  }
  // A page asked for while a history move or a reload still loads
  // overtakes it: the page is a new entry, and its frames load their own
  // pages, as when nothing was loading. A script URL replaces no page.
  const bool restoring = restoring_;
  if (LowerAscii(request.url.substr(0, 11)) != u"javascript:") restoring_ = false;
  if (Start(*context, request)) return true;
  restoring_ = restoring;
  return false;
}

bool Browser::Start(Context& context, const NavigationRequest& request) {
  bool script = LowerAscii(request.url.substr(0, 11)) == u"javascript:";
  if (!request.origin.empty()) {
    // A page's own request: never to the device's files from the web, and
    // its script only into a page of its own origin.
    if (!MayLoad(request.origin, request.url)) return false;
    if (script && (!context.document || context.document->origin != request.origin)) return false;
  }
  if (events_->BeforeNavigate(context, request)) return false;
  context.replaceHistoryEntry = request.replaceHistoryEntry;
  if (script) return RunJavaScriptUrl(context, request);
  // What earlier pages' fetches still hold (a page's whole body, its
  // images) goes as the next page is asked for.
  Collect();
  StopSubresources(context);
  Abandon(context.fetch);
  inet::BindRequest::Settings settings;
  settings.bindFlags = BINDF_ASYNCHRONOUS | static_cast<DWORD>(request.bindFlags);
  if (!request.postData.empty() || request.verb == u"POST") {
    settings.verb = BINDVERB_POST;
    settings.body = request.postData;
    settings.postDataMime = request.contentType;
  }
  settings.extraHeaders = request.headers;
  std::unique_ptr<Fetch> fetch = MakeFetch(this, context, settings, request.url);
  if (!StartFetch(*fetch)) return false;
  context.url = request.url;
  context.completeSent = false;
  if (context.document) context.document->readyState = ReadyState::Loading;
  context.fetch = std::move(fetch);
  events_->DownloadBegin(context);
  return true;
}

void Browser::Progressed(Context& context, unsigned long progress, unsigned long max) {
  events_->Progress(context, progress, max);
}

void Browser::Finished(Context& context, long result, const std::string& bytes, const std::u16string& contentType) {
  // The page is where the last redirect took it: that is its URL, base and
  // origin, not the address it was asked under.
  if (context.fetch && !context.fetch->redirects.empty())
    context.url = ResolveAgainst(context.url, context.fetch->redirects.back());
  if (context.fetch) graveyard_.push_back(std::move(context.fetch));
  Collect();
  events_->DownloadComplete(context);
  std::unique_ptr<Document> document = FAILED(result) ? std::make_unique<Document>() : ParseBytes(bytes, contentType);
  if (!document) {
    // A type that is no page is not shown (the session's handler offers
    // downloads): the page there was stays.
    context.url = context.document ? context.document->url : std::u16string();
    if (context.document) context.document->readyState = ReadyState::Complete;
    context.completeSent = context.document != nullptr;
    if (&context == top_.get()) restoring_ = false;
    if (context.parent) CheckComplete(*context.parent);
    return;
  }
  FinishDocument(context, std::move(document));
}

void Browser::LoadText(const std::u16string& text, const std::u16string& url) {
  Stop();
  top_->url = url;
  FinishDocument(*top_, ParseText(text));
}

void Browser::Abandon(std::unique_ptr<Fetch>& fetch) {
  if (!fetch) return;
  fetch->stopping = true;
  inet::AbortBinding(fetch->binding);
  graveyard_.push_back(std::move(fetch));
}

void Browser::DetachScripts(Context& context) {
  // The page's scripts end with it (its frames' too); one still running is
  // kept until it returns.
  for (Context* c : AllContexts(context)) {
    Abandon(c->scriptFetch);
    if (focused_ && focused_->document == c->document.get()) focused_ = NodeRef();
    if (c != &context) scripts_->Detach(std::move(c->document));
  }
  scripts_->Detach(std::move(context.document));
}

void Browser::FinishDocument(Context& context, std::unique_ptr<Document> document) {
  // A new page completes anew, whether fetched, written or given as text.
  context.completeSent = false;
  for (Context* c : AllContexts(context)) {
    StopSubresources(*c);
    if (c != &context) Abandon(c->fetch);
  }
  replacing_ = true;
  DetachScripts(context);
  context.frames.clear();
  context.document = std::move(document);
  context.document->url = context.url;
  bool blank = context.url.empty() || LowerAscii(context.url.substr(0, 6)) == u"about:";
  context.document->origin = blank && context.parent && context.parent->document ? context.parent->document->origin
                                                                                  : DocumentOrigin(context.url);
  context.document->readyState = ReadyState::Interactive;
  events_->NavigateComplete(context, context.url);
  if (&context == top_.get()) events_->TitleChange(Title(*context.document));
  if (!restoring_) Record(context);
  replacing_ = false;
  // The page's scripts run before its frames load, as a parser would have
  // met them; one of them may already have replaced it.
  Document* made = context.document.get();
  scripts_->Attach(context);
  if (!ContextOf(made)) return;
  LoadFrames(context);
  LoadImages(context);
  LoadSheets(context);
  CheckComplete(context);
}

std::unique_ptr<Context> Browser::MakeFrame(Context& parent, Node* element) {
  auto child = std::make_unique<Context>();
  child->browser = this;
  child->parent = &parent;
  child->frameElement = NodeRef(element);
  child->name = element->Attr("name");
  return child;
}

NavigationRequest Browser::FrameRequest(Context& frame) {
  NavigationRequest request;
  frame.frameSrc = frame.frameElement->Attr("src");
  request.url = frame.frameSrc.empty() ? u"about:blank" : ResolveUrl(*frame.parent->document, frame.frameSrc);
  request.origin = frame.parent->document->origin;
  return request;
}

void Browser::UpdateFrames(Context& context) {
  if (!context.document) return;
  // The frames the page has now, in its order: a new one loads as one in
  // the markup would (without an entry of its own in the history), one
  // whose src changed goes there, and one no longer in the page goes with
  // its page.
  std::vector<std::unique_ptr<Context>> now;
  std::vector<Context*> load;
  const bool mayAdd = downloadFrames && context.Depth() + 1 <= kMaxFrameDepth;
  for (Node* element : Frames(*context.document)) {
    auto at = std::find_if(context.frames.begin(), context.frames.end(),
                           [&](const auto& frame) { return frame && frame->frameElement.get() == element; });
    if (at != context.frames.end()) {
      if ((*at)->frameSrc != element->Attr("src")) load.push_back(at->get());
      now.push_back(std::move(*at));
    } else if (mayAdd) {
      now.push_back(MakeFrame(context, element));
      load.push_back(now.back().get());
    }
  }
  for (auto& gone : context.frames) {
    if (!gone) continue;
    for (Context* c : AllContexts(*gone)) {
      StopSubresources(*c);
      Abandon(c->fetch);
    }
    DetachScripts(*gone);
  }
  context.frames = std::move(now);
  for (Context* frame : load) {
    NavigationRequest request = FrameRequest(*frame);
    request.replaceHistoryEntry = true;
    Start(*frame, request);
  }
}

void Browser::LoadFrames(Context& context) {
  if (!downloadFrames || context.Depth() + 1 > kMaxFrameDepth) return;
  for (Node* element : Frames(*context.document)) context.frames.push_back(MakeFrame(context, element));
  for (auto& child : context.frames) {
    NavigationRequest request = FrameRequest(*child);
    if (restoring_) {
      std::u16string path = FramePath(*child);
      for (const auto& [recorded, url] : restoreEntry_.urls)
        if (recorded == path) request.url = url;
      request.bindFlags = BINDF_FWD_BACK;
    }
    Start(*child, request);
  }
}

std::vector<std::u16string> ImageSources(const Document& document) {
  std::vector<std::u16string> urls;
  for (Node* n : document.All()) {
    bool image = n->IsElement("img") || (n->IsElement("input") && EqualsAscii(InputType(n), "image"));
    if (!image || !n->HasAttr("src") || n->Attr("src").empty()) continue;
    std::u16string url = ResolveUrl(document, n->Attr("src"));
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    if (urls.size() >= kMaxImagesPerPage) break;
  }
  return urls;
}

// A fetch of something the page needs (an image, a script), not started.
std::unique_ptr<Fetch> Browser::SubresourceFetch(Context& context, const std::u16string& url) {
  inet::BindRequest::Settings settings;
  settings.bindFlags = BINDF_ASYNCHRONOUS;
  return MakeFetch(this, context, settings, url);
}

void Browser::LoadImages(Context& context) {
  if (!downloadImages || !context.document) return;
  for (const std::u16string& url : ImageSources(*context.document)) {
    if (context.document->images.count(url)) continue;  // fetched or under way
    context.document->images[url] = PageImage{};
    if (!MayLoad(context.document->origin, url)) {
      context.document->images[url].state = PageImage::Failed;
      continue;
    }
    std::unique_ptr<Fetch> fetch = SubresourceFetch(context, url);
    fetch->image = true;
    if (FAILED(inet::StartBinding(fetch->url.c_str(), fetch->request, 0, fetch.get(), &fetch->binding))) {
      fetch->binding = nullptr;
      context.document->images[url].state = PageImage::Failed;
      continue;
    }
    context.imageFetches.push_back(std::move(fetch));
  }
}

void Browser::StopSubresources(Context& context) {
  for (auto* fetches : {&context.imageFetches, &context.sheetFetches, &context.requestFetches}) {
    for (auto& fetch : *fetches) Abandon(fetch);
    fetches->clear();
  }
}

bool IsStyleSheetLink(const Node* element) {
  if (!element->IsElement("link") || element->Attr("href").empty()) return false;
  std::u16string rel = LowerAscii(element->Attr("rel"));
  bool sheet = false;
  size_t start = 0;
  while (start < rel.size()) {
    size_t end = rel.find_first_of(u" \t\r\n\f", start);
    if (end == std::u16string::npos) end = rel.size();
    std::u16string token = rel.substr(start, end - start);
    if (token == u"alternate") return false;
    if (token == u"stylesheet") sheet = true;
    start = end + 1;
  }
  return sheet;
}

std::vector<std::u16string> StyleSheetImports(const std::u16string& css) {
  std::vector<std::u16string> urls;
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; };
  size_t i = 0;
  // A quoted string from its opening quote; `i` ends past its closing one.
  auto quoted = [&](std::u16string& out) {
    char16_t quote = css[i++];
    for (; i < css.size() && css[i] != quote; ++i) {
      if (css[i] == u'\\' && i + 1 < css.size()) ++i;
      out += css[i];
    }
    ++i;
  };
  while (i < css.size()) {
    char16_t c = css[i];
    if (c == u'/' && i + 1 < css.size() && css[i + 1] == u'*') {
      size_t end = css.find(u"*/", i + 2);
      i = end == std::u16string::npos ? css.size() : end + 2;
    } else if (c == u'"' || c == u'\'') {
      std::u16string skipped;
      quoted(skipped);
    } else if (c == u'@' && LowerAscii(css.substr(i, 7)) == u"@import") {
      i += 7;
      while (i < css.size() && space(css[i])) ++i;
      std::u16string url;
      if (i < css.size() && (css[i] == u'"' || css[i] == u'\'')) {
        quoted(url);
      } else if (LowerAscii(css.substr(i, 4)) == u"url(") {
        i += 4;
        while (i < css.size() && space(css[i])) ++i;
        if (i < css.size() && (css[i] == u'"' || css[i] == u'\'')) {
          quoted(url);
        } else {
          for (; i < css.size() && css[i] != u')' && !space(css[i]); ++i) url += css[i];
        }
      }
      if (!url.empty()) urls.push_back(url);
    } else {
      ++i;
    }
  }
  return urls;
}

std::u16string ResolveAgainst(const std::u16string& base, const std::u16string& reference) {
  std::u16string result;
  DWORD error = 0;
  return inet::CombineUrl(base, reference, 0, result, error) ? result : reference;
}

void Browser::LoadSheets(Context& context) {
  if (!context.document) return;
  Document& document = *context.document;
  for (Node* n : document.All()) {
    if (IsStyleSheetLink(n)) RequestSheet(context, ResolveUrl(document, n->Attr("href")));
    if (n->IsElement("style"))
      for (const std::u16string& url : StyleSheetImports(TextContent(n))) RequestSheet(context, ResolveUrl(document, url));
  }
}

void Browser::RequestSheet(Context& context, const std::u16string& url) {
  Document& document = *context.document;
  if (document.sheets.count(url) || document.sheets.size() >= kMaxStyleSheetsPerPage) return;
  // Fetched as the page's other resources are: through the session's
  // handler, its access list and cookies, and never a device file from the web.
  document.sheets[url] = PageSheet{};
  if (!MayLoad(document.origin, url)) {
    document.sheets[url].state = PageSheet::Failed;
    return;
  }
  std::unique_ptr<Fetch> fetch = SubresourceFetch(context, url);
  fetch->sheet = true;
  Fetch* started = fetch.get();
  context.sheetFetches.push_back(std::move(fetch));
  if (!StartFetch(*started)) {
    std::erase_if(context.sheetFetches, [&](const auto& f) { return f.get() == started; });
    document.sheets[url].state = PageSheet::Failed;
  }
}

void Browser::RetireFetches(std::vector<std::unique_ptr<Fetch>>& fetches, const std::u16string& url) {
  for (auto& fetch : fetches)
    if (fetch && fetch->url == url) {
      fetch->stopping = true;  // its end has been heard
      graveyard_.push_back(std::move(fetch));
    }
  std::erase(fetches, nullptr);
}

void Browser::SheetFinished(Context& context, const std::u16string& url, long result, const std::string& bytes,
                            const std::u16string& contentType) {
  RetireFetches(context.sheetFetches, url);
  if (context.document) {
    PageSheet& sheet = context.document->sheets[url];
    sheet.state = FAILED(result) ? PageSheet::Failed : PageSheet::Loaded;
    if (SUCCEEDED(result)) {
      // A byte order mark, else the header's charset, else the page's.
      Charset charset = DetectCharset(bytes, contentType);
      if (charset.source == CharsetSource::Default || charset.source == CharsetSource::Meta)
        charset = Charset{context.document->codePage, CharsetSource::Default, 0};
      std::u16string text = DecodeBytes(bytes, charset);
      sheet.text = NarrowUtf8(text);
      for (const std::u16string& imported : StyleSheetImports(text)) RequestSheet(context, ResolveAgainst(url, imported));
    }
    events_->ImageLoaded(context, url);
  }
  CheckComplete(context);
}

void Browser::ImageFinished(Context& context, const std::u16string& url, long result, const std::string& bytes) {
  RetireFetches(context.imageFetches, url);
  if (context.document) {
    PageImage& image = context.document->images[url];
    // An image's bytes count in its page's memory: one that would take the
    // page past its budget is not kept (its alt box shows).
    const bool kept = !FAILED(result) && context.document->Bytes() + bytes.size() <= PageMemoryBudget();
    image.state = kept ? PageImage::Loaded : PageImage::Failed;
    image.bytes = kept ? bytes : std::string();
    if (kept) context.document->SetBytes(context.document->Bytes() + bytes.size());
    events_->ImageLoaded(context, url);
  }
  CheckComplete(context);
}

void Browser::CheckComplete(Context& context) {
  for (Context* c = &context; c; c = c->parent) {
    if (c->completeSent || c->fetch || c->scriptFetch || !c->document || !c->imageFetches.empty() ||
        !c->sheetFetches.empty())
      return;
    if (scripts_->Waiting(*c->document)) return;
    for (const auto& child : c->frames)
      if (child->fetch || (child->document && !child->completeSent)) return;
    c->completeSent = true;
    c->document->readyState = ReadyState::Complete;
    if (c == top_.get()) {
      // The entry now knows the frames' URLs too.
      if (!history_.empty()) history_[historyIndex_] = Snapshot();
      restoring_ = false;
    }
    // The page's onload runs first; it may navigate this page or the one
    // around it away, and then there is nothing left to report.
    Document* document = c->document.get();
    scripts_->FireLoad(*document);
    if (ContextOf(document) != c) return;
    events_->DocumentComplete(*c, c->url);
  }
}

void Browser::Stop() {
  for (Context* c : AllContexts(*top_)) {
    // A page stopped before it came leaves the one shown as it was, loaded:
    // a reload reloads that one, and its scripts run.
    if (c->fetch && c->document) {
      c->url = c->document->url;
      c->document->readyState = ReadyState::Complete;
    }
    StopSubresources(*c);
    Abandon(c->scriptFetch);
    Abandon(c->fetch);
  }
  restoring_ = false;
}

bool Browser::Refresh() {
  NavigationRequest request;
  request.url = top_->url;
  request.bindFlags = BINDF_GETNEWESTVERSION | BINDF_RESYNCHRONIZE;
  restoring_ = true;  // not a new history entry; frames reload their current pages
  restoreEntry_ = Snapshot();
  bool started = Start(*top_, request);
  if (!started) restoring_ = false;
  return started;
}

Browser::HistoryEntry Browser::Snapshot() {
  HistoryEntry entry;
  for (Context* c : AllContexts(*top_)) entry.urls.emplace_back(FramePath(*c), c->url);
  return entry;
}

void Browser::Record(Context& context) {
  // A frame's first load belongs to its parent's entry.
  if (context.parent && !context.parent->completeSent) return;
  if (context.parent && topHistoryOnly_) return;
  if (!history_.empty()) history_.resize(historyIndex_ + 1);
  if (context.replaceHistoryEntry && !history_.empty()) history_.pop_back();
  context.replaceHistoryEntry = false;
  history_.push_back(Snapshot());
  if (history_.size() > kMaxHistoryEntries) history_.erase(history_.begin());
  historyIndex_ = history_.size() - 1;
  events_->CommandStateChange(CanGoBack(), CanGoForward());
}

Context* Browser::FindPath(const std::u16string& path) {
  for (Context* c : AllContexts(*top_))
    if (FramePath(*c) == path) return c;
  return nullptr;
}

bool Browser::GoTo(size_t index, const std::u16string& origin) {
  if (index >= history_.size()) return false;
  const HistoryEntry& entry = history_[index];
  HistoryEntry now = Snapshot();
  bool started = false;
  restoring_ = true;
  restoreEntry_ = entry;
  if (entry.urls.empty()) return false;
  // Only the top page's URL is restored: its frames load their own pages.
  if (topHistoryOnly_) restoreEntry_.urls.resize(1);
  if (topHistoryOnly_ || now.urls.empty() || now.urls[0].second != entry.urls[0].second) {
    NavigationRequest request;
    request.url = entry.urls[0].second;
    request.bindFlags = BINDF_FWD_BACK;
    request.origin = origin;
    started = Start(*top_, request);
  } else {
    for (const auto& [path, url] : entry.urls) {
      Context* c = FindPath(path);
      if (!c || c->url == url) continue;
      NavigationRequest request;
      request.url = url;
      request.bindFlags = BINDF_FWD_BACK;
      request.origin = origin;
      started = Start(*c, request) || started;
    }
  }
  if (!started) {
    restoring_ = false;
    return false;
  }
  historyIndex_ = index;
  events_->CommandStateChange(CanGoBack(), CanGoForward());
  return true;
}

bool Browser::GoBack() { return CanGoBack() && GoTo(historyIndex_ - 1); }
bool Browser::GoForward() { return CanGoForward() && GoTo(historyIndex_ + 1); }

bool Browser::GoBy(int step, const std::u16string& origin) {
  if (step < 0 ? !CanGoBack() : !CanGoForward()) return false;
  return GoTo(step < 0 ? historyIndex_ - 1 : historyIndex_ + 1, origin);
}

Context* Browser::ContextOf(const Document* document) {
  if (!document) return nullptr;
  for (Context* c : AllContexts(*top_))
    if (c->document.get() == document) return c;
  return nullptr;
}

Node* Browser::ActiveElement() {
  Context* c = top_.get();
  Node* active = c->document ? c->document->activeElement : nullptr;
  while (active && (active->IsElement("frame") || active->IsElement("iframe"))) {
    Context* inner = nullptr;
    for (auto& child : c->frames)
      if (child->frameElement.get() == active) inner = child.get();
    if (!inner || !inner->document || !inner->document->activeElement) break;
    c = inner;
    active = c->document->activeElement;
  }
  return active;
}

bool Browser::Submit(Node* form, Node* submitter, int x, int y, bool fireSubmit) {
  if (!form) return false;
  ScriptHost::Hold hold(*scripts_);
  if (fireSubmit && !scripts_->Fire(form, ScriptEvent{"submit"})) return false;
  Context* context = ContextOf(form->document);
  if (!context) return false;
  FormSubmission submission = BuildSubmission(form, submitter, x, y);
  if (!submission.ok) return false;
  NavigationRequest request;
  request.url = ResolveUrl(*form->document, submission.action);
  request.target = submission.target;
  request.bindFlags = BINDF_FORMS_SUBMIT;
  request.origin = form->document->origin;
  if (submission.method == u"POST") {
    request.verb = u"POST";
    request.postData = submission.data;
    request.contentType = submission.contentType;
    request.headers = u"Content-Type: " + submission.contentType + u"\r\n";
  } else {
    // The form data set replaces the action's query.
    size_t cut = request.url.find_first_of(u"?#");
    if (cut != std::u16string::npos) request.url.resize(cut);
    request.url += u"?" + WidenUtf8(submission.data);
  }
  return Navigate(request, context);
}

bool Browser::Act(Document& document, const Action& action) {
  switch (action.kind) {
    case Action::Submit:
      return Submit(action.element, action.submitter, action.x, action.y);
    case Action::FollowLink: {
      Context* context = ContextOf(&document);
      if (!context) return false;
      NavigationRequest request;
      request.url = ResolveUrl(document, action.element->Attr("href"));
      request.target = action.element->Attr("target");
      request.bindFlags = BINDF_HYPERLINK;
      request.origin = document.origin;
      return Navigate(request, context);
    }
    case Action::ChooseFile: {
      // The one way a file input gets its file: the person picks it.
      std::u16string path(MAX_PATH, u'\0');
      OPENFILENAMEW dialog{};
      dialog.lStructSize = sizeof dialog;
      dialog.hwndOwner = window;
      dialog.lpstrFilter = u"All Files (*.*)\0*.*\0";
      dialog.lpstrFile = path.data();
      dialog.nMaxFile = MAX_PATH;
      dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
      if (!GetOpenFileNameW(&dialog)) return false;
      path.resize(std::char_traits<char16_t>::length(path.c_str()));
      if (!ContextOf(&document) || GetValue(action.element) == path) return true;
      ChooseFile(action.element, path);
      scripts_->Fire(action.element, ScriptEvent{"change"});
      return true;
    }
    default:
      return true;
  }
}

std::vector<Node*> Browser::TabOrderAcrossFrames() {
  // A frame with a page stands for its page's stops, in its place.
  struct Step {
    Context* context;
    std::vector<Node*> order;
    size_t next = 0;
  };
  std::vector<Node*> order;
  std::vector<Step> stack;
  if (top_->document) stack.push_back({top_.get(), TabOrder(*top_->document)});
  while (!stack.empty()) {
    Step& step = stack.back();
    if (step.next >= step.order.size()) {
      stack.pop_back();
      continue;
    }
    Node* stop = step.order[step.next++];
    Context* inner = nullptr;
    if (stop->IsElement("frame") || stop->IsElement("iframe"))
      for (auto& child : step.context->frames)
        if (child->frameElement.get() == stop && child->document) inner = child.get();
    if (inner) {
      stack.push_back({inner, TabOrder(*inner->document)});
      continue;
    }
    order.push_back(stop);
  }
  return order;
}

bool Browser::MoveFocusAcrossFrames(bool backward) {
  Node* active = ActiveElement();
  Node* next = TabNeighbour(TabOrderAcrossFrames(), active, backward);
  if (!next || next == active) return false;
  Context* context = ContextOf(next->document);
  if (!context) return false;
  // The documents around it take the focus onto their frames; the one it
  // leaves lets go.
  if (active && active->document != next->document) Focus(*active->document, nullptr);
  for (Context* c = context; c->parent; c = c->parent) c->parent->document->activeElement = c->frameElement.get();
  return FocusByTab(next);
}

namespace {

// Where a key goes: the focused element, else the page's body.
Node* KeyTarget(Node* active, Document* document) {
  if (active) return active;
  return document ? document->Body() : nullptr;
}

}  // namespace

void Browser::FocusMoved(Node* before) {
  Node* after = ActiveElement();
  if (after == before) return;
  if (before && ContextOf(before->document)) {
    if (before == focused_.get() && IsTextField(before) && GetValue(before) != focusedValue_)
      scripts_->Fire(before, ScriptEvent{"change"});
    scripts_->Fire(before, ScriptEvent{"blur"});
  }
  after = ActiveElement();
  focused_ = NodeRef(after);
  focusedValue_ = after ? GetValue(after) : std::u16string();
  if (after) scripts_->Fire(after, ScriptEvent{"focus"});
}

void Browser::ReleaseRemovedNodes() {
  // A field out of its page has no focus to lose, so no change to tell.
  if (Node* focused = focused_.get(); focused && !focused->document->Contains(focused)) focused_ = NodeRef();
}

bool Browser::HandleKey(unsigned virtualKey, bool shift) {
  ScriptHost::Hold hold(*scripts_);
  Node* active = ActiveElement();
  Document* document = active ? active->document : top_->document.get();
  if (!scripts_->Fire(KeyTarget(active, document), ScriptEvent{"keydown", virtualKey})) return true;
  // A handler may have moved the focus or replaced the page.
  active = ActiveElement();
  document = active ? active->document : top_->document.get();
  if (virtualKey == VK_TAB) {
    bool moved = MoveFocusAcrossFrames(shift);
    FocusMoved(active);
    return moved;
  }
  // A key that presses a button or follows a link clicks it: its handlers
  // hear of it first, as of a person's tap.
  if (KeyClicks(active, virtualKey)) return Click(active, 0, 0, true);
  Node* select = active && active->IsElement("select") ? active : nullptr;
  long selected = select ? GetSelectedIndex(select) : 0;
  Node* field = active && IsTextField(active) ? active : nullptr;
  std::u16string value = field ? GetValue(field) : std::u16string();
  Action action;
  if (!html::HandleKey(*document, virtualKey, shift, action)) return false;
  if (select && GetSelectedIndex(select) != selected) scripts_->Fire(select, ScriptEvent{"change"});
  if (field && ContextOf(field->document) && GetValue(field) != value) scripts_->Fire(field, ScriptEvent{"input"});
  FocusMoved(active);
  if (action.kind != Action::None && ContextOf(document)) Act(*document, action);
  return true;
}

bool Browser::HandleKeyUp(unsigned virtualKey) {
  ScriptHost::Hold hold(*scripts_);
  Node* active = ActiveElement();
  return !scripts_->Fire(KeyTarget(active, active ? active->document : top_->document.get()),
                         ScriptEvent{"keyup", virtualKey});
}

bool Browser::HandleChar(char16_t character) {
  ScriptHost::Hold hold(*scripts_);
  Node* active = ActiveElement();
  if (!scripts_->Fire(KeyTarget(active, active ? active->document : top_->document.get()),
                      ScriptEvent{"keypress", character}))
    return true;
  active = ActiveElement();
  if (!active || !ContextOf(active->document)) return false;
  std::u16string before = GetValue(active);
  if (!html::HandleChar(*active->document, character)) return false;
  if (IsTextField(active) && GetValue(active) != before) scripts_->Fire(active, ScriptEvent{"input"});
  return true;
}

bool Browser::Click(Node* element, int x, int y, bool byPerson) {
  if (!element) return false;
  ScriptHost::Hold hold(*scripts_);
  Document* document = element->document;
  Context* context = ContextOf(document);
  if (!context) return false;
  Node* before = ActiveElement();
  // The frames around it hold the focus too, so the focus is innermost.
  for (Context* c = context; c->parent; c = c->parent) c->parent->document->activeElement = c->frameElement.get();
  bool checkable = element->IsElement("input") && (EqualsAscii(InputType(element), "checkbox") ||
                                                   EqualsAscii(InputType(element), "radio"));
  if (!checkable) {
    // Focus first, then the click, then what the click does (unless a
    // handler cancelled it).
    if (IsFocusable(element)) Focus(*document, element);
    FocusMoved(before);
    if (!scripts_->Fire(element, ScriptEvent{"click"})) return true;
    if (!ContextOf(document)) return true;
    Action action;
    if (!Activate(*document, element, action, x, y)) return false;
    if (action.kind == Action::ChooseFile && !byPerson) return true;
    if (action.kind != Action::None) Act(*document, action);
    return true;
  }
  // A check box or radio button changes before its onclick runs, and
  // changes back when the handler cancels.
  bool wasChecked = GetChecked(element);
  std::vector<Node*> group;
  for (Node* n : document->All())
    if (n->IsElement("input") && GetChecked(n)) group.push_back(n);
  Action action;
  if (!Activate(*document, element, action, x, y)) return false;
  FocusMoved(before);
  if (!scripts_->Fire(element, ScriptEvent{"click"})) {
    if (ContextOf(document)) {
      SetChecked(element, wasChecked);
      for (Node* n : group) SetChecked(n, true);
    }
    return true;
  }
  if (ContextOf(document) && GetChecked(element) != wasChecked) scripts_->Fire(element, ScriptEvent{"change"});
  return true;
}

bool Browser::FocusElement(Node* element) {
  if (!element || !ContextOf(element->document)) return false;
  ScriptHost::Hold hold(*scripts_);
  Node* before = ActiveElement();
  Context* context = ContextOf(element->document);
  for (Context* c = context; c->parent; c = c->parent) c->parent->document->activeElement = c->frameElement.get();
  bool focused = Focus(*element->document, element);
  FocusMoved(before);
  return focused;
}

bool Browser::ScriptFocus(Node* element) {
  const bool focused = FocusElement(element);
  if (focused && element && ActiveElement() == element) events_->FocusedByScript(*element);
  return focused;
}

void Browser::BlurElement(Node* element) {
  if (!element || element->document->activeElement != element || !ContextOf(element->document)) return;
  ScriptHost::Hold hold(*scripts_);
  Node* before = ActiveElement();
  Focus(*element->document, nullptr);
  FocusMoved(before);
}

HRESULT Browser::ExecScript(Context& context, const std::u16string& code, const std::u16string& language) {
  std::u16string lower = LowerAscii(language);
  if (!lower.empty() && lower != u"javascript" && lower != u"jscript") return CO_E_CLASSSTRING;
  if (replacing_ || !context.document) return E_ACCESSDENIED;
  ScriptHost::Hold hold(*scripts_);
  return scripts_->Run(*context.document, code, false);
}

bool Browser::RunJavaScriptUrl(Context& context, const NavigationRequest& request) {
  // A javascript: URL runs in the target's page; a string result becomes
  // its page, as browsers do (the URL stays).
  if (!context.document) return false;
  ScriptHost::Hold hold(*scripts_);
  // The code may come %-escaped, as a link's href often has it.
  std::u16string code = inet::PercentDecode(request.url.substr(11));
  std::u16string text;
  bool isString = false;
  Document* document = context.document.get();
  HRESULT hr = scripts_->Run(*document, code, true, &text, &isString);
  if (FAILED(hr) || !isString || ContextOf(document) != &context) return SUCCEEDED(hr);
  FinishDocument(context, ParseText(text));
  CheckComplete(context);
  return true;
}

void Browser::WritePage(Context& context, const std::u16string& text) {
  if (!context.document) return;
  // The written page stands in the page's own history entry.
  bool replace = context.replaceHistoryEntry;
  context.replaceHistoryEntry = true;
  FinishDocument(context, ParseText(text));
  if (context.fetch) context.replaceHistoryEntry = replace;  // a navigation under way keeps its own
  CheckComplete(context);
}

bool Browser::FetchScript(Context& context, const std::u16string& url) {
  if (!context.document || !MayLoad(context.document->origin, url)) return false;
  context.scriptFetch = SubresourceFetch(context, url);
  context.scriptFetch->script = true;
  Fetch* started = context.scriptFetch.get();
  if (FAILED(inet::StartBinding(started->url.c_str(), started->request, 0, started, &started->binding))) {
    started->binding = nullptr;
    if (context.scriptFetch.get() == started) context.scriptFetch.reset();
    return false;
  }
  // It may have ended already (a local file).
  return true;
}

void Browser::ScriptFinished(Context& context, long result, const std::string& bytes) {
  if (context.scriptFetch) {
    context.scriptFetch->stopping = true;  // its end has been heard
    graveyard_.push_back(std::move(context.scriptFetch));
  }
  if (!context.document) return;
  Document* document = context.document.get();
  {
    ScriptHost::Hold hold(*scripts_);
    scripts_->ScriptArrived(*document, SUCCEEDED(result), bytes);
  }
  if (ContextOf(document) == &context) CheckComplete(context);
}

ScriptErrorAnswer Browser::ScriptErrorRaised(Context& context, const ScriptErrorInfo& error) {
  ScriptErrorAnswer answer = events_->ScriptError(context, error);
  if (answer != ScriptErrorAnswer::None) return answer;
  std::u16string text = u"Line: " + WidenUtf8(std::to_string(error.line)) + u"\nError: " + error.message +
                        u"\nURL: " + error.url + u"\n\nDo you want to keep running scripts on this page?";
  int button = MessageBoxW(window, reinterpret_cast<LPCWSTR>(text.c_str()), u"Script Error",
                           MB_YESNO | MB_ICONEXCLAMATION);
  return button == IDNO ? ScriptErrorAnswer::Stop : ScriptErrorAnswer::Continue;
}

std::unique_ptr<Fetch> Browser::RequestFetch(Context& context, const PageRequest& request) {
  // Only to the page's own origin, and never a device file from the web.
  if (!context.document || OriginOf(request.url) != context.document->origin ||
      !MayLoad(context.document->origin, request.url))
    return nullptr;
  inet::BindRequest::Settings settings;
  settings.bindFlags = BINDF_ASYNCHRONOUS | BINDF_GETNEWESTVERSION;
  std::u16string method = request.method;
  if (method == u"POST") {
    settings.verb = BINDVERB_POST;
  } else if (method == u"PUT") {
    settings.verb = BINDVERB_PUT;
  } else if (method != u"GET") {
    settings.verb = BINDVERB_CUSTOM;
    settings.customVerb = method;
  }
  if (method != u"GET" && method != u"HEAD") {
    settings.body = request.body;
    std::u16string type = HeaderValueOf(request.headers, u"content-type");
    settings.postDataMime = type.empty() ? u"text/plain;charset=UTF-8" : type;
  }
  settings.extraHeaders = request.headers;
  std::unique_ptr<Fetch> fetch = MakeFetch(this, context, settings, request.url);
  fetch->pageRequest = true;
  return fetch;
}

bool Browser::StartRequest(Context& context, const PageRequest& request, long id) {
  std::unique_ptr<Fetch> fetch = RequestFetch(context, request);
  if (!fetch) return false;
  fetch->requestId = id;
  Fetch* started = fetch.get();
  context.requestFetches.push_back(std::move(fetch));
  if (!StartFetch(*started)) {
    std::erase_if(context.requestFetches, [&](const auto& f) { return f.get() == started; });
    return false;
  }
  return true;
}

namespace {

// The reply as the script reads it; a redirect to another origin is none.
PageReply ReplyOf(Fetch& fetch, const std::u16string& origin) {
  PageReply reply;
  if (FAILED(fetch.result)) return reply;
  std::vector<std::u16string> hops = fetch.request->TransactionUrls();
  hops.insert(hops.end(), fetch.redirects.begin(), fetch.redirects.end());
  for (const std::u16string& url : hops)
    if (!url.empty() && OriginOf(url) != origin) return reply;
  reply.ok = true;
  reply.status = 200;
  reply.statusText = u"OK";
  for (const auto& response : fetch.request->Responses()) {
    reply.status = response.status;
    reply.headers = response.headers;
    reply.statusText.clear();
    // The status line, when the headers begin with it, gives the reason.
    if (reply.headers.starts_with(u"HTTP/")) {
      size_t end = reply.headers.find(u"\r\n");
      std::u16string line = reply.headers.substr(0, end);
      size_t code = line.find(u' ');
      size_t reason = code == std::u16string::npos ? code : line.find(u' ', code + 1);
      if (reason != std::u16string::npos) reply.statusText = line.substr(reason + 1);
      reply.headers = end == std::u16string::npos ? std::u16string() : reply.headers.substr(end + 2);
    }
  }
  reply.body = std::move(fetch.bytes);
  return reply;
}

}  // namespace

PageReply Browser::Request(Context& context, const PageRequest& request, unsigned long milliseconds) {
  std::unique_ptr<Fetch> fetch = RequestFetch(context, request);
  if (!fetch) return {};
  fetch->waited = true;
  std::u16string origin = context.document->origin;
  if (!StartFetch(*fetch)) return {};
  ++waitingRequests_;
  bool ended = inet::PumpMessagesUntil([&] { return fetch->ended || fetch->overflowed; }, milliseconds);
  if (--waitingRequests_ == 0 && !deferredTimer_) {
    deferredTimer_ = SetTimer(nullptr, 0, 0, &DeferredRepliesDue);
    if (deferredTimer_) t_deferred[deferredTimer_] = this;
  }
  PageReply reply;
  if (ended) {
    reply = ReplyOf(*fetch, origin);
  } else {
    fetch->stopping = true;
    inet::AbortBinding(fetch->binding);
  }
  graveyard_.push_back(std::move(fetch));  // kept until nothing of it runs
  return reply;
}

void Browser::DeliverDeferredReplies() {
  if (deferredTimer_) {
    KillTimer(nullptr, deferredTimer_);
    t_deferred.erase(deferredTimer_);
    deferredTimer_ = 0;
  }
  for (Context* c : AllContexts(*top_)) {
    std::vector<Fetch*> due;
    for (auto& f : c->requestFetches)
      if (f->deferred) due.push_back(f.get());
    // Each delivery may run scripts that navigate: the context is looked
    // for again each time.
    for (Fetch* f : due) {
      bool still = false;
      for (Context* again : AllContexts(*top_))
        for (auto& g : again->requestFetches) still = still || (again == c && g.get() == f);
      if (still) RequestFinished(*c, f, f->result);
    }
  }
}

void Browser::RequestFinished(Context& context, Fetch* fetch, long) {
  if (waitingRequests_ > 0) {
    fetch->deferred = true;
    return;
  }
  std::unique_ptr<Fetch> owned;
  for (auto& f : context.requestFetches)
    if (f.get() == fetch) owned = std::move(f);
  std::erase(context.requestFetches, nullptr);
  if (!owned) return;
  owned->stopping = true;  // its end has been heard
  PageReply reply = context.document ? ReplyOf(*owned, context.document->origin) : PageReply{};
  long id = owned->requestId;
  graveyard_.push_back(std::move(owned));
  if (!context.document) return;
  ScriptHost::Hold hold(*scripts_);
  scripts_->RequestArrived(*context.document, id, reply);
}

bool Browser::RequestsPending() const {
  for (Context* c : AllContexts(*top_))
    if (!c->requestFetches.empty()) return true;
  return false;
}

void Browser::ContentChanged(Context& context) {
  UpdateFrames(context);
  LoadImages(context);
  LoadSheets(context);
  events_->ContentChanged(context);
}

void Browser::TitleChanged(const Document& document) {
  if (&document == top_->document.get()) events_->TitleChange(Title(document));
}

void Browser::Collect() {
  std::vector<std::unique_ptr<Fetch>> ended;
  for (auto& fetch : graveyard_)
    if (fetch->calling == 0 && (fetch->ended || !fetch->binding || inet::BindingEnded(fetch->binding)))
      ended.push_back(std::move(fetch));
  std::erase(graveyard_, nullptr);
}

bool RunUntilComplete(Browser& browser, unsigned long milliseconds) {
  bool done = inet::PumpMessagesUntil([&] { return browser.IsComplete(); }, milliseconds);
  browser.Collect();
  return done;
}

void StepTimers(unsigned long milliseconds, unsigned long step) {
  if (step == 0) step = 1;
  for (unsigned long done = 0; done < milliseconds; done += step) {
    time::AdvanceManualClock(std::min(step, milliseconds - done));
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

}  // namespace qx::html
