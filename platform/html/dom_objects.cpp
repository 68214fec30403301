// The document, window, element, collection and text-range objects the
// kind-0 control hands to hosts, over the page model. Each holds its
// control's anchor and its page's lifetime: once either is gone its calls
// answer E_ACCESSDENIED instead of touching what is no more.
#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/html/editing.h"
#include "platform/html/forms.h"
#include "platform/html/web_browser_internal.h"
#include "platform/inet/urlmon.h"

namespace qx::html {

namespace {

constexpr HRESULT kGone = E_ACCESSDENIED;

// The flag expires together with its document, so this has to be asked before a raw Node or
// Document pointer is followed. It says nothing about the control, which the callers test apart
// through the anchor.
bool Expired(const std::weak_ptr<const bool>& lifetime) { return lifetime.expired(); }

// Only a to z change; a letter outside ASCII stays as it is, and the length stays the same.
std::u16string UpperAscii(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// Takes over the caller's reference to `value`: it goes to `out`, or is released when there is
// nowhere to put it, so a new object can be passed straight in. A null value is stored and still
// answers S_OK, which is how a missing element reads as null. T is spelled out at calls where the
// object's type differs from the out pointer's, as deduction would find two types.
template <class T>
HRESULT Out(T** out, T* value) {
  if (!out) {
    if (value) value->Release();
    return E_POINTER;
  }
  *out = value;
  return S_OK;
}

// The null test comes before MakeBstr, so no string is allocated that nobody could free. The
// string stored belongs to the caller.
HRESULT OutText(BSTR* out, const std::u16string& text) {
  if (!out) return E_POINTER;
  *out = MakeBstr(text);
  return S_OK;
}

// Any element but an input answers false before its type is looked at. The types are compared
// whole, so callers pass them in lower case.
bool IsInput(const Node* n, std::initializer_list<const char*> types) {
  if (!n->IsElement("input")) return false;
  std::u16string type = InputType(n);
  for (const char* t : types)
    if (EqualsAscii(type, t)) return true;
  return false;
}

bool IsOptionButton(const Node* n) { return IsInput(n, {"checkbox", "radio"}); }

// An attribute value as the control writes it in outer HTML: bare when it
// holds no space, quote or angle bracket, else in double quotes.
std::u16string AttributeText(const std::u16string& value) {
  // An empty value is not bare, so it comes out as two quotes. For example 10 stays bare, while a
  // b is quoted; an equals sign or a backquote forces quotes as well.
  bool bare = !value.empty() && value.find_first_of(u" \t\r\n\"'<>=`") == std::u16string::npos;
  if (bare) return value;
  std::u16string quoted = u"\"";
  for (char16_t c : value) {
    if (c == u'"') quoted += u"&quot;";
    else if (c == u'&') quoted += u"&amp;";
    else quoted += c;
  }
  return quoted + u"\"";
}

// A form control's outer HTML carries its current value (and checked
// state) in place of the markup's, value first, as hosts read it back.
std::u16string ControlOuterHtml(const Node* n) {
  // A text input of type text and name q whose value is now a b gives, between the angle brackets,
  // INPUT value="a b" type=text name=q.
  std::u16string html = u"<" + UpperAscii(n->name);
  const std::u16string value = GetValue(n);
  // An empty value writes no attribute at all, so a field that was cleared does not show its
  // markup's value. A file input's value is left out too.
  if (!value.empty() && !IsInput(n, {"file"})) html += u" value=" + AttributeText(value);
  for (const Attribute& a : n->attributes) {
    // The markup's value and checked state are dropped whether or not a current one was written,
    // as they may be out of date. Everything else keeps its order.
    if (EqualsAscii(a.name, "value") || EqualsAscii(a.name, "checked")) continue;
    html += u" " + a.name;
    if (!a.value.empty()) html += u"=" + AttributeText(a.value);
  }
  if (IsOptionButton(n) && GetChecked(n)) html += u" CHECKED";
  return html + u">";
}

// Collections pick by index (VT_I4), or by id or name (VT_BSTR) with an
// optional index among the matches.
HRESULT PickItem(const AnchorRef& anchor, const std::vector<Node*>& items, const VARIANT& name, const VARIANT& index,
                 IDispatch** element) {
  if (!element) return E_POINTER;
  *element = nullptr;
  Node* found = nullptr;
  if (name.vt == VT_I4) {
    // An index out of range is no error: the answer is S_OK with a null element. The second
    // argument is not looked at here.
    if (name.lVal >= 0 && static_cast<size_t>(name.lVal) < items.size()) found = items[name.lVal];
  } else if (name.vt == VT_BSTR) {
    const std::u16string wanted = FromBstr(name.bstrVal);
    // `skip` counts the matches still to pass over. With ids a, b, a, the name a and index 1, the
    // first a takes it from 1 to 0 and the third item is picked. An absent index means 0, the
    // first match.
    LONG skip = index.vt == VT_I4 ? index.lVal : 0;
    if (index.vt != VT_I4 && index.vt != VT_EMPTY && index.vt != VT_NULL) return E_INVALIDARG;
    for (Node* n : items)
      if (n->Attr("id") == wanted || n->Attr("name") == wanted) {
        if (skip-- == 0) {
          found = n;
          break;
        }
      }
  } else {
    return E_INVALIDARG;
  }
  // The object is made only once an item is picked, and its reference passes to the caller.
  if (found) *element = MakeElementObject(anchor, found);
  return S_OK;
}

// A window's and a document's service: the IWebBrowser2 of their frame.
HRESULT FrameBrowserService(WebBrowserControl* control, Context* context, REFIID iid, void** object) {
  // The callers pass a null control when their object is no longer live, which turns into kGone
  // here. `context` is used only after that test, since a dead one may not be followed.
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!control) return kGone;
  IWebBrowser2* browser = control->BrowserObjectOf(context);
  if (!browser) return E_NOINTERFACE;
  HRESULT hr = browser->QueryInterface(iid, object);
  // BrowserObjectOf hands over a reference of its own. QueryInterface has taken another for the
  // caller if it succeeded, so this one is given back either way.
  browser->Release();
  return hr;
}

// --- a text field's text

class TextRange final : public com::Object<IHTMLTxtRange> {
 public:
  // The range always covers the whole field: it has no start or end of its own, and reading,
  // writing and selecting all work on the field's full current value.
  TextRange(const AnchorRef& anchor, Node* field)
      : anchor_(anchor), field_(field), hold_(field), lifetime_(field->document->Lifetime()) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT get_text(BSTR* text) override {
    if (!Live()) return kGone;
    return OutText(text, GetValue(field_));
  }
  HRESULT put_text(BSTR text) override {
    if (!Live()) return kGone;
    SetValue(field_, FromBstr(text));
    anchor_->control->PageChanged();
    return S_OK;
  }
  HRESULT select() override {
    if (!Live()) return kGone;
    // The selection is kept on the node as offsets in UTF-16 units, so a value of five units is
    // selected as 0 to 5. Any other object for the same field sees it too.
    field_->selectionStart = 0;
    field_->selectionEnd = GetValue(field_).size();
    anchor_->control->PageChanged();
    return S_OK;
  }

 protected:
  // IDispatch is a base of the interface, not one in the class's list, so it is answered here; the
  // rest goes to the base class. The other classes here do the same.
  void* Find(REFIID iid) override { return iid == IID_IDispatch ? static_cast<IHTMLTxtRange*>(this) : Object::Find(iid); }

 private:
  // The hold keeps the node from being freed while its document lives, but does not keep the
  // document. So `field_` may be followed only after this has answered true.
  bool Live() const { return anchor_->control && !Expired(lifetime_); }
  AnchorRef anchor_;
  Node* field_;
  NodeRef hold_;  // a field a script removes stays for as long as this does
  std::weak_ptr<const bool> lifetime_;
};

// --- collections

class Collection final : public com::Object<IHTMLElementCollection> {
 public:
  Collection(const AnchorRef& anchor, const Document& document, std::vector<Node*> items)
      : anchor_(anchor), lifetime_(document.Lifetime()), items_(std::move(items)) {
    // Walks the member, as the parameter has been moved from by now. Each node gets a hold of its
    // own, because a script may cut the items out one by one into separate subtrees.
    for (Node* n : items_) holds_.emplace_back(n);
  }
  QX_HTML_NO_TYPE_INFO
  HRESULT get_length(LONG* length) override {
    // The list was taken when the collection was made, so length and indexes stay put while
    // scripts change the page. A later change shows only in a new collection.
    if (!length) return E_POINTER;
    if (!Live()) return kGone;
    *length = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override {
    if (!Live()) return kGone;
    return PickItem(anchor_, items_, name, index, element);
  }

 protected:
  void* Find(REFIID iid) override {
    return iid == IID_IDispatch ? static_cast<IHTMLElementCollection*>(this) : Object::Find(iid);
  }

 private:
  bool Live() const { return anchor_->control && !Expired(lifetime_); }
  AnchorRef anchor_;
  std::weak_ptr<const bool> lifetime_;
  std::vector<Node*> items_;
  std::vector<NodeRef> holds_;  // what the page had stays for as long as this does
};

// Unlike Collection this keeps no list: each call reads the context's frames as they are now, so
// the length and the meaning of an index can change between two calls.
class FramesCollection final : public com::Object<IHTMLFramesCollection2> {
 public:
  FramesCollection(const AnchorRef& anchor, Context* context) : anchor_(anchor), context_(context) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT get_length(LONG* length) override {
    if (!length) return E_POINTER;
    if (!Live()) return kGone;
    *length = static_cast<LONG>(context_->frames.size());
    return S_OK;
  }
  HRESULT item(VARIANT* index, VARIANT* window) override {
    if (!index || !window) return E_POINTER;
    // Set to empty before any failure can return, so the caller can clear the variant whatever the
    // answer. Its old content is not freed, as VariantInit only overwrites.
    VariantInit(window);
    if (!Live()) return kGone;
    Context* found = nullptr;
    if (index->vt == VT_I4) {
      // A bad index is an error here, as is an unknown name below, where PickItem would answer
      // S_OK and null. The sign is tested first, because a negative number cast to size_t would
      // become a huge one.
      if (index->lVal < 0 || static_cast<size_t>(index->lVal) >= context_->frames.size()) return E_INVALIDARG;
      found = context_->frames[index->lVal].get();
    } else if (index->vt == VT_BSTR) {
      const std::u16string name = FromBstr(index->bstrVal);
      for (auto& f : context_->frames)
        if (f->name == name) found = f.get();
      if (!found) return E_INVALIDARG;
    } else {
      return E_INVALIDARG;
    }
    window->vt = VT_DISPATCH;
    window->pdispVal = MakeWindowObject(anchor_, found);
    return S_OK;
  }

 protected:
  void* Find(REFIID iid) override {
    return iid == IID_IDispatch ? static_cast<IHTMLFramesCollection2*>(this) : Object::Find(iid);
  }

 private:
  // The context is a bare pointer that may outlive what it points to, so it is only handed to
  // ContextAlive for the test and followed after that has said yes. Window and FrameBrowser test
  // theirs the same way.
  bool Live() const { return anchor_->control && anchor_->control->ContextAlive(context_); }
  AnchorRef anchor_;
  Context* context_;
};

// --- the window of a browsing context

class Window final : public com::Object<IHTMLWindow2, IServiceProvider> {
 public:
  // Tied to the browsing context and not to a document, so the same window object goes on working
  // when its context shows another page. Document objects do not.
  Window(const AnchorRef& anchor, Context* context) : anchor_(anchor), context_(context) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT get_document(IHTMLDocument2** document) override {
    if (!Live()) return kGone;
    return Out(document, MakeDocumentObject(anchor_, context_));
  }
  HRESULT get_frames(IHTMLFramesCollection2** frames) override {
    if (!Live()) return kGone;
    return Out<IHTMLFramesCollection2>(frames, new (std::nothrow) FramesCollection(anchor_, context_));
  }
  HRESULT get_name(BSTR* name) override {
    if (!Live()) return kGone;
    return OutText(name, context_->name);
  }
  HRESULT execScript(BSTR code, BSTR language, VARIANT* result) override {
    // The result is set to empty and stays so: the value of the script is not handed back. This
    // comes first, so that the failures below leave a valid variant as well.
    if (result) VariantInit(result);
    if (!code) return E_INVALIDARG;
    if (!Live()) return kGone;
    WebBrowserControl* control = anchor_->control;
    // Counts down on the control: with a setting of 2, the first two calls on live windows are
    // refused and the third runs. A window that is gone has returned already and uses none up.
    if (control->Quirks().execScriptDenials > 0) {
      --control->Quirks().execScriptDenials;
      return E_ACCESSDENIED;
    }
    WebBrowserControl::Entered entered(control);
    HRESULT hr = control->Engine().ExecScript(*context_, FromBstr(code), language ? FromBstr(language) : u"");
    // The script may have brought the control down, so the anchor is asked again instead of going
    // on with the pointer saved above.
    if (anchor_->control) anchor_->control->PageChanged();
    return hr;
  }
  HRESULT navigate(BSTR url) override {
    if (!url || SysStringLen(url) == 0) return E_INVALIDARG;
    if (!Live()) return kGone;
    WebBrowserControl* control = anchor_->control;
    NavigationRequest request;
    // A relative address is resolved against the page shown now; a context with no page yet takes
    // it as given.
    request.url = context_->document ? ResolveUrl(*context_->document, FromBstr(url)) : FromBstr(url);
    request.target = u"_self";
    WebBrowserControl::Entered entered(control);
    control->Engine().Navigate(std::move(request), context_);
    return S_OK;
  }
  HRESULT QueryService(REFGUID, REFIID iid, void** object) override {
    // The service id is not looked at; the interface id alone decides what comes back.
    return FrameBrowserService(Live() ? anchor_->control : nullptr, context_, iid, object);
  }

 protected:
  void* Find(REFIID iid) override { return iid == IID_IDispatch ? static_cast<IHTMLWindow2*>(this) : Object::Find(iid); }

 private:
  bool Live() const { return anchor_->control && anchor_->control->ContextAlive(context_); }
  AnchorRef anchor_;
  Context* context_;
};

// --- a document

class DocumentObject final : public com::Object<IHTMLDocument2, IOleCommandTarget, IServiceProvider, IPersistStreamInit> {
 public:
  // Needs a context that has a document, which MakeDocumentObject checks. `document_` must stay
  // declared before `lifetime_`: members are initialized in that order, and the second reads the
  // first.
  DocumentObject(const AnchorRef& anchor, Context* context)
      : anchor_(anchor), context_(context), document_(context->document.get()), lifetime_(document_->Lifetime()) {}
  QX_HTML_NO_TYPE_INFO

  HRESULT get_Script(IDispatch** window) override {
    if (!Live()) return kGone;
    return Out<IDispatch>(window, MakeWindowObject(anchor_, context_));
  }
  HRESULT get_all(IHTMLElementCollection** all) override {
    if (!Live()) return kGone;
    return Out<IHTMLElementCollection>(all, new (std::nothrow) Collection(anchor_, *document_, document_->All()));
  }
  HRESULT get_body(IHTMLElement** body) override {
    if (!Live()) return kGone;
    // A page without a body gives a null element, and the answer is still S_OK.
    return Out(body, MakeElementObject(anchor_, document_->Body()));
  }
  HRESULT get_documentElement(IHTMLElement** root) override {
    if (!Live()) return kGone;
    return Out(root, MakeElementObject(anchor_, document_->DocumentElement()));
  }
  HRESULT get_activeElement(IHTMLElement** active) override {
    if (!Live()) return kGone;
    // Nothing focused: the body is active.
    Node* element = document_->activeElement ? document_->activeElement : document_->Body();
    return Out(active, MakeElementObject(anchor_, element));
  }
  HRESULT get_forms(IHTMLElementCollection** forms) override {
    if (!Live()) return kGone;
    return Out<IHTMLElementCollection>(forms, new (std::nothrow) Collection(anchor_, *document_, Forms(*document_)));
  }
  HRESULT get_readyState(BSTR* state) override {
    if (!Live()) return kGone;
    ReadyState ready = document_->readyState;
    // A reference to the control's own counter, so all documents of the control draw on it. With 2
    // set, the first two reads of a complete page say interactive and the third says complete;
    // reads while the page is still loading use none up.
    int& lag = anchor_->control->Quirks().notReadyReads;
    if (ready == ReadyState::Complete && lag > 0) {
      --lag;
      ready = ReadyState::Interactive;
    }
    // In the order of the ReadyState values, which index it: a change to either must be made in
    // both.
    const char16_t* names[] = {u"loading", u"interactive", u"complete"};
    return OutText(state, names[static_cast<int>(ready)]);
  }
  HRESULT get_frames(IHTMLFramesCollection2** frames) override {
    if (!Live()) return kGone;
    return Out<IHTMLFramesCollection2>(frames, new (std::nothrow) FramesCollection(anchor_, context_));
  }
  HRESULT get_URL(BSTR* url) override {
    if (!Live()) return kGone;
    return OutText(url, context_->url);
  }
  HRESULT get_title(BSTR* title) override {
    if (!Live()) return kGone;
    return OutText(title, Title(*document_));
  }
  HRESULT get_parentWindow(IHTMLWindow2** window) override {
    if (!Live()) return kGone;
    return Out(window, MakeWindowObject(anchor_, context_));
  }
  HRESULT elementFromPoint(LONG x, LONG y, IHTMLElement** element) override {
    if (!element) return E_POINTER;
    *element = nullptr;
    if (!Live()) return kGone;
    PageView& view = anchor_->control->View();
    // Brings the layout up to date first, so that the point is tested against the page as it is
    // now and not as it was last laid out.
    view.Update();
    RECT area{};
    if (!view.AreaOf(*context_, area)) return S_OK;
    Node* found = nullptr;
    if (PageLayout* layout = view.LayoutOf(*context_)) {
      found = layout->ElementAtPoint(x, y);
    } else {
      // A frameset: the frame whose area holds the point.
      for (auto& frame : context_->frames) {
        RECT inner{};
        // The point is relative to this document's area, while the frames' areas are the view's.
        // In a document whose area starts at 100, 50, the point 10, 20 is tested as 110, 70.
        // PtInRect leaves out the right and bottom edges, so a shared border counts for one frame.
        POINT point{x + area.left, y + area.top};
        if (view.AreaOf(*frame, inner) && PtInRect(&inner, point)) found = frame->frameElement.get();
      }
    }
    *element = MakeElementObject(anchor_, found);
    return S_OK;
  }

  // IOleCommandTarget: the text size.
  HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT*) override {
    if (group) return OLECMDERR_E_UNKNOWNGROUP;
    if (!commands && count) return E_POINTER;
    // Each command is answered from its id alone, so this works without a live page. Any command
    // but the zoom is marked as not supported, by 0, and the call still succeeds.
    for (ULONG i = 0; i < count; ++i)
      commands[i].cmdf = commands[i].cmdID == OLECMDID_ZOOM ? (OLECMDF_SUPPORTED | OLECMDF_ENABLED) : 0;
    return S_OK;
  }
  HRESULT Exec(const GUID* group, DWORD command, DWORD, VARIANT* in, VARIANT* out) override {
    if (group) return OLECMDERR_E_UNKNOWNGROUP;
    if (command != OLECMDID_ZOOM) return OLECMDERR_E_NOTSUPPORTED;
    if (!Live()) return kGone;
    WebBrowserControl* control = anchor_->control;
    if (in && in->vt != VT_EMPTY && in->vt != VT_NULL) {
      // Levels run from 0 to kZoomLevels - 1. A number of another variant type is refused, not
      // converted.
      if (in->vt != VT_I4 || in->lVal < 0 || in->lVal >= kZoomLevels) return E_INVALIDARG;
      WebBrowserControl::Entered entered(control);
      control->SetZoomLevel(in->lVal);
    }
    if (out) {
      // Runs after the level was set, so one call can set it and read back the result.
      // VariantClear frees what `out` held, so the caller must pass an initialized variant.
      VariantClear(out);
      out->vt = VT_I4;
      out->lVal = control->ZoomLevel();
    }
    return S_OK;
  }

  // IServiceProvider: the IWebBrowser2 of the document's frame.
  HRESULT QueryService(REFGUID, REFIID iid, void** object) override {
    return FrameBrowserService(Live() ? anchor_->control : nullptr, context_, iid, object);
  }

  // IPersistStreamInit: the page's bytes as they were received.
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = GUID_NULL;
    return S_OK;
  }
  HRESULT IsDirty() override { return S_FALSE; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  // Writes the bytes that came from the server, not the tree: what a script or a person changed on
  // the page is not in them. GetSizeMax gives the length of the same bytes.
  HRESULT Save(IStream* stream, BOOL) override {
    if (!stream) return E_POINTER;
    if (!Live()) return kGone;
    return WriteBytes(stream, document_->sourceBytes);
  }
  HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
    if (!size) return E_POINTER;
    if (!Live()) return kGone;
    size->QuadPart = document_->sourceBytes.size();
    return S_OK;
  }
  HRESULT InitNew() override { return E_NOTIMPL; }

 protected:
  void* Find(REFIID iid) override {
    if (iid == IID_IDispatch) return static_cast<IHTMLDocument2*>(this);
    // IPersist is the base of IPersistStreamInit and is not in the class's list itself, so it
    // needs a line of its own.
    if (iid == IID_IPersist) return static_cast<IPersistStreamInit*>(this);
    return Object::Find(iid);
  }

 private:
  // The order matters: the context is followed only once ContextAlive has answered. The last test
  // ends this object when its context moves on to another page, even if the old document is still
  // alive somewhere.
  bool Live() const {
    return anchor_->control && !Expired(lifetime_) && anchor_->control->ContextAlive(context_) &&
           context_->document.get() == document_;
  }
  AnchorRef anchor_;
  Context* context_;
  Document* document_;
  std::weak_ptr<const bool> lifetime_;
};

// --- an element

class Element final
    : public com::Object<IHTMLElement, IHTMLElement2, IHTMLFrameElement, IHTMLInputElement, IHTMLInputTextElement,
                         IHTMLInputFileElement, IHTMLTextAreaElement, IHTMLSelectElement, IHTMLOptionButtonElement,
                         IHTMLFormElement> {
 public:
  // One object serves every kind of element and carries all the interfaces; Find decides by the
  // tag which of them a host gets to see.
  Element(const AnchorRef& anchor, Node* node)
      : anchor_(anchor), node_(node), hold_(node), lifetime_(node->document->Lifetime()) {}
  QX_HTML_NO_TYPE_INFO

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // A frame element answers its page's browser.
    if (iid == IID_IWebBrowser2 && (node_->IsElement("frame") || node_->IsElement("iframe"))) {
      *object = nullptr;
      Context* frame = Live() ? FrameContext() : nullptr;
      // The browser is a separate object with its own reference count. The reference
      // BrowserObjectOf gives is passed on to the caller, so it is not released here.
      IWebBrowser2* browser = frame ? anchor_->control->BrowserObjectOf(frame) : nullptr;
      if (!browser) return E_NOINTERFACE;
      *object = browser;
      return S_OK;
    }
    return Object::QueryInterface(iid, object);
  }

  // IHTMLElement
  HRESULT get_id(BSTR* id) override { return Live() ? OutText(id, node_->Attr("id")) : kGone; }
  HRESULT get_tagName(BSTR* tag) override { return Live() ? OutText(tag, UpperAscii(node_->name)) : kGone; }
  HRESULT get_parentElement(IHTMLElement** parent) override {
    if (!Live()) return kGone;
    // The root element's parent is the document node, which is no element, so the walk up ends
    // there with null and S_OK.
    Node* p = node_->parent && node_->parent->type == NodeType::Element ? node_->parent : nullptr;
    return Out(parent, MakeElementObject(anchor_, p));
  }
  HRESULT get_document(IDispatch** document) override {
    if (!Live()) return kGone;
    Context* context = anchor_->control->Engine().ContextOf(node_->document);
    // Null with S_OK when no browsing context shows the node's document.
    return Out<IDispatch>(document, context ? MakeDocumentObject(anchor_, context) : nullptr);
  }
  HRESULT click() override {
    return Run([&](Browser& engine) { engine.Click(node_); });
  }
  HRESULT get_sourceIndex(LONG* index) override {
    // Gives -1 for an element a script has taken out of the tree, which this object still holds.
    return Read(index, [&] { return static_cast<LONG>(node_->document->SourceIndex(node_)); });
  }
  HRESULT get_innerText(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!Live()) return kGone;
    // An input holds no text of its own: its value is in its outer HTML.
    if (node_->IsElement("input")) return DISP_E_MEMBERNOTFOUND;
    // What is typed in a text area is in its control state and not in its child nodes, so the
    // current value is read instead of the text below it.
    if (node_->IsElement("textarea")) return OutText(text, GetValue(node_));
    return OutText(text, InnerText(node_));
  }
  HRESULT put_innerText(BSTR text) override {
    return Change([&] {
      // A text field keeps its nodes and gets a new value; any other element has its content
      // replaced by the text.
      if (IsTextField(node_)) SetValue(node_, FromBstr(text));
      else SetInnerText(node_, FromBstr(text));
    });
  }
  HRESULT get_outerHTML(BSTR* html) override {
    if (!Live()) return kGone;
    if (node_->IsElement("input")) return OutText(html, ControlOuterHtml(node_));
    return OutText(html, OuterHtml(node_));
  }
  HRESULT getAttribute(BSTR name, LONG, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);
    if (!name) return E_INVALIDARG;
    if (!Live()) return kGone;
    // Attribute names are stored in lower case, so the wanted one is lowered to match. The value
    // is the markup's: for what a field holds now, get_value is the one to ask.
    const std::u16string wanted = LowerAscii(FromBstr(name));
    for (const Attribute& a : node_->attributes)
      if (a.name == wanted) {
        value->vt = VT_BSTR;
        value->bstrVal = MakeBstr(a.value);
        return S_OK;
      }
    // An absent attribute is S_OK with a null variant, which a host can tell from one that is
    // present but empty, an empty string.
    value->vt = VT_NULL;
    return S_OK;
  }

  // IHTMLElement2
  HRESULT get_tabIndex(SHORT* index) override {
    // Clamped before the cast, which would otherwise wrap: 40000 reads as 32767 and not as -25536.
    return Read(index, [&] { return static_cast<SHORT>(std::clamp<long>(TabIndex(node_), -32768, 32767)); });
  }
  HRESULT put_tabIndex(SHORT index) override {
    if (!Live()) return kGone;
    // SetAttr tells the document of the change by itself, so its revision moves on without a call
    // here.
    node_->SetAttr("tabindex", WidenUtf8(std::to_string(index)));
    return S_OK;
  }
  HRESULT focus() override {
    return Run([&](Browser& engine) { engine.FocusElement(node_); });
  }
  HRESULT blur() override {
    return Run([&](Browser& engine) { engine.BlurElement(node_); });
  }
  HRESULT get_scrollLeft(LONG* left) override { return ScrollValue(left, 0); }
  HRESULT get_scrollTop(LONG* top) override { return ScrollValue(top, 1); }
  HRESULT get_scrollWidth(LONG* width) override { return ScrollValue(width, 2); }
  HRESULT get_scrollHeight(LONG* height) override { return ScrollValue(height, 3); }
  HRESULT put_scrollLeft(LONG left) override { return PutScroll(left, true); }
  HRESULT put_scrollTop(LONG top) override { return PutScroll(top, false); }
  HRESULT componentFromPoint(LONG x, LONG y, BSTR* component) override {
    if (!Live()) return kGone;
    PageLayout* layout = Layout();
    return OutText(component, layout ? layout->ComponentAtPoint(x, y) : std::u16string());
  }

  // IHTMLFrameElement
  HRESULT get_src(BSTR* src) override { return Live() ? OutText(src, node_->Attr("src")) : kGone; }
  HRESULT get_scrolling(BSTR* scrolling) override {
    return Live() ? OutText(scrolling, node_->Attr("scrolling")) : kGone;
  }
  HRESULT get_name(BSTR* name) override { return Live() ? OutText(name, node_->Attr("name")) : kGone; }

  // The form controls' members (one each, whatever interface reached them).
  HRESULT get_type(BSTR* type) override { return Live() ? OutText(type, InputType(node_)) : kGone; }
  HRESULT get_value(BSTR* value) override { return Live() ? OutText(value, GetValue(node_)) : kGone; }
  HRESULT put_value(BSTR value) override {
    return Change([&] { SetValue(node_, FromBstr(value)); });
  }
  HRESULT get_checked(VARIANT_BOOL* checked) override {
    return Read(checked, [&] { return GetChecked(node_) ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT put_checked(VARIANT_BOOL checked) override {
    return Change([&] { SetChecked(node_, checked != VARIANT_FALSE); });
  }
  HRESULT get_maxLength(LONG* length) override {
    return Read(length, [&] {
      long limit = MaxLength(node_);
      // A negative limit means there is none and reads as the largest LONG: -1 gives 2147483647,
      // while 10 stays 10. The larger values are cut to the same bound before the cast.
      return limit < 0 ? LONG{0x7FFFFFFF} : static_cast<LONG>(std::min<long>(limit, 0x7FFFFFFF));
    });
  }
  HRESULT select() override {
    return Change([&] {
      node_->selectionStart = 0;
      node_->selectionEnd = GetValue(node_).size();
    });
  }
  HRESULT createTextRange(IHTMLTxtRange** range) override {
    if (!Live()) return kGone;
    return Out<IHTMLTxtRange>(range, new (std::nothrow) TextRange(anchor_, node_));
  }
  HRESULT get_selectedIndex(LONG* index) override {
    return Read(index, [&] { return static_cast<LONG>(GetSelectedIndex(node_)); });
  }
  HRESULT put_selectedIndex(LONG index) override {
    // With three options -1 to 2 are taken, -1 standing for no selection. Options reads the node,
    // so Live is asked first; for a page that is gone the test is passed over and Change answers
    // kGone.
    if (Live() && (index < -1 || index >= static_cast<LONG>(Options(node_).size()))) return E_INVALIDARG;
    return Change([&] { SetSelectedIndex(node_, index); });
  }
  HRESULT get_length(LONG* length) override {
    return Read(length, [&] {
      // Both a form and a select reach this one member: a form counts its controls, anything else
      // its options.
      return static_cast<LONG>(node_->IsElement("form") ? FormElements(node_).size() : Options(node_).size());
    });
  }
  HRESULT get_indeterminate(VARIANT_BOOL* indeterminate) override {
    return Read(indeterminate, [&] { return node_->indeterminate ? VARIANT_TRUE : VARIANT_FALSE; });
  }
  HRESULT put_indeterminate(VARIANT_BOOL indeterminate) override {
    return Change([&] { node_->indeterminate = indeterminate != VARIANT_FALSE; });
  }
  HRESULT get_action(BSTR* action) override { return Live() ? OutText(action, node_->Attr("action")) : kGone; }
  HRESULT item(VARIANT name, VARIANT index, IDispatch** element) override {
    if (!Live()) return kGone;
    return PickItem(anchor_, FormElements(node_), name, index, element);
  }
  HRESULT submit() override {
    // As a script's form.submit(): no onsubmit.
    return Run([&](Browser& engine) { engine.Submit(node_, nullptr, 0, 0, false); });
  }
  HRESULT reset() override {
    return Change([&] { ResetForm(node_); });
  }

 protected:
  void* Find(REFIID iid) override {
    const Node* n = node_;
    // COM tells objects apart by their IUnknown pointer, so that must be the same one on each
    // call. The cast also picks one base, as IDispatch is reached through several of them.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLElement) return static_cast<IHTMLElement*>(this);
    if (iid == IID_IHTMLElement2) return static_cast<IHTMLElement2*>(this);
    if (iid == IID_IHTMLFrameElement && (n->IsElement("frame") || n->IsElement("iframe")))
      return static_cast<IHTMLFrameElement*>(this);
    if (iid == IID_IHTMLInputElement && n->IsElement("input")) return static_cast<IHTMLInputElement*>(this);
    if (iid == IID_IHTMLInputTextElement && n->IsElement("input") && IsTextField(n))
      return static_cast<IHTMLInputTextElement*>(this);
    if (iid == IID_IHTMLInputFileElement && IsInput(n, {"file"})) return static_cast<IHTMLInputFileElement*>(this);
    if (iid == IID_IHTMLTextAreaElement && n->IsElement("textarea")) return static_cast<IHTMLTextAreaElement*>(this);
    if (iid == IID_IHTMLSelectElement && n->IsElement("select")) return static_cast<IHTMLSelectElement*>(this);
    if (iid == IID_IHTMLOptionButtonElement && IsOptionButton(n)) return static_cast<IHTMLOptionButtonElement*>(this);
    if (iid == IID_IHTMLFormElement && n->IsElement("form")) return static_cast<IHTMLFormElement*>(this);
    // Ends in null and not in Object::Find, to which the other classes here turn, so that an
    // interface refused above for the wrong tag is not given out after all.
    return nullptr;
  }

 private:
  bool Live() const { return anchor_->control && !Expired(lifetime_); }
  // The shapes of the members: a value read, a change that repaints, a
  // call into the engine (which may reach the host).
  template <class T, class F>
  HRESULT Read(T* out, F value) {
    if (!out) return E_POINTER;
    if (!Live()) return kGone;
    *out = value();
    return S_OK;
  }
  template <class F>
  HRESULT Change(F change) {
    // Asks for the control only once, before the change, and uses it after. So a change passed in
    // must not be able to bring the control down; whatever may do that belongs in Run.
    if (!Live()) return kGone;
    change();
    anchor_->control->PageChanged();
    return S_OK;
  }
  template <class F>
  HRESULT Run(F call) {
    if (!Live()) return kGone;
    WebBrowserControl* control = anchor_->control;
    WebBrowserControl::Entered entered(control);
    call(control->Engine());
    // A click or a submit can lead to the host closing the control, so the anchor is asked again
    // before the page is told to repaint.
    if (anchor_->control) anchor_->control->PageChanged();
    return S_OK;
  }
  Context* OwnContext() const { return anchor_->control->Engine().ContextOf(node_->document); }
  Context* FrameContext() const {
    Context* context = OwnContext();
    if (!context) return nullptr;
    for (auto& f : context->frames)
      if (f->frameElement.get() == node_) return f.get();
    return nullptr;
  }
  PageLayout* Layout() const {
    Context* context = OwnContext();
    if (!context) return nullptr;
    // Update comes before LayoutOf, so that sizes and hits are those of the tree as it is now.
    // Callers must expect null, which comes back for a node whose document no context shows or for
    // a page without a layout.
    anchor_->control->View().Update();
    return anchor_->control->View().LayoutOf(*context);
  }
  // The page's scroll values belong to its root element and its body;
  // any other element reports its box and no scrolling.
  bool IsScrollContainer() const {
    return node_ == node_->document->DocumentElement() || node_ == node_->document->Body();
  }
  // 0 scrollLeft, 1 scrollTop, 2 scrollWidth, 3 scrollHeight.
  HRESULT ScrollValue(LONG* out, int which) {
    if (!out) return E_POINTER;
    if (!Live()) return kGone;
    *out = 0;
    // What cannot be measured reads as 0 and S_OK, since `out` has been set already.
    PageLayout* layout = Layout();
    if (!layout) return S_OK;
    if (IsScrollContainer()) {
      *out = which == 0 ? layout->ScrollLeft()
             : which == 1 ? layout->ScrollTop()
             : which == 2 ? layout->ScrollWidth()
                          : layout->ScrollHeight();
      return S_OK;
    }
    RECT box{};
    // An element with a box from 10 to 110 across has a scrollWidth of 100, and its scrollLeft
    // stays 0. One without a box has 0 for its sizes as well.
    if (which >= 2 && layout->Placement(node_, box)) *out = which == 2 ? box.right - box.left : box.bottom - box.top;
    return S_OK;
  }
  HRESULT PutScroll(LONG value, bool horizontal) {
    if (!Live()) return kGone;
    PageLayout* layout = Layout();
    // Setting the scroll of any other element does nothing and still succeeds.
    if (!layout || !IsScrollContainer()) return S_OK;
    // SetScroll takes both axes at once, so the one not being set is passed back as it stands.
    if (horizontal) layout->SetScroll(value, layout->ScrollTop());
    else layout->SetScroll(layout->ScrollLeft(), value);
    anchor_->control->PageChanged();
    return S_OK;
  }

  AnchorRef anchor_;
  Node* node_;
  NodeRef hold_;  // an element a script removes stays for as long as this does
  std::weak_ptr<const bool> lifetime_;
};

// --- a frame's own browser

class FrameBrowser final : public com::Object<IWebBrowser2> {
 public:
  FrameBrowser(const AnchorRef& anchor, Context* context) : anchor_(anchor), context_(context) {}
  QX_HTML_NO_TYPE_INFO
  HRESULT GoBack() override { return Top() ? Top()->GoBack() : kGone; }
  HRESULT GoForward() override { return Top() ? Top()->GoForward() : kGone; }
  HRESULT Navigate(BSTR url, VARIANT* flags, VARIANT* target, VARIANT* postData, VARIANT* headers) override {
    return NavigateContext(anchor_->control, context_, url, flags, target, postData, headers);
  }
  HRESULT Refresh() override {
    if (!Live()) return kGone;
    NavigationRequest request;
    request.url = context_->url;
    request.target = u"_self";
    // The flags ask for the newest version from the server, so that a refresh is not answered from
    // the cache alone.
    request.bindFlags = BINDF_GETNEWESTVERSION | BINDF_RESYNCHRONIZE;
    WebBrowserControl::Entered entered(anchor_->control);
    anchor_->control->Engine().Navigate(std::move(request), context_);
    return S_OK;
  }
  HRESULT Stop() override { return Top() ? Top()->Stop() : kGone; }
  HRESULT get_Document(IDispatch** document) override {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!Live()) return kGone;
    *document = MakeDocumentObject(anchor_, context_);
    // A frame that has no document yet answers S_FALSE with null, which is a success code: hosts
    // have to look at the pointer.
    return *document ? S_OK : S_FALSE;
  }
  HRESULT get_LocationName(BSTR* name) override {
    if (!Live()) return kGone;
    return OutText(name, context_->document ? Title(*context_->document) : std::u16string());
  }
  HRESULT get_LocationURL(BSTR* url) override { return Live() ? OutText(url, context_->url) : kGone; }
  HRESULT get_Busy(VARIANT_BOOL* busy) override {
    if (!busy) return E_POINTER;
    if (!Live()) return kGone;
    *busy = context_->fetch ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_ReadyState(LONG* state) override {
    if (!state) return E_POINTER;
    if (!Live()) return kGone;
    *state = !context_->document ? READYSTATE_UNINITIALIZED
             : context_->document->readyState == ReadyState::Complete ? READYSTATE_COMPLETE
             : context_->document->readyState == ReadyState::Interactive ? READYSTATE_INTERACTIVE
                                                                         : READYSTATE_LOADING;
    return S_OK;
  }

 protected:
  void* Find(REFIID iid) override { return iid == IID_IDispatch ? static_cast<IWebBrowser2*>(this) : Object::Find(iid); }

 private:
  bool Live() const { return anchor_->control && anchor_->control->ContextAlive(context_); }
  WebBrowserControl* Top() const { return Live() ? anchor_->control : nullptr; }
  AnchorRef anchor_;
  Context* context_;
};

}  // namespace

HRESULT WriteBytes(IStream* stream, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // At most 1 MiB goes in one call, cut down before the cast so that a large size cannot lose
    // its upper bits. 2,500,000 bytes go as 1,048,576 twice and then 402,848. No bytes at all is
    // S_OK without a write.
    ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, 1u << 20)), written = 0;
    HRESULT hr = stream->Write(bytes.data() + done, chunk, &written);
    if (FAILED(hr)) return hr;
    // A stream may take less than it was offered, and the loop goes on from there. One that takes
    // nothing without failing would keep it going forever, so that counts as full.
    if (written == 0) return STG_E_MEDIUMFULL;
    done += written;
  }
  return S_OK;
}

IHTMLDocument2* MakeDocumentObject(const AnchorRef& anchor, Context* context) {
  // The constructor reads the context's document, so a context without one must be turned away
  // here.
  if (!anchor->control || !context || !context->document) return nullptr;
  return new (std::nothrow) DocumentObject(anchor, context);
}

IHTMLWindow2* MakeWindowObject(const AnchorRef& anchor, Context* context) {
  // No document is asked for: a context has its window before its first page.
  if (!anchor->control || !context) return nullptr;
  return new (std::nothrow) Window(anchor, context);
}

IHTMLElement* MakeElementObject(const AnchorRef& anchor, Node* element) {
  // Text, comment and document nodes give null as a null node does, so callers can pass on
  // whatever a lookup found and let null reach the host.
  if (!anchor->control || !element || element->type != NodeType::Element || !element->document) return nullptr;
  return new (std::nothrow) Element(anchor, element);
}

IWebBrowser2* MakeFrameBrowserObject(const AnchorRef& anchor, Context* context) {
  if (!anchor->control || !context) return nullptr;
  return new (std::nothrow) FrameBrowser(anchor, context);
}

}  // namespace qx::html
