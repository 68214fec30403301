// The kind-1 browser's form lists: each page's forms and fields, each
// field with its window and its tag in the page source, and the element
// requests of scripts and the session monitor that use them.
#include <cstring>
#include <string>

#include "client/config/terminal_config.h"
#include "shared/sip/sip.h"
#include "client/net/monitor_notify.h"
#include "shared/log/logging.h"
#include "client/web/browser_pie.h"
#include "client/web/browser_pie_forms.h"
#include "client/web/tag_scan.h"
#include "client/web/web_connections.h"
#include "platform/windows.h"

using qx::html::IPIEButton;
using qx::html::IPIEButtonOld;
using qx::html::IPIECheck;
using qx::html::IPIECheckOld;
using qx::html::IPIEDocument;
using qx::html::IPIEElement;
using qx::html::IPIEForm;
using qx::html::IPIEFormField;
using qx::html::IPIEFormFieldOld;
using qx::html::IPIEFormOld;

namespace {

constexpr int kFieldTextMax = 1099;  // a field's value or name, in bytes

void Log_assert(const char* text) { LOG_ASSERT_FAILED(LOGMOD_WEB, text); }

// Converts to the ANSI code page. Null and empty text both give an empty string, so callers can't
// tell a missing property from an empty one.
std::string Narrow(BSTR text) {
  if (!text || !*text) return {};
  char buffer[kFieldTextMax + 1] = {};
  const int made = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, kFieldTextMax + 1, nullptr, nullptr);
  // A text that does not fit makes the conversion return 0 and may leave no terminator. Zeroing
  // the last byte bounds what was written to 1099 bytes, so a long text is cut rather than lost.
  if (made <= 0) buffer[kFieldTextMax] = 0;
  return std::string(buffer, strnlen(buffer, kFieldTextMax));
}

// Reads a text property and frees it.
template <typename Getter>
std::string Read_text(Getter get) {
  // Starts as null because SysFreeString runs even when the getter fails, and it accepts null.
  BSTR text = nullptr;
  std::string out;
  if (SUCCEEDED(get(&text))) out = Narrow(text);
  SysFreeString(text);
  return out;
}

// The same pointer is called through one of two interface declarations. The flag must be the
// browser's own NewLayout() result, or the call goes through the wrong declaration.
std::string Field_value(IDispatch* field, bool newLayout) {
  return Read_text([&](BSTR* out) {
    return newLayout ? static_cast<IPIEFormField*>(field)->get_value(out)
                     : static_cast<IPIEFormFieldOld*>(field)->get_value(out);
  });
}
std::string Field_name(IDispatch* field, bool newLayout) {
  return Read_text([&](BSTR* out) {
    return newLayout ? static_cast<IPIEFormField*>(field)->get_name(out)
                     : static_cast<IPIEFormFieldOld*>(field)->get_name(out);
  });
}

// True only with a success code and a non-null pointer. The caller then owns a reference in *out
// and must release it or hand it on.
bool Answers(IDispatch* object, const IID& iid, IDispatch** out) {
  *out = nullptr;
  return SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(out))) && *out;
}

// The type from the interfaces the field answers.
int Classify_field(IDispatch* field, bool newLayout) {
  IDispatch* kind = nullptr;
  if (Answers(field, qx::html::IID_IPIEButton, &kind)) {
    const std::string type = Read_text([&](BSTR* out) {
      return newLayout ? static_cast<IPIEButton*>(kind)->get_type(out) : static_cast<IPIEButtonOld*>(kind)->get_type(out);
    });
    kind->Release();
    if (_stricmp(type.c_str(), "submit") == 0) return kPieSubmit;
    return _stricmp(type.c_str(), "reset") == 0 ? kPieReset : kPieButton;
  }
  if (Answers(field, qx::html::IID_IPIECheck, &kind)) {
    const std::string type = Read_text([&](BSTR* out) {
      return newLayout ? static_cast<IPIECheck*>(kind)->get_type(out) : static_cast<IPIECheckOld*>(kind)->get_type(out);
    });
    kind->Release();
    if (_stricmp(type.c_str(), "checkbox") == 0) return kPieCheckBox;
    if (_stricmp(type.c_str(), "radio") == 0) return kPieRadio;
  }
  static const struct {
    const IID* iid;
    int type;
  } kKinds[] = {{&qx::html::IID_IPIESelect, kPieSelect},
                {&qx::html::IID_IPIETextArea, kPieTextArea},
                {&qx::html::IID_IPIETextInput, kPieTextInput},
                {&qx::html::IID_IPIEHidden, kPieHidden}};
  // The first interface answered decides, so the order of the table matters for a field that
  // answers more than one.
  for (const auto& k : kKinds) {
    if (Answers(field, *k.iid, &kind)) {
      kind->Release();
      return k.type;
    }
  }
  return kPieOther;
}

bool Window_class_is(HWND window, const char16_t* wanted) {
  WCHAR name[32] = {};
  // The limit includes the terminator, so at most 30 characters are read; a longer class name is
  // cut and compared in its cut form.
  GetClassName(window, name, 31);
  return std::u16string(name) == wanted;
}

// Whether the window can be the field's: `value` is compared with a push
// button's caption unless it is null (a field known by its tag only).
bool Window_matches(HWND window, int type, const std::string* value) {
  if (Pie_is_button_type(type)) {
    if (!Window_class_is(window, u"ATL:BUTTON")) return false;
    // The low four bits hold the button's kind: a style of 0x50010003 gives 3 and can only match a
    // check box, 0x50010009 gives 9 and can only match a radio button.
    const LONG style = GetWindowLong(window, GWL_STYLE) & 0xF;
    if ((style == 0 || style == 1 || style == 11) && type >= 2 && type <= 6) {
      if (!value) return true;
      WCHAR caption[kFieldTextMax + 1] = {};
      GetWindowText(window, caption, kFieldTextMax + 1);
      // The caption passes through the same conversion as the field's value did, so both are in
      // one code page and cut at the same length before they are compared.
      return Narrow(caption) == *value;
    }
    if (style == 2 || style == 3 || style == 5 || style == 6) return type == kPieCheckBox;
    if (style == 4 || style == 9) return type == kPieRadio;
    return false;
  }
  if (type == kPieSelect) return Window_class_is(window, u"ATL:COMBOBOX");
  if (Pie_is_edit_type(type)) {
    if (!Window_class_is(window, u"ATL:EDIT") && !Window_class_is(window, u"ATL:sbedit")) return false;
    // A multi-line window refuses type 14, while a single-line one accepts it as well as the
    // higher edit types.
    return (GetWindowLong(window, GWL_STYLE) & ES_MULTILINE) ? type >= 15 : type >= 14;
  }
  return false;
}

// Looks among the page's direct children, first behind `after`, then once more from the first
// child. With five children and `after` the third, it tries 4 and 5, then 1 to 5, so `after`
// itself can be returned again if nothing else fits. Without `after` the first loop has already
// seen every child.
HWND Find_window(HWND page, HWND after, int type, const std::string* value) {
  if (type == kPieOther || type == kPieHidden || !page) return nullptr;
  HWND start = after ? GetWindow(after, GW_HWNDNEXT) : GetWindow(page, GW_CHILD);
  for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT))
    if (Window_matches(w, type, value)) return w;
  if (!after) return nullptr;
  for (HWND w = GetWindow(page, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
    if (Window_matches(w, type, value)) return w;
  return nullptr;
}

// Compares only the first six characters, without regard to case, so "</FORM >" ends a form too.
bool Is_form_end(const char* tag) { return tag[0] == '<' && _strnicmp(tag, "</form", 6) == 0; }

// Searches the form's tags behind `after`, then from the form tag again if that found nothing.
// Both passes stop at the form's end, and without `after` one pass covers it all. The result
// points into the page source and is not a copy.
const char* Find_tag(const char* formTag, const char* after, int type, const std::string& value,
                     const std::string& name) {
  if (!formTag) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    const char* from = pass == 0 && after ? after : formTag;
    if (pass == 1 && !after) break;
    for (const char* tag = NextTag(from); tag && !Is_form_end(tag); tag = NextTag(tag))
      if (Classify_form_tag(tag) == type && Tag_agrees_with(tag, value.c_str(), name.c_str())) return tag;
  }
  return nullptr;
}

// Whether every "id" and "name" of the form tag equals the form's name.
bool Form_tag_named(const char* tag, const std::string& formName) {
  char name[101];
  char value[1101];
  for (int index = 0; GetTagAttribute(tag, index, name, sizeof name, value, sizeof value, nullptr); ++index)
    if ((_stricmp(name, "id") == 0 || _stricmp(name, "name") == 0) && _stricmp(value, formName.c_str()) != 0)
      return false;
  return true;
}

}  // namespace

// Releases the reference that BuildFormList took over from QueryInterface. Each turn of the loop
// deletes a node whose own `next` has already been moved out, so its destructor has nothing
// further to unlink.
PieElement::~PieElement() {
  if (m_pElement) m_pElement->Release();
  // A long field list is unlinked one by one, not by recursion.
  while (next) next = std::move(next->next);
}

// Fills a form from the page source alone. No field value is known here, so windows are matched by
// type and order only, and the records carry no field interface. Tags of no known type get no
// record. The stored tags point into the source, which must outlive the list.
void CBrowserPage_PIE::BuildElementsFromTags(PieForm* form, const char* formTag) {
  if (!formTag) return;
  PieElement* last = nullptr;
  HWND lastWindow = nullptr;
  for (const char* tag = NextTag(formTag); tag && !Is_form_end(tag); tag = NextTag(tag)) {
    const int type = Classify_form_tag(tag);
    if (type == kPieOther) continue;
    auto element = std::make_unique<PieElement>();
    element->type = type;
    element->tag = tag;
    element->window = Find_window(m_hWnd, lastWindow, type, nullptr);
    // Advances only on a hit, so a field without a window, such as a hidden one, does not lose the
    // place in the window order.
    if (element->window) lastWindow = element->window;
    PieElement* added = element.get();
    if (last) {
      last->next = std::move(element);
    } else {
      form->firstElement = std::move(element);
    }
    last = added;
  }
}

// Replaces the page's list with one record per form, in document order. Forms and fields that
// can't be fetched or don't answer their interface are skipped without a record, while a form
// whose fields can't be read keeps an empty one. The caller keeps its document reference.
void CBrowserPage_PIE::BuildFormList(IPIEDocument* document) {
  // Comes before the null check, so a null document leaves the page with no forms instead of the
  // old ones.
  FreeFormList();
  if (!document) return;
  const bool newLayout = static_cast<CBrowser_PIE*>(m_pBrowser)->NewLayout();
  IDispatch* forms = nullptr;
  if (FAILED(document->get_forms(&forms)) || !forms) {
    Log_assert("SUCCEEDED( hr )");
    return;
  }
  // Without source text the forms are still listed, but their tags stay null and FindElementByTag
  // can't find their fields.
  const char* source = m_nSourceLength > 0 ? m_pszSource : nullptr;
  const LONG count = Collection_count(forms, newLayout);
  PieForm* lastForm = nullptr;
  for (LONG index = 0; index < count; ++index) {
    IDispatch* item = Collection_item(forms, newLayout, static_cast<UINT>(index));
    if (!item) continue;
    IDispatch* form = nullptr;
    const bool isForm = Answers(item, qx::html::IID_IPIEForm, &form);
    item->Release();
    if (!isForm) continue;
    auto record = std::make_unique<PieForm>();
    PieForm* current = record.get();
    if (lastForm) {
      lastForm->next = std::move(record);
    } else {
      m_pFirstForm = std::move(record);
    }
    lastForm = current;
    bool byTags = false;
    std::string formName = Read_text([&](BSTR* out) {
      return newLayout ? static_cast<IPIEForm*>(form)->get_name(out) : static_cast<IPIEFormOld*>(form)->get_name(out);
    });
    // In the new layout a form without a name is looked up by its id, and its fields then come
    // from the page source instead of the element collection.
    if (newLayout && formName.empty()) {
      IDispatch* element = nullptr;
      if (Answers(form, qx::html::IID_IPIEElement, &element)) {
        formName = Read_text([&](BSTR* out) { return static_cast<IPIEElement*>(element)->get_id(out); });
        element->Release();
      }
      byTags = true;
    }
    const char* formTag = nullptr;
    // Takes the first form tag that agrees with the name. The search resumes behind each rejected
    // tag; the empty string ends it when no tag follows.
    for (const char* tag = source ? FindFirstTag(source, "form", nullptr) : nullptr; tag;
         tag = FindFirstTag(NextTag(tag) ? NextTag(tag) : "", "form", nullptr)) {
      if (Form_tag_named(tag, formName)) {
        formTag = tag;
        break;
      }
    }
    if (byTags) {
      BuildElementsFromTags(current, formTag);
      form->Release();
      continue;
    }
    IDispatch* elements = nullptr;
    const HRESULT hr = newLayout ? static_cast<IPIEForm*>(form)->get_elements(&elements)
                                 : static_cast<IPIEFormOld*>(form)->get_elements(&elements);
    form->Release();
    if (FAILED(hr) || !elements) continue;
    const LONG fields = Collection_count(elements, newLayout);
    PieElement* last = nullptr;
    HWND lastWindow = nullptr;
    const char* lastTag = nullptr;
    for (LONG f = 0; f < fields; ++f) {
      IDispatch* fieldItem = Collection_item(elements, newLayout, static_cast<UINT>(f));
      if (!fieldItem) continue;
      IDispatch* field = nullptr;
      const bool isField = Answers(fieldItem, qx::html::IID_IPIEFormField, &field);
      fieldItem->Release();
      if (!isField) continue;
      auto element = std::make_unique<PieElement>();
      // The record takes over the reference from Answers, so the loop must not release `field`.
      element->m_pElement = field;
      element->type = Classify_field(field, newLayout);
      const std::string value = Field_value(field, newLayout);
      const std::string name = Field_name(field, newLayout);
      // Fields and windows are walked in step: starting behind the last hit gives the second of
      // two alike fields the next window and the next tag, not those of the first.
      element->window = Find_window(m_hWnd, lastWindow, element->type, &value);
      element->tag = Find_tag(formTag, lastTag, element->type, value, name);
      if (element->window) lastWindow = element->window;
      if (element->tag) lastTag = element->tag;
      PieElement* added = element.get();
      if (last) {
        last->next = std::move(element);
      } else {
        current->firstElement = std::move(element);
      }
      last = added;
    }
    elements->Release();
  }
  forms->Release();
}

// Returns the first field with an equal tag, over all forms of the page. The list owns the record,
// so the pointer is good only until FreeFormList runs.
PieElement* CBrowserPage_PIE::FindElementByTag(const char* tag) {
  if (!tag) return nullptr;
  for (PieForm* form = m_pFirstForm.get(); form; form = form->next.get())
    for (PieElement* e = form->firstElement.get(); e; e = e->next.get())
      if (e->tag && Form_tags_equal(e->tag, tag)) return e;
  return nullptr;
}

// The block holds the frame path, the field's tag and, except for a focus request, the new value.
// BTM_SET_ELEMENT changes the value without touching the focus; the other requests move the focus
// first.
void CBrowser_PIE::DoElementRequest(UINT request, ThreadBlock* block) {
  std::string texts[3];
  const int count = request == BTM_FOCUS_ELEMENT ? 2 : 3;
  if (!block || !Read_element_block(block->data, block->size, count, texts)) {
    Log_assert("element block");
    return;
  }
  CBrowserPage* frame = m_pBrowserMainPage ? m_pBrowserMainPage->FindFrameByPath(texts[0].c_str()) : nullptr;
  if (!frame) {
    Log_assert("pFrame != NULL");
    return;
  }
  PieElement* element = static_cast<CBrowserPage_PIE*>(frame)->FindElementByTag(texts[1].c_str());
  if (!element || !element->window) {
    // A request that wanted the focus gives it to the control window when the field has none.
    if (request != BTM_SET_ELEMENT && m_hControlWindow) SetFocus(m_hControlWindow);
    return;
  }
  // Moving the focus may rebuild the lists: only the window is used after.
  HWND window = element->window;
  element = nullptr;
  if (request != BTM_SET_ELEMENT) SetFocus(window);
  if (request == BTM_FOCUS_ELEMENT) return;
  const std::string& value = texts[2];
  // The type is worked out from the requested tag, because the record may be gone by now.
  const int type = Classify_form_tag(texts[1].c_str());
  if (type == kPieSelect) {
    // A value such as "3" selects entry 3; an empty or non-numeric one becomes -1, which clears
    // the selection.
    const bool digit = !value.empty() && value[0] >= '0' && value[0] <= '9';
    SendMessage(window, CB_SETCURSEL, digit ? static_cast<WPARAM>(atoi(value.c_str())) : static_cast<WPARAM>(-1),
                0);
  } else if (Pie_is_check_type(type)) {
    SendMessage(window, BM_SETCHECK, static_cast<WPARAM>(atoi(value.c_str())), 0);
  } else if (Pie_is_edit_type(type)) {
    // One byte never yields more than one UTF-16 unit, so the size is enough. An empty value skips
    // the conversion, which fails on length 0, and clears the field.
    std::u16string wide(value.size() + 1, u'\0');
    const int made = value.empty() ? 0
                                   : MultiByteToWideChar(CP_ACP, 0, value.data(), static_cast<int>(value.size()),
                                                         wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(made > 0 ? made : 0));
    SetWindowText(window, wide.c_str());
    // Selects the whole text, so that typing replaces it.
    SendMessage(window, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  }
}

// ---- the active field ----

void CBrowserPage_PIE::FreeFormList() {
  // Must precede the reset: the browser's active element may point into the list about to be
  // deleted.
  static_cast<CBrowser_PIE*>(m_pBrowser)->ForgetActiveElement(this);
  m_pFirstForm.reset();
}

void CBrowser_PIE::ForgetActiveElement(CBrowserPage_PIE* page) {
  if (m_pActivePage != page || !m_pActiveElement) return;
  m_pActiveElement = nullptr;
  std::lock_guard<std::mutex> hold(m_reportLock);
  m_reported = ReportedElement{};
  // Set after the assignment above, which also resets the generation. The new number makes
  // SendElementReport drop a copy the idle pass took before.
  m_reported.generation = ++m_nReportedGeneration;
}

// Copies what a report needs, so the result stays usable after the list is rebuilt. A field
// without a tag gives an empty record, which ReadElementValue refuses.
CBrowser_PIE::ReportedElement CBrowser_PIE::Snapshot(const PieElement* element, const CBrowserPage_PIE* page) const {
  ReportedElement out;
  if (!element || !element->tag) return out;
  out.page = page ? page->m_szFrameName : "";
  // The tag runs to its last '>' before the next tag.
  const char* next = NextTag(element->tag);
  // In "<input name=a> Name: <input name=b>" the copy of the first tag ends at its '>' and leaves
  // out " Name: ". If there is no '>' the whole stretch is kept.
  const char* end = next ? next : element->tag + strlen(element->tag);
  const char* last = end;
  while (last > element->tag && last[-1] != '>') --last;
  out.tag.assign(element->tag, last > element->tag ? last : end);
  out.type = element->type;
  out.window = element->window;
  char type[1101];
  char name[101];
  out.password = element->type == kPieTextInput &&
                 GetTagAttribute(element->tag, 0, name, sizeof name, type, sizeof type, "type") &&
                 _stricmp(type, "password") == 0;
  return out;
}

// False means there is nothing to report. True may come with an empty value: a list with no
// selection, or a password field, whose text is not read.
bool CBrowser_PIE::ReadElementValue(const ReportedElement& element, std::string* value) {
  value->clear();
  if (element.tag.empty() || !element.window || !IsWindow(element.window)) return false;
  if (element.type == kPieSelect) {
    const LRESULT index = SendMessage(element.window, CB_GETCURSEL, 0, 0);
    if (index >= 0) *value = std::to_string(index);
  } else if (Pie_is_check_type(element.type)) {
    *value = std::to_string(SendMessage(element.window, BM_GETCHECK, 0, 0));
  } else if (Pie_is_edit_type(element.type)) {
    // A password is never sent in clear.
    if (!element.password) {
      WCHAR text[kFieldTextMax + 1] = {};
      GetWindowText(element.window, text, kFieldTextMax + 1);
      *value = Narrow(text);
    }
  } else {
    return false;
  }
  return true;
}

// Used by the browser thread and the idle pass. The lock covers the comparison and the stored
// value, and is released before the notification goes out.
void CBrowser_PIE::SendElementReport(const ReportedElement& element, const std::string& value, ReportForm form,
                                     bool idlePass) {
  {
    std::lock_guard<std::mutex> hold(m_reportLock);
    // The field the idle pass copied may have been left meanwhile.
    if (idlePass && element.generation != m_nReportedGeneration) return;
    // A value equal to the last one sent is dropped, even on leaving a field. Entering a field
    // always reports: going from one holding "5" to another holding "5" sends the second "5" too.
    if (form != kNewElement && value == m_szLastReported) return;
    m_szLastReported = value;
  }
  Monitor_notify_element_change(m_nSession, element.page.c_str(), element.tag.data(),
                                static_cast<int>(element.tag.size()), value.c_str(), form == kLeftElement ? 0 : 1);
}

void CBrowser_PIE::ReportElementValue(const ReportedElement& element, ReportForm form) {
  if (!Monitor_client_ready()) return;
  std::string value;
  if (ReadElementValue(element, &value)) SendElementReport(element, value, form, false);
}

void CBrowser_PIE::PublishActiveValue() {
  // Only this thread writes the copy: it is read here without the lock.
  std::string value;
  // The window is read before the lock is taken, so the idle pass does not wait for a window to
  // answer.
  if (!ReadElementValue(m_reported, &value)) return;
  std::lock_guard<std::mutex> hold(m_reportLock);
  m_reported.value = value;
  m_reported.hasValue = true;
}

// Compares the focus with the listed windows. On the same field it publishes and reports a changed
// value; otherwise it reports the old field as left, switches to the new one or to none, and
// reports that.
void CBrowser_PIE::TestActiveElement() {
  CheckThread();
  m_dwLastElementTest = GetTickCount();
  HWND focus = GetFocus();
  if (m_pActiveElement) {
    // For an active check box or radio button, focus on the page window itself still counts as
    // focus on the field.
    if (Pie_is_check_type(m_pActiveElement->type) && m_pActivePage && focus == m_pActivePage->m_hWnd)
      focus = m_pActiveElement->window;
    if (focus && focus == m_pActiveElement->window) {
      PublishActiveValue();
      ReportElementValue(m_reported, kSameElement);
      return;
    }
  }
  PieElement* found = nullptr;
  CBrowserPage_PIE* foundPage = nullptr;
  // No focus window skips the search, so an active field is then treated as left.
  for (CBrowserPage* page = GetMainPage(); focus && page && !found; page = GetNextPage(page)) {
    auto* pie = static_cast<CBrowserPage_PIE*>(page);
    for (PieForm* form = pie->FirstForm(); form && !found; form = form->next.get())
      for (PieElement* e = form->firstElement.get(); e; e = e->next.get())
        if (e->window == focus) {
          found = e;
          foundPage = pie;
          break;
        }
  }
  if (!m_pActiveElement && !found) return;
  BeginBusy();
  // Has to run before m_reported is replaced, since it reads the old field's window through it.
  if (m_pActiveElement) ReportElementValue(m_reported, kLeftElement);
  m_pActiveElement = found;
  m_pActivePage = found ? foundPage : static_cast<CBrowserPage_PIE*>(GetMainPage());
  ReportedElement now = Snapshot(found, foundPage);
  {
    std::lock_guard<std::mutex> hold(m_reportLock);
    // A fresh number for every switch, so an idle report of the previous field is recognised as
    // stale.
    now.generation = ++m_nReportedGeneration;
    m_reported = now;
  }
  PublishActiveValue();
  if (g_pSettings && g_pSettings->WebOption20) {
    MySipShowIM(GetMainPage() ? 1 : 0);
    PostMessage(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0);
  }
  if (found && found->tag) {
    Log_line(0, LOGMOD_WEB, "New Active Element: %hs", now.tag.c_str());
  } else {
    Log_line(0, LOGMOD_WEB, "New Active Element: NONE");
  }
  if (found && found->window && found->window != m_hFocusTarget) {
    Log_line(2, LOGMOD_WEB, "TestActiveElement() detected focus on child window 0x%08X",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(found->window)));
    m_hFocusTarget = found->window;
    m_hLastFocusedChild = found->window;
  }
  WebConnectionReportPages(m_nSession, 0);
  ReportElementValue(now, kNewElement);
  if (CBrowserPage* main = GetMainPage()) {
    main->GetInitialFrameInfo(1);
    // The main page has just been asked, so the active page is asked only if it is another one.
    if (m_pActivePage && m_pActivePage != main) m_pActivePage->GetInitialFrameInfo(1);
  }
  if (found && found->tag && found->tag[0]) {
    if (m_pActivePage) m_pActivePage->ProcessActiveTag(found->tag);
    // The length includes the first '>', so "<input>" gives 7; a tag without one passes -1.
    const char* close = strchr(found->tag, '>');
    SetCurrentElementText(found->tag, close ? static_cast<int>(close - found->tag + 1) : -1);
  } else {
    SetCurrentElementText(nullptr, -1);
  }
  EndBusy(0);
}

int CBrowser_PIE::Idle() {
  if (m_keptScans.Due()) PostToThread(BTM_ENTER_KEPT_SCANS, 0, 0);
  // Only the copy the browser thread published: the field's record and
  // its window are that thread's.
  ReportedElement active;
  {
    std::lock_guard<std::mutex> hold(m_reportLock);
    active = m_reported;
  }
  // hasValue stays false from a switch until PublishActiveValue has read the field, so no unread
  // value is sent. The generation is checked again in SendElementReport, as the field may change
  // after the copy.
  if (active.hasValue && !active.tag.empty() && Monitor_client_ready())
    SendElementReport(active, active.value, kSameElement, true);
  return CBrowser::Idle();
}
