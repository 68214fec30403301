// The kind-1 control's page interfaces by position, over the engine's own
// page objects: a document, its collections (snapshots taken when the
// collection is read, so an index is checked against what the host was
// told), a frame's window, forms and their fields.
#include "platform/html/pie_page.h"

#include <type_traits>
#include <vector>

#include "platform/html/web_browser_internal.h"

namespace qx::html {

namespace {

// Folds only A to Z, so the result doesn't depend on the locale and other letters pass through
// unchanged: "CheckBox" becomes "checkbox". That is enough for the tag names and type keywords
// compared here.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// Refuses a null pointer before making the string, so nothing is allocated that couldn't be handed
// over. The caller frees what it gets.
HRESULT OutText(BSTR* out, const std::u16string& text) {
  if (!out) return E_POINTER;
  *out = MakeBstr(text);
  return S_OK;
}

// What a form field is, from its tag and type.
enum class FieldKind { kOther, kButton, kCheck, kSelect, kTextArea, kText, kHidden };

// Sorts an element by its lowercased tag, then by its type where the tag alone doesn't settle it.
// The type text is handed back through `type`, which is cleared first, so selects, text areas and
// tags that are not fields leave it empty.
FieldKind KindOf(IHTMLElement* element, std::u16string* type) {
  BSTR tag = nullptr;
  element->get_tagName(&tag);
  const std::u16string name = Lower(FromBstr(tag));
  SysFreeString(tag);
  type->clear();
  if (name == u"select") return FieldKind::kSelect;
  if (name == u"textarea") return FieldKind::kTextArea;
  if (name == u"button") {
    BSTR attribute = SysAllocString(u"type");
    VARIANT value;
    VariantInit(&value);
    element->getAttribute(attribute, 0, &value);
    SysFreeString(attribute);
    *type = value.vt == VT_BSTR ? Lower(FromBstr(value.bstrVal)) : u"";
    VariantClear(&value);
    // A button element with no type attribute, or with one that isn't a string, counts as
    // "submit", which is the HTML default.
    if (type->empty()) *type = u"submit";
    return FieldKind::kButton;
  }
  if (name != u"input") return FieldKind::kOther;
  // If the input interface can't be had, the type stays empty and the element is treated as a text
  // field further down.
  IHTMLInputElement* input = nullptr;
  if (SUCCEEDED(element->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input)))) {
    BSTR text = nullptr;
    input->get_type(&text);
    *type = Lower(FromBstr(text));
    SysFreeString(text);
    input->Release();
  }
  if (*type == u"submit" || *type == u"reset" || *type == u"button") return FieldKind::kButton;
  if (*type == u"checkbox" || *type == u"radio") return FieldKind::kCheck;
  if (*type == u"hidden") return FieldKind::kHidden;
  // An input without a type is a text field, as in HTML. Types not listed, such as "file", fall to
  // kOther but keep their text in `type`, so get_type can still report it.
  if (type->empty() || *type == u"text" || *type == u"password") return FieldKind::kText;
  return FieldKind::kOther;
}

// The engine's items of a collection or a form, each that answers `iid`
// made into the layout's object, in order. The engine takes the number in
// the first argument.
template <class Source, class Inner, class Make>
std::vector<IDispatch*> Snapshot(Source* source, REFIID iid, Make make) {
  // Each pointer in the list carries one reference, which passes to whoever takes the list. Items
  // that don't answer `iid` or can't be made are skipped and later ones close up: if the second of
  // three is skipped, the third ends up at index 1.
  std::vector<IDispatch*> items;
  // Starts at zero so that a failed get_length gives an empty list.
  LONG count = 0;
  source->get_length(&count);
  for (LONG i = 0; i < count; ++i) {
    VARIANT name, index;
    VariantInit(&name);
    VariantInit(&index);
    name.vt = VT_I4;
    name.lVal = i;
    IDispatch* item = nullptr;
    Inner* inner = nullptr;
    if (SUCCEEDED(source->item(name, index, &item)) && item &&
        SUCCEEDED(item->QueryInterface(iid, reinterpret_cast<void**>(&inner)))) {
      if (IDispatch* made = make(inner)) items.push_back(made);
      // The made object takes its own reference in its constructor, so the one from QueryInterface
      // is given back here, whether or not the making worked.
      inner->Release();
    }
    if (item) item->Release();
  }
  return items;
}

// Declared ahead because the document and form classes below call these makers, while the makers
// need the finished classes.
template <bool kNew>
IDispatch* MakeCollection(std::vector<IDispatch*> items);
template <bool kNew>
IDispatch* MakeForm(IHTMLFormElement* form);
template <bool kNew>
IDispatch* MakeField(IHTMLElement* element);
IDispatch* MakeFrameWindow(IHTMLWindow2* window, bool newLayout);

// A document: the same positions in both layouts.
template <bool kNew>
class PieDocument final : public com::Object<IPIEDocument> {
 public:
  explicit PieDocument(IHTMLDocument2* document) : document_(document) { document_->AddRef(); }
  QX_HTML_NO_TYPE_INFO
  HRESULT get_forms(IDispatch** forms) override {
    if (!forms) return E_POINTER;
    *forms = nullptr;
    IHTMLElementCollection* all = nullptr;
    HRESULT hr = document_->get_forms(&all);
    // A call that succeeds but yields no collection is turned into E_FAIL, so the host never sees
    // success with a null pointer from here.
    if (FAILED(hr) || !all) return FAILED(hr) ? hr : E_FAIL;
    std::vector<IDispatch*> items = Snapshot<IHTMLElementCollection, IHTMLFormElement>(
        all, IID_IHTMLFormElement, [](IHTMLFormElement* form) { return MakeForm<kNew>(form); });
    all->Release();
    return Out(forms, MakeCollection<kNew>(std::move(items)));
  }
  HRESULT get_frames(IDispatch** frames) override {
    if (!frames) return E_POINTER;
    *frames = nullptr;
    IHTMLFramesCollection2* all = nullptr;
    HRESULT hr = document_->get_frames(&all);
    if (FAILED(hr) || !all) return FAILED(hr) ? hr : E_FAIL;
    // Snapshot doesn't fit here: this collection's item takes its index by pointer and returns the
    // window inside a VARIANT, which has to be checked for VT_DISPATCH before its pointer is used.
    std::vector<IDispatch*> items;
    LONG count = 0;
    all->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      VARIANT index, window;
      VariantInit(&index);
      VariantInit(&window);
      index.vt = VT_I4;
      index.lVal = i;
      IHTMLWindow2* frame = nullptr;
      if (SUCCEEDED(all->item(&index, &window)) && window.vt == VT_DISPATCH && window.pdispVal &&
          SUCCEEDED(window.pdispVal->QueryInterface(IID_IHTMLWindow2, reinterpret_cast<void**>(&frame)))) {
        if (IDispatch* made = MakeFrameWindow(frame, kNew)) items.push_back(made);
        frame->Release();
      }
      // Drops the reference the VARIANT holds on the window. The one from QueryInterface is
      // separate and was released above, and the made frame window holds its own.
      VariantClear(&window);
    }
    all->Release();
    return Out(frames, MakeCollection<kNew>(std::move(items)));
  }
  HRESULT get_URL(BSTR* url) override {
    if (!url) return E_POINTER;
    *url = nullptr;
    return document_->get_URL(url);
  }

 private:
  ~PieDocument() override { document_->Release(); }
  // A null object means that making it failed, so the host gets null together with E_OUTOFMEMORY.
  static HRESULT Out(IDispatch** out, IDispatch* made) {
    *out = made;
    return made ? S_OK : E_OUTOFMEMORY;
  }
  IHTMLDocument2* document_;
};

// The two layouts use different collection interfaces. Choosing the base here lets one class body
// serve both, so every method marked override must exist with the same signature in each.
template <bool kNew>
using CollectionBase = std::conditional_t<kNew, IPIECollection, IPIECollectionOld>;

// A collection: what it held when the host read it.
template <bool kNew>
class PieCollection final : public com::Object<CollectionBase<kNew>> {
 public:
  // Takes over the one reference each item carries, without adding any. The destructor gives them
  // back.
  explicit PieCollection(std::vector<IDispatch*> items) : items_(std::move(items)) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT get_length(LONG* count) override {
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  // Hands out the same object each time an index is read, with a fresh reference that the caller
  // must release.
  HRESULT item(VARIANT index, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    // The index must arrive as VT_UINT; a VT_I4 is refused even when its number would fit. With
    // three items, 0 to 2 are accepted and 3 gives E_INVALIDARG, and an empty collection refuses
    // every index.
    if (index.vt != VT_UINT || index.uintVal >= items_.size()) return E_INVALIDARG;
    *item = items_[index.uintVal];
    (*item)->AddRef();
    return S_OK;
  }

 private:
  ~PieCollection() override {
    for (IDispatch* each : items_) each->Release();
  }
  std::vector<IDispatch*> items_;
};

class PieFrameWindow final : public com::Object<IPIEFrameWindow> {
 public:
  // The layout is kept so that documents reached through this frame are made in the same layout as
  // the one it came from.
  PieFrameWindow(IHTMLWindow2* window, bool newLayout) : window_(window), new_(newLayout) { window_->AddRef(); }
  QX_HTML_NO_TYPE_INFO
  HRESULT get_document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = nullptr;
    // The engine is asked on every call and nothing is cached, so the host gets the document the
    // window reports at that moment.
    IHTMLDocument2* inner = nullptr;
    HRESULT hr = window_->get_document(&inner);
    if (FAILED(hr) || !inner) return FAILED(hr) ? hr : E_FAIL;
    *document = MakePieDocument(inner, new_);
    inner->Release();
    return *document ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT navigate(BSTR url) override {
    // Null and empty addresses are refused here and don't reach the engine's window.
    if (!url || SysStringLen(url) == 0) return E_INVALIDARG;
    return window_->navigate(url);
  }

 private:
  ~PieFrameWindow() override { window_->Release(); }
  IHTMLWindow2* window_;
  bool new_;
};

template <bool kNew>
using FormBase = std::conditional_t<kNew, IPIEForm, IPIEFormOld>;

template <bool kNew>
class PieForm final : public com::Object<FormBase<kNew>, IPIEElement> {
 public:
  explicit PieForm(IHTMLFormElement* form) : form_(form) { form_->AddRef(); }
  QX_HTML_NO_TYPE_INFO
  HRESULT get_name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    return form_->get_name(name);
  }
  HRESULT get_id(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    // The id is read through the form's element interface, held only for this call.
    IHTMLElement* element = nullptr;
    HRESULT hr = form_->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&element));
    if (FAILED(hr)) return hr;
    hr = element->get_id(id);
    element->Release();
    return hr;
  }
  HRESULT get_elements(IDispatch** elements) override {
    if (!elements) return E_POINTER;
    *elements = nullptr;
    // Every item that answers IHTMLElement is wrapped, including those whose kind is kOther. The
    // list is taken anew on each call, so two reads give separate collections with separate field
    // objects.
    std::vector<IDispatch*> items = Snapshot<IHTMLFormElement, IHTMLElement>(
        form_, IID_IHTMLElement, [](IHTMLElement* element) { return MakeField<kNew>(element); });
    *elements = MakeCollection<kNew>(std::move(items));
    return *elements ? S_OK : E_OUTOFMEMORY;
  }

 private:
  ~PieForm() override { form_->Release(); }
  IHTMLFormElement* form_;
};

template <bool kNew>
using FieldBase = std::conditional_t<kNew, IPIEFormField, IPIEFormFieldOld>;
template <bool kNew>
using ButtonBase = std::conditional_t<kNew, IPIEButton, IPIEButtonOld>;
template <bool kNew>
using CheckBase = std::conditional_t<kNew, IPIECheck, IPIECheckOld>;

// A form field: the form-field and element interfaces always, and the one
// interface of its kind.
template <bool kNew>
class PieField final : public com::Object<FieldBase<kNew>, IPIEElement, ButtonBase<kNew>, CheckBase<kNew>,
                                          IPIESelect, IPIETextArea, IPIETextInput, IPIEHidden> {
  using Base = com::Object<FieldBase<kNew>, IPIEElement, ButtonBase<kNew>, CheckBase<kNew>, IPIESelect,
                           IPIETextArea, IPIETextInput, IPIEHidden>;

 public:
  explicit PieField(IHTMLElement* element) : element_(element) {
    element_->AddRef();
    // Kind and type are settled once, here. A script that changes an input's type later alters
    // neither the answer of get_type nor the interfaces this object offers; a fresh read of the
    // form's elements does.
    kind_ = KindOf(element_, &type_);
  }
  QX_HTML_NO_TYPE_INFO
  HRESULT get_value(BSTR* value) override { return Attribute(u"value", value); }
  HRESULT get_name(BSTR* name) override { return Attribute(u"name", name); }
  HRESULT get_id(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    return element_->get_id(id);
  }
  HRESULT get_type(BSTR* type) override { return OutText(type, type_); }
  HRESULT get_disabled(VARIANT_BOOL* disabled) override {
    if (!disabled) return E_POINTER;
    // The presence of the attribute decides, not its text: a string value of "false" still reads
    // as disabled, and only an empty or null VARIANT reads as enabled.
    BSTR name = SysAllocString(u"disabled");
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = element_->getAttribute(name, 0, &value);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    *disabled = value.vt == VT_EMPTY || value.vt == VT_NULL ? VARIANT_FALSE : VARIANT_TRUE;
    VariantClear(&value);
    return S_OK;
  }
  HRESULT click() override { return element_->click(); }

 protected:
  // Answers interface queries; null means not offered. IUnknown and IDispatch go to the field base
  // every time, because COM identity needs one fixed pointer and the class inherits IDispatch
  // along several paths. The kind-specific interfaces are offered only when the kind matches, so a
  // host can tell a check box from a text field by what it answers.
  void* Find(REFIID iid) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPIEFormField)
      return static_cast<FieldBase<kNew>*>(this);
    if (iid == IID_IPIEElement) return static_cast<IPIEElement*>(this);
    if (iid == IID_IPIEButton) return kind_ == FieldKind::kButton ? static_cast<ButtonBase<kNew>*>(this) : nullptr;
    if (iid == IID_IPIECheck) return kind_ == FieldKind::kCheck ? static_cast<CheckBase<kNew>*>(this) : nullptr;
    if (iid == IID_IPIESelect) return kind_ == FieldKind::kSelect ? static_cast<IPIESelect*>(this) : nullptr;
    if (iid == IID_IPIETextArea) return kind_ == FieldKind::kTextArea ? static_cast<IPIETextArea*>(this) : nullptr;
    if (iid == IID_IPIETextInput) return kind_ == FieldKind::kText ? static_cast<IPIETextInput*>(this) : nullptr;
    if (iid == IID_IPIEHidden) return kind_ == FieldKind::kHidden ? static_cast<IPIEHidden*>(this) : nullptr;
    return nullptr;
  }

 private:
  ~PieField() override { element_->Release(); }
  // The value and name as the field holds them now (a script's change
  // included); the value of a select is its chosen option's.
  HRESULT Attribute(const char16_t* which, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The first letter is enough to tell "value" from "name", the two names passed in. Another
    // attribute beginning with "v" would wrongly take the value path, so compare in full before
    // adding one.
    const bool value = which[0] == u'v';
    if (value) {
      if (kind_ == FieldKind::kSelect) {
        IHTMLSelectElement* select = nullptr;
        if (SUCCEEDED(element_->QueryInterface(IID_IHTMLSelectElement, reinterpret_cast<void**>(&select)))) {
          HRESULT hr = select->get_value(out);
          select->Release();
          return hr;
        }
      }
      if (kind_ == FieldKind::kTextArea) {
        IHTMLTextAreaElement* area = nullptr;
        if (SUCCEEDED(element_->QueryInterface(IID_IHTMLTextAreaElement, reinterpret_cast<void**>(&area)))) {
          HRESULT hr = area->get_value(out);
          area->Release();
          return hr;
        }
      }
      // Reached by the remaining kinds, and by a select or text area whose own interface couldn't
      // be had. An element that isn't an input falls through to the plain attribute below.
      IHTMLInputElement* input = nullptr;
      if (SUCCEEDED(element_->QueryInterface(IID_IHTMLInputElement, reinterpret_cast<void**>(&input)))) {
        HRESULT hr = input->get_value(out);
        input->Release();
        return hr;
      }
    }
    BSTR name = SysAllocString(reinterpret_cast<const WCHAR*>(which));
    VARIANT attribute;
    VariantInit(&attribute);
    HRESULT hr = element_->getAttribute(name, 0, &attribute);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    *out = attribute.vt == VT_BSTR ? SysAllocString(attribute.bstrVal) : nullptr;
    VariantClear(&attribute);
    return S_OK;
  }

  IHTMLElement* element_;
  FieldKind kind_ = FieldKind::kOther;
  std::u16string type_;
};

template <bool kNew>
IDispatch* MakeCollection(std::vector<IDispatch*> items) {
  // The list is copied, not moved, so the pointers are still here to be released if the allocation
  // fails. On success the collection owns the references and the local list is simply dropped,
  // with no extra AddRef or Release.
  auto* made = new (std::nothrow) PieCollection<kNew>(items);
  if (!made)
    for (IDispatch* each : items) each->Release();
  return made ? static_cast<CollectionBase<kNew>*>(made) : nullptr;
}

template <bool kNew>
IDispatch* MakeForm(IHTMLFormElement* form) {
  auto* made = new (std::nothrow) PieForm<kNew>(form);
  return made ? static_cast<FormBase<kNew>*>(made) : nullptr;
}

template <bool kNew>
IDispatch* MakeField(IHTMLElement* element) {
  // The cast names the field base because a plain conversion to IDispatch would be ambiguous among
  // the many bases. On a failed allocation the null makes Snapshot leave this field out.
  auto* made = new (std::nothrow) PieField<kNew>(element);
  return made ? static_cast<FieldBase<kNew>*>(made) : nullptr;
}

// Not a template, unlike the other makers: the frame window's interface is the same in both
// layouts, and the flag only matters for the documents it makes.
IDispatch* MakeFrameWindow(IHTMLWindow2* window, bool newLayout) {
  auto* made = new (std::nothrow) PieFrameWindow(window, newLayout);
  return made ? static_cast<IPIEFrameWindow*>(made) : nullptr;
}

}  // namespace

// Turns the run-time layout flag into the template argument that everything made from this
// document then inherits. Returns null for a null document or a failed allocation. The new object
// holds its own reference on the engine's document, so the caller may release its own afterwards.
IDispatch* MakePieDocument(IHTMLDocument2* document, bool newLayout) {
  if (!document) return nullptr;
  IPIEDocument* made = newLayout ? static_cast<IPIEDocument*>(new (std::nothrow) PieDocument<true>(document))
                                 : static_cast<IPIEDocument*>(new (std::nothrow) PieDocument<false>(document));
  return made;
}

}  // namespace qx::html
