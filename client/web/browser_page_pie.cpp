// The kind-1 browser's pages: where a page's source comes from (the web
// item, a local file, the URL cache entry), scripts run now or queued until
// the page has loaded, navigating one page, and the function-key commands
// of the pages that ask for them.
#include <cstring>
#include <new>
#include <string>

#include "shared/log/logging.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_thread_support.h"
#include "client/web/tag_scan.h"
#include "client/web/web_items.h"
#include "platform/inet/urlmon.h"
#include "platform/inet/wininet.h"
#include "platform/windows.h"

using qx::html::IPIEDocument;

namespace {

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

// Applied to the header's type and to the sniffed one alike; longer types are cut.
constexpr size_t kContentTypeLimit = 499;
constexpr int kSourceMinimum = 4000;
// An entry of 300 bytes still gets a 1000-byte buffer, which a later lookup may reuse; one of 2400
// gets 2400.
constexpr DWORD kCacheEntryMinimum = 1000;

// Folds ASCII capitals alone, on both sides. The length bounds the reading, so the text need not
// end in a zero, and text shorter than the prefix does not match.
bool Starts_no_case(const WCHAR* text, size_t length, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= length) return false;
    WCHAR c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<WCHAR>(c - 'A' + 'a');
    char p = prefix[i];
    if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
    if (c != static_cast<unsigned char>(p)) return false;
  }
  return true;
}

CBrowser_PIE* Pie(CBrowser* browser) { return static_cast<CBrowser_PIE*>(browser); }

void Check_page_thread(CBrowser* browser) {
  if (Pie(browser)->GetThreadId() != GetCurrentThreadId())
    Log_assert("( static_cast<CBrowser_PIE*>( m_pBrowser ) )->GetThreadId() == GetCurrentThreadId()");
}

// Null when memory is short; otherwise the caller frees the copy with delete[] or hands it on.
WCHAR* Copy_wide(const std::u16string& text) {
  auto* copy = new (std::nothrow) WCHAR[text.size() + 1];
  if (copy) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

}  // namespace

// Goes line by line and takes the first match. From "Content-Type: text/html; charset=x" it yields
// "text/html; charset=x", parameters included. True can come with an empty type when the header
// has no value.
bool Content_type_from_headers(const WCHAR* headers, size_t length, std::u16string* type) {
  type->clear();
  if (!headers) return false;
  size_t line = 0;
  while (line < length) {
    size_t end = line;
    while (end < length && headers[end] != u'\n') ++end;
    if (Starts_no_case(headers + line, end - line, "content-type:")) {
      // 13 is the length of "content-type:".
      size_t at = line + 13;
      while (at < end && (headers[at] == u' ' || headers[at] == u'\t')) ++at;
      size_t stop = at;
      while (stop < end && headers[stop] != u'\r' && headers[stop] != 0) ++stop;
      type->assign(headers + at, std::min(stop - at, kContentTypeLimit));
      return true;
    }
    // Steps past the newline; after a last line without one this lands beyond length and ends the
    // loop.
    line = end + 1;
  }
  return false;
}

CBrowserPage_PIE::CBrowserPage_PIE(CBrowser_PIE* browser) : CBrowserPage(browser) {}

CBrowserPage_PIE::~CBrowserPage_PIE() {
  // A page the browser's base frees at its end has no list left by then.
  if (m_pFirstForm) FreeFormList();
  if (m_pFrameWindow) m_pFrameWindow->Release();
  m_pFrameWindow = nullptr;
  FreeCacheEntry();
  std::lock_guard<std::mutex> hold(m_scriptLock);
  while (m_pScriptHead) {
    ScriptEntry* next = m_pScriptHead->next;
    delete[] m_pScriptHead->text;
    delete m_pScriptHead;
    m_pScriptHead = next;
  }
  m_pScriptTail = nullptr;
}

// Also forgets the address the source came from. Whoever still needs it must copy it first, as
// UpdatePageSource does, and until it is set again the unchanged-address shortcut there does not
// apply.
void CBrowserPage_PIE::FreeCacheEntry() {
  delete[] m_pCacheEntry;
  m_pCacheEntry = nullptr;
  m_nCacheEntrySize = 0;
  // Part of the address a key's command reads on the main thread.
  auto hold = HoldPages();
  m_szCachedUrl.clear();
}

// Falls back to the address of the cache entry last read when the page has none of its own; null,
// not an empty string, means neither exists.
const WCHAR* CBrowserPage_PIE::GetUrl() {
  const WCHAR* url = CBrowserPage::GetUrl();
  if (url && *url) return url;
  return m_szCachedUrl.empty() ? nullptr : m_szCachedUrl.c_str();
}

// On the browser thread a read may first load the page from the web item, a file or the cache. A
// source whose length is 0 comes out as null, even if a buffer is still there.
const char* CBrowserPage_PIE::GetSource() {
  // Off the browser thread the source is read as it stands: the thread
  // may be changing it.
  if (Pie(m_pBrowser)->GetThreadId() == GetCurrentThreadId()) UpdatePageSource(GetUrl(), 0);
  return CBrowserPage::GetSourceLength() != 0 ? CBrowserPage::GetSource() : nullptr;
}

void CBrowserPage_PIE::ClearSource() {
  // The fields' tags point into the source.
  FreeFormList();
  FreeCacheEntry();
  CBrowserPage::ClearSource();
}

void CBrowserPage_PIE::ForgetSource() {
  // An event raised on the main thread reads the length under the lock.
  auto hold = HoldPages();
  // The buffer itself stays, unlike in ClearSource; a length of 0 is enough to make the source
  // count as absent.
  m_nSourceLength = 0;
}

void CBrowserPage_PIE::RefreshSources() {
  // Off the thread the sources are read as they stand (GetSource).
  if (Pie(m_pBrowser)->GetThreadId() != GetCurrentThreadId()) return;
  // Called for the refresh it does; the result is not needed.
  GetSource();
  for (CBrowserPage* frame = m_pFirstChildFrame; frame; frame = frame->m_pNextNeighborFrame) frame->RefreshSources();
}

bool CBrowserPage_PIE::SetSource(const char* text, int length) {
  // Runs even if the text turns out the same, so a source set this way is no longer tied to an
  // earlier cache address.
  FreeCacheEntry();
  // The same text again keeps its buffer, and with it the fields' tags.
  if (text && length > 0 && m_pszSource && m_nSourceLength == length && std::memcmp(m_pszSource, text, length) == 0)
    return true;
  FreeFormList();
  return CBrowserPage::SetSource(text, length);
}

// Tries the stored web item, then a device file or the URL cache, and keeps what it read there as
// a web item for later calls. Returns 1 when a page source is in place and 0 on other outcomes.
int CBrowserPage_PIE::UpdatePageSource(const WCHAR* url, int force) {
  Check_page_thread(m_pBrowser);
  Log_line(0, LOGMOD_WEB, "UpdatePageSource(\"%ls\", %d)", url ? url : u"", force);
  if (!url || !*url) {
    ClearSource();
    return 0;
  }
  const int session = m_pBrowser->GetSessionIndex();
  BYTE* itemData = nullptr;
  DWORD itemLength = 0;
  int page = 0;
  if (GetWebItemData(session, url, &itemData, &itemLength, &page)) {
    if (!page) {
      // Shown as text: nothing in it commands the client.
      delete[] itemData;
      ClearSource();
      return 0;
    }
    // An item that cannot be stored is not the end: the file or cache is tried below.
    const bool stored =
        itemLength <= 0x7FFFFFFF && SetSource(reinterpret_cast<const char*>(itemData), static_cast<int>(itemLength));
    delete[] itemData;
    if (stored) return 1;
  }
  std::u16string localFile;
  std::u16string contentType;
  DWORD size = 0;
  const std::u16string full(url);
  // The part after # names a place within the page, so the cache is asked without it: "a.htm#top"
  // becomes "a.htm".
  const std::u16string bare = full.substr(0, full.find(u'#'));
  const bool deviceFile = Wide_starts_no_case(url, "file:") || url[0] == u'\\';
  if (deviceFile) {
    // A device file is read without the cache, so an entry left from an earlier address is
    // dropped.
    FreeCacheEntry();
    localFile = url[0] == u'\\' ? full : qx::inet::DevicePathOfFileUrl(url);
    if (localFile.empty()) {
      ClearSource();
      return 0;
    }
    HANDLE file = CreateFile(localFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      Log_assert("hUrlFile != INVALID_HANDLE_VALUE");
      Log_assert("FALSE");
      return 0;
    }
    DWORD high = 0;
    size = GetFileSize(file, &high);
    CloseHandle(file);
    // A nonzero high half means 4 GB or more; empty files and failed size queries end here too.
    if (size == 0 || size == INVALID_FILE_SIZE || high) {
      Log_assert("FALSE");
      return 0;
    }
  } else {
    // An unforced call for the address already loaded does no work; force skips this test and
    // reads the cache again.
    if (!force && CBrowserPage::GetSourceLength() > 0 && m_szCachedUrl == bare) return 1;
    // From here on an early return leaves the page with no source rather than with the text of the
    // previous address.
    ForgetSource();
    // Sizes the buffer by asking. With none yet, the null call reports, say, 2400 bytes, a buffer
    // of that size is made and the next turn fills it. If the entry has grown to 3000 meanwhile,
    // the failed call raises wanted and the buffer is replaced. A buffer kept from an earlier
    // lookup is tried first.
    for (;;) {
      DWORD wanted = m_nCacheEntrySize;
      if (m_pCacheEntry &&
          GetUrlCacheEntryInfoW(bare.c_str(), reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(m_pCacheEntry), &wanted))
        break;
      // Failing with enough room has another cause, such as no entry for this address, and
      // repeating the call would not end.
      if (m_pCacheEntry && wanted <= m_nCacheEntrySize) return 0;
      if (!m_pCacheEntry) {
        // The first call only asks for the size.
        if (GetUrlCacheEntryInfoW(bare.c_str(), nullptr, &wanted) || wanted == 0) return 0;
      }
      const DWORD capacity = std::max(wanted, kCacheEntryMinimum);
      delete[] m_pCacheEntry;
      m_pCacheEntry = new (std::nothrow) BYTE[capacity];
      m_nCacheEntrySize = m_pCacheEntry ? capacity : 0;
      if (!m_pCacheEntry) return 0;
      std::memset(m_pCacheEntry, 0, capacity);
    }
    const auto* entry = reinterpret_cast<const INTERNET_CACHE_ENTRY_INFOW*>(m_pCacheEntry);
    if (entry->dwSizeHigh || !entry->lpszLocalFileName) return 0;
    // The entry's strings point into m_pCacheEntry, so what is needed later is copied out before
    // that buffer can go.
    localFile = entry->lpszLocalFileName;
    size = entry->dwSizeLow;
    Content_type_from_headers(entry->lpHeaderInfo, entry->lpHeaderInfo ? entry->dwHeaderInfoSize : 0, &contentType);
    auto hold = HoldPages();
    m_szCachedUrl = entry->lpszSourceUrlName ? entry->lpszSourceUrlName : bare.c_str();
  }
  // Leaves room for one more byte within the range of an int: 0x7FFFFFFE plus 1 is 0x7FFFFFFF.
  if (size > 0x7FFFFFFE) return 0;
  std::string data;
  HANDLE file = CreateFile(localFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Log_assert("FALSE");
    ForgetSource();
    return 0;
  }
  // An empty cached file still gets a one-byte buffer; the resize to the count read brings it back
  // to 0.
  data.resize(std::max<size_t>(size, 1));
  DWORD read = 0;
  const BOOL ok = ReadFile(file, data.data(), size, &read, nullptr);
  CloseHandle(file);
  if (!ok) {
    Log_assert("FALSE");
    ForgetSource();
    return 0;
  }
  data.resize(read);
  // A type the answer stated that is no page's: shown as text, nothing in
  // it commands the client. A device file's type is its name's.
  if (deviceFile) contentType = qx::inet::DeviceFileType(localFile, data.data(), data.size());
  // Noted before sniffing: a type from the headers or the device file can refuse the text below,
  // while a sniffed one is just recorded.
  const bool stated = !contentType.empty();
  if (contentType.empty()) {
    LPWSTR sniffed = nullptr;
    if (SUCCEEDED(FindMimeFromData(nullptr, url, data.data(), static_cast<DWORD>(data.size()), nullptr, 0, &sniffed,
                                   0)) &&
        sniffed) {
      // The sniffed string is allocated for the caller, so it is copied and then freed.
      contentType = sniffed;
      if (contentType.size() > kContentTypeLimit) contentType.resize(kContentTypeLimit);
      CoTaskMemFree(sniffed);
    }
  }
  m_szContentType = contentType;
  if (stated && !Is_page_type(contentType.c_str())) {
    ClearSource();
    return 0;
  }
  // FreeCacheEntry empties this string, and this class calls it when a source is cleared or set.
  // The value is kept aside and put back so that the unchanged-address test above works on the
  // next call.
  const std::u16string cachedUrl = m_szCachedUrl;
  if (!CBrowserPage::SetSource(data.c_str(), static_cast<int>(data.size()))) {
    ForgetSource();
    return 0;
  }
  {
    auto hold = HoldPages();
    m_szCachedUrl = cachedUrl;
  }
  // StoreWebItem takes over the three buffers when it succeeds; otherwise they are freed below.
  // The result is 1 either way, as the page already has its source.
  WCHAR* urlCopy = Copy_wide(full);
  WCHAR* typeCopy = Copy_wide(contentType);
  auto* dataCopy = new (std::nothrow) BYTE[data.size() + 1];
  if (urlCopy && typeCopy && dataCopy) {
    std::memcpy(dataCopy, data.data(), data.size());
    // The page's commands were read when its source changed.
    if (StoreWebItem(session, urlCopy, typeCopy, dataCopy, static_cast<DWORD>(data.size()), 1)) return 1;
  }
  delete[] urlCopy;
  delete[] typeCopy;
  delete[] dataCopy;
  return 1;
}

// ---- scripts ----

void CBrowserPage_PIE::GiveFocus() {
  // The page's own window comes first, then the document window; a handle whose window is gone is
  // passed over.
  if (m_hWnd && IsWindow(m_hWnd)) {
    SetFocus(m_hWnd);
  } else if (HWND control = m_pBrowser->GetDocumentWindow(); control && IsWindow(control)) {
    SetFocus(control);
  }
}

// A loaded page runs the script at once on the browser thread, or posts it there from another
// thread; a page not yet loaded queues it for PageLoaded. The script's own result comes back in
// the first case alone, and S_OK from the other two does not say that it ran.
HRESULT CBrowserPage_PIE::CallScript(const WCHAR* script, int) {
  Log_line(0, LOGMOD_WEB, "CallScript(\"%ls\")", script ? script : u"");
  std::unique_lock<std::mutex> hold(m_scriptLock);
  if (m_bLoaded) {
    // Released before the script runs, as it may call back into the page and m_scriptLock is not
    // recursive.
    hold.unlock();
    CBrowser_PIE* browser = Pie(m_pBrowser);
    if (browser->GetThreadId() == GetCurrentThreadId()) {
      GiveFocus();
      Log_line(0, LOGMOD_WEB, "calling script now");
      return browser->RunScript(this, script);
    }
    WCHAR* copy = script ? Copy_wide(script) : nullptr;
    if (script && !copy) return E_OUTOFMEMORY;
    Log_line(0, LOGMOD_WEB, "queuing script for thread");
    // Cast to the base class first, because the receiver gets a bare address and must read it back
    // as that same type. A posted copy belongs to the receiver.
    if (!browser->PostToThread(BTM_RUN_SCRIPT, reinterpret_cast<WPARAM>(static_cast<CBrowserPage*>(this)),
                               reinterpret_cast<LPARAM>(copy)))
      delete[] copy;
    return S_OK;
  }
  auto* entry = new (std::nothrow) ScriptEntry{nullptr, nullptr};
  // Null becomes empty text, so a queued entry has text to run and to free.
  if (entry) entry->text = Copy_wide(script ? script : u"");
  if (!entry || !entry->text) {
    delete entry;
    return E_OUTOFMEMORY;
  }
  if (m_pScriptTail) {
    m_pScriptTail->next = entry;
  } else {
    m_pScriptHead = entry;
  }
  m_pScriptTail = entry;
  Log_line(0, LOGMOD_WEB, "queueing for when page has finished loading");
  return S_OK;
}

void CBrowserPage_PIE::SetUnloaded() {
  std::lock_guard<std::mutex> hold(m_scriptLock);
  // Scripts already queued stay there and wait for the next PageLoaded.
  m_bLoaded = 0;
}

bool CBrowserPage_PIE::IsLoaded() {
  std::lock_guard<std::mutex> hold(m_scriptLock);
  return m_bLoaded != 0;
}

int CBrowserPage_PIE::QueuedScripts() {
  std::lock_guard<std::mutex> hold(m_scriptLock);
  int count = 0;
  for (ScriptEntry* e = m_pScriptHead; e; e = e->next) ++count;
  return count;
}

// Takes the whole queue in one step and runs it in call order outside the lock, so a script that
// leads back to CallScript does not deadlock. A failing script does not hold up the ones after it.
void CBrowserPage_PIE::PageLoaded() {
  Check_page_thread(m_pBrowser);
  ScriptEntry* queue = nullptr;
  {
    // Set under the lock: a script called from now on is not queued, and
    // one queued before is taken here.
    std::lock_guard<std::mutex> hold(m_scriptLock);
    m_bLoaded = 1;
    queue = m_pScriptHead;
    m_pScriptHead = m_pScriptTail = nullptr;
  }
  if (!queue) return;
  GiveFocus();
  while (queue) {
    ScriptEntry* next = queue->next;
    Pie(m_pBrowser)->RunScript(this, queue->text);
    delete[] queue->text;
    delete queue;
    queue = next;
  }
}

// The page argument is not used: the statement runs in the script object the browser control
// returns, whichever page asked.
HRESULT CBrowser_PIE::RunScript(CBrowserPage_PIE*, const WCHAR* text) {
  CheckThread();
  Log_line(0, LOGMOD_WEB, " szContent= %ls", text ? text : u"");
  if (!text) return E_INVALIDARG;
  if (!m_pWebBrowser) return E_FAIL;
  IDispatch* script = nullptr;
  HRESULT hr = m_pWebBrowser->get_Script(&script);
  // Success without an object becomes E_FAIL, so callers do not take it for a script that ran.
  if (FAILED(hr) || !script) return FAILED(hr) ? hr : E_FAIL;
  qx::html::IPIEScriptControl* control = nullptr;
  hr = script->QueryInterface(qx::html::IID_IPIEScriptControl, reinterpret_cast<void**>(&control));
  script->Release();
  if (FAILED(hr)) return hr;
  BSTR statement = SysAllocString(text);
  hr = statement ? control->ExecuteStatement(statement) : E_OUTOFMEMORY;
  SysFreeString(statement);
  control->Release();
  return hr;
}

// ---- navigating one page ----

void CBrowserPage_PIE::SetFrameWindow(qx::html::IPIEFrameWindow* window) {
  // The new window is referenced first, so setting the one already held cannot destroy it.
  if (window) window->AddRef();
  if (m_pFrameWindow) m_pFrameWindow->Release();
  m_pFrameWindow = window;
}

// The page's reference passes to the caller, who must release it. Until another window is set,
// NavigatePage goes through the browser.
qx::html::IPIEFrameWindow* CBrowserPage_PIE::TakeFrameWindow() {
  qx::html::IPIEFrameWindow* window = m_pFrameWindow;
  m_pFrameWindow = nullptr;
  return window;
}

// With a frame window the request goes to that frame; without one it goes to the browser as a
// whole.
int CBrowserPage_PIE::NavigatePage(const WCHAR* url) {
  if (!m_pFrameWindow) return m_pBrowser->NavigateWide(url, 0x400, nullptr, nullptr, 0);
  const std::u16string converted = Browser_converted_url(url ? url : u"");
  BSTR target = SysAllocString(converted.c_str());
  const HRESULT hr = target ? m_pFrameWindow->navigate(target) : E_OUTOFMEMORY;
  SysFreeString(target);
  return SUCCEEDED(hr) ? 1 : 0;
}

// ---- function-key pages ----

void CBrowserPage_PIE::AddKeyCommand(const char* name, const char* content) {
  // Feeds the command through the parser for tags, as if the page had carried it; the two flags it
  // reports are dropped.
  int symbologyChanged = 0, decoderFound = 0;
  ParseInitialFrameOrElementTag(name, content, &symbologyChanged, &decoderFound, 0, 0);
}

// After the base reset, adds key commands to pages recognised by the onkeydown attribute of their
// body tag. Mode 1 limits this to addresses with one of two path parts, mode 3 takes any that
// start with http, https included, and other modes add nothing.
void CBrowserPage_PIE::ResetPageState() {
  CBrowserPage::ResetPageState();
  const int mode = m_pBrowser->m_sSettings.m_nControlOption18;
  const WCHAR* url = GetUrl();
  if (!url || !Wide_starts_no_case(url, "http")) return;
  if (mode == 1) {
    const std::u16string text(url);
    if (text.find(u"/bc/gui/sap/its/") == std::u16string::npos && text.find(u"/zwm_rf") == std::u16string::npos)
      return;
  } else if (mode != 3) {
    return;
  }
  static constexpr const char* kStandardBody = "<body onkeydown=\"return processKeyEvent(event);\">";
  std::string body;
  // Reads the base's text as it stands; this class's GetSource could start a refresh here.
  const char* source = CBrowserPage::GetSourceLength() ? CBrowserPage::GetSource() : nullptr;
  if (const char* tag = source ? FindFirstTag(source, "body", nullptr) : nullptr) {
    body.assign(tag, strnlen(tag, 199));
  } else {
    // Without a body tag to read, the page counts as a standard one unless the login form turns up
    // among the document's forms.
    body = kStandardBody;
    if (IPIEDocument* document = Pie(m_pBrowser)->ReadDocument()) {
      // The forms and their collection come in two interface types, and the calls below must go
      // through the one that fits the layout.
      const bool newLayout = Pie(m_pBrowser)->NewLayout();
      IDispatch* forms = nullptr;
      if (SUCCEEDED(document->get_forms(&forms)) && forms) {
        LONG count = 0;
        newLayout ? static_cast<qx::html::IPIECollection*>(forms)->get_length(&count)
                  : static_cast<qx::html::IPIECollectionOld*>(forms)->get_length(&count);
        for (LONG i = 0; i < count; ++i) {
          VARIANT which;
          VariantInit(&which);
          which.vt = VT_UINT;
          which.uintVal = static_cast<UINT>(i);
          IDispatch* item = nullptr;
          newLayout ? static_cast<qx::html::IPIECollection*>(forms)->item(which, &item)
                    : static_cast<qx::html::IPIECollectionOld*>(forms)->item(which, &item);
          IDispatch* form = nullptr;
          BSTR name = nullptr;
          if (item && SUCCEEDED(item->QueryInterface(qx::html::IID_IPIEForm, reinterpret_cast<void**>(&form)))) {
            newLayout ? static_cast<qx::html::IPIEForm*>(form)->get_name(&name)
                      : static_cast<qx::html::IPIEFormOld*>(form)->get_name(&name);
            form->Release();
          }
          if (item) item->Release();
          const bool login = name && std::u16string(name) == u"MobileLoginForm";
          SysFreeString(name);
          if (login) {
            body = "<body onkeydown=\"return MobileKeyEvent(event, 'onLogin');\">";
            break;
          }
        }
        forms->Release();
      }
      document->Release();
    }
  }
  // Cuts at the first >, so text after the tag cannot match below. The tests compare exact text,
  // leading blank included: an attribute with other capitals or quotes, or beyond the 199
  // characters taken, is not recognised.
  const size_t close = body.find('>');
  if (close != std::string::npos) body.resize(close + 1);
  if (body.find(" onkeydown=\"return processKeyEvent(event);\"") != std::string::npos) {
    Log_line(2, LOGMOD_WEB, "Standard SAP Page Detected");
    AddKeyCommand("OnKey13", "Javascript:setOkCodeEnter();");
    for (int key = 1; key <= 24; ++key) {
      char name[32], content[40];
      // Key 1 gives 0x70 and key 24 gives 0x87, the platform's codes for F1 to F24, so F1 runs
      // setFKey(1).
      qx_snprintf(name, sizeof name, "Pagivox_OnKey0x%02X", 0x6F + key);
      qx_snprintf(content, sizeof content, "Javascript:setFKey(%d);", key);
      AddKeyCommand(name, content);
    }
    // 0x21 to 0x24 are the platform's codes for Page Up, Page Down, End and Home. The function
    // numbers do not follow that order: Home takes 80, the others 81 to 83.
    AddKeyCommand("Pagivox_OnKey0x21", "Javascript:setFKey(81);");
    AddKeyCommand("Pagivox_OnKey0x22", "Javascript:setFKey(82);");
    AddKeyCommand("Pagivox_OnKey0x23", "Javascript:setFKey(83);");
    AddKeyCommand("Pagivox_OnKey0x24", "Javascript:setFKey(80);");
  } else if (body.find(" onkeydown=\"return MobileKeyEvent(event, 'onLogin');\"") != std::string::npos) {
    Log_line(2, LOGMOD_WEB, "Login SAP Page Detected");
    // Login and password pages get a command for Enter, code 13, and no function keys.
    AddKeyCommand("OnKey13", "Javascript:setActionAndSubmit('onLogin');");
  } else if (body.find(" onkeydown=\"return MobileKeyEvent(event, 'onDoChangePwd');\"") != std::string::npos) {
    Log_line(2, LOGMOD_WEB, "Password Change SAP Page Detected");
    AddKeyCommand("OnKey13", "Javascript:MobileSubmitChangePwd('onDoChangePwd');");
  }
}
