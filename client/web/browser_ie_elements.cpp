// The kind-0 browser's form elements: the innermost active element across
// frames, the element map behind Tab and Shift-Tab, the check that follows
// the focus and reports the current element and its value to the session
// monitor, the monitor's element requests, and the field a scan goes into.
// Browser thread only.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "client/net/monitor_notify.h"
#include "client/net/monitor_server.h"
#include "client/runtime/beeps.h"
#include "shared/log/logging.h"
#include "client/web/browser_ie.h"
#include "client/web/browser_ie_dom.h"
#include "client/web/tag_scan.h"
#include "client/web/web_connections.h"
#include "platform/windows.h"

namespace {

// The longest value a scan may leave in a field.
constexpr size_t kMaxScanValue = 5000;
// The longest value reported to the session monitor, with its NUL.
constexpr int kReportedValueSize = 1100;
// Frames inside frames are followed this deep at most.
constexpr int kMaxFrameDepth = 16;
// Candidates tried for one Tab move.
constexpr int kMaxCandidates = 100;

// One check at a time, across all browsers: a check that focuses reaches
// the document window, which would check again.
std::atomic<bool> g_checkingElement{false};

using browser_dom::Innermost_active;
using browser_dom::Query;
using browser_dom::Release;
using browser_dom::Same_element;

// Converts to the ANSI code page. The length of -1 makes the API count the NUL as well, so "abc"
// needs 4 bytes and the result is cut back to 3. The limit counts converted bytes, not characters,
// and a negative one means no limit.
std::string Narrow(const WCHAR* text, int limit = -1) {
  if (!text || !*text) return {};
  const int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 1) return {};
  std::string out(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), needed, nullptr, nullptr);
  out.resize(static_cast<size_t>(needed - 1));
  if (limit >= 0 && out.size() > static_cast<size_t>(limit)) out.resize(static_cast<size_t>(limit));
  return out;
}

// With an explicit length the API adds no NUL to its count, so nothing is trimmed here, unlike in
// Narrow.
std::u16string Wide(const char* text, int length) {
  if (!text || length <= 0) return {};
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string out(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, length, out.data(), needed);
  return out;
}

bool Same_no_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A null element or a failed call gives an empty name, which matches no tag, so callers can
// compare without a null check.
std::string Tag_name(IHTMLElement* element) {
  BSTR tag = nullptr;
  if (!element || FAILED(element->get_tagName(&tag))) return {};
  std::string name = Narrow(tag);
  SysFreeString(tag);
  return name;
}

// Answers -1 for a null element or a failed call. Same_element relies on this to refuse a match
// between two elements whose positions are unknown.
LONG Source_index(IHTMLElement* element) {
  LONG index = -1;
  if (!element || FAILED(element->get_sourceIndex(&index))) return -1;
  return index;
}

std::u16string Outer_html(IHTMLElement* element) {
  BSTR html = nullptr;
  if (!element || FAILED(element->get_outerHTML(&html)) || !html) return {};
  std::u16string out(html);
  SysFreeString(html);
  return out;
}

// The element's start tag: its outer HTML up to and including the first '>'.
std::string Start_tag(IHTMLElement* element) {
  std::u16string html = Outer_html(element);
  const size_t end = html.find(u'>');
  if (end != std::u16string::npos) html.resize(end + 1);
  return Narrow(html.c_str());
}

// COM promises one fixed pointer per object for IUnknown alone; two other interface pointers may
// differ and still belong to one object. Both sides are therefore asked for IUnknown before they
// are compared.
bool Same_object(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  IUnknown* x = Query<IUnknown>(a);
  IUnknown* y = Query<IUnknown>(b);
  const bool same = x && x == y;
  Release(x);
  Release(y);
  return same;
}

// The document a dispatch reference stands for; the reference is used up.
IHTMLDocument2* Document_from(IDispatch* dispatch) {
  IHTMLDocument2* document = Query<IHTMLDocument2>(dispatch);
  Release(dispatch);
  return document;
}

IHTMLDocument2* Document_of(IWebBrowser2* browser) {
  IDispatch* dispatch = nullptr;
  // A failed call may leave anything in the pointer, so it is cleared before Document_from queries
  // and releases it.
  if (browser && FAILED(browser->get_Document(&dispatch))) dispatch = nullptr;
  return Document_from(dispatch);
}

IHTMLDocument2* Document_of(IHTMLElement* element) {
  IDispatch* dispatch = nullptr;
  if (element && FAILED(element->get_document(&dispatch))) dispatch = nullptr;
  return Document_from(dispatch);
}

// The document of a frame element's page; null for any other element.
IHTMLDocument2* Frame_document(IHTMLElement* element) {
  // The frame interface serves as a test and is released at once. The page is then reached through
  // the browser interface of the same element, and the caller owns the document returned.
  IHTMLFrameElement* frame = Query<IHTMLFrameElement>(element);
  if (!frame) return nullptr;
  frame->Release();
  IWebBrowser2* browser = Query<IWebBrowser2>(element);
  IHTMLDocument2* document = Document_of(browser);
  Release(browser);
  return document;
}

bool Is_text_field(IHTMLElement* element) {
  IUnknown* text = Query<IHTMLInputTextElement>(element);
  if (!text) text = Query<IHTMLTextAreaElement>(element);
  const bool yes = text != nullptr;
  Release(text);
  return yes;
}

std::u16string Input_type(IHTMLElement* element) {
  IHTMLInputElement* input = Query<IHTMLInputElement>(element);
  if (!input) return {};
  BSTR type = nullptr;
  input->get_type(&type);
  input->Release();
  // The string is copied before it is freed, and then lowercased so that callers can compare with
  // literals such as u"radio". An element that is not an input gives an empty type.
  std::u16string out(type ? type : u"");
  SysFreeString(type);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char16_t>(c - 'A' + 'a');
  return out;
}

bool Is_checked(IHTMLElement* element) {
  VARIANT_BOOL checked = VARIANT_FALSE;
  // Radio buttons and check boxes share this interface. Other elements don't answer it and count
  // as unchecked.
  if (IHTMLOptionButtonElement* button = Query<IHTMLOptionButtonElement>(element)) {
    button->get_checked(&checked);
    button->Release();
  }
  return checked != VARIANT_FALSE;
}

// The element must not be null. The name is copied out before VariantClear frees the string that
// the variant holds; an attribute of another variant type counts as no name.
std::u16string Name_of(IHTMLElement* element) {
  VARIANT value;
  VariantInit(&value);
  BSTR name = SysAllocString(u"name");
  std::u16string out;
  if (SUCCEEDED(element->getAttribute(name, 0, &value)) && value.vt == VT_BSTR && value.bstrVal) out = value.bstrVal;
  SysFreeString(name);
  VariantClear(&value);
  return out;
}

// Item `index` of a collection or a form (both look items up the same way).
template <class Items>
IHTMLElement* Item_of(Items* collection, LONG index) {
  VARIANT name, which;
  VariantInit(&name);
  VariantInit(&which);
  // The position goes in the first argument and the second stays VT_EMPTY. The element comes back
  // with one reference that the caller must release.
  name.vt = VT_I4;
  name.lVal = index;
  IDispatch* dispatch = nullptr;
  if (FAILED(collection->item(name, which, &dispatch)) || !dispatch) return nullptr;
  IHTMLElement* element = Query<IHTMLElement>(dispatch);
  dispatch->Release();
  return element;
}

// Calls `visit` for each element of the collection until it answers false.
template <class F>
void For_each_item(IHTMLElementCollection* collection, F visit) {
  LONG length = 0;
  if (!collection || FAILED(collection->get_length(&length))) return;
  for (LONG i = 0; i < length; ++i) {
    IHTMLElement* element = Item_of(collection, i);
    if (!element) continue;
    // The element is borrowed for the length of the call: a visitor that keeps it has to take its
    // own reference, because the next line releases this one.
    const bool more = visit(element);
    element->Release();
    if (!more) return;
  }
}

// Each element of each form of the document, in order.
template <class F>
void For_each_form_element(IHTMLDocument2* document, F visit) {
  IHTMLElementCollection* forms = nullptr;
  if (!document || FAILED(document->get_forms(&forms)) || !forms) return;
  // Shared by the inner and the outer loop, so a visitor that answers false inside one form also
  // ends the walk over the remaining forms.
  bool more = true;
  For_each_item(forms, [&](IHTMLElement* form) {
    IHTMLFormElement* formElement = Query<IHTMLFormElement>(form);
    if (!formElement) return true;
    LONG length = 0;
    formElement->get_length(&length);
    for (LONG i = 0; more && i < length; ++i) {
      IHTMLElement* element = Item_of(formElement, i);
      if (element) more = visit(element);
      Release(element);
    }
    formElement->Release();
    return more;
  });
  forms->Release();
}

// A radio button is reached by Tab when it is checked, or when it is the
// first of its group (same name, same parent) and none of the group is.
bool Radio_is_navigable(IHTMLElement* radio, IHTMLElementCollection* all) {
  if (Is_checked(radio)) return true;
  const std::u16string name = Name_of(radio);
  IHTMLElement* parent = nullptr;
  radio->get_parentElement(&parent);
  const LONG own = Source_index(radio);
  bool first = true;
  bool anyChecked = false;
  For_each_item(all, [&](IHTMLElement* other) {
    if (Input_type(other) != u"radio" || Name_of(other) != name) return true;
    IHTMLElement* otherParent = nullptr;
    other->get_parentElement(&otherParent);
    // Same_element answers false for two nulls, so two radio buttons that both lack a parent need
    // the second test to count as one group.
    const bool sameGroup = Same_element(parent, otherParent) || (!parent && !otherParent);
    Release(otherParent);
    if (!sameGroup) return true;
    if (Is_checked(other)) anyChecked = true;
    // Source order decides which button is first: with no button checked and the group at
    // positions 12, 15 and 18, the one at 12 is reached and the other two are skipped.
    if (Source_index(other) < own) first = false;
    // One checked button settles the answer, since the radio in question was found unchecked
    // above, so the walk can stop.
    return !anyChecked;
  });
  Release(parent);
  return first && !anyChecked;
}

// Decides whether Tab may land on the element, and hands back its tab index for the ordering. A
// negative index takes the element out, as the page asked. The index may be written even when the
// tag then rules the element out, so callers use it on true alone.
bool Is_navigable(IHTMLElement* element, IHTMLElementCollection* all, SHORT* tabIndex) {
  IHTMLElement2* element2 = Query<IHTMLElement2>(element);
  if (!element2) return false;
  SHORT index = -1;
  const bool readable = SUCCEEDED(element2->get_tabIndex(&index));
  element2->Release();
  if (!readable || index < 0) return false;
  if (tabIndex) *tabIndex = index;
  const std::string tag = Tag_name(element);
  if (Same_no_case(tag, "a") || Same_no_case(tag, "textarea") || Same_no_case(tag, "select")) return true;
  if (!Same_no_case(tag, "input")) return false;
  return Input_type(element) != u"radio" || Radio_is_navigable(element, all);
}

}  // namespace

namespace browser_dom {

bool Same_element(IHTMLElement* a, IHTMLElement* b) {
  if (!a || !b) return false;
  if (Same_object(a, b)) return true;
  const LONG ia = Source_index(a);
  // A page can hand out different objects for one element, so position and markup together stand
  // in for identity. The position must be at least 0, or two elements that both failed to answer
  // would match. Markup is compared last, which spares building two strings when the positions
  // already differ.
  return ia == Source_index(b) && ia >= 0 && Outer_html(a) == Outer_html(b);
}

IHTMLElement* Innermost_active(IHTMLDocument2* document) {
  if (!document) return nullptr;
  // The loop releases each document it leaves, beginning with this one, so the caller's own
  // reference is balanced here.
  document->AddRef();
  IHTMLElement* active = nullptr;
  // Each round replaces the active element with the one inside its frame. The walk ends at an
  // element with no frame document, at a document with no active element, which gives null, or
  // after 16 levels, where the answer may itself be a frame.
  for (int depth = 0; document && depth < kMaxFrameDepth; ++depth) {
    Release(active);
    document->get_activeElement(&active);
    Release(document);
    if (active) document = Frame_document(active);
  }
  Release(document);
  return active;
}

}  // namespace browser_dom

// ---- the element map ----

struct CBrowser_IE::ElementKey {
  int tabIndex;
  int sequence;
};

namespace {

// An entry in the map owns one reference to its element, which Release_map gives back.
struct ElementEntry {
  int tabIndex;
  int sequence;
  IHTMLElement* element;
};
using ElementMap = std::map<int, ElementEntry>;

void Release_map(ElementMap& map) {
  for (auto& [order, entry] : map) Release(entry.element);
  map.clear();
}

// Fills the map with the elements Tab can reach. Frames are entered where they occur, and the map
// and the sequence number are shared by the recursion, so a frame's fields are numbered between
// those before and after it: one field, a frame with two, and another field get 0, 1, 2 and 3. A
// null collection means the whole document.
void Get_elements(IHTMLDocument2* document, IHTMLElementCollection* collection, ElementMap& map, int& sequence,
                  int depth) {
  Log_line(0, LOGMOD_WEB, "Enter GetElements()");
  IHTMLElementCollection* all = nullptr;
  if (document) document->get_all(&all);
  // Borrowed from `all`, so it is not released separately. The full list is still needed when a
  // collection was given, because radio groups are looked up in it.
  if (!collection) collection = all;
  For_each_item(collection, [&](IHTMLElement* element) {
    SHORT tabIndex = -1;
    if (Is_navigable(element, all, &tabIndex)) {
      const int order = ElementOrderKey(tabIndex, sequence);
      Log_line(0, LOGMOD_WEB, "Adding index %d, %d  pElement = %ld  pItem = %ld  t = %ld", tabIndex, sequence,
               static_cast<long>(Source_index(element)), static_cast<long>(sequence), static_cast<long>(tabIndex));
      // A key already in the map keeps its first entry, and then no reference is taken, since
      // nothing would release it. The sequence number moves on either way.
      if (map.emplace(order, ElementEntry{tabIndex, sequence, element}).second) element->AddRef();
      ++sequence;
    } else if (depth < kMaxFrameDepth) {
      if (IHTMLDocument2* frameDocument = Frame_document(element)) {
        Get_elements(frameDocument, nullptr, map, sequence, depth + 1);
        frameDocument->Release();
      }
    }
    return true;
  });
  Release(all);
  Log_line(0, LOGMOD_WEB, "Exit GetElements()");
}

// The entry after (or before) the current one, wrapping around; the end
// of the map when the current one is alone.
ElementMap::iterator Step(ElementMap& map, ElementMap::iterator current, bool forward) {
  Log_line(0, LOGMOD_WEB, forward ? "enter GetNextIndex, current =  %d,%d" : "enter GetPrevIndex, current =  %d,%d",
           current->second.tabIndex, current->second.sequence);
  ElementMap::iterator next = map.end();
  // A lone entry has nowhere to go, and the end iterator tells GotoElement to give up. Otherwise
  // the ends join: with three entries, forward from the third gives the first, and backward from
  // the first gives the third.
  if (map.size() > 1) {
    if (forward) {
      next = std::next(current);
      if (next == map.end()) next = map.begin();
    } else {
      next = current == map.begin() ? std::prev(map.end()) : std::prev(current);
    }
  }
  if (next != map.end())
    Log_line(0, LOGMOD_WEB, forward ? "exit GetNextIndex, next =  %d,%d" : "exit GetPrevIndex, next =  %d,%d",
             next->second.tabIndex, next->second.sequence);
  return next;
}

}  // namespace

bool CBrowser_IE::GotoNextElement(IHTMLDocument2* document) { return GotoElement(document, true); }
bool CBrowser_IE::GotoPreviousElement(IHTMLDocument2* document) { return GotoElement(document, false); }

// Moves the focus by one Tab stop. The start is the innermost active element of the given
// document, or of the main page for null, but the map covers the main document and its frames, so
// a move can leave the frame it began in. The map is rebuilt for each move because the page may
// have changed. Answers true when the focus ended up on another element.
bool CBrowser_IE::GotoElement(IHTMLDocument2* document, bool forward) {
  CheckThread();
  Log_line(0, LOGMOD_WEB, forward ? "GotoNextElement" : "GotoPreviousElement");
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  IHTMLDocument2* mainDocument = main ? main->GetDocument() : nullptr;
  if (!document) document = mainDocument;
  IHTMLElement* start = Innermost_active(document);
  Log_line(0, LOGMOD_WEB, "activeElement %ld", static_cast<long>(Source_index(start)));
  bool moved = false;
  if (start && mainDocument) {
    ElementMap map;
    int sequence = 0;
    Get_elements(mainDocument, nullptr, map, sequence, 0);
    auto current = map.end();
    // The map is keyed by order and not by element, so the start has to be searched for. If the
    // active element is no Tab stop, current stays at the end and the loop below doesn't run.
    for (auto at = map.begin(); at != map.end(); ++at) {
      if (Same_element(at->second.element, start)) {
        current = at;
        break;
      }
    }
    for (int tried = 0; current != map.end() && tried < kMaxCandidates && !moved; ++tried) {
      auto next = Step(map, current, forward);
      if (next == map.end()) break;
      Log_line(0, LOGMOD_WEB, "Match found for index %d,%d next = %d,%d", current->second.tabIndex,
               current->second.sequence, next->second.tabIndex, next->second.sequence);
      if (FocusElementNow(next->second.element)) {
        // A successful focus call doesn't prove that the focus moved, as page script can send it
        // back. The active element is read again and must differ from the start.
        IHTMLElement* now = Innermost_active(mainDocument);
        moved = now && !Same_element(now, start);
        Release(now);
      }
      // A candidate that refused the focus becomes the base of the next step, so the search passes
      // over it instead of trying it again.
      current = next;
    }
    Release_map(map);
  }
  Release(start);
  Release(mainDocument);
  return moved;
}

// Focuses the element and then brings the tracked state in line with it. False means the element
// can't take the focus; failures to select its text don't count.
bool CBrowser_IE::FocusElementNow(IHTMLElement* element) {
  IHTMLElement2* element2 = Query<IHTMLElement2>(element);
  if (!element2) return false;
  const bool focused = SUCCEEDED(element2->focus());
  element2->Release();
  if (!focused) return false;
  // Text fields get their text selected, so that typing replaces it.
  if (IHTMLInputTextElement* text = Query<IHTMLInputTextElement>(element)) {
    text->select();
    text->Release();
  } else if (IHTMLTextAreaElement* area = Query<IHTMLTextAreaElement>(element)) {
    area->select();
    area->Release();
  } else if (IHTMLInputFileElement* file = Query<IHTMLInputFileElement>(element)) {
    file->select();
    file->Release();
  }
  // Keeps m_pCurrentElement in step with the new focus. When a check is already running this
  // returns at once, and that check goes on with the element it had found.
  CheckActiveElement(nullptr);
  return true;
}

// ---- the active-element check and the value reports ----

void CBrowser_IE::ReportElementValue(IHTMLElement* element, CBrowserPage_IE* page, bool forced, int flag) {
  // Nothing is sent while the monitor client isn't ready or while control mode is on, and the
  // remembered value stays as it was.
  if (!element || !Monitor_client_ready() || Monitor_control_mode()) return;
  std::string value;
  if (IHTMLSelectElement* select = Query<IHTMLSelectElement>(element)) {
    LONG index = -1;
    select->get_selectedIndex(&index);
    select->Release();
    // A list is reported by position, not by text: the third option gives "2", and no selection
    // gives "-1".
    value = std::to_string(index);
  } else if (IHTMLOptionButtonElement* button = Query<IHTMLOptionButtonElement>(element)) {
    button->Release();
    value.assign(1, Is_checked(element) ? '1' : '0');
  } else if (IHTMLTextAreaElement* area = Query<IHTMLTextAreaElement>(element)) {
    BSTR text = nullptr;
    area->get_value(&text);
    area->Release();
    value = Narrow(text, kReportedValueSize - 1);
    SysFreeString(text);
  } else if (Input_type(element) == u"password") {
    // A password never leaves the device in clear: its value is reported
    // empty.
  } else if (IHTMLInputElement* input = Query<IHTMLInputElement>(element)) {
    IHTMLTxtRange* range = nullptr;
    input->createTextRange(&range);
    input->Release();
    BSTR text = nullptr;
    if (range) range->get_text(&text);
    Release(range);
    value = Narrow(text, kReportedValueSize - 1);
    SysFreeString(text);
  }
  if (value.size() > kReportedValueSize - 1) value.resize(kReportedValueSize - 1);
  // An unchanged value is not sent twice. A forced report passes this test, because a newly
  // focused field may hold the same text as the one before and still has to be announced.
  if (!forced && value == m_szLastReportedValue) return;
  std::memcpy(m_szLastReportedValue, value.c_str(), value.size() + 1);
  const std::string tag = Start_tag(element);
  const char* pageName = page ? page->m_szFrameName : "";
  Monitor_notify_element_change(m_nSession, pageName, tag.data(), static_cast<int>(tag.size()), value.c_str(), flag);
}

// Follows the focus: finds the innermost active element, compares it with the tracked one and
// either reports a changed value or switches over to the new element. Null means the main page's
// document.
void CBrowser_IE::CheckActiveElement(IHTMLDocument2* document) {
  CheckThread();
  bool expected = false;
  // Focusing and layout can lead back into this function, and a nested call leaves here without
  // doing anything. The flag is cleared on the last line, so a return added in between would stop
  // all later checks.
  if (!g_checkingElement.compare_exchange_strong(expected, true)) return;
  m_dwLastElementCheck = GetTickCount();
  UpdateLayoutNow(true);
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  IHTMLDocument2* mainDocument = main ? main->GetDocument() : nullptr;
  IHTMLElement* active = Innermost_active(document ? document : mainDocument);
  // The focus hasn't moved, so the value is reported if it differs from the last one sent, and the
  // rest of the state stays.
  if (active && m_pCurrentElement && Same_element(active, m_pCurrentElement)) {
    ReportElementValue(m_pCurrentElement, m_pCurrentPage, false, 1);
  } else {
    const std::string tag = Tag_name(active);
    // Other elements, links and the page body among them, count as no current element. Release
    // also nulls the pointer, which the tests below depend on.
    if (!(Same_no_case(tag, "input") || Same_no_case(tag, "textarea") || Same_no_case(tag, "select")))
      Release(active);
    // With neither an old nor a new element there is nothing to switch. With an old one alone, the
    // code below clears the state.
    if (active || m_pCurrentElement) {
      BeginBusy();
      CBrowserPage_IE* page = nullptr;
      BSTR id = nullptr;
      if (active) {
        active->get_id(&id);
        IHTMLDocument2* own = Document_of(active);
        page = main ? main->FindPageByDocument(own) : nullptr;
        Release(own);
        // An element whose document belongs to no known page is booked under the main page.
        if (!page) page = main;
      }
      // The old element's final value goes out before its reference is dropped, still with its own
      // page and with flag 0; the new element is reported below with flag 1.
      ReportElementValue(m_pCurrentElement, m_pCurrentPage, false, 0);
      Release(m_pCurrentElement);
      SysFreeString(m_bstrCurrentId);
      SysFreeString(m_bstrCurrentOuterHtml);
      m_pCurrentElement = active;
      // The reference has moved to m_pCurrentElement. Without this, the Release at the end would
      // take it away again.
      active = nullptr;
      m_bstrCurrentId = id;
      // Outer_html returns a temporary string, so the member needs its own BSTR, which the next
      // switch or ForgetElementState frees.
      m_bstrCurrentOuterHtml = m_pCurrentElement ? SysAllocString(Outer_html(m_pCurrentElement).c_str()) : nullptr;
      m_pCurrentPage = page;
      m_nSavedElementIndex = m_pCurrentElement ? Source_index(m_pCurrentElement) : -1;
      WebConnectionReportPages(m_nSession, 0);
      ReportElementValue(m_pCurrentElement, m_pCurrentPage, true, 1);
      const std::u16string type = Input_type(m_pCurrentElement);
      Log_line(0, LOGMOD_WEB, "Active Elmement type: %ls", type.c_str());
      m_bPasswordElement = type == u"password";
      if (main) main->GetInitialFrameInfo(1);
      if (m_pCurrentPage && m_pCurrentPage != main) m_pCurrentPage->GetInitialFrameInfo(1);
      const std::string startTag = Start_tag(m_pCurrentElement);
      if (m_pCurrentPage && m_pCurrentElement) m_pCurrentPage->ProcessActiveTag(startTag.c_str());
      SetCurrentElementText(startTag.c_str(), -1);
      EndBusy(0);
    }
  }
  Release(active);
  Release(mainDocument);
  g_checkingElement = false;
}

// Drops what the checks remember of the page, references and strings included. The pointers are
// nulled and the saved index set to -1, so a second call does no harm and RestoreSavedElement has
// nothing to restore.
void CBrowser_IE::ForgetElementState() {
  Release(m_pCurrentElement);
  SysFreeString(m_bstrCurrentId);
  SysFreeString(m_bstrCurrentOuterHtml);
  m_bstrCurrentId = nullptr;
  m_bstrCurrentOuterHtml = nullptr;
  m_pCurrentPage = nullptr;
  m_bPasswordElement = 0;
  m_nSavedElementIndex = -1;
  m_szLastReportedValue[0] = 0;
  ReleaseDragElement();
  Release(m_pScrollElement);
}

// Puts the focus back on the element at the saved position of the main document. The position is
// looked up afresh, so it may name another element if the page has changed since, and -1 means
// nothing was saved.
void CBrowser_IE::RestoreSavedElement() {
  if (m_nSavedElementIndex < 0) return;
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  IHTMLDocument2* document = main ? main->GetDocument() : nullptr;
  IHTMLElementCollection* all = nullptr;
  if (document) document->get_all(&all);
  IHTMLElement* saved = all ? Item_of(all, m_nSavedElementIndex) : nullptr;
  IHTMLElement* active = Innermost_active(document);
  if (saved && !Same_element(saved, active)) {
    IHTMLElement2* element2 = Query<IHTMLElement2>(saved);
    if (element2 && SUCCEEDED(element2->focus())) {
      Release(m_pCurrentElement);
      m_pCurrentElement = saved;
      // The tracked element now owns this reference, so the Release below must find null.
      saved = nullptr;
    }
    Release(element2);
  }
  Release(saved);
  Release(active);
  Release(all);
  Release(document);
}

// ---- the session monitor's element requests ----

namespace {

// The attributes a requested start tag must agree with, where the element
// has them.
constexpr const char* kComparedAttributes[] = {"id", "name", "type", "maxlength", "alt", "rows", "cols", "value"};

// An absent attribute and an empty one both give an empty string; `present` tells them apart.
std::string Attribute_of(const char* tag, const char* name, bool* present) {
  char attributeName[64];
  char value[1100];
  *present = GetTagAttribute(tag, 0, attributeName, sizeof attributeName, value, sizeof value, name);
  return *present ? std::string(value) : std::string();
}

}  // namespace

// Compares two start tags by name and by the listed attributes, ignoring ASCII case. The element's
// own attributes decide: one it has must appear in the wanted tag with an equal value, while one
// that only the wanted tag has is ignored. An element with id "a" and name "b" therefore doesn't
// match a request that gives just the name.
bool Element_tag_matches(const char* elementTag, const char* wanted, bool withValue) {
  char elementName[64], wantedName[64];
  if (!elementTag || !wanted || !GetTagName(elementTag, elementName, sizeof elementName) ||
      !GetTagName(wanted, wantedName, sizeof wantedName) || !Same_no_case(elementName, wantedName))
    return false;
  for (const char* attribute : kComparedAttributes) {
    if (!withValue && std::strcmp(attribute, "value") == 0) continue;
    bool has = false, asked = false;
    const std::string own = Attribute_of(elementTag, attribute, &has);
    if (!has) continue;
    const std::string requested = Attribute_of(wanted, attribute, &asked);
    if (!asked || !Same_no_case(own, requested)) return false;
  }
  return true;
}

// Carries out a monitor request on the first form element that matches. The texts are the frame
// name, the wanted start tag and the value. If no page, document or element fits, nothing happens.
void CBrowser_IE::DoElementRequest(UINT request, const std::string texts[3]) {
  CheckThread();
  const std::string& frame = texts[0];
  const std::string& wanted = texts[1];
  if (wanted.empty()) return;
  CBrowserPage* page = m_pBrowserMainPage;
  while (page && std::strcmp(page->m_szFrameName, frame.c_str()) != 0) page = GetNextPage(page);
  IHTMLDocument2* document = page ? static_cast<CBrowserPage_IE*>(page)->GetDocument() : nullptr;
  if (!document) return;
  IHTMLElement* found = nullptr;
  // The first pass wants the value to agree as well, which tells apart radio buttons that differ
  // in nothing else. The second ignores it, since a field's value may have changed after the
  // request was made.
  for (int pass = 0; pass < 2 && !found; ++pass) {
    For_each_form_element(document, [&](IHTMLElement* element) {
      if (!Element_tag_matches(Start_tag(element).c_str(), wanted.c_str(), pass == 0)) return true;
      // The walk releases the element after this call, so the one that is kept needs its own
      // reference, given back at the end.
      element->AddRef();
      found = element;
      return false;
    });
  }
  document->Release();
  if (!found) return;
  // A set request alone leaves the focus where it is, and a focus request skips the value below.
  // The combined request does both, focus first.
  if (request != BTM_SET_ELEMENT) FocusElementNow(found);
  if (request != BTM_FOCUS_ELEMENT) {
    const std::string& value = texts[2];
    BSTR text = SysAllocString(Wide(value.c_str(), static_cast<int>(value.size())).c_str());
    bool done = false;
    if (IHTMLSelectElement* select = Query<IHTMLSelectElement>(found)) {
      // A text that doesn't start with a digit becomes -1, which clears the selection: "3" picks
      // the fourth option, and an empty value picks none.
      const LONG index = !value.empty() && value[0] >= '0' && value[0] <= '9' ? std::atol(value.c_str()) : -1;
      done = SUCCEEDED(select->put_selectedIndex(index));
      select->Release();
    }
    // The kinds are tried from the special to the general, and each step runs if none before it
    // succeeded. The plain input comes last because check boxes and radio buttons answer that
    // interface too.
    if (!done) {
      if (IHTMLOptionButtonElement* button = Query<IHTMLOptionButtonElement>(found)) {
        if (value == "2") {
          done = SUCCEEDED(button->put_indeterminate(VARIANT_TRUE));
        } else {
          // The mixed state is cleared first, so that it doesn't linger over the new checked
          // state. "1" checks the button; other values except "2" uncheck it.
          button->put_indeterminate(VARIANT_FALSE);
          done = SUCCEEDED(button->put_checked(value == "1" ? VARIANT_TRUE : VARIANT_FALSE));
        }
        button->Release();
      }
    }
    if (!done) {
      if (IHTMLTextAreaElement* area = Query<IHTMLTextAreaElement>(found)) {
        done = SUCCEEDED(area->put_value(text));
        area->Release();
      }
    }
    if (!done) {
      if (IHTMLInputElement* input = Query<IHTMLInputElement>(found)) {
        IHTMLTxtRange* range = nullptr;
        if (SUCCEEDED(input->createTextRange(&range)) && range) done = SUCCEEDED(range->put_text(text));
        Release(range);
        input->Release();
      }
    }
    SysFreeString(text);
  }
  found->Release();
}

// ---- scans ----

int CBrowser_IE::PutTextIntoCurrentElement(const char* text, int length) {
  CheckThread();
  if (!text || !*text || length <= 0 || !m_pCurrentElement) return 0;
  const std::u16string scanned = Wide(text, length);
  IHTMLInputTextElement* input = Query<IHTMLInputTextElement>(m_pCurrentElement);
  IHTMLTextAreaElement* area = input ? nullptr : Query<IHTMLTextAreaElement>(m_pCurrentElement);
  if (!input && !area) return 0;
  std::u16string value = scanned;
  // With the option set, the scan is added after the text already in the field; otherwise it
  // replaces that text.
  if (m_sSettings.m_nDisplayOption) {
    BSTR old = nullptr;
    if (input) input->get_value(&old);
    else area->get_value(&old);
    value = std::u16string(old ? old : u"") + scanned;
    SysFreeString(old);
  }
  int result = 0;
  // The limit applies to the whole resulting value in UTF-16 units: 4,995 already in the field
  // plus a scan of 10 makes 5,005, which is refused. The result is still 1, so the caller doesn't
  // treat it as a scan without a field.
  if (value.size() > kMaxScanValue) {
    // Cut, the scan would be lost unseen; typed as keys, it would be cut
    // by the field instead. It is refused whole and counts as taken.
    Log_line(LOG_WARNING, LOGMOD_WEB, "Scan of %d characters refused: a field takes at most %d",
             static_cast<int>(scanned.size()), static_cast<int>(kMaxScanValue));
    Error_beep();
    result = 1;
  } else {
    BSTR bstr = SysAllocString(value.c_str());
    result = SUCCEEDED(input ? input->put_value(bstr) : area->put_value(bstr)) ? 1 : 0;
    SysFreeString(bstr);
  }
  Release(input);
  Release(area);
  return result;
}

int CBrowser_IE::EnterScanNow(const BYTE* data, int length, bool aim) {
  // Into the field focused now, as a person's own scan would go.
  CheckActiveElement(nullptr);
  // The check above may have found a field the user has just tapped, and then that field is used.
  // With `aim`, or with no current element, a field is chosen first, and the second check is
  // needed because choosing one doesn't update m_pCurrentElement.
  if (aim || !m_pCurrentElement) {
    PrepareScanTargetNow();
    CheckActiveElement(nullptr);
  }
  return PutTextIntoCurrentElement(reinterpret_cast<const char*>(data), length);
}

void CBrowser_IE::EnterKeptScans() {
  // Take empties the list before the first scan is entered, so a scan kept in the meantime joins a
  // new list and not this one. The blocks belong to this loop, which frees them whether or not a
  // field was found.
  for (ThreadBlock* block : m_keptScans.Take()) {
    // The page is new to the scan: the field its load focused, else the first.
    if (!EnterScanNow(block->data, static_cast<int>(block->size), true))
      Log_line(LOG_WARNING, LOGMOD_WEB, "Scan of %u characters found no field", block->size);
    Free_thread_block(block);
  }
}

void CBrowser_IE::PrepareScanTargetNow() {
  CheckThread();
  // A current text field stays the target; focusing it again selects its text.
  if (m_pCurrentElement && Is_text_field(m_pCurrentElement)) {
    FocusElementNow(m_pCurrentElement);
    return;
  }
  auto* main = static_cast<CBrowserPage_IE*>(m_pBrowserMainPage);
  IHTMLDocument2* document = m_pCurrentPage ? m_pCurrentPage->GetDocument() : nullptr;
  if (!document && main) document = main->GetDocument();
  if (!document) return;
  BeginBusy();
  IHTMLElement* target = nullptr;
  IHTMLElement* fallback = nullptr;
  // With no current element the first text field will do; otherwise the walk has to pass the
  // current element before a field counts as the target.
  bool currentMet = m_pCurrentElement == nullptr;
  // Picks the first text field after the current element, and remembers the first one before it in
  // case none follows. With field A, the current button, then fields B and C, A becomes the
  // fallback and B the target. If the button came after C, A would be chosen, as if the search
  // wrapped around. The field that is kept holds a reference.
  auto look = [&](IHTMLElement* element) {
    if (!currentMet && Same_element(element, m_pCurrentElement)) currentMet = true;
    if (!Is_text_field(element)) return true;
    element->AddRef();
    if (currentMet) {
      target = element;
      return false;
    }
    if (!fallback) {
      fallback = element;
    } else {
      element->Release();
    }
    return true;
  };
  For_each_form_element(document, look);
  // No form holds a text field, so the whole document is searched for fields outside forms. The
  // position test starts over, because this walk begins at the top again.
  if (!target && !fallback) {
    IHTMLElementCollection* all = nullptr;
    document->get_all(&all);
    currentMet = m_pCurrentElement == nullptr;
    For_each_item(all, look);
    Release(all);
  }
  IHTMLElement* chosen = target ? target : fallback;
  if (chosen) {
    // Focused without the check: the current element changes at the next
    // check, as the user's own tap would change it.
    IHTMLElement2* element2 = Query<IHTMLElement2>(chosen);
    if (element2) element2->focus();
    Release(element2);
    if (IHTMLInputTextElement* text = Query<IHTMLInputTextElement>(chosen)) {
      text->select();
      text->Release();
    } else if (IHTMLTextAreaElement* area = Query<IHTMLTextAreaElement>(chosen)) {
      area->select();
      area->Release();
    }
  }
  // Either may be set, or both, and `chosen` is just a borrowed copy of one of them, so it isn't
  // released itself.
  Release(target);
  Release(fallback);
  document->Release();
  EndBusy(0);
}
