// The kind-1 browser's navigation events, frames and page history: ida:
// and qxs: links taken over, the busy and progress indication, the page
// objects rebuilt when a document completes, and the browser's own history
// of frame trees.
#include <cstring>
#include <string>
#include <vector>

#include "client/net/monitor_notify.h"
#include "shared/log/logging.h"
#include "client/runtime/startup_state.h"
#include "client/web/browser_pie.h"
#include "client/web/ida_actions.h"
#include "client/web/web_connections.h"
#include "client/web/web_items.h"
#include "client/web/web_script_links.h"
#include "client/web/web_services.h"
#include "platform/html/origin.h"
#include "platform/windows.h"
#include "shared/text/text.h"

using qx::html::IPIECollection;
using qx::html::IPIECollectionOld;
using qx::html::IPIEDocument;
using qx::html::IPIEFrameWindow;

namespace {

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

// The two controls number their events differently: 100 is DISPID_BEFORENAVIGATE2 on the old
// control and DISPID_BEFORENAVIGATE on the new one. The number must therefore be looked up as the
// control sent it, before Converted changes it. A number in neither table gives null and the
// caller logs no name.
const char* Event_name(DISPID id, bool newControl) {
  if (newControl) {
    switch (id) {
      case 250: return "DISPID_BEFORENAVIGATE2";
      case 259: return "DISPID_DOCUMENTCOMPLETE";
      case 252: return "DISPID_NAVIGATECOMPLETE2";
      case 108: return "DISPID_PROGRESSCHANGE";
      case 113: return "DISPID_TITLECHANGE";
      case 100: return "DISPID_BEFORENAVIGATE";
      case 101: return "DISPID_NAVIGATECOMPLETE";
      case 200: return "DISPID_FRAMEBEFORENAVIGATE";
      default: return nullptr;
    }
  }
  switch (id) {
    case 100: return "DISPID_BEFORENAVIGATE2";
    case 102: return "DISPID_DOCUMENTCOMPLETE";
    case 105: return "DISPID_NAVIGATECOMPLETE2";
    case 114: return "DISPID_ONPROGRESSCHANGE";
    case 117: return "DISPID_TITLECHANGE";
    case 140: return "DISPID_BEFORENAVIGATE";
    case 141: return "DISPID_NAVIGATECOMPLETE";
    case 200: return "DISPID_FRAMEBEFORENAVIGATE";
    default: return nullptr;
  }
}

// The new control's numbers in the internal numbering; 0 for none.
DISPID Converted(DISPID id) {
  // Old and new numbers overlap, so an id must pass through here once and no more: the new
  // control's 100 becomes 140, while 100 itself is the result for 250. The 0 for an unlisted event
  // makes OnBrowserEvent drop it.
  switch (id) {
    case 250: return 100;
    case 259: return 102;
    case 252: return 105;
    case 108: return 114;
    case 113: return 117;
    case 100: return 140;
    case 101: return 141;
    case 200: return 200;
    default: return 0;
  }
}

// Automation passes arguments in reverse, so "Argument 0" in the log is the last one of the
// event's signature. Missing parameters or a null argument array are logged as a count of zero.
void Dump_arguments(const DISPPARAMS* parameters) {
  const UINT count = parameters && parameters->rgvarg ? parameters->cArgs : 0;
  Log_line(0, LOGMOD_WEB, "  Number of arguments: %d (%d named)", static_cast<int>(count),
           parameters ? static_cast<int>(parameters->cNamedArgs) : 0);
  for (UINT i = 0; i < count; ++i) {
    const VARIANT& v = parameters->rgvarg[i];
    switch (v.vt) {
      case VT_EMPTY: Log_line(0, LOGMOD_WEB, "    Argument %d - Empty", static_cast<int>(i)); break;
      case VT_I4:
        Log_line(0, LOGMOD_WEB, "    Argument %d - I4: %d (0x%X)", static_cast<int>(i), static_cast<int>(v.lVal),
                 static_cast<unsigned>(v.lVal));
        break;
      case VT_BSTR:
        Log_line(0, LOGMOD_WEB, "    Argument %d - BSTR: %ls", static_cast<int>(i), v.bstrVal ? v.bstrVal : u"");
        break;
      case VT_BOOL:
        Log_line(0, LOGMOD_WEB, "    Argument %d - BOOL: %s", static_cast<int>(i), v.boolVal ? "TRUE" : "FALSE");
        break;
      case VT_UINT:
        Log_line(0, LOGMOD_WEB, "    Argument %d - UINT: %d (0x%X)", static_cast<int>(i),
                 static_cast<int>(v.uintVal), v.uintVal);
        break;
      default: Log_line(0, LOGMOD_WEB, "    Argument %d - Type %d", static_cast<int>(i), v.vt); break;
    }
  }
}

// Null equals nothing here, not even another null. The comparison is exact, with case and
// fragment, so callers that want fragments left out use Same_without_fragment.
bool Same_text(const WCHAR* a, const WCHAR* b) { return a && b && std::u16string(a) == std::u16string(b); }

}  // namespace

// The collection's count and items, by the layout's positions.
LONG Collection_count(IDispatch* collection, bool newLayout) {
  // The interface is chosen by a plain cast, without QueryInterface, so `newLayout` must match the
  // control the collection came from: with the wrong flag the call would go through the wrong
  // method table. A failed call counts as an empty collection.
  LONG count = 0;
  HRESULT hr = newLayout ? static_cast<IPIECollection*>(collection)->get_length(&count)
                         : static_cast<IPIECollectionOld*>(collection)->get_length(&count);
  if (FAILED(hr)) {
    Log_assert("SUCCEEDED( hr )");
    return 0;
  }
  return count;
}

IDispatch* Collection_item(IDispatch* collection, bool newLayout, UINT index) {
  // The index travels as VT_UINT. A call that succeeds but yields no item is treated like a
  // failure, so callers need to test for null alone.
  VARIANT which;
  VariantInit(&which);
  which.vt = VT_UINT;
  which.uintVal = index;
  IDispatch* item = nullptr;
  HRESULT hr = newLayout ? static_cast<IPIECollection*>(collection)->item(which, &item)
                         : static_cast<IPIECollectionOld*>(collection)->item(which, &item);
  if (FAILED(hr) || !item) {
    Log_assert("SUCCEEDED( hr )");
    return nullptr;
  }
  return item;
}


// ---- frame trees ----

FrameTreeNode::~FrameTreeNode() {
  // Gives back the item that Make_frame_tree_node took from the store. Copying a node would
  // release the same item twice, which is why the copy operations are deleted.
  if (item) ReleaseWebItem(item);
  // A long list of siblings is freed without deep recursion.
  std::unique_ptr<FrameTreeNode> sibling = std::move(next);
  while (sibling) sibling = std::move(sibling->next);
}

// The copy comes first because it is the URL that was asked for, while the item may carry another
// one. The pointer belongs to the node or its item and must not outlive them.
const WCHAR* FrameTreeNode::Url() const {
  if (hasUrlCopy) return urlCopy.c_str();
  return item ? item->url : nullptr;
}

// The store may answer with an item whose own URL is not exactly the one asked for; the asked one
// is then kept beside it. Without an item no copy is made, so Url() is null: a frame's node stays
// that way, and Make_history_root adds the URL for a top page.
std::unique_ptr<FrameTreeNode> Make_frame_tree_node(int session, const WCHAR* url, const char* name) {
  std::unique_ptr<FrameTreeNode> node(new (std::nothrow) FrameTreeNode);
  if (!node) return node;
  node->item = url ? FindWebItem(session, url) : nullptr;
  if (node->item && !Same_text(node->item->url, url)) {
    node->urlCopy = url;
    node->hasUrlCopy = true;
  }
  qx_snprintf(node->name, sizeof node->name, "%s", name ? name : "");
  return node;
}

namespace {

// The top page of a shown document as a history entry. A page the
// session's store does not hold (without the client's http handler, any
// answer the control did not cache) keeps its URL: Back and Forward reach
// it, fetched again.
std::unique_ptr<FrameTreeNode> Make_history_root(int session, const WCHAR* url) {
  std::unique_ptr<FrameTreeNode> root = Make_frame_tree_node(session, url, "");
  if (root && !root->item && url) {
    root->urlCopy = url;
    root->hasUrlCopy = true;
  }
  return root;
}

// Neither argument may be null. A URL without "#" is compared whole, because find then gives npos
// and substr takes everything: "page#top" and "page#end" both reduce to "page", as does "page".
bool Same_without_fragment(const WCHAR* a, const WCHAR* b) {
  const std::u16string one(a), other(b);
  return one.substr(0, one.find(u'#')) == other.substr(0, other.find(u'#'));
}

// Whether a page of the tree (or a node whose page the store no longer
// knows) is at the URL, fragments aside.
bool Frame_tree_may_hold(const FrameTreeNode* node, const WCHAR* url) {
  // Siblings are walked by the loop and children by recursion. A node without a URL counts as a
  // match, so in doubt PendingFor keeps the step pending; an empty tree matches nothing.
  for (; node; node = node->next.get()) {
    const WCHAR* at = node->Url();
    if (!at || Same_without_fragment(at, url)) return true;
    if (Frame_tree_may_hold(node->firstChild.get(), url)) return true;
  }
  return false;
}

}  // namespace

// Two null trees are not equal, since the null test comes before the identity test. URLs must
// match exactly, fragments included. With `children` false a root that has frames equals a bare
// root of the same URL, which CommitHistory relies on before the frames are known.
bool Frame_trees_equal(const FrameTreeNode* a, const FrameTreeNode* b, bool children, bool siblings) {
  if (!b || !a) return false;
  if (a == b) return true;
  const WCHAR* urlA = a->Url();
  const WCHAR* urlB = b->Url();
  if (!urlA || !urlB) {
    // Logged, but not the end of the comparison: when both URLs are missing, the names and the
    // children still decide.
    Log_assert("pszUrl1 != NULL && pszUrl2 != NULL");
    // Two pages the store no longer knows are alike only by their place.
    if (urlA || urlB) return false;
  } else if (!Same_text(urlA, urlB)) {
    return false;
  }
  if (std::strcmp(a->name, b->name) != 0) return false;
  if (children) {
    if (a->firstChild || b->firstChild) {
      if (!a->firstChild || !b->firstChild) return false;
      // Siblings are compared below this level whatever the caller asked for, since a page's
      // frames form one sibling list; `siblings` governs the starting level alone.
      if (!Frame_trees_equal(a->firstChild.get(), b->firstChild.get(), true, true)) return false;
    }
  }
  if (siblings) {
    if (a->next || b->next) {
      if (!a->next || !b->next) return false;
      if (!Frame_trees_equal(a->next.get(), b->next.get(), children, true)) return false;
    }
  }
  return true;
}

// ---- events ----

HRESULT CBrowser_PIE::OnBrowserEvent(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                                     UINT*) {
  // The exchange sets the flag and tells whether it was already set, in one step. Each return
  // after this point has to clear it again, or every later event of this browser would be dropped.
  if (m_bInEvent.exchange(1)) {
    Log_assert("FALSE");
    return 0;
  }
  CheckThread();
  Log_line(0, LOGMOD_WEB, "PIE Event Callback:  %d", static_cast<int>(id));
  if (const char* name = Event_name(id, m_bNewControl != 0)) Log_line(0, LOGMOD_WEB, "%s", name);
  Dump_arguments(parameters);
  if (m_bNewControl) {
    id = Converted(id);
    if (!id) {
      m_bInEvent = 0;
      return 0;
    }
    Log_line(0, LOGMOD_WEB, "PIE Event Callback After Conversion:  %d", static_cast<int>(id));
  }
  // `args` runs from the last argument to the first. A null array gives a count of 0, and every
  // use below checks the count before it indexes.
  const UINT count = parameters && parameters->rgvarg ? parameters->cArgs : 0;
  const VARIANT* args = count ? parameters->rgvarg : nullptr;
  switch (id) {
    case 100:
    case 140:
    case 200: {
      WebConnectionCountNavigation(m_nSession);
      // Counted from the end, because the arguments are reversed: with seven of them args[5] is
      // the second, with five args[4] is the first. With fewer than five, or an argument that is
      // no string, the URL is null and the event is handled as an ordinary page load.
      const VARIANT* urlArgument = count >= 6 ? &args[5] : count == 5 ? &args[4] : nullptr;
      const WCHAR* url = urlArgument && urlArgument->vt == VT_BSTR && urlArgument->bstrVal ? urlArgument->bstrVal
                                                                                            : nullptr;
      WCHAR* argument = nullptr;
      const int action = url ? ParseIdaLink(url, &argument, 0, IdaLinkSource::kUrl) : 0;
      if (action) {
        // While this is set, the completion event below posts no URL, so a link taken over as an
        // action does not rebuild the page or touch the history. HandleDocumentComplete clears it.
        m_bCancelledNavigation = 1;
        // The page that asked (none when the host did) limits where its
        // Back, Forward and Home may lead.
        Web_services().deferred_actions().Push(this, action, argument, false,
                                               qx::html::AnnouncedNavigationOrigin());
        OnScannerAction(action);
      } else if (url && Wide_starts_no_case(url, "qxs:")) {
        // The buffer starts zeroed and its last byte is withheld from the conversion, so it stays
        // terminated. The four characters skipped are "qxs:".
        char request[1100] = {};
        Utf16_to_utf8(request, sizeof request - 1, url + 4, -1);
        RunScriptLink(m_nSession, request, 0, nullptr);
      } else {
        // An ordinary load starts. The flag and BeginBusy last until HandleDocumentComplete clears
        // the one and calls EndBusy, which is why a completion is posted below even when it has no
        // usable URL.
        m_bNavigating = 1;
        m_hDragWindow = nullptr;  // the drag belongs to the page that goes
        if (g_hTerminalWnd) SendMessage(g_hTerminalWnd, 9470, 0, 0);
        BeginBusy();
        ShowProgress(10, 100);
        // Extension objects belong to the main thread: the scanner is
        // turned off there, through the deferred queue.
        if (m_sSettings.m_nPageLoadScannerState != 2) {
          Web_services().deferred_actions().Push(this, 19, nullptr, true);
          SetScannerMode(m_sSettings.m_nPageLoadScannerState);
        }
        // From here on scripts for the main page are queued; they run when PageLoaded is called on
        // completion.
        if (auto* main = static_cast<CBrowserPage_PIE*>(m_pBrowserMainPage)) main->SetUnloaded();
      }
      break;
    }
    case 102: {
      // The copy is needed because the event's string belongs to the caller and the work happens
      // later. Running it inside this event would leave m_bInEvent set, and events the work raises
      // would be dropped. With unexpected arguments or a cancelled navigation the copy stays null,
      // but the message still goes out.
      BSTR copy = nullptr;
      if (count == 2 && args[0].vt == VT_BSTR && !m_bCancelledNavigation &&
          (args[1].vt == VT_BOOL || (args[1].vt == VT_I4 && args[1].lVal >= 0)))
        copy = SysAllocString(args[0].bstrVal ? args[0].bstrVal : u"");
      // A posted copy belongs to the thread message and is freed by its receiver; if posting fails
      // it is still ours. SysFreeString accepts null.
      if (!PostToThread(BTM_DOCUMENT_COMPLETE, 102, reinterpret_cast<LPARAM>(copy))) SysFreeString(copy);
      HideProgress();
      break;
    }
    case 105:
    case 141:
      // The document is new but not complete, so scripts have to wait again, even if no navigation
      // event came first.
      if (auto* main = static_cast<CBrowserPage_PIE*>(m_pBrowserMainPage)) main->SetUnloaded();
      if (count == 2 && args[1].vt == VT_BSTR) {
        ShowProgress(100, 100);
        BSTR copy = SysAllocString(args[1].bstrVal ? args[1].bstrVal : u"");
        if (!PostToThread(BTM_NAVIGATE_COMPLETE, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(copy)))
          SysFreeString(copy);
      }
      break;
    case 114:
      if (count == 2) {
        // Reversed arguments again: args[1] is the progress and args[0] the maximum.
        if (args[1].vt == VT_I4 && args[0].vt == VT_I4) OnProgressChange(args[1].lVal, args[0].lVal);
      }
      break;
    case 117:
      if (count >= 1 && args[0].vt == VT_BSTR && args[0].bstrVal) SetTitle(args[0].bstrVal);
      RefreshBusyCursor();
      break;
    default:
      RefreshBusyCursor();
      break;
  }
  m_bInEvent = 0;
  return 0;
}

// The new top page is shown, though its images and frames may still be loading. The page gets its
// URL and source and the history its entry here; forms and frames follow in
// HandleDocumentComplete. A null URL just ends a drag.
void CBrowser_PIE::HandleNavigateComplete(const WCHAR* url) {
  CheckThread();
  Log_line(0, LOGMOD_WEB, "HandleNavigateComplete - Starting Processing");
  m_hDragWindow = nullptr;
  if (url) {
    SubclassPageWindows(nullptr);
    if (auto* main = static_cast<CBrowserPage_PIE*>(m_pBrowserMainPage)) {
      main->SetUrl(url);
      main->UpdatePageSource(url, 0);
      CommitHistory(url);
    }
  }
  Log_line(0, LOGMOD_WEB, "HandleNavigateComplete - Done Processing");
}

// The caller owns the returned reference and must release it. The dispatch pointer can be released
// at once, because QueryInterface gave the document a reference of its own. A successful call that
// yields no document also ends in null.
IPIEDocument* CBrowser_PIE::ReadDocument() {
  if (!m_pWebBrowser) return nullptr;
  IDispatch* dispatch = nullptr;
  IPIEDocument* document = nullptr;
  HRESULT hr = m_pWebBrowser->get_Document(&dispatch);
  if (SUCCEEDED(hr) && dispatch)
    hr = dispatch->QueryInterface(qx::html::IID_IPIEDocument, reinterpret_cast<void**>(&document));
  if (dispatch) dispatch->Release();
  if (FAILED(hr) || !document) {
    Log_assert("SUCCEEDED( hr )");
    return nullptr;
  }
  return document;
}

void CBrowser_PIE::HandleDocumentComplete(const WCHAR* url) {
  CheckThread();
  Log_line(0, LOGMOD_WEB, "HandleDocumentComplete - Starting Processing");
  m_hDragWindow = nullptr;
  if (m_bPlatform) {
    HWND focus = GetFocus();
    if (focus && GetParent(focus)) {
      // Setting the focus to the window that already has it does nothing, so it goes to the parent
      // and back; the window then receives its focus messages anew.
      SetFocus(GetParent(focus));
      SetFocus(focus);
    }
  }
  HideProgress();
  auto* main = static_cast<CBrowserPage_PIE*>(m_pBrowserMainPage);
  if (url && main) {
    SubclassPageWindows(nullptr);
    BSTR title = nullptr;
    if (m_pWebBrowser && SUCCEEDED(m_pWebBrowser->get_Title(&title)) && title) SetTitle(title);
    SysFreeString(title);
    WebConnectionSetSecurePage(m_nSession, Wide_starts_no_case(url, "https:") ? 1 : 0, 0);
    main->SetUrl(url);
    main->UpdatePageSource(url, 1);
    // Taken and reset together, so that a later completion without a newly shown top page, such as
    // a frame navigated alone, finds kNoCommit instead of an old result.
    const int commit = m_nCommit;
    m_nCommit = kNoCommit;
    const bool pending = PendingFor(url);
    // A page outside the history (a text page) gets no tree; a frame
    // navigated alone completes the top page again.
    std::unique_ptr<FrameTreeNode> root;
    // With kCommitOutside and no pending entry the root stays null. DiscoverFrames still rebuilds
    // the pages then, but makes no nodes.
    if (pending || commit == kCommitSame || commit == kCommitFill || (commit == kNoCommit && !m_bTextPage))
      root = Make_history_root(m_nSession, url);
    // The order matters: m_hWnd must be set before DiscoverFrames, which looks for the frame
    // windows among that window's children, and the tree must be filled before CompleteHistory
    // takes it. If the document cannot be read, the history still gets the bare root.
    if (IPIEDocument* document = ReadDocument()) {
      main->PageLoaded();
      if (main->m_pNextNeighborFrame) Log_assert("m_pBrowserMainPage->m_pNextNeighborFrame == NULL");
      main->m_hWnd = m_hControlWindow;
      main->BuildFormList(document);
      DiscoverFrames(main, document, root.get());
      if (main->m_pNextNeighborFrame) Log_assert("m_pBrowserMainPage->m_pNextNeighborFrame == NULL");
      if (!main->m_hWnd) Log_assert("pMainPage->m_hWnd != NULL");
      document->Release();
    }
    CompleteHistory(main, std::move(root), pending, commit);
    RestoreScannerMode();
    WebConnectionReportPages(m_nSession, 0);
  }
  m_bCancelledNavigation = 0;
  WebConnectionRefreshIndicators(1);
  // The configured zoom is applied once, at the first completion; later ones read the control's
  // level, so a level changed since then is not overwritten. A negative setting means there is
  // nothing to apply.
  if (m_bZoomApplied) {
    GetZoomLevel(1);
  } else {
    m_bZoomApplied = 1;
    if (m_sSettings.m_nZoomLevel < 0) {
      GetZoomLevel(1);
    } else {
      Log_line(0, LOGMOD_WEB,
               "CBrowser_PIE::HandleDocumentComplete(): applying zoom level setting to CBrowser_PIE instance: %d",
               m_sSettings.m_nZoomLevel);
      SetZoomLevel(m_sSettings.m_nZoomLevel, 0);
    }
  }
  EndBusy(1);
  m_bNavigating = 0;
  // The level is sent as an offset: level 2 is reported as 34. Levels 0 to 4 stay below 37 and 38,
  // which report whether zooming is enabled. These reports come after CompleteHistory, so Back and
  // Forward reflect the finished entry.
  Monitor_notify_browser_state(m_nSession, 32 + GetZoomLevel(0), nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoBack() ? 22 : 23, nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoForward() ? 25 : 26, nullptr);
  Monitor_notify_browser_state(m_nSession, CanGoHome() ? 30 : 31, nullptr);
  Monitor_notify_browser_state(m_nSession, IsZoomEnabled() ? 37 : 38, nullptr);
  WebConnectionScreenUpdated(m_nSession);
  // The remembered child gets the focus back if the focus has moved to a window outside the
  // control and the child still exists. The handle is forgotten either way, as it may not survive
  // the next page.
  HWND focus = GetFocus();
  if (m_hControlWindow && focus && m_hLastFocusedChild && !IsChild(m_hControlWindow, focus) &&
      focus != m_hControlWindow && IsWindow(m_hLastFocusedChild))
    SetFocus(m_hLastFocusedChild);
  m_hLastFocusedChild = nullptr;
  // After the focus is settled and the field list rebuilt, since it follows the focus to a field
  // of that list.
  TestActiveElement();
  // The page is complete, its load's script run: the scans kept for it go
  // where it left the focus.
  EnterKeptScans();
  Log_line(0, LOGMOD_WEB, "HandleDocumentComplete - Done Processing");
}

void CBrowser_PIE::EndStoppedLoad() {
  CheckThread();
  {
    // A history step stopped before its page came leaves the page it was
    // to replace: the index goes back to that page's entry.
    std::lock_guard<std::mutex> hold(m_historyLock);
    // With entry 3 shown, two Backs leave the index at 1 and m_nStepFrom at 3; a Stop before the
    // page shows sets the index to 3 again. Once the page has shown, CommitHistory has reset
    // m_nStepFrom and the index stays.
    if (m_nStepFrom >= 0 && m_nPendingHistory >= 0) {
      m_nHistoryIndex = m_nStepFrom;
      m_nPendingHistory = -1;
    }
    m_nStepFrom = -1;
  }
  const WCHAR* shown = m_pBrowserMainPage ? m_pBrowserMainPage->GetUrl() : nullptr;
  // Copied, because the completion sets the URL of the same page this pointer came from. An empty
  // URL is passed as null, which ends the busy state without touching page or history.
  const std::u16string url = shown ? shown : u"";
  // Keeps CompleteHistory from navigating a frame to its history URL, which would start a new load
  // right after the Stop.
  m_bLoadStopped = true;
  HandleDocumentComplete(url.empty() ? nullptr : url.c_str());
  m_bLoadStopped = false;
}

// Rebuilds the frame pages below `parent`, level by level through recursion, and hangs a matching
// node for each under `parentNode`; with a null node only the pages are rebuilt. Existing page
// objects are reused by position, and those left over are retired.
void CBrowser_PIE::DiscoverFrames(CBrowserPage_PIE* parent, IPIEDocument* document, FrameTreeNode* parentNode) {
  // Pages taken out of the tree for this walk (freed only through
  // RetirePage): a key on the main thread may be performing a command of
  // one.
  FreeRetiredPages();
  CBrowserPage* kept = nullptr;
  {
    // The child list is detached under the page lock, so another thread that walks the pages sees
    // no list here rather than one being changed.
    auto hold = parent->HoldPages();
    kept = parent->m_pFirstChildFrame;
    parent->m_pFirstChildFrame = nullptr;
  }
  CBrowserPage* last = nullptr;
  const bool newLayout = NewLayout();
  IDispatch* frames = nullptr;
  HRESULT hr = document->get_frames(&frames);
  // Stays 0 when the frames cannot be read; the loop is then skipped and all former frame pages
  // are retired at the end.
  LONG count = 0;
  if (FAILED(hr) || !frames) {
    Log_assert("SUCCEEDED( hr )");
  } else {
    count = Collection_count(frames, newLayout);
  }
  HWND previousWindow = nullptr;
  FrameTreeNode* lastNode = nullptr;
  for (LONG index = 0; frames && index < count; ++index) {
    IDispatch* item = Collection_item(frames, newLayout, static_cast<UINT>(index));
    if (!item) continue;
    CBrowserPage_PIE* page = nullptr;
    // The page is unlinked from the old list before use, since its neighbor pointer will serve the
    // new list. The first old page goes to the first frame, whatever URL either has.
    if (kept) {
      page = static_cast<CBrowserPage_PIE*>(kept);
      kept = kept->m_pNextNeighborFrame;
      page->m_pNextNeighborFrame = nullptr;
    } else {
      page = new (std::nothrow) CBrowserPage_PIE(this);
      if (!page) {
        item->Release();
        break;
      }
    }
    page->PageLoaded();
    // The search goes on behind the last page window found, so that the frames and the page
    // windows pair up in order and no window is given to two frames. If none is found,
    // previousWindow stays and the next frame searches from the same place.
    HWND window = previousWindow ? GetWindow(previousWindow, GW_HWNDNEXT)
                                 : (parent->m_hWnd ? GetWindow(parent->m_hWnd, GW_CHILD) : nullptr);
    while (window) {
      WCHAR name[16] = {};
      GetClassName(window, name, 15);
      if (std::u16string(name) == qx::html::kPieNewPageClass || std::u16string(name) == qx::html::kPieOldPageClass)
        break;
      window = GetWindow(window, GW_HWNDNEXT);
    }
    page->m_hWnd = window;
    if (window) previousWindow = window;
    IPIEFrameWindow* frameWindow = nullptr;
    IDispatch* frameDispatch = nullptr;
    IPIEDocument* frameDocument = nullptr;
    hr = item->QueryInterface(qx::html::IID_IPIEFrameWindow, reinterpret_cast<void**>(&frameWindow));
    item->Release();
    if (SUCCEEDED(hr)) {
      // The page is given the window before the local reference is released, so it must hold one
      // of its own for later navigation.
      page->SetFrameWindow(frameWindow);
      hr = frameWindow->get_document(&frameDispatch);
      frameWindow->Release();
    }
    if (SUCCEEDED(hr) && frameDispatch)
      hr = frameDispatch->QueryInterface(qx::html::IID_IPIEDocument, reinterpret_cast<void**>(&frameDocument));
    if (frameDispatch) frameDispatch->Release();
    if (FAILED(hr) || !frameDocument) {
      Log_assert("SUCCEEDED( hr )");
      // The page was not linked yet, so the new list stays whole. No node is made either, and the
      // next frame continues from the same `last` and `lastNode`.
      RetirePage(page);
      continue;
    }
    BSTR url = nullptr;
    if (SUCCEEDED(frameDocument->get_URL(&url)) && url) {
      page->SetUrl(url);
    } else {
      Log_assert("SUCCEEDED( hr )");
    }
    SysFreeString(url);
    page->UpdatePageSource(page->GetUrl(), 1);
    page->BuildFormList(frameDocument);
    page->GetInitialFrameInfo(0);
    // Names are built from positions: the third frame of a parent named "S1" is "S1S2". The same
    // layout thus gives the same names on each visit, which Frame_trees_equal needs. A skipped
    // frame leaves a gap, because the collection's index is used.
    qx_snprintf(page->m_szFrameName, sizeof page->m_szFrameName, "%sS%d", parent->m_szFrameName,
                static_cast<int>(index));
    FrameTreeNode* node = nullptr;
    if (parentNode) {
      std::unique_ptr<FrameTreeNode> made = Make_frame_tree_node(m_nSession, page->GetUrl(), page->m_szFrameName);
      // The raw pointer is taken before ownership moves into the tree. If no node could be made it
      // is null, and the frames below this page get no nodes either.
      node = made.get();
      if (made) {
        if (lastNode) {
          lastNode->next = std::move(made);
        } else {
          parentNode->firstChild = std::move(made);
        }
        lastNode = node;
      }
    }
    page->PageLoaded();
    DiscoverFrames(page, frameDocument, node);
    frameDocument->Release();
    {
      // Linked after its own frames are done, so a walk under the page lock does not meet a
      // half-built frame.
      auto hold = parent->HoldPages();
      if (last) {
        last->m_pNextNeighborFrame = page;
      } else {
        parent->m_pFirstChildFrame = page;
      }
    }
    last = page;
  }
  if (frames) frames->Release();
  // The document has fewer frames than before. The neighbor is read first, because the page must
  // not be used once it is retired.
  while (kept) {
    CBrowserPage* next = kept->m_pNextNeighborFrame;
    RetirePage(kept);
    kept = next;
  }
}

// ---- history ----

bool CBrowser_PIE::PendingFor(const WCHAR* url) {
  // The lock is not recursive, so callers must not hold it. An index of kHistorySize or more marks
  // a pending load without an entry: there is no tree to search, and m_sPendingUrl alone can
  // match. Otherwise any page of the entry will do, since a frame's load may complete under the
  // top page's URL.
  std::lock_guard<std::mutex> hold(m_historyLock);
  // The entry gone to (Back, Forward, a reload) waits for its own page: a
  // page the person went to before it came (its load cut short) is a new
  // entry, not the one gone to. A reload of a page outside the history (a
  // text page) stays outside.
  if (m_nPendingHistory >= 0 && !Same_without_fragment(m_sPendingUrl.c_str(), url) &&
      (m_nPendingHistory >= kHistorySize || !Frame_tree_may_hold(m_history[m_nPendingHistory].get(), url)))
    m_nPendingHistory = -1;
  return m_nPendingHistory >= 0;
}

// A page is in the history from the moment it is shown: a person may leave
// it, or go back from it, while an image or a frame of it still loads, and
// its document then never completes.
void CBrowser_PIE::CommitHistory(const WCHAR* url) {
  // Stands for every early return below: a pending entry, a text page, or no memory for the node.
  m_nCommit = kCommitOutside;
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    // The page of the step has shown, so a later Stop must no longer move the index back.
    m_nStepFrom = -1;
  }
  if (PendingFor(url)) return;
  // Reading the flag also clears it, so it covers one page. kCommitOutside then tells the
  // completion what the flag no longer can.
  if (m_bTextPage.exchange(0)) return;
  std::unique_ptr<FrameTreeNode> root = Make_history_root(m_nSession, url);
  if (!root) return;
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    // The shown page again: its completed tree decides, as it always did.
    if (m_nHistoryIndex >= 0 && Frame_trees_equal(root.get(), m_history[m_nHistoryIndex].get(), false, false)) {
      // If the entry still lacks its frames the completion fills it; otherwise the completion
      // compares whole trees and adds an entry if a frame differs.
      m_nCommit = m_bEntryAwaitsFrames ? kCommitFill : kCommitSame;
      return;
    }
  }
  if (RecordHistory(std::move(root), true)) m_nCommit = kCommitFill;
}

void CBrowser_PIE::CompleteHistory(CBrowserPage_PIE* main, std::unique_ptr<FrameTreeNode> root, bool pending,
                                   int commit) {
  // Covers a page shown again and a frame navigated alone. RecordHistory compares the whole trees:
  // equal ones add nothing, while the same top page with another frame URL becomes a new entry.
  if (!pending && root && commit != kCommitFill) {
    RecordHistory(std::move(root));
    return;
  }
  const bool given = root != nullptr;
  const FrameTreeNode* tree = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    // The pending entry comes before the shown one; -1 means there is none to fill. The range
    // check below also leaves out a pending load that has no entry.
    const int entry = pending ? m_nPendingHistory : m_bEntryAwaitsFrames ? m_nHistoryIndex : -1;
    if (entry >= 0 && entry < kHistorySize && m_history[entry]) {
      // An entry made when its top page showed learns its frames when the
      // document completes, then or on a later visit.
      if (root && root->firstChild && !m_history[entry]->firstChild &&
          Frame_trees_equal(root.get(), m_history[entry].get(), false, false))
        m_history[entry] = std::move(root);
      tree = m_history[entry].get();
    }
    m_bEntryAwaitsFrames = false;
    // Has to happen before the HistoryNavigate below, which marks the entry pending again when
    // another frame must be loaded.
    m_nPendingHistory = -1;
    m_nStepFrom = -1;
    if (pending || !given) m_bTextPage = 0;
  }
  // The entries change on this thread only, so the tree stays.
  if (pending && tree && tree->firstChild && !m_bLoadStopped) HistoryNavigate(main, tree);
}

bool CBrowser_PIE::RecordHistory(std::unique_ptr<FrameTreeNode> root, bool awaitsFrames) {
  {
    // `root` must not be null, as it goes straight into a slot. Entries ahead of the index are
    // dropped: recording at index 2 of five entries fills slot 3 and clears slot 4.
    std::lock_guard<std::mutex> hold(m_historyLock);
    if (m_nHistoryIndex >= 0 && Frame_trees_equal(root.get(), m_history[m_nHistoryIndex].get(), true, true))
      return false;
    m_bEntryAwaitsFrames = awaitsFrames;
    if (m_nHistoryIndex < kHistorySize - 1) {
      ++m_nHistoryIndex;
      m_history[m_nHistoryIndex] = std::move(root);
      for (int i = m_nHistoryIndex + 1; i < kHistorySize; ++i) m_history[i].reset();
    } else {
      // All 16 slots are in use and the last is shown: the oldest entry falls out, the others move
      // down one, and the index stays at 15.
      for (int i = 0; i < kHistorySize - 1; ++i) m_history[i] = std::move(m_history[i + 1]);
      m_history[kHistorySize - 1] = std::move(root);
    }
  }
  // Called with the lock released, because CanGoBack and CanGoForward take the same lock.
  WebConnectionStateChanged();
  return true;
}

int CBrowser_PIE::HistoryNavigate(CBrowserPage* page, const FrameTreeNode* node) {
  // Pages and nodes are paired by position, a parent before its frames, and the walk ends where
  // either list does. One page is navigated per call; its completion calls this again through
  // CompleteHistory, so a tree with two differing frames takes two loads.
  for (; page && node; page = page->m_pNextNeighborFrame, node = node->next.get()) {
    const WCHAR* target = node->Url();
    const WCHAR* shown = page->GetUrl();
    // A page the store no longer knows is left as it is.
    if (target && !Same_text(shown, target)) {
      {
        std::lock_guard<std::mutex> hold(m_historyLock);
        // Marks the coming completion as part of this entry, so that it is not recorded as a new
        // one. The target is stored beside it for PendingFor to compare.
        m_nPendingHistory = m_nHistoryIndex;
      }
      m_sPendingUrl = target;
      static_cast<CBrowserPage_PIE*>(page)->NavigatePage(target);
      return 1;
    }
    if (page->m_pFirstChildFrame && node->firstChild &&
        HistoryNavigate(page->m_pFirstChildFrame, node->firstChild.get()))
      return 1;
  }
  return 0;
}

void CBrowser_PIE::GoToHistory() {
  CheckThread();
  const FrameTreeNode* entry = nullptr;
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    // The index is read when the message runs, not when it was posted: after two quick Backs from
    // entry 3 both messages may find index 1. The pointer stays valid without the lock, since
    // entries change on this thread.
    if (m_nHistoryIndex >= 0) entry = m_history[m_nHistoryIndex].get();
  }
  if (entry && m_pBrowserMainPage && HistoryNavigate(m_pBrowserMainPage, entry)) return;
  // The entry is what is shown: no step is under way.
  std::lock_guard<std::mutex> hold(m_historyLock);
  m_nStepFrom = -1;
}

int CBrowser_PIE::CanGoBack() {
  std::lock_guard<std::mutex> hold(m_historyLock);
  // Index 0 is the oldest entry and -1 an empty history; neither has anything behind it.
  return m_nHistoryIndex > 0 && m_bBackEnabled;
}

int CBrowser_PIE::CanGoForward() {
  std::lock_guard<std::mutex> hold(m_historyLock);
  // The bound is tested first, so the slot read is at most 15. With an empty history the index is
  // -1 and slot 0 is looked at, which is null.
  return m_nHistoryIndex < kHistorySize - 1 && m_history[m_nHistoryIndex + 1] && m_bForwardEnabled;
}

int CBrowser_PIE::GoBack() {
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    if (m_nHistoryIndex <= 0) return 0;
    // Just the first of several steps sets this, so a Stop returns to the page that is really
    // shown and not to an entry passed on the way.
    if (m_nStepFrom < 0) m_nStepFrom = m_nHistoryIndex;
    --m_nHistoryIndex;
    // The flag speaks of the shown entry, which is being left. That entry keeps its top page
    // alone, and CompleteHistory can add its frames on a later visit.
    m_bEntryAwaitsFrames = false;
  }
  // Posted after the lock is released; the index has already moved, so a further step counts from
  // the new entry while the load is still to come.
  PostToThread(BTM_GO_TO_HISTORY, 0, 0);
  return 1;
}

int CBrowser_PIE::GoForward() {
  {
    std::lock_guard<std::mutex> hold(m_historyLock);
    // RecordHistory clears the slots behind a new entry, so a null slot marks the end of the
    // history.
    if (m_nHistoryIndex >= kHistorySize - 1 || !m_history[m_nHistoryIndex + 1]) return 0;
    if (m_nStepFrom < 0) m_nStepFrom = m_nHistoryIndex;
    ++m_nHistoryIndex;
    m_bEntryAwaitsFrames = false;
  }
  PostToThread(BTM_GO_TO_HISTORY, 0, 0);
  return 1;
}

int CBrowser_PIE::GoByAsPage(int step, const std::u16string& origin) {
  {
    // Every page of the entry must be one the asking page may load.
    std::lock_guard<std::mutex> hold(m_historyLock);
    // The sign of `step` alone counts: -3 goes back one entry, and 0 goes forward.
    const int index = m_nHistoryIndex + (step < 0 ? -1 : 1);
    if (index < 0 || index >= kHistorySize || !m_history[index]) return 0;
    std::vector<const FrameTreeNode*> stack{m_history[index].get()};
    while (!stack.empty()) {
      const FrameTreeNode* node = stack.back();
      stack.pop_back();
      // A single page that may not be loaded refuses the whole step, since going there would load
      // the frames too. Nodes without a URL are passed over, as HistoryNavigate does not load
      // them.
      if (node->Url() && !qx::html::MayLoad(origin, node->Url())) return 0;
      if (node->next) stack.push_back(node->next.get());
      if (node->firstChild) stack.push_back(node->firstChild.get());
    }
  }
  // The block above has released the lock, which GoBack and GoForward take again.
  return step < 0 ? GoBack() : GoForward();
}

int CBrowser_PIE::HistoryIndex() {
  std::lock_guard<std::mutex> hold(m_historyLock);
  return m_nHistoryIndex;
}

int CBrowser_PIE::HistoryCount() {
  std::lock_guard<std::mutex> hold(m_historyLock);
  // Entries fill the slots from 0 without gaps, so the first null slot gives the count. Entries
  // ahead of the index are included.
  int count = 0;
  while (count < kHistorySize && m_history[count]) ++count;
  return count;
}

std::u16string CBrowser_PIE::HistoryUrl(int index, const char* frameName) {
  std::lock_guard<std::mutex> hold(m_historyLock);
  if (index < 0 || index >= kHistorySize || !m_history[index]) return {};
  // Depth first over the tree, by name.
  std::vector<const FrameTreeNode*> stack{m_history[index].get()};
  while (!stack.empty()) {
    const FrameTreeNode* node = stack.back();
    stack.pop_back();
    // A null or empty name finds the root, whose own name is empty. An entry that is missing, a
    // name that is not found and a node without a URL all give an empty string.
    if (std::strcmp(node->name, frameName ? frameName : "") == 0) return node->Url() ? node->Url() : u"";
    // The sibling is pushed before the child, so the child is taken first and a page's frames come
    // before its neighbors.
    if (node->next) stack.push_back(node->next.get());
    if (node->firstChild) stack.push_back(node->firstChild.get());
  }
  return {};
}
