// The kind-0 browser's page objects: a page's own browser, finding pages,
// capturing the source, and page scripts with their queues and retries.
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "shared/log/logging.h"
#include "client/runtime/message_box.h"
#include "client/web/browser_ie.h"
#include "client/web/web_items.h"
#include "platform/windows.h"

namespace {

constexpr int kTimerSlots = 20;
constexpr UINT kRetryMs = 50;
// Counts access-denied results for one script. Put straight into the complete queue, it runs three
// times: attempts 1 and 2 are below 3 and repeat, the third drops it. Moved over from the
// interactive queue it arrives with attempts at 1, so two runs remain.
constexpr int kAccessDeniedTries = 3;

// SetTimer without a window gives its callback just an id, so this table leads from the id back to
// the page. An id of 0 marks a free slot.
struct TimerSlot {
  UINT_PTR id;
  CBrowserPage_IE* page;
};
std::mutex g_timerLock;
TimerSlot g_timers[kTimerSlots] = {};

// The lock covers the lookup and is released before ProcessQueues runs, because that may call
// StopTimer, which takes the same non-recursive mutex.
void CALLBACK Script_timer(HWND, UINT, UINT_PTR id, DWORD) {
  CBrowserPage_IE* page = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_timerLock);
    for (auto& slot : g_timers)
      if (slot.id == id) page = slot.page;
  }
  if (page) page->ProcessQueues();
}

// The caller owns the copy and frees it with delete[]; null means out of memory. The text itself
// must not be null.
WCHAR* Copy_wide(const WCHAR* text) {
  size_t length = 0;
  while (text[length]) ++length;
  auto* copy = new (std::nothrow) WCHAR[length + 1];
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

bool Is_space(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Ranks the state so callers can compare it with a threshold: complete is 2, interactive is 1,
// anything else, a failed query included, is 0.
int Document_readiness(IHTMLDocument2* document) {
  BSTR state = nullptr;
  if (FAILED(document->get_readyState(&state)) || !state) return 0;
  const std::u16string text(state);
  SysFreeString(state);
  if (text == u"complete") return 2;
  return text == u"interactive" ? 1 : 0;
}

CBrowserPage_IE::CBrowserPage_IE(CBrowser_IE* browser) : CBrowserPage(browser) {}

CBrowserPage_IE::~CBrowserPage_IE() {
  if (m_pWebBrowser) m_pWebBrowser->Release();
  m_pWebBrowser = nullptr;
  StopTimer();
  for (ScriptEntry** head : {&m_pInteractiveHead, &m_pCompleteHead}) {
    while (*head) {
      ScriptEntry* next = (*head)->next;
      delete[] (*head)->text;
      delete *head;
      *head = next;
    }
  }
}

void CBrowserPage_IE::SetWebBrowser(IWebBrowser2* browser) {
  // The new reference is taken before the old one is dropped, so setting the same browser again
  // cannot destroy it in between.
  if (browser) browser->AddRef();
  if (m_pWebBrowser) m_pWebBrowser->Release();
  m_pWebBrowser = browser;
}

// Hands the script to the browser's thread and returns at once. A result of 0 means the message
// was posted, not that the script ran.
HRESULT CBrowserPage_IE::CallScript(const WCHAR* script, int whenComplete) {
  if (!script) return E_INVALIDARG;
  if (Log_enabled(0)) Log_line(0, LOGMOD_WEB, "CallScript(\"%ls\")", script);
  WCHAR* copy = Copy_wide(script);
  if (!copy) return E_OUTOFMEMORY;
  const DWORD thread = static_cast<CBrowser_IE*>(m_pBrowser)->GetThreadId();
  // Once posted, the copy belongs to whoever handles the message. With no thread, or when posting
  // fails, it is still ours and is freed.
  if (!thread || !PostThreadMessage(thread, whenComplete ? BTM_RUN_SCRIPT_COMPLETE : BTM_RUN_SCRIPT,
                                    reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(copy))) {
    delete[] copy;
    return E_FAIL;
  }
  return 0;
}

// The caller must release the returned document. Null stands for no browser, no document, or one
// without the HTML interface.
IHTMLDocument2* CBrowserPage_IE::GetDocument() {
  if (!m_pWebBrowser) return nullptr;
  IDispatch* dispatch = nullptr;
  if (FAILED(m_pWebBrowser->get_Document(&dispatch)) || !dispatch) return nullptr;
  IHTMLDocument2* document = nullptr;
  dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
  dispatch->Release();
  return document;
}

// Searches this page, its child frames, then the neighbours after it, so a call on the first page
// of a level covers that level and what lies below.
CBrowserPage_IE* CBrowserPage_IE::FindPageByBrowser(IWebBrowser2* browser) {
  if (!browser) return nullptr;
  if (m_pWebBrowser == browser) return this;
  if (m_pFirstChildFrame)
    if (auto* found = static_cast<CBrowserPage_IE*>(m_pFirstChildFrame)->FindPageByBrowser(browser)) return found;
  if (m_pNextNeighborFrame) return static_cast<CBrowserPage_IE*>(m_pNextNeighborFrame)->FindPageByBrowser(browser);
  return nullptr;
}

CBrowserPage_IE* CBrowserPage_IE::FindPageByDocument(IHTMLDocument2* document) {
  if (!document) return nullptr;
  IServiceProvider* provider = nullptr;
  if (FAILED(document->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) return nullptr;
  IWebBrowser2* browser = nullptr;
  provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
  provider->Release();
  CBrowserPage_IE* page = FindPageByBrowser(browser);
  // The same control may answer with another interface pointer for the top
  // page: compare by identity then.
  if (!page && browser) {
    // COM promises one fixed pointer per object for IUnknown alone, so both sides are asked for
    // that. This search starts at the main page, whatever page the method was called on.
    IUnknown* wanted = nullptr;
    browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&wanted));
    for (CBrowserPage* at = m_pBrowser->m_pBrowserMainPage; at && !page; at = m_pBrowser->GetNextPage(at)) {
      auto* iePage = static_cast<CBrowserPage_IE*>(at);
      IUnknown* identity = nullptr;
      if (iePage->m_pWebBrowser &&
          SUCCEEDED(iePage->m_pWebBrowser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
        if (identity == wanted) page = iePage;
        identity->Release();
      }
    }
    if (wanted) wanted->Release();
  }
  if (browser) browser->Release();
  return page;
}

IHTMLDocument2* CBrowserPage_IE::FindFrameDocument(const char* path) {
  auto* page = static_cast<CBrowserPage_IE*>(FindFrameByPath(path));
  return page ? page->GetDocument() : nullptr;
}

// Takes the stored web item when it is marked as a page, otherwise has the document write itself
// into memory and uses that text. A page item that cannot be stored does not fall back to the
// document.
bool CBrowserPage_IE::UpdatePageSource(const WCHAR* url, IHTMLDocument2* document) {
  BYTE* data = nullptr;
  DWORD length = 0;
  int page = 0;
  // Text of another type than a page's is read from the document, which
  // shows it as text: its own tags command nothing.
  if (url && GetWebItemData(m_pBrowser->GetSessionIndex(), url, &data, &length, &page) && page) {
    const bool stored = length <= 0x7FFFFFFF && SetSource(reinterpret_cast<const char*>(data), static_cast<int>(length));
    delete[] data;
    return stored;
  }
  delete[] data;
  if (!document) return false;
  IPersistStreamInit* persist = nullptr;
  if (FAILED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) return false;
  IStream* stream = nullptr;
  bool stored = false;
  // TRUE ties the memory to the stream, whose final Release frees it. SetSource therefore has to
  // run before that, while the block is locked.
  if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) && stream) {
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    HGLOBAL memory = nullptr;
    // Seeking by zero from the current position yields the number of bytes written; the memory
    // block itself may be larger. A save of 4 bytes or fewer counts as no source.
    if (SUCCEEDED(persist->Save(stream, FALSE)) && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &end)) &&
        end.QuadPart >= 5 && end.QuadPart <= 0x7FFFFFFF && SUCCEEDED(GetHGlobalFromStream(stream, &memory)) &&
        GlobalSize(memory) >= end.QuadPart) {
      const void* bytes = GlobalLock(memory);
      if (bytes) stored = SetSource(static_cast<const char*>(bytes), static_cast<int>(end.QuadPart));
      GlobalUnlock(memory);
    }
    stream->Release();
  }
  persist->Release();
  return stored;
}

// A leading language name is split off: "VBScript:Go" runs "Go" as VBScript. "x = a ? 1 : 2" stays
// whole because blanks precede its colon, and "a:b" because "script" is absent; both run as
// Javascript.
HRESULT CBrowserPage_IE::ExecuteScript(const WCHAR* text) {
  IHTMLDocument2* document = GetDocument();
  if (!document) return E_FAIL;
  std::u16string code(text), language(u"Javascript");
  const size_t colon = code.find(u':');
  if (colon != std::u16string::npos) {
    const std::u16string head = code.substr(0, colon);
    std::u16string lower;
    bool spaced = false;
    for (WCHAR c : head) {
      spaced = spaced || Is_space(c);
      lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<WCHAR>(c - 'A' + 'a') : c);
    }
    if (!spaced && lower.find(u"script") != std::u16string::npos) {
      language = head;
      code = code.substr(colon + 1);
    }
  }
  IHTMLWindow2* window = nullptr;
  IDispatch* script = nullptr;
  if (SUCCEEDED(document->get_Script(&script)) && script) {
    script->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&window));
    script->Release();
  }
  if (!window) document->get_parentWindow(&window);
  document->Release();
  if (!window) return E_FAIL;
  BSTR bstrCode = SysAllocString(code.c_str());
  BSTR bstrLanguage = SysAllocString(language.c_str());
  VARIANT result;
  VariantInit(&result);
  const HRESULT hr = window->execScript(bstrCode, bstrLanguage, &result);
  VariantClear(&result);
  SysFreeString(bstrCode);
  SysFreeString(bstrLanguage);
  window->Release();
  Log_line(0, LOGMOD_WEB, "Script result:  0x%08X", static_cast<unsigned>(hr));
  return hr;
}

// Runs the script if the page is far enough along, else queues a copy. In the interactive state,
// rank 1, a plain script runs while one with whenComplete set waits for rank 2. S_OK may thus mean
// queued.
HRESULT CBrowserPage_IE::RunScript(const WCHAR* text, int whenComplete) {
  static_cast<CBrowser_IE*>(m_pBrowser)->CheckThread();
  if (!text) return E_INVALIDARG;
  IHTMLDocument2* document = GetDocument();
  const int ready = document ? Document_readiness(document) : 0;
  if (document) document->Release();
  if (!document || (whenComplete ? ready < 2 : ready < 1)) {
    Queue(text, whenComplete);
    return S_OK;
  }
  return ExecuteScript(text);
}

void CBrowserPage_IE::Queue(const WCHAR* text, int complete) {
  ScriptEntry*& head = complete ? m_pCompleteHead : m_pInteractiveHead;
  ScriptEntry*& tail = complete ? m_pCompleteTail : m_pInteractiveTail;
  // Text already waiting in the same queue is not added twice.
  for (ScriptEntry* entry = head; entry; entry = entry->next)
    if (std::u16string(entry->text) == text) return;
  auto* entry = new (std::nothrow) ScriptEntry{nullptr, 0, Copy_wide(text)};
  if (!entry || !entry->text) {
    delete entry;
    return;
  }
  if (tail) {
    tail->next = entry;
  } else {
    head = entry;
  }
  tail = entry;
  if (m_nTimer) return;
  std::lock_guard<std::mutex> hold(g_timerLock);
  for (auto& slot : g_timers) {
    if (slot.id) continue;
    // With no window the system picks the id. Timer calls arrive through this thread's message
    // loop, so the callback cannot come before the slot is filled.
    m_nTimer = SetTimer(nullptr, 0, kRetryMs, Script_timer);
    if (m_nTimer) slot = TimerSlot{m_nTimer, this};
    return;
  }
}

void CBrowserPage_IE::StopTimer() {
  if (!m_nTimer) return;
  KillTimer(nullptr, m_nTimer);
  std::lock_guard<std::mutex> hold(g_timerLock);
  for (auto& slot : g_timers)
    if (slot.id == m_nTimer && slot.page == this) slot = TimerSlot{0, nullptr};
  m_nTimer = 0;
}

int CBrowserPage_IE::QueuedScripts(int complete) const {
  int n = 0;
  for (ScriptEntry* entry = complete ? m_pCompleteHead : m_pInteractiveHead; entry; entry = entry->next) ++n;
  return n;
}

// Takes over an entry that is already off its queue and frees it after the message box.
void CBrowserPage_IE::ReportFailure(ScriptEntry* entry, HRESULT hr) {
  const int attempts = entry->attempts < 1 ? 1 : entry->attempts;
  Log_line(5, LOGMOD_WEB, "Script error 0x%08X on attempt %d -- Not trying again.", static_cast<unsigned>(hr),
           attempts);
  char code[16];
  qx_snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::u16string text = u"Error ";
  for (const char* c = code; *c; ++c) text.push_back(static_cast<unsigned char>(*c));
  text += u" reported executing script:\n";
  text += entry->text;
  Message_box(m_pBrowser->GetDocumentWindow(), text.c_str(), u"Script Error", MB_OK | MB_ICONEXCLAMATION);
  delete[] entry->text;
  delete entry;
}

// Works off the interactive queue, then the complete queue. An error other than syntax or access
// denied ends the pass, and what is left waits for the next tick.
void CBrowserPage_IE::ProcessQueues() {
  if (!m_pInteractiveHead && !m_pCompleteHead) {
    StopTimer();
    return;
  }
  IHTMLDocument2* document = GetDocument();
  // The timer is left running, so the next tick tries again.
  if (!document) return;
  ScriptEntry* failed = nullptr;
  HRESULT failure = S_OK;
  int ready = Document_readiness(document);
  document->Release();
  if (m_pInteractiveHead && ready >= 1) {
    while (m_pInteractiveHead) {
      ScriptEntry* entry = m_pInteractiveHead;
      const HRESULT hr = ExecuteScript(entry->text);
      // These three do not end the pass: success and syntax errors free the entry, while access
      // denied moves it to the complete queue for another go once the page has finished.
      if (SUCCEEDED(hr) || hr == kScriptSyntaxError || hr == E_ACCESSDENIED) {
        m_pInteractiveHead = entry->next;
        if (!m_pInteractiveHead) m_pInteractiveTail = nullptr;
        entry->next = nullptr;
        if (hr == E_ACCESSDENIED) {
          ++entry->attempts;
          Log_line(5, LOGMOD_WEB, "Script error 0x%08X on attempt %d -- Will try again.", static_cast<unsigned>(hr),
                   entry->attempts);
          if (m_pCompleteTail) {
            m_pCompleteTail->next = entry;
          } else {
            m_pCompleteHead = entry;
          }
          m_pCompleteTail = entry;
        } else {
          delete[] entry->text;
          delete entry;
        }
        continue;
      }
      m_pInteractiveHead = entry->next;
      if (!m_pInteractiveHead) m_pInteractiveTail = nullptr;
      failed = entry;
      failure = hr;
      break;
    }
  }
  if (!failed && m_pCompleteHead && ready >= 2) {
    while (m_pCompleteHead) {
      ScriptEntry* entry = m_pCompleteHead;
      const HRESULT hr = ExecuteScript(entry->text);
      // The entry stays at the head, so the loop runs it again at once, within this pass.
      if (hr == E_ACCESSDENIED && ++entry->attempts < kAccessDeniedTries) {
        Log_line(5, LOGMOD_WEB, "Script error 0x%08X on attempt %d -- Will try again.", static_cast<unsigned>(hr),
                 entry->attempts);
        continue;
      }
      m_pCompleteHead = entry->next;
      if (!m_pCompleteHead) m_pCompleteTail = nullptr;
      // Access denied gets here when the tries are used up; the script is then dropped without a
      // message box.
      if (SUCCEEDED(hr) || hr == kScriptSyntaxError || hr == E_ACCESSDENIED) {
        delete[] entry->text;
        delete entry;
        continue;
      }
      failed = entry;
      failure = hr;
      break;
    }
  }
  if (!m_pInteractiveHead && !m_pCompleteHead) StopTimer();
  // Reported last, with the entry unlinked and the queues consistent, in case timer calls arrive
  // while the box is open.
  if (failed) ReportFailure(failed, failure);
}
