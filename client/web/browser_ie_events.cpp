// The kind-0 browser's navigation events: the document window found and
// taken over, ida: and qxs: links turned into local actions, double
// navigations and repeated posts dropped, new windows refused, and the page
// tree rebuilt once a document is complete.
#include <cstring>
#include <string>

#include "client/net/monitor_notify.h"
#include "shared/log/logging.h"
#include "client/web/browser_ie.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "client/web/web_script_links.h"
#include "client/web/web_services.h"
#include "platform/html/origin.h"
#include "platform/windows.h"
#include "shared/text/text.h"

namespace {

// Span in milliseconds for the two tests in OnNavigationStart that drop double navigations: the
// test on the last Enter still counts 300 as a double, the test on a repeated request does not.
constexpr DWORD kRepeatWindowMs = 300;

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

// Compares the window's class name with name character by character. With prefixOnly it is enough
// that the name begins so: "ATL:" then accepts "ATL:1234". Otherwise the class must also end where
// name ends. A shorter class name fails at its terminating zero, so the loop does not run past it.
bool Class_is(HWND window, const char16_t* name, bool prefixOnly) {
  WCHAR buffer[64] = {};
  if (!GetClassName(window, buffer, 63)) return false;
  size_t i = 0;
  for (; name[i]; ++i)
    if (buffer[i] != name[i]) return false;
  return prefixOnly || !buffer[i];
}

// The value a VT_BYREF|VT_VARIANT argument refers to, or the argument.
const VARIANT* Referenced(const VARIANT* value) {
  // The limit of four steps ends the loop even if variants refer to one another in a circle. The
  // result can be null or still a reference, so callers test the pointer and then the type.
  for (int depth = 0; value && value->vt == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) value = value->pvarVal;
  return value;
}

// The bytes of a VT_ARRAY|VT_UI1 post-data argument; false when it is not
// one or its bounds do not hold.
bool Post_data_of(const VARIANT* argument, const BYTE** data, uint32_t* length) {
  *data = nullptr;
  *length = 0;
  const VARIANT* value = Referenced(argument);
  if (!value || value->vt != (VT_ARRAY | VT_UI1) || !value->parray) return false;
  const SAFEARRAY* array = value->parray;
  // One dimension with one-byte elements makes cElements the length in bytes. An empty array
  // without a data pointer passes and gives length 0. The data is not copied: it belongs to the
  // event's argument, so whoever needs it after the event must copy it.
  if (array->cDims != 1 || array->cbElements != 1 || (!array->pvData && array->rgsabound[0].cElements)) return false;
  *data = static_cast<const BYTE*>(array->pvData);
  *length = array->rgsabound[0].cElements;
  return true;
}

// Gives nullptr for an id not in the table; Dump_event then logs the bare number.
const char* Event_name(DISPID id) {
  switch (id) {
    case 100: return "DISPID_BEFORENAVIGATE";
    case 101: return "DISPID_NAVIGATECOMPLETE";
    case 102: return "DISPID_STATUSTEXTCHANGE";
    case 103: return "DISPID_QUIT";
    case 104: return "DISPID_DOWNLOADCOMPLETE";
    case 105: return "DISPID_COMMANDSTATECHANGE";
    case 106: return "DISPID_DOWNLOADBEGIN";
    case 107: return "DISPID_NEWWINDOW";
    case 108: return "DISPID_PROGRESSCHANGE";
    case 109: return "DISPID_WINDOWMOVE";
    case 110: return "DISPID_WINDOWRESIZE";
    case 111: return "DISPID_WINDOWACTIVATE";
    case 112: return "DISPID_PROPERTYCHANGE";
    case 113: return "DISPID_TITLECHANGE";
    case 114: return "DISPID_TITLEICONCHANGE";
    case 200: return "DISPID_FRAMEBEFORENAVIGATE";
    case 201: return "DISPID_FRAMENAVIGATECOMPLETE";
    case 204: return "DISPID_FRAMENEWWINDOW";
    case 225: return "DISPID_PRINTTEMPLATEINSTANTIATION";
    case 226: return "DISPID_PRINTTEMPLATETEARDOWN";
    case 227: return "DISPID_UPDATEPAGESTATUS";
    case 250: return "DISPID_BEFORENAVIGATE2";
    case 251: return "DISPID_NEWWINDOW2";
    case 252: return "DISPID_NAVIGATECOMPLETE2";
    case 253: return "DISPID_ONQUIT";
    case 254: return "DISPID_ONVISIBLE";
    case 255: return "DISPID_ONTOOLBAR";
    case 256: return "DISPID_ONMENUBAR";
    case 257: return "DISPID_ONSTATUSBAR";
    case 258: return "DISPID_ONFULLSCREEN";
    case 259: return "DISPID_DOCUMENTCOMPLETE";
    case 260: return "DISPID_ONTHEATERMODE";
    case 261: return "DISPID_ONADDRESSBAR";
    case 262: return "DISPID_WINDOWSETRESIZABLE";
    case 263: return "DISPID_WINDOWCLOSING";
    case 264: return "DISPID_WINDOWSETLEFT";
    case 265: return "DISPID_WINDOWSETTOP";
    case 266: return "DISPID_WINDOWSETWIDTH";
    case 267: return "DISPID_WINDOWSETHEIGHT";
    case 268: return "DISPID_CLIENTTOHOSTWINDOW";
    case 269: return "DISPID_SETSECURELOCKICON";
    case 270: return "DISPID_FILEDOWNLOAD";
    case 271: return "DISPID_NAVIGATEERROR";
    case 272: return "DISPID_PRIVACYIMPACTEDSTATECHANGE";
    default: return nullptr;
  }
}

// Turns an event argument into one line for the log, following references by calling itself.
// Strings are returned without passing through line, which holds only 200 bytes.
std::string Value_text(const VARIANT& value, int depth) {
  char line[200];
  switch (value.vt) {
    case VT_BSTR: {
      std::string text = value.bstrVal ? qx::NarrowUtf8(value.bstrVal) : std::string();
      if (text.size() > 1000) text = text.substr(0, 1000) + "...";
      return "BSTR: " + text;
    }
    case VT_I4: qx_snprintf(line, sizeof line, "I4: %d", static_cast<int>(value.lVal)); return line;
    case VT_DISPATCH:
      qx_snprintf(line, sizeof line, "IDispatch*: 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(value.pdispVal)));
      return line;
    case VT_BOOL: qx_snprintf(line, sizeof line, "BOOL: %d", value.boolVal ? 1 : 0); return line;
    case VT_UINT: qx_snprintf(line, sizeof line, "UINT: %u", static_cast<unsigned>(value.uintVal)); return line;
    case VT_BYREF | VT_DISPATCH:
      qx_snprintf(line, sizeof line, "IDispatch (Reference): 0x%08X",
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(value.ppdispVal ? *value.ppdispVal : nullptr)));
      return line;
    case VT_BYREF | VT_BOOL:
      qx_snprintf(line, sizeof line, "BOOL (Reference): %d", value.pboolVal && *value.pboolVal ? 1 : 0);
      return line;
    case VT_BYREF | VT_VARIANT:
      // The outermost value has depth 0 and each reference adds one, so a reference found at depth
      // 4 is no longer followed and shows as NULL, which keeps a circular chain from recursing
      // forever.
      if (!value.pvarVal || depth > 3) return "VARIANT (Reference): NULL";
      return "VARIANT (Reference): " + Value_text(*value.pvarVal, depth + 1);
    case VT_EMPTY: return "Empty";
    case VT_NULL: return "NULL";
    default:
      if ((value.vt & VT_ARRAY) && value.parray) {
        const SAFEARRAY* a = value.parray;
        // The upper bound is inclusive: lower bound 0 with 10 elements prints 9, and an empty
        // array prints one less than its lower bound.
        qx_snprintf(line, sizeof line,
                    "Array of %d (0x%08X) (cDims:%d, fFeatures: 0x%04X, cbElements: %d, cLocks: %d, lowerBound: %ld, "
                    "upperBound: %ld)",
                    value.vt & ~VT_ARRAY, value.vt, a->cDims, a->fFeatures, static_cast<int>(a->cbElements),
                    static_cast<int>(a->cLocks), static_cast<long>(a->rgsabound[0].lLbound),
                    static_cast<long>(a->rgsabound[0].lLbound + static_cast<LONG>(a->rgsabound[0].cElements) - 1));
        return line;
      }
      qx_snprintf(line, sizeof line, "Type %d (0x%08X)", value.vt, value.vt);
      return line;
  }
}

void Dump_event(DISPID id, const DISPPARAMS* parameters) {
  if (const char* name = Event_name(id)) {
    Log_line(0, LOGMOD_WEB, "%s", name);
  } else {
    Log_line(0, LOGMOD_WEB, "Browser Event %d (0x%X)", static_cast<int>(id), static_cast<unsigned>(id));
  }
  if (!parameters) return;
  Log_line(0, LOGMOD_WEB, "  Number of arguments: %d (%d named)", static_cast<int>(parameters->cArgs),
           static_cast<int>(parameters->cNamedArgs));
  // Automation passes arguments in reverse, so the argument printed as 0 is the last one in the
  // event's declaration.
  for (UINT i = 0; parameters->rgvarg && i < parameters->cArgs; ++i) {
    const VARIANT& value = parameters->rgvarg[i];
    Log_line(0, LOGMOD_WEB, "    Argument %d - %s", static_cast<int>(i), Value_text(value, 0).c_str());
    const VARIANT* shown = Referenced(&value);
    if (shown && (shown->vt & VT_ARRAY) && shown->parray && shown->parray->pvData && shown->parray->cDims == 1) {
      // The product is taken in 64 bits so that a large element count cannot wrap round and slip
      // under the limit below. Arrays over 0x10000 bytes are left out of the dump entirely, not
      // shortened.
      const uint64_t bytes = uint64_t{shown->parray->cbElements} * shown->parray->rgsabound[0].cElements;
      if (bytes <= 0x10000) Log_hex_dump(LOGMOD_WEB, shown->parray->pvData, static_cast<DWORD>(bytes), "Array data");
    }
  }
}

}  // namespace

// Runs at the start of each browser event, because the document window may not exist yet or may
// have been replaced since the last one. Once a window is taken over, further calls return early
// until that window is gone.
void CBrowser_IE::FindDocumentWindow() {
  // A handle can be reused by the system after its window is destroyed, so a live handle is not
  // enough: the window must also carry this object's property. Handle and saved procedure are
  // dropped together, since the procedure belongs to that one window.
  if (m_hDocumentWindow &&
      (!IsWindow(m_hDocumentWindow) || GetProp(m_hDocumentWindow, kBrowserInstanceProperty) != static_cast<HANDLE>(this))) {
    m_hDocumentWindow = nullptr;
    m_pfnDocumentProc = nullptr;
  }
  // Taking over the same window twice would store DocumentWindowProc itself as the previous
  // procedure, so a window already held ends the search here.
  if (m_hDocumentWindow || !m_hControlWindow) return;
  HWND view = nullptr;
  for (HWND child = GetWindow(m_hControlWindow, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (Class_is(child, u"Shell DocObject View", false)) {
      view = child;
      break;
    }
  }
  if (!view) return;
  HWND document = GetWindow(view, GW_CHILD);
  // Some browsers put an extra window, whose class begins with "ATL:", between the view and the
  // document. It is stepped over, and its presence is remembered in m_bOldBrowser.
  if (document && Class_is(document, u"ATL:", true)) {
    m_bOldBrowser = 1;
    document = GetWindow(document, GW_CHILD);
  }
  if (!document) return;
  m_hDocumentWindow = document;
  Log_line(0, LOGMOD_WEB, "Browser Window: 0x%08X", static_cast<unsigned>(reinterpret_cast<uintptr_t>(document)));
  // The property goes on before the procedure is swapped, so it is in place for the first message
  // that reaches DocumentWindowProc. It is also what the check at the top looks for on later
  // calls.
  SetProp(document, kBrowserInstanceProperty, this);
  m_pfnDocumentProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(document, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DocumentWindowProc)));
  // Focus is moved only if it lies outside the document window and its children, so an input
  // window inside the page keeps it.
  HWND focus = GetFocus();
  if (focus != document && !IsChild(document, focus)) SetFocus(document);
  UpdateLayoutNow(false);
}

// Receives the browser's events and either handles them at once or posts them to the thread as
// BTM_DOCUMENT_COMPLETE. The return value is 0 on each path; answers to the browser go through
// by-reference arguments or result.
HRESULT CBrowser_IE::OnBrowserEvent(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT* result,
                                    EXCEPINFO*, UINT*) {
  CheckThread();
  FindDocumentWindow();
  if (Log_enabled(0)) {
    Log_line(0, LOGMOD_WEB, "IE Event Callback:  %d", static_cast<int>(id));
    Dump_event(id, parameters);
  }
  // count stays 0 when there is no argument array, so the count tests below also guard against a
  // null pointer. As the order is reversed, args[count - 1] is the first declared argument and
  // args[0] the last.
  const UINT count = parameters && parameters->rgvarg ? parameters->cArgs : 0;
  const VARIANT* args = count ? parameters->rgvarg : nullptr;
  switch (id) {
    case DISPID_BEFORENAVIGATE:
    case DISPID_BEFORENAVIGATE2:
      return OnNavigationStart(id, parameters);
    case DISPID_DOWNLOADCOMPLETE:
      // While progress is still being reported the end of a download is ignored. The page is
      // handled later through a posted message, which carries a reference to the browser; if
      // posting fails, that reference is given back here.
      if (!m_bIeNavigating) {
        auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
        IWebBrowser2* browser = main ? main->WebBrowser() : nullptr;
        if (browser) browser->AddRef();
        if (!PostToThread(BTM_DOCUMENT_COMPLETE, DISPID_DOWNLOADCOMPLETE, reinterpret_cast<LPARAM>(browser)) &&
            browser)
          browser->Release();
      }
      return 0;
    case DISPID_COMMANDSTATECHANGE:
      if (count >= 2 && args[count - 1].vt == VT_I4) {
        const LONG command = args[count - 1].lVal;
        const VARIANT* enable = Referenced(&args[count - 2]);
        const int enabled = enable && enable->vt == VT_BOOL && enable->boolVal;
        if (command == CSC_UPDATECOMMANDS) {
          WebConnectionRefreshIndicators(1);
          // During a navigation the element check is left out; HandleDocumentComplete makes it
          // once the document is there.
          if (!m_bNavigating) CheckActiveElement(nullptr);
        } else if (command == CSC_NAVIGATEFORWARD) {
          m_bCanGoForward = enabled;
          WebConnectionStateChanged();
        } else if (command == CSC_NAVIGATEBACK) {
          m_bCanGoBack = enabled;
          WebConnectionStateChanged();
        }
      }
      return 0;
    case DISPID_DOWNLOADBEGIN:
    case 200:
      DownloadStart();
      return 0;
    case DISPID_PROGRESSCHANGE:
      if (count == 2 && args[1].vt == VT_I4 && args[0].vt == VT_I4) {
        const LONG progress = args[1].lVal, maximum = args[0].lVal;
        ShowProgress(progress, maximum);
        // Progress 50 of 100 sets the flag; 100 of 100 or a negative progress clears it. The flag
        // decides whether DISPID_DOWNLOADCOMPLETE is acted upon.
        m_bIeNavigating = progress >= 0 && progress < maximum;
      }
      return 0;
    case DISPID_TITLECHANGE:
      if (count >= 1 && args[0].vt == VT_BSTR && args[0].bstrVal) SetTitle(args[0].bstrVal);
      RefreshBusyCursor();
      return 0;
    case DISPID_NEWWINDOW2:
      // New windows are never opened.
      if (count == 2 && args[0].vt == (VT_BYREF | VT_BOOL) && args[0].pboolVal) *args[0].pboolVal = VARIANT_TRUE;
      return 0;
    case DISPID_NAVIGATECOMPLETE2:
    case DISPID_DOCUMENTCOMPLETE: {
      // Stays null when the event names no usable browser. The message is posted even so, since
      // HandleDocumentComplete must still end the busy state. QueryInterface has added a
      // reference, which is released here if posting fails.
      IWebBrowser2* browser = nullptr;
      if (count >= 1 && args[count - 1].vt == VT_DISPATCH && args[count - 1].pdispVal)
        args[count - 1].pdispVal->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
      if (!PostToThread(BTM_DOCUMENT_COMPLETE, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(browser)) && browser)
        browser->Release();
      return 0;
    }
    case DISPID_AMBIENT_DLCONTROL:
      if (result) {
        result->vt = VT_I4;
        // The two options add up: the first alone gives 0x30, the second alone 0x40, both 0x70.
        result->lVal = (m_sSettings.m_nControlOption5 ? 0x30 : 0) | (m_sSettings.m_nControlOption6 ? 0x40 : 0);
      }
      return 0;
    default:
      RefreshBusyCursor();
      return 0;
  }
}

// Decides whether a navigation may go on. Local links are tried first, then the double and repeat
// tests; what passes them marks the browser as loading. A refusal is made by setting the Cancel
// argument, not by the return value.
HRESULT CBrowser_IE::OnNavigationStart(DISPID id, DISPPARAMS* parameters) {
  // Counted before the tests, so navigations that are cancelled below count too.
  WebConnectionCountNavigation(m_nSession);
  const UINT count = parameters && parameters->rgvarg ? parameters->cArgs : 0;
  VARIANT* args = count ? parameters->rgvarg : nullptr;
  // The older event has six arguments and BeforeNavigate2 seven, so in both cases the URL is
  // args[5]: 6 - 1 or 7 - 2. Cancel is declared last and is therefore args[0].
  if (count < 6) return 0;
  // BeforeNavigate2 begins with the window, BeforeNavigate with the URL.
  const VARIANT& urlArgument = args[id == DISPID_BEFORENAVIGATE2 ? count - 2 : count - 1];
  VARIANT& cancelArgument = args[0];
  // Arguments of another shape are left alone and the navigation proceeds, without setting the
  // loading flags below.
  if (urlArgument.vt != (VT_BYREF | VT_VARIANT) || !urlArgument.pvarVal || urlArgument.pvarVal->vt != VT_BSTR ||
      cancelArgument.vt != (VT_BYREF | VT_BOOL) || !cancelArgument.pboolVal)
    return 0;
  const WCHAR* url = urlArgument.pvarVal->bstrVal ? urlArgument.pvarVal->bstrVal : u"";
  auto cancel = [&] { *cancelArgument.pboolVal = VARIANT_TRUE; };
  WCHAR* argument = nullptr;
  // An ida: link that ParseIdaLink does not turn into an action yields 0 and goes on through the
  // tests below like another URL.
  const int action = Wide_starts_no_case(url, "ida:") ? ParseIdaLink(url, &argument, 1, IdaLinkSource::kUrl) : 0;
  if (action) {
    // The page that asked (none when the host did) limits where its Back,
    // Forward and Home may lead.
    Web_services().deferred_actions().Push(this, action, argument, false, qx::html::AnnouncedNavigationOrigin());
    OnScannerAction(action);
    EndBusy(1);
    cancel();
    return 0;
  }
  if (Wide_starts_no_case(url, "qxs:")) {
    char request[1100] = {};
    // url + 4 skips "qxs:". The size passed is one less than the buffer, whose last byte thus
    // keeps its zero.
    Utf16_to_utf8(request, sizeof request - 1, url + 4, -1);
    RunScriptLink(m_nSession, request, 0, nullptr);
    EndBusy(1);
    cancel();
    return 0;
  }
  // A last Enter time of 0 means there is none to compare with. The unsigned subtraction stays
  // right when the tick count wraps: 0x00000010 - 0xFFFFFFF0 is 32 ms.
  if (m_bNavigating && m_dwLastEnterTime && GetTickCount() - m_dwLastEnterTime <= kRepeatWindowMs) {
    Log_line(0, LOGMOD_WEB, "Canceling navigation to avoid double navigation.");
    EndBusy(1);
    cancel();
    return 0;
  }
  const BYTE* post = nullptr;
  uint32_t postLength = 0;
  // With seven arguments in reverse, Cancel is 0, the headers 1 and the post data 2. If there is
  // no usable post data, the length stays 0.
  if (id == DISPID_BEFORENAVIGATE2 && count >= 7) Post_data_of(&args[2], &post, &postLength);
  // Only requests that carry post data or a query are compared with the previous one; a plain
  // address may be opened again at once.
  if (postLength || std::u16string(url).find(u'?') != std::u16string::npos) {
    const DWORD now = GetTickCount();
    // URL, time, length and bytes must all match. A dropped repeat does not renew the stored time:
    // after a request at 1000 ms, one at 1200 is dropped and one at 1310 passes.
    if (std::u16string(url) == m_szLastUrl && now - m_dwLastNavigationTime < kRepeatWindowMs &&
        postLength == m_nLastPostLength && (!postLength || std::memcmp(post, m_pLastPostData, postLength) == 0)) {
      cancel();
      return 0;
    }
    // The stored copy is cut to 3999 characters plus the zero. A longer URL can never equal its
    // cut copy and so is not treated as a repeat.
    const size_t length = std::min<size_t>(std::u16string(url).size(), 3999);
    std::memcpy(m_szLastUrl, url, length * sizeof(WCHAR));
    m_szLastUrl[length] = 0;
    m_dwLastNavigationTime = now;
    delete[] m_pLastPostData;
    m_pLastPostData = postLength ? new (std::nothrow) BYTE[postLength] : nullptr;
    // If the allocation failed, the length is stored as 0 to agree with the null pointer. A repeat
    // of that post then differs in length and goes through.
    m_nLastPostLength = m_pLastPostData ? postLength : 0;
    if (m_pLastPostData) std::memcpy(m_pLastPostData, post, postLength);
  }
  m_bIeNavigating = 1;
  // A javascript: URL counts as browser activity but not as a page change, so neither the
  // navigating flag nor the page-loading flag is set for it.
  if (!Wide_starts_no_case(url, "javascript:")) {
    m_bNavigating = 1;
    // BeforeNavigate2 names the window that navigates; a frame's keeps no
    // scans, its page around it being complete.
    if (id != DISPID_BEFORENAVIGATE2 || args[count - 1].vt != VT_DISPATCH || IsTopBrowser(args[count - 1].pdispVal))
      m_bPageLoading = 1;
  }
  // Extension objects belong to the main thread: the scanner is turned off
  // there, through the deferred queue, in the order asked.
  if (m_sSettings.m_nPageLoadScannerState != 2) Web_services().deferred_actions().Push(this, 19, nullptr, true);
  SetScannerMode(m_sSettings.m_nPageLoadScannerState);
  DownloadStart();
  return 0;
}

// Reached from OnNavigationStart as well as from the download events, so one page load can pass
// through here more than once.
void CBrowser_IE::DownloadStart() {
  // A drag under way belongs to the page that goes: the stylus moving on
  // scrolls nothing.
  ReleaseDragElement();
  SendMessage(m_hSessionWindow, 0x24FE, 0, 0);
  BeginBusy();
}

// COM interface pointers to one object may differ in value, so object identity is compared and not
// the pointers.
bool CBrowser_IE::IsTopBrowser(IUnknown* browser) const { return qx::com::SameObject(browser, m_pWebBrowser); }

// Brings the state up to date after a load. code is the event's DISPID, and browser, which may be
// null, is the one that finished, possibly a frame's. The page tree is rebuilt first because the
// finished document is then looked up in it.
void CBrowser_IE::HandleDocumentComplete(int code, IWebBrowser2* browser) {
  CheckThread();
  Log_line(0, LOGMOD_WEB, "HandleDocumentComplete - Starting Processing");
  ReleaseDragElement();
  HideProgress();
  if (m_hDocumentWindow) InvalidateRect(m_hDocumentWindow, nullptr, FALSE);
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  // The main page is the root of the tree and must have no neighbour; this is checked before and
  // after the walk.
  if (main && main->m_pNextNeighborFrame) Log_assert("m_pBrowserMainPage->m_pNextNeighborFrame == NULL");
  if (main) {
    if (IHTMLDocument2* document = main->GetDocument()) {
      WalkFrames(main, document);
      document->Release();
    }
  }
  if (main && main->m_pNextNeighborFrame) Log_assert("m_pBrowserMainPage->m_pNextNeighborFrame == NULL");
  IDispatch* dispatch = nullptr;
  IHTMLDocument2* document = nullptr;
  // Without a browser or an HTML document, document stays null and the page part below is skipped,
  // while the busy and navigating states are still ended.
  if (browser && SUCCEEDED(browser->get_Document(&dispatch)) && dispatch) {
    dispatch->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
    dispatch->Release();
  }
  // The top page's load has ended: its document is complete, its load's
  // script run, or a download's end leaves the page there was, complete.
  const bool loadEnded = m_bPageLoading && IsTopBrowser(browser) &&
                         (code == DISPID_DOCUMENTCOMPLETE ||
                          (code == DISPID_DOWNLOADCOMPLETE && document && Document_readiness(document) == 2));
  if (document) {
    CBrowserPage_IE* page = main ? main->FindPageByDocument(document) : nullptr;
    // A document that is not in the tree is logged and credited to the main page, so its URL and
    // source are still recorded.
    if (!page) {
      Log_assert("pFrame != NULL");
      page = main;
    }
    BSTR url = nullptr;
    document->get_URL(&url);
    const WCHAR* shown = url ? url : u"";
    Log_line(2, LOGMOD_WEB, "Url: %ls", shown);
    // Worked out before the string is freed, because shown points into url and secure is needed
    // further down.
    const bool secure = Wide_starts_no_case(shown, "https:");
    if (page) {
      page->SetUrl(shown);
      page->UpdatePageSource(shown, document);
    }
    SysFreeString(url);
    RestoreScannerMode();
    ForgetElementState();
    CheckActiveElement(document);
    // The new page's scroll element replaces the cached one: the main
    // page's, also when a frame completed last, so that the bars move the
    // page and never one frame of a frameset.
    LONG info[4];
    if (m_pScrollElement) m_pScrollElement->Release();
    IHTMLDocument2* mainDocument = main ? main->GetDocument() : nullptr;
    // If the main page has no document, the completed one is used instead. The reference taken for
    // the main document is released right after.
    m_pScrollElement = ScrollElement(mainDocument ? mainDocument : document, info);
    if (mainDocument) mainDocument->Release();
    UpdateLayoutNow(true);
    WebConnectionSetSecurePage(m_nSession, secure ? 1 : 0, 0);
    WebConnectionReportPages(m_nSession, 0);
    document->Release();
  }
  WebConnectionRefreshIndicators(1);
  EndBusy(1);
  // From here on the Enter test in OnNavigationStart no longer cancels, as it applies only during
  // a navigation.
  m_bNavigating = 0;
  // The zoom level is added to 32 and a negative level counts as 0: level 2 sends 34, level -1
  // sends 32. The calls after it each send one of two codes, for yes or no.
  Monitor_notify_browser_state(m_nSession, 32 + (m_nZoomLevel < 0 ? 0 : m_nZoomLevel), nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoBack() ? 22 : 23, nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoForward() ? 25 : 26, nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoHome() ? 30 : 31, nullptr);
  Monitor_notify_browser_state(m_nSession, IsZoomEnabled() ? 37 : 38, nullptr);
  m_bScreenUpdatePending = 1;
  if (code != DISPID_DOWNLOADCOMPLETE) PostToThread(BTM_APPLY_ZOOM, 0, 0);
  // The scans kept for the load go where it left the focus.
  if (loadEnded) {
    // Cleared before the kept scans are entered, so that EnterKeptScans runs with the load already
    // marked as over.
    m_bPageLoading = 0;
    EnterKeptScans();
  }
  Log_line(0, LOGMOD_WEB, "HandleDocumentComplete - Done Processing");
}

// Rebuilds the children of page from the document's frames, depth first. Existing child objects
// are reused in list order, new ones are made when these run out, and those left over are retired.
void CBrowser_IE::WalkFrames(CBrowserPage_IE* page, IHTMLDocument2* document) {
  if (!page) {
    Log_assert("pBrowserFrame");
    return;
  }
  // Pages taken out of the tree for this walk (freed only through
  // RetirePage): a key on the main thread may be performing a command of
  // one.
  FreeRetiredPages();
  CBrowserPage* oldChildren = nullptr;
  {
    // The hold covers just the detaching of the list and ends with the braces, so it is not kept
    // during the browser calls that follow.
    auto hold = page->HoldPages();
    oldChildren = page->m_pFirstChildFrame;
    page->m_pFirstChildFrame = nullptr;
  }
  CBrowserPage* lastChild = nullptr;
  IHTMLFramesCollection2* frames = nullptr;
  LONG length = 0;
  // If the frames cannot be had, length stays 0, the loop does nothing and the former children are
  // all retired at the end.
  if (document && SUCCEEDED(document->get_frames(&frames)) && frames) frames->get_length(&length);
  for (LONG index = 0; frames && index < length; ++index) {
    CBrowserPage_IE* child = nullptr;
    if (oldChildren) {
      child = static_cast<CBrowserPage_IE*>(oldChildren);
      // The next page must be read before the link is cleared. Without the clearing, the reused
      // child would still drag its old neighbours along when it is linked in again.
      oldChildren = oldChildren->m_pNextNeighborFrame;
      child->m_pNextNeighborFrame = nullptr;
    } else {
      child = new (std::nothrow) CBrowserPage_IE(this);
      // This branch is reached only when no old children remain, so stopping here loses none; the
      // frames linked so far stay in the tree.
      if (!child) break;
    }
    VARIANT which, window;
    VariantInit(&which);
    VariantInit(&window);
    which.vt = VT_I4;
    which.lVal = index;
    IWebBrowser2* frameBrowser = nullptr;
    IHTMLDocument2* frameDocument = nullptr;
    if (SUCCEEDED(frames->item(&which, &window)) && window.vt == VT_DISPATCH && window.pdispVal) {
      IServiceProvider* provider = nullptr;
      // The frame's window is asked for two things: its own browser object, through the service
      // provider, and its document, through IHTMLWindow2. Both start as null and count as missing
      // if a step fails.
      if (SUCCEEDED(window.pdispVal->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider)))) {
        provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&frameBrowser));
        provider->Release();
      }
      IHTMLWindow2* frameWindow = nullptr;
      if (SUCCEEDED(window.pdispVal->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&frameWindow)))) {
        frameWindow->get_document(&frameDocument);
        frameWindow->Release();
      }
    }
    VariantClear(&window);
    if (!frameBrowser || !frameDocument) {
      Log_assert("SUCCEEDED( hr )");
      if (frameBrowser) frameBrowser->Release();
      if (frameDocument) frameDocument->Release();
      // The child is not linked in yet, so it can be retired without touching the list. The walk
      // goes on with the next frame.
      RetirePage(child);
      continue;
    }
    child->SetWebBrowser(frameBrowser);
    frameBrowser->Release();
    BSTR url = nullptr;
    frameDocument->get_URL(&url);
    child->SetUrl(url ? url : u"");
    child->UpdatePageSource(url ? url : u"", frameDocument);
    SysFreeString(url);
    // Names grow along the path: the third frame of a page named X is XS2, and that frame's first
    // is XS2S0. The number is the frame's index, so a skipped frame leaves a gap. The name must be
    // set before the recursion, which builds on it.
    qx_snprintf(child->m_szFrameName, sizeof child->m_szFrameName, "%sS%d", page->m_szFrameName,
                static_cast<int>(index));
    WalkFrames(child, frameDocument);
    frameDocument->Release();
    {
      // The child is linked in only after its URL, source and own frames are done, so the tree
      // gains it complete. The hold again covers just the pointer change.
      auto hold = page->HoldPages();
      if (lastChild) {
        lastChild->m_pNextNeighborFrame = child;
      } else {
        page->m_pFirstChildFrame = child;
      }
    }
    lastChild = child;
  }
  if (frames) frames->Release();
  // Five former children and three frames now leave two to retire here. The neighbour is read
  // first, because the page is given up by RetirePage.
  while (oldChildren) {
    CBrowserPage* next = oldChildren->m_pNextNeighborFrame;
    RetirePage(oldChildren);
    oldChildren = next;
  }
}
