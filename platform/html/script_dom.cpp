// The bindings: the window (each page's global object), its document,
// location and history, the elements, events and timers. Everything here
// runs inside a protected call of the engine, so an error thrown by a
// binding becomes the script's error.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/core/codepage.h"
#include "platform/html/browser.h"
#include "platform/html/editing.h"
#include "platform/html/forms.h"
#include "platform/html/script_internal.h"
#include "platform/inet/bind_request.h"
#include "platform/inet/wininet.h"
#include "platform/ui/messagebox.h"

namespace qx::html {

using namespace script;

namespace {

#define QX_HIDDEN(name) DUK_HIDDEN_SYMBOL(name)

ScriptHost::Impl& ImplOf(duk_context* ctx) {
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<HeapOwner*>(functions.udata)->impl;
}

long HiddenId(duk_context* ctx, duk_idx_t index) {
  duk_get_prop_literal(ctx, index, QX_HIDDEN("page"));
  long id = duk_is_number(ctx, -1) ? static_cast<long>(duk_get_number(ctx, -1)) : 0;
  duk_pop(ctx);
  return id;
}

[[noreturn]] void Gone(duk_context* ctx) {
  duk_error(ctx, DUK_ERR_TYPE_ERROR, "the page this object belongs to is gone");
  std::abort();  // duk_error does not return
}

// The page of the running native function (window functions carry it).
Page& PageOfFunction(duk_context* ctx) {
  duk_push_current_function(ctx);
  long id = HiddenId(ctx, -1);
  duk_pop(ctx);
  Page* page = ImplOf(ctx).Find(id);
  if (!page) Gone(ctx);
  return *page;
}

// The page of `this` (a document, location or history object).
Page& PageOfThis(duk_context* ctx) {
  duk_push_this(ctx);
  long id = duk_is_object(ctx, -1) ? HiddenId(ctx, -1) : 0;
  duk_pop(ctx);
  Page* page = ImplOf(ctx).Find(id);
  if (!page) Gone(ctx);
  return *page;
}

// The element `this` stands for, checked against its page.
Node* NodeOfThis(duk_context* ctx) {
  duk_push_this(ctx);
  if (!duk_is_object(ctx, -1)) duk_error(ctx, DUK_ERR_TYPE_ERROR, "not an element");
  duk_get_prop_literal(ctx, -1, QX_HIDDEN("node"));
  Node* node = static_cast<Node*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  long id = HiddenId(ctx, -1);
  duk_pop(ctx);
  Page* page = ImplOf(ctx).Find(id);
  if (!node || !page || node->document != page->document) Gone(ctx);
  return node;
}

void PushGlobalOf(duk_context* ctx, const Page* page) {
  if (!page) {
    duk_push_null(ctx);
    return;
  }
  if (page->global) duk_push_heapptr(ctx, page->global);
  else duk_push_undefined(ctx);
}

template <size_t N>
void PushHidden(duk_context* ctx, const Page* page, const char (&key)[N]) {
  PushGlobalOf(ctx, page);
  if (duk_is_null(ctx, -1)) return;
  duk_get_prop_literal(ctx, -1, key);
  duk_remove(ctx, -2);
}

duk_ret_t NamedGet(duk_context* ctx);

// Bytecode of functions compiled once per process, by their text and file
// name: loaded, it binds to the loading page's own window as a compile
// would, and each load is a new function. A text takes the slot its hash
// names, in place of the one before, so the table stays as large as it was
// (no growth a leak check would stop at) and a page cannot fill memory
// with it. Never destroyed: a browser may still end on another thread as
// the process exits.
struct CompiledSlot {
  std::string source;
  std::string file;
  std::string bytecode;
};
struct CompiledTable {
  static constexpr size_t kSlots = 64;
  std::mutex lock;
  CompiledSlot slots[kSlots];
};
CompiledTable& Compiled() {
  static CompiledTable* table = new CompiledTable;
  return *table;
}

CompiledSlot& SlotOf(const std::string& source, const std::string& file) {
  const size_t hash = std::hash<std::string>{}(source) ^ std::hash<std::string>{}(file);
  return Compiled().slots[hash % CompiledTable::kSlots];
}

// Pushes the function kept for the text, if there is one.
bool LoadCompiled(duk_context* ctx, const std::string& source, const std::string& file) {
  std::string bytecode;
  {
    std::lock_guard<std::mutex> hold(Compiled().lock);
    const CompiledSlot& slot = SlotOf(source, file);
    if (slot.bytecode.empty() || slot.source != source || slot.file != file) return false;
    bytecode = slot.bytecode;
  }
  void* buffer = duk_push_fixed_buffer(ctx, bytecode.size());
  std::memcpy(buffer, bytecode.data(), bytecode.size());
  duk_load_function(ctx);
  return true;
}

// Keeps the bytecode of the function at the top of the stack, compiled from
// the text; the function stays.
void KeepCompiled(duk_context* ctx, const std::string& source, const std::string& file) {
  constexpr size_t kLongest = 16 * 1024;  // a longer text is compiled each time
  if (source.size() + file.size() > kLongest) return;
  duk_dup_top(ctx);
  duk_dump_function(ctx);
  duk_size_t size = 0;
  const auto* data = static_cast<const char*>(duk_get_buffer(ctx, -1, &size));
  {
    std::lock_guard<std::mutex> hold(Compiled().lock);
    CompiledSlot& slot = SlotOf(source, file);
    slot.source = source;
    slot.file = file;
    slot.bytecode.assign(data, size);
  }
  duk_pop(ctx);
}

// Forms and documents also give their controls and forms by name
// (form.user, document.login): a proxy looks there for what the object
// itself lacks. Hidden keys go to the proxy itself, so it carries them too.
void WrapNamed(duk_context* ctx, Node* node, long page) {
  duk_idx_t target = duk_get_top_index(ctx);
  duk_push_object(ctx);
  duk_push_c_function(ctx, NamedGet, 3);
  duk_put_prop_literal(ctx, -2, "get");
  duk_push_proxy(ctx, 0);
  (void)target;
  duk_push_pointer(ctx, node);
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("node"));
  duk_push_number(ctx, static_cast<double>(page));
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
}

// The key of a node's object in its page's table.
std::string NodeKey(const Node* node) {
  char key[32];
  std::snprintf(key, sizeof key, "%p", static_cast<const void*>(node));
  return key;
}

// Calls visit(n) for every node of the subtree, iteratively.
template <typename Visit>
void EachInSubtree(Node* root, Visit&& visit) {
  std::vector<Node*> stack{root};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    visit(n);
    stack.insert(stack.end(), n->children.begin(), n->children.end());
  }
}

void PushWrapper(duk_context* ctx, Node* node);

// A subtree put back in the page: the objects of its nodes that only the
// script's references kept are the page's again (its table keeps them),
// at once, before the script can let go of them.
void KeepWithPage(duk_context* ctx, Node* subtree) {
  Document& document = *subtree->document;
  if (document.looseObjects == 0 || !document.Contains(subtree)) return;
  Page* page = ImplOf(ctx).Find(&document);
  if (!page) return;
  PushHidden(ctx, page, QX_HIDDEN("nodes"));
  duk_idx_t table = duk_get_top_index(ctx);
  EachInSubtree(subtree, [&](Node* m) {
    if (!m->wrapper || !m->wrapperLoose || !duk_is_object(ctx, table)) return;
    PushWrapper(ctx, m);
    duk_del_prop_literal(ctx, -1, QX_HIDDEN("group"));
    duk_put_prop_string(ctx, table, NodeKey(m).c_str());
    m->wrapperLoose = false;
    --document.looseObjects;
  });
  duk_pop(ctx);
}

// An element's object lets go of its node when the engine frees it (the
// node may then be freed too). Only while the page is there: the heap's
// end and a freed page's objects no longer reach their nodes.
duk_ret_t NodeObjectFinalizer(duk_context* ctx) {
  ScriptHost::Impl& impl = ImplOf(ctx);
  ++impl.finalizerRuns;
  if (impl.closing || !impl.FindAny(HiddenId(ctx, 0))) return 0;
  duk_get_prop_literal(ctx, 0, QX_HIDDEN("node"));
  Node* node = static_cast<Node*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  if (!node) return 0;
  if (node->wrapper == duk_get_heapptr(ctx, 0)) {
    if (node->wrapperLoose && node->document->looseObjects > 0) --node->document->looseObjects;
    node->wrapper = nullptr;
    node->wrapperLoose = false;
  }
  if (node->holds > 0) --node->holds;
  return 0;
}

// Pushes the object a node's wrapper pointer stands for: a form's proxy
// (kept by its target) or the element's object itself.
void PushWrapper(duk_context* ctx, Node* node) {
  duk_push_heapptr(ctx, node->wrapper);
  // Only a form's object has one (PushNode): others skip a lookup that
  // would miss all along their prototypes.
  if (!node->IsElement("form")) return;
  if (duk_get_prop_literal(ctx, -1, QX_HIDDEN("proxy"))) {
    duk_remove(ctx, -2);
    return;
  }
  duk_pop(ctx);
}

void PushNode(duk_context* ctx, Node* node) {
  if (!node) {
    duk_push_null(ctx);
    return;
  }
  Page* page = ImplOf(ctx).Find(node->document);
  if (!page) {
    duk_push_null(ctx);
    return;
  }
  if (node->type == NodeType::Document) {
    PushHidden(ctx, page, QX_HIDDEN("doc"));
    return;
  }
  if (node->wrapper) {
    PushWrapper(ctx, node);
    return;
  }
  PushHidden(ctx, page, QX_HIDDEN("nodes"));
  duk_push_object(ctx);
  duk_idx_t object = duk_get_top_index(ctx);
  PushHidden(ctx, page, QX_HIDDEN("elementPrototype"));
  duk_set_prototype(ctx, -2);
  duk_push_pointer(ctx, node);
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("node"));
  duk_push_number(ctx, static_cast<double>(page->id));
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
  // The engine finalizes no proxy: the object itself carries the
  // finalizer, and keeps a form's proxy for as long as it lives.
  duk_push_c_function(ctx, NodeObjectFinalizer, 1);
  duk_set_finalizer(ctx, object);
  node->wrapper = duk_get_heapptr(ctx, object);
  node->wrapperLoose = false;
  ++node->holds;
  if (node->IsElement("form")) {
    duk_dup(ctx, object);
    WrapNamed(ctx, node, page->id);
    duk_dup(ctx, object);
    duk_put_prop_literal(ctx, -2, QX_HIDDEN("object"));
    duk_dup(ctx, -1);
    duk_put_prop_literal(ctx, object, QX_HIDDEN("proxy"));
    duk_remove(ctx, object);
  }
  duk_dup(ctx, -1);
  duk_put_prop_string(ctx, -3, NodeKey(node).c_str());
  duk_remove(ctx, -2);
}

// An array of the nodes; `named` also gives each one under its id and
// name (the first of a name wins), as the document's collections do.
void PushCollection(duk_context* ctx, const std::vector<Node*>& nodes, bool named) {
  duk_idx_t array = duk_push_array(ctx);
  duk_uarridx_t index = 0;
  for (Node* n : nodes) {
    PushNode(ctx, n);
    duk_put_prop_index(ctx, array, index++);
  }
  if (!named) return;
  for (Node* n : nodes)
    for (const char* attribute : {"id", "name"}) {
      std::u16string key = n->Attr(attribute);
      if (key.empty() || key == u"length" || (key[0] >= u'0' && key[0] <= u'9')) continue;
      PushText(ctx, key);
      if (duk_has_prop(ctx, array)) continue;
      PushText(ctx, key);
      PushNode(ctx, n);
      duk_put_prop(ctx, array);
    }
}

std::u16string ArgText(duk_context* ctx, duk_idx_t index) {
  if (index >= duk_get_top(ctx) || duk_is_undefined(ctx, index) || duk_is_null(ctx, index)) return {};
  return GetText(ctx, index);
}

duk_ret_t NamedGet(duk_context* ctx) {
  // (target, key, receiver)
  if (duk_is_symbol(ctx, 1) || !duk_is_string(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  duk_dup(ctx, 1);
  if (duk_has_prop(ctx, 0)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  std::u16string name = GetText(ctx, 1);
  duk_get_prop_literal(ctx, 0, QX_HIDDEN("node"));
  Node* node = static_cast<Node*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  long id = HiddenId(ctx, 0);
  Page* page = ImplOf(ctx).Find(id);
  if (!page) return 0;
  if (node && node->document == page->document) {
    for (Node* control : FormElements(node))
      if (control->Attr("name") == name || control->Attr("id") == name) {
        PushNode(ctx, control);
        return 1;
      }
    return 0;
  }
  if (!node) {
    for (Node* form : Forms(*page->document))
      if (form->Attr("name") == name) {
        PushNode(ctx, form);
        return 1;
      }
  }
  return 0;
}

void DefineFunction(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function function, duk_idx_t nargs,
                    int magic, long page) {
  object = duk_normalize_index(ctx, object);
  duk_push_c_function(ctx, function, nargs);
  duk_set_magic(ctx, -1, magic);
  if (page) {
    duk_push_number(ctx, static_cast<double>(page));
    duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
  }
  duk_put_prop_string(ctx, object, name);
}

void DefineAccessor(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function getter,
                    duk_c_function setter, int magic, long page) {
  object = duk_normalize_index(ctx, object);
  duk_push_string(ctx, name);
  duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_ENUMERABLE | DUK_DEFPROP_SET_CONFIGURABLE;
  for (duk_c_function f : {getter, setter}) {
    if (!f) continue;
    duk_push_c_function(ctx, f, f == getter ? 0 : 1);
    duk_set_magic(ctx, -1, magic);
    if (page) {
      duk_push_number(ctx, static_cast<double>(page));
      duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
    }
  }
  if (setter) flags |= DUK_DEFPROP_HAVE_SETTER;
  duk_def_prop(ctx, object, flags);
}

Context* ContextOfPage(duk_context* ctx, const Page& page) {
  return ImplOf(ctx).browser.ContextOf(page.document);
}

void Navigate(duk_context* ctx, Page& page, const std::u16string& url) {
  Context* context = ContextOfPage(ctx, page);
  if (!context) return;
  NavigationRequest request;
  request.url = ResolveUrl(*page.document, url);
  request.bindFlags = BINDF_HYPERLINK;
  request.origin = page.document->origin;
  ImplOf(ctx).browser.Navigate(request, context);
}

// --- elements ---

enum ElementProperty {
  kId, kName, kTagName, kType, kValue, kDefaultValue, kChecked, kSelectedIndex, kOptions, kDisabled,
  kInnerText, kInnerHtml, kClassName, kStyle, kForm, kElements, kParentNode, kChildNodes, kLength,
  kNodeType, kNodeValue, kFirstChild, kLastChild, kNextSibling, kPreviousSibling, kSrc,
};

std::u16string TypeOf(const Node* node) {
  if (node->IsElement("input")) return InputType(node);
  if (node->IsElement("select")) return node->HasAttr("multiple") ? u"select-multiple" : u"select-one";
  if (node->IsElement("textarea")) return u"textarea";
  if (node->IsElement("button")) {
    std::u16string type = LowerAscii(node->Attr("type"));
    return type == u"button" || type == u"reset" ? type : u"submit";
  }
  return node->Attr("type");
}

void RemoveAttribute(Node* node, const char* name) {
  std::u16string wide(name, name + std::strlen(name));
  std::erase_if(node->attributes, [&](const Attribute& a) { return a.name == wide; });
  if (node->document) node->document->Changed();
}

duk_ret_t ElementGet(duk_context* ctx) {
  Node* node = NodeOfThis(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kId: PushText(ctx, node->Attr("id")); break;
    case kName: PushText(ctx, node->Attr("name")); break;
    case kTagName:
      if (node->type != NodeType::Element) return 0;
      {
        std::u16string upper = node->name;
        for (char16_t& c : upper)
          if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        PushText(ctx, upper);
      }
      break;
    case kType: PushText(ctx, TypeOf(node)); break;
    case kValue: PushText(ctx, GetValue(node)); break;
    case kDefaultValue:
      PushText(ctx, node->IsElement("textarea") ? TextContent(node) : node->Attr("value"));
      break;
    case kChecked: duk_push_boolean(ctx, GetChecked(node)); break;
    case kSelectedIndex: duk_push_number(ctx, static_cast<double>(GetSelectedIndex(node))); break;
    case kOptions: PushCollection(ctx, Options(node), false); break;
    case kDisabled: duk_push_boolean(ctx, node->HasAttr("disabled")); break;
    case kInnerText: PushText(ctx, InnerText(node)); break;
    case kInnerHtml: PushText(ctx, InnerHtml(node)); break;
    case kClassName: PushText(ctx, node->Attr("class")); break;
    case kSrc: {
      // As browsers read it: resolved against the page.
      std::u16string src = node->Attr("src");
      PushText(ctx, src.empty() ? src : ResolveUrl(*node->document, src));
      break;
    }
    case kStyle: {
      duk_push_this(ctx);
      if (!duk_get_prop_literal(ctx, -1, QX_HIDDEN("style"))) {
        duk_pop(ctx);
        duk_push_object(ctx);
        Page* page = ImplOf(ctx).Find(node->document);
        PushHidden(ctx, page, QX_HIDDEN("stylePrototype"));
        duk_set_prototype(ctx, -2);
        duk_push_pointer(ctx, node);
        duk_put_prop_literal(ctx, -2, QX_HIDDEN("node"));
        duk_push_number(ctx, static_cast<double>(page ? page->id : 0));
        duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
        // The element's object holds the node: a style kept alone keeps it.
        duk_dup(ctx, -2);
        duk_put_prop_literal(ctx, -2, QX_HIDDEN("owner"));
        duk_dup(ctx, -1);
        duk_put_prop_literal(ctx, -3, QX_HIDDEN("style"));
      }
      break;
    }
    case kForm: PushNode(ctx, FormOwner(node)); break;
    case kElements: PushCollection(ctx, FormElements(node), true); break;
    case kParentNode: PushNode(ctx, node->parent); break;
    case kChildNodes: PushCollection(ctx, node->children, false); break;
    case kLength:
      if (node->IsElement("select")) duk_push_number(ctx, static_cast<double>(Options(node).size()));
      else if (node->IsElement("form")) duk_push_number(ctx, static_cast<double>(FormElements(node).size()));
      else if (node->type == NodeType::Text) duk_push_number(ctx, static_cast<double>(node->data.size()));
      else return 0;
      break;
    case kNodeType:
      duk_push_int(ctx, node->type == NodeType::Element ? 1 : node->type == NodeType::Text ? 3 : 8);
      break;
    case kNodeValue:
      if (node->type == NodeType::Element) duk_push_null(ctx);
      else PushText(ctx, node->data);
      break;
    case kFirstChild: PushNode(ctx, node->children.empty() ? nullptr : node->children.front()); break;
    case kLastChild: PushNode(ctx, node->children.empty() ? nullptr : node->children.back()); break;
    case kNextSibling:
    case kPreviousSibling: {
      Node* sibling = nullptr;
      if (node->parent) {
        auto& siblings = node->parent->children;
        auto at = std::find(siblings.begin(), siblings.end(), node);
        if (duk_get_current_magic(ctx) == kNextSibling && at + 1 < siblings.end()) sibling = *(at + 1);
        if (duk_get_current_magic(ctx) == kPreviousSibling && at != siblings.begin()) sibling = *(at - 1);
      }
      PushNode(ctx, sibling);
      break;
    }
    default: return 0;
  }
  return 1;
}

// The node an argument stands for: one of this page's, else a TypeError.
Node* NodeOfArg(duk_context* ctx, duk_idx_t index, const Document* document) {
  Node* node = nullptr;
  Page* page = nullptr;
  if (index < duk_get_top(ctx) && duk_is_object(ctx, index)) {
    duk_get_prop_literal(ctx, index, QX_HIDDEN("node"));
    node = static_cast<Node*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    page = ImplOf(ctx).Find(HiddenId(ctx, index));
  }
  // Another page's node (its page perhaps gone) is not read at all.
  if (!node || !page || page->document != document || node->document != document)
    duk_error(ctx, DUK_ERR_TYPE_ERROR, "not a node of this page");
  return node;
}

// A subtree leaves the page: the focus does not stay inside it.
void LeaveTree(Node* subtree) {
  Document& document = *subtree->document;
  for (Node* n = document.activeElement; n; n = n->parent)
    if (n == subtree) {
      document.activeElement = nullptr;
      break;
    }
}

// appendChild and insertBefore: `child` into `parent` before `before`
// (null: last), moved from where it was.
void InsertChild(duk_context* ctx, Node* parent, Node* child, Node* before) {
  if (parent->type != NodeType::Element || child->type == NodeType::Document || child->type == NodeType::Doctype)
    duk_error(ctx, DUK_ERR_TYPE_ERROR, "HierarchyRequestError: the node cannot go there");
  for (Node* n = parent; n; n = n->parent)
    if (n == child) duk_error(ctx, DUK_ERR_TYPE_ERROR, "HierarchyRequestError: a node cannot go inside itself");
  if (before && before->parent != parent) duk_error(ctx, DUK_ERR_ERROR, "NotFoundError: not a child of this node");
  if (before == child) return;
  if (child->parent) LeaveTree(child);
  parent->document->Insert(parent, child, before);
  parent->document->changedByScript = true;
  KeepWithPage(ctx, child);
}

// innerHTML: the markup parsed as the element's content replaces it.
void ReplaceContent(Node* element, const std::u16string& markup) {
  Document& document = *element->document;
  std::vector<Node*> made = ParseFragment(document, element, markup);
  while (!element->children.empty()) {
    LeaveTree(element->children.back());
    document.Remove(element->children.back());
  }
  for (Node* n : made) document.Append(element, n);
}

duk_ret_t ElementSet(duk_context* ctx) {
  Node* node = NodeOfThis(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kId: node->SetAttr("id", ArgText(ctx, 0)); break;
    case kName: node->SetAttr("name", ArgText(ctx, 0)); break;
    case kType: node->SetAttr("type", ArgText(ctx, 0)); break;
    case kValue: SetValue(node, ArgText(ctx, 0)); break;
    case kDefaultValue:
      if (node->IsElement("textarea")) SetInnerText(node, ArgText(ctx, 0));
      else node->SetAttr("value", ArgText(ctx, 0));
      break;
    case kChecked: SetChecked(node, duk_to_boolean(ctx, 0)); break;
    case kSelectedIndex: {
      double index = duk_to_number(ctx, 0);
      SetSelectedIndex(node, std::isfinite(index) && std::fabs(index) < 1e9 ? static_cast<long>(index) : -1);
      break;
    }
    case kDisabled:
      if (duk_to_boolean(ctx, 0)) node->SetAttr("disabled", u"disabled");
      else RemoveAttribute(node, "disabled");
      break;
    case kInnerText:
      for (Node* child : node->children) LeaveTree(child);
      SetInnerText(node, ArgText(ctx, 0));
      break;
    case kInnerHtml:
      if (node->type != NodeType::Element) return 0;
      // Inputs and such hold no markup; a select and a textarea do.
      if (IsVoidElement(node)) return 0;
      ReplaceContent(node, ArgText(ctx, 0));
      break;
    case kClassName: node->SetAttr("class", ArgText(ctx, 0)); break;
    case kSrc: node->SetAttr("src", ArgText(ctx, 0)); break;
    case kNodeValue:
      if (node->type == NodeType::Element) return 0;
      node->data = ArgText(ctx, 0);
      break;
    default: return 0;  // read-only: ignored, as browsers do
  }
  node->document->changedByScript = true;
  return 0;
}

enum ElementMethod {
  kGetAttribute, kSetAttribute, kFocus, kBlur, kClick, kSelect, kSubmit, kReset, kAppendChild, kRemoveChild,
  kInsertBefore, kReplaceChild, kHasChildNodes,
};

duk_ret_t ElementCall(duk_context* ctx) {
  Node* node = NodeOfThis(ctx);
  Browser& browser = ImplOf(ctx).browser;
  switch (duk_get_current_magic(ctx)) {
    case kGetAttribute: {
      std::string name = NarrowUtf8(LowerAscii(ArgText(ctx, 0)));
      if (!node->HasAttr(name.c_str())) {
        duk_push_null(ctx);
        return 1;
      }
      PushText(ctx, node->Attr(name.c_str()));
      return 1;
    }
    case kSetAttribute: {
      std::string name = NarrowUtf8(LowerAscii(ArgText(ctx, 0)));
      if (name.empty()) return 0;
      std::u16string value = ArgText(ctx, 1);
      node->SetAttr(name.c_str(), value);
      node->document->changedByScript = true;
      // The attribute is the control's markup state; a field not yet
      // edited shows it.
      if (name == "value" && !node->valueDirty && node->IsElement("input")) node->value = value;
      return 0;
    }
    case kFocus: browser.ScriptFocus(node); return 0;
    case kBlur: browser.BlurElement(node); return 0;
    case kClick: browser.Click(node); return 0;
    case kSelect:
      if (IsTextField(node)) {
        node->selectionStart = 0;
        node->selectionEnd = GetValue(node).size();
      }
      return 0;
    case kSubmit:
      // A form's submit() does not fire its onsubmit.
      if (node->IsElement("form")) browser.Submit(node, nullptr, 0, 0, false);
      return 0;
    case kReset:
      if (node->IsElement("form")) ResetForm(node);
      node->document->changedByScript = true;
      return 0;
    case kAppendChild:
    case kInsertBefore: {
      Node* child = NodeOfArg(ctx, 0, node->document);
      Node* before = nullptr;
      if (duk_get_current_magic(ctx) == kInsertBefore && !duk_is_null_or_undefined(ctx, 1))
        before = NodeOfArg(ctx, 1, node->document);
      InsertChild(ctx, node, child, before);
      duk_dup(ctx, 0);
      return 1;
    }
    case kReplaceChild: {
      Node* child = NodeOfArg(ctx, 0, node->document);
      Node* old = NodeOfArg(ctx, 1, node->document);
      if (old->parent != node) duk_error(ctx, DUK_ERR_ERROR, "NotFoundError: not a child of this node");
      if (child == old) {
        duk_dup(ctx, 1);
        return 1;
      }
      InsertChild(ctx, node, child, old);
      LeaveTree(old);
      node->document->Remove(old);
      duk_dup(ctx, 1);
      return 1;
    }
    case kRemoveChild: {
      Node* child = NodeOfArg(ctx, 0, node->document);
      if (child->parent != node) duk_error(ctx, DUK_ERR_ERROR, "NotFoundError: not a child of this node");
      LeaveTree(child);
      node->document->Remove(child);
      node->document->changedByScript = true;
      duk_dup(ctx, 0);
      return 1;
    }
    case kHasChildNodes: duk_push_boolean(ctx, !node->children.empty()); return 1;
  }
  return 0;
}

// style.display and style.visibility, kept in the style attribute.
std::u16string StyleValue(const Node* node, const std::u16string& property) {
  std::u16string style = node->Attr("style");
  size_t start = 0;
  while (start <= style.size()) {
    size_t end = style.find(u';', start);
    if (end == std::u16string::npos) end = style.size();
    std::u16string declaration = style.substr(start, end - start);
    size_t colon = declaration.find(u':');
    if (colon != std::u16string::npos && LowerAscii(CollapseWhiteSpace(declaration.substr(0, colon))) == property)
      return CollapseWhiteSpace(declaration.substr(colon + 1));
    start = end + 1;
  }
  return {};
}

void SetStyleValue(Node* node, const std::u16string& property, const std::u16string& value) {
  std::u16string style = node->Attr("style");
  std::u16string kept;
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(u';', start);
    if (end == std::u16string::npos) end = style.size();
    std::u16string declaration = style.substr(start, end - start);
    size_t colon = declaration.find(u':');
    bool same = colon != std::u16string::npos && LowerAscii(CollapseWhiteSpace(declaration.substr(0, colon))) == property;
    if (!same && !CollapseWhiteSpace(declaration).empty()) kept += CollapseWhiteSpace(declaration) + u"; ";
    start = end + 1;
  }
  // A value that could end the declaration is not taken.
  if (!value.empty() && value.find_first_of(u";{}\"") == std::u16string::npos) kept += property + u": " + value + u";";
  while (!kept.empty() && kept.back() == u' ') kept.pop_back();
  if (kept.empty()) RemoveAttribute(node, "style");
  else node->SetAttr("style", kept);
}

duk_ret_t StyleGet(duk_context* ctx) {
  Node* node = NodeOfThis(ctx);
  PushText(ctx, StyleValue(node, duk_get_current_magic(ctx) == 0 ? u"display" : u"visibility"));
  return 1;
}

duk_ret_t StyleSet(duk_context* ctx) {
  Node* node = NodeOfThis(ctx);
  SetStyleValue(node, duk_get_current_magic(ctx) == 0 ? u"display" : u"visibility", ArgText(ctx, 0));
  node->document->changedByScript = true;
  return 0;
}

// --- document ---

enum DocumentMember {
  kGetElementById, kGetElementsByName, kGetElementsByTagName, kForms, kAll, kBody, kDocumentElement,
  kActiveElement, kTitle, kUrl, kReadyState, kCookie, kCreateElement, kCreateTextNode, kWrite, kWriteln,
  kDocumentOpen, kDocumentClose,
};

void Reopen(Page& page) {
  page.written.clear();
  page.reopened = true;
  page.reopenClosed = false;
}

// A name createElement takes: letters, digits, '-', '_', '.' and ':',
// beginning with a letter.
bool ElementName(const std::u16string& name) {
  if (name.empty() || name.size() > 64) return false;
  auto letter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin(), name.end(), [&](char16_t c) {
    return letter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.' || c == u':';
  });
}

// A page at its bound of nodes or memory makes no more: the script stops
// here with an error rather than growing the page until its time runs out.
void RefuseWhenFull(duk_context* ctx, const Document& document) {
  if (document.Full()) duk_error(ctx, DUK_ERR_RANGE_ERROR, "the page is too large: it holds too many nodes");
}

duk_ret_t DocumentCall(duk_context* ctx) {
  Page& page = PageOfThis(ctx);
  Document& document = *page.document;
  std::u16string argument = ArgText(ctx, 0);
  switch (duk_get_current_magic(ctx)) {
    case kGetElementById: PushNode(ctx, GetElementById(document, argument)); break;
    case kGetElementsByName: PushCollection(ctx, GetElementsByName(document, argument), false); break;
    case kGetElementsByTagName:
      PushCollection(ctx, argument == u"*" ? document.All() : GetElementsByTagName(document, LowerAscii(argument)),
                     false);
      break;
    case kCreateElement: {
      if (!ElementName(argument)) duk_error(ctx, DUK_ERR_ERROR, "InvalidCharacterError: not an element name");
      RefuseWhenFull(ctx, document);
      Node* made = document.Make(NodeType::Element, LowerAscii(argument));
      InitControlState(made);
      PushNode(ctx, made);
      break;
    }
    case kCreateTextNode: {
      RefuseWhenFull(ctx, document);
      Node* made = document.MakeText(argument);
      PushNode(ctx, made);
      break;
    }
    case kWrite:
    case kWriteln: {
      // While the page loads, at the running script's place (script.cpp
      // puts it there when the script returns); afterwards into a new page
      // that takes this one's place when the run ends.
      std::u16string text;
      for (duk_idx_t i = 0; i < duk_get_top(ctx); ++i) text += ArgText(ctx, i);
      if (duk_get_current_magic(ctx) == kWriteln) text += u'\n';
      if (!page.parsingScript && (!page.reopened || page.reopenClosed)) Reopen(page);
      if (page.written.size() + text.size() > kMaxWrittenLength)
        duk_error(ctx, DUK_ERR_RANGE_ERROR, "the page's script wrote too much");
      page.written += text;
      return 0;
    }
    case kDocumentOpen:
      // Ignored while the page's own parser runs its scripts.
      if (!page.parsingScript) Reopen(page);
      return 0;
    case kDocumentClose:
      if (page.reopened) page.reopenClosed = true;
      return 0;
    default: return 0;
  }
  return 1;
}

std::u16string ReadCookies(const std::u16string& url) {
  DWORD size = 0;
  if (!InternetGetCookieW(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, &size) || size == 0) return {};
  std::u16string text(size, u'\0');
  if (!InternetGetCookieW(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, reinterpret_cast<LPWSTR>(text.data()),
                          &size))
    return {};
  text.resize(std::min<size_t>(size, text.size()));
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

duk_ret_t DocumentGet(duk_context* ctx) {
  Page& page = PageOfThis(ctx);
  Document& document = *page.document;
  switch (duk_get_current_magic(ctx)) {
    case kForms: PushCollection(ctx, Forms(document), true); break;
    case kAll: PushCollection(ctx, document.All(), true); break;
    case kBody: PushNode(ctx, document.Body()); break;
    case kDocumentElement: PushNode(ctx, document.DocumentElement()); break;
    case kActiveElement: PushNode(ctx, document.activeElement ? document.activeElement : document.Body()); break;
    case kTitle: PushText(ctx, Title(document)); break;
    case kUrl: PushText(ctx, document.url); break;
    case kReadyState:
      duk_push_string(ctx, document.readyState == ReadyState::Loading       ? "loading"
                           : document.readyState == ReadyState::Interactive ? "interactive"
                                                                            : "complete");
      break;
    case kCookie: PushText(ctx, ReadCookies(document.url)); break;
    default: return 0;
  }
  return 1;
}

duk_ret_t DocumentSet(duk_context* ctx) {
  Page& page = PageOfThis(ctx);
  Document& document = *page.document;
  switch (duk_get_current_magic(ctx)) {
    case kTitle: {
      std::vector<Node*> titles = GetElementsByTagName(document, u"title");
      Node* title = titles.empty() ? nullptr : titles.front();
      if (!title && document.Head()) {
        title = document.Make(NodeType::Element, u"title");
        document.Append(document.Head(), title);
      }
      if (title) SetInnerText(title, ArgText(ctx, 0));
      ImplOf(ctx).browser.TitleChanged(document);
      break;
    }
    case kCookie: {
      // Through the jar the requests use, for the document's URL.
      std::u16string text = ArgText(ctx, 0);
      InternetSetCookieW(reinterpret_cast<LPCWSTR>(document.url.c_str()), nullptr,
                         reinterpret_cast<LPCWSTR>(text.c_str()));
      break;
    }
    default: break;
  }
  return 0;
}

// --- location and history ---

enum LocationMember { kHref, kAssign, kReplace, kReload, kToString };

duk_ret_t LocationCall(duk_context* ctx) {
  Page& page = PageOfThis(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kHref:
    case kToString: PushText(ctx, page.document->url); return 1;
    case kAssign:
    case kReplace: Navigate(ctx, page, ArgText(ctx, 0)); return 0;
    case kReload: {
      Context* context = ContextOfPage(ctx, page);
      Browser& browser = ImplOf(ctx).browser;
      if (context && context == &browser.Top()) browser.Refresh();
      else if (context) Navigate(ctx, page, context->url);
      return 0;
    }
  }
  return 0;
}

duk_ret_t LocationSetHref(duk_context* ctx) {
  Page& page = PageOfThis(ctx);
  Navigate(ctx, page, ArgText(ctx, 0));
  return 0;
}

duk_ret_t HistoryCall(duk_context* ctx) {
  Page& page = PageOfFunction(ctx);
  ImplOf(ctx).browser.GoBy(duk_get_current_magic(ctx) == 0 ? -1 : 1, page.document->origin);
  return 0;
}

// --- window ---

enum WindowMember {
  kNavigate, kSetTimeout, kSetInterval, kClearTimeout, kAlert, kConfirm, kOpen, kClose,
  kEvent, kFrames, kParent, kTop, kWindowName, kLocation, kRequestType,
};

void MakeRequestType(duk_context* ctx, Page& page, duk_idx_t window);

// Makes the window's XMLHttpRequest a plain property holding the value on
// the stack's top, which is popped.
void SettleRequestType(duk_context* ctx, duk_idx_t window) {
  window = duk_normalize_index(ctx, window);
  duk_push_string(ctx, "XMLHttpRequest");
  duk_insert(ctx, -2);
  duk_def_prop(ctx, window, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                                DUK_DEFPROP_SET_CONFIGURABLE);
}

void PushWindowOf(duk_context* ctx, Context* context) {
  if (!context || !context->document) {
    duk_push_null(ctx);
    return;
  }
  PushGlobalOf(ctx, ImplOf(ctx).Find(context->document.get()));
}

// Another frame's window as the page may have it: the window itself when
// both came from one origin, else an empty stand-in, so that no page reads
// or scripts a page from elsewhere.
void PushWindowFor(duk_context* ctx, const Page& page, Context* context) {
  if (context && context->document && (!page.document || context->document->origin != page.document->origin)) {
    duk_push_bare_object(ctx);
    return;
  }
  PushWindowOf(ctx, context);
}

duk_ret_t WindowCall(duk_context* ctx) {
  Page& page = PageOfFunction(ctx);
  ScriptHost::Impl& impl = ImplOf(ctx);
  int magic = duk_get_current_magic(ctx);
  switch (magic) {
    case kNavigate: Navigate(ctx, page, ArgText(ctx, 0)); return 0;
    case kSetTimeout:
    case kSetInterval: {
      if (duk_get_top(ctx) == 0) return 0;
      if (!duk_is_callable(ctx, 0)) duk_to_string(ctx, 0);
      double ms = duk_get_number_default(ctx, 1, 0);
      UINT elapse = std::isfinite(ms) && ms > 0 ? static_cast<UINT>(std::min(ms, 2147483647.0)) : 0;
      long id = impl.StartTimer(page, elapse, magic == kSetInterval);
      if (!id) duk_error(ctx, DUK_ERR_ERROR, "no timer could be started");
      if (id < 0) {
        duk_push_number(ctx, 0);
        return 1;
      }
      PushHidden(ctx, &page, QX_HIDDEN("timers"));
      duk_dup(ctx, 0);
      duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
      duk_push_number(ctx, static_cast<double>(id));
      return 1;
    }
    case kClearTimeout: {
      double id = duk_get_number_default(ctx, 0, 0);
      if (std::isfinite(id) && id >= 1 && id < 2147483647.0) {
        impl.ClearTimer(page, static_cast<long>(id));
        PushHidden(ctx, &page, QX_HIDDEN("timers"));
        duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
      }
      return 0;
    }
    case kAlert:
    case kConfirm: {
      // The time boxes stay open counts: a spent budget opens none and ends
      // the run, as the executor would at its next step.
      if (impl.BudgetSpent()) duk_error(ctx, DUK_ERR_RANGE_ERROR, "execution timeout");
      bool confirm = magic == kConfirm;
      int answer = impl.Modal(ArgText(ctx, 0), confirm ? MB_OKCANCEL | MB_ICONQUESTION : MB_OK | MB_ICONEXCLAMATION);
      if (!confirm) return 0;
      duk_push_boolean(ctx, answer == IDOK);
      return 1;
    }
    case kOpen: {
      NavigationRequest request;
      request.url = ResolveUrl(*page.document, ArgText(ctx, 0));
      std::u16string name = ArgText(ctx, 1);
      request.target = name.empty() ? u"_blank" : name;
      request.bindFlags = BINDF_HYPERLINK;
      request.origin = page.document->origin;
      if (Context* context = ContextOfPage(ctx, page)) impl.browser.Navigate(request, context);
      duk_push_null(ctx);
      return 1;
    }
    case kClose:
      if (Context* context = ContextOfPage(ctx, page)) impl.browser.WindowCloseRequested(*context);
      return 0;
  }
  return 0;
}

// --- XMLHttpRequest ---

// The object's own part, in script: its states, headers and events over
// one native step, `send`, that the browser carries out.
constexpr char kRequestSource[] = R"((function (window, send) {
  function XMLHttpRequest() { this.readyState = 0; this.status = 0; this.statusText = ''; this.responseText = '';
    this._headers = ''; this._listeners = {}; }
  var proto = XMLHttpRequest.prototype;
  XMLHttpRequest.UNSENT = proto.UNSENT = 0; XMLHttpRequest.OPENED = proto.OPENED = 1;
  XMLHttpRequest.HEADERS_RECEIVED = proto.HEADERS_RECEIVED = 2; XMLHttpRequest.LOADING = proto.LOADING = 3;
  XMLHttpRequest.DONE = proto.DONE = 4;
  var token = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
  proto._fire = function (type) {
    var event = { type: type, target: this, srcElement: this, currentTarget: this };
    var handler = this['on' + type];
    if (typeof handler === 'function') handler.call(this, event);
    var list = (this._listeners[type] || []).slice();
    for (var i = 0; i < list.length; i++) list[i].call(this, event);
  };
  proto.addEventListener = function (type, listener) {
    if (typeof listener !== 'function') return;
    (this._listeners[type] = this._listeners[type] || []).push(listener);
  };
  proto.removeEventListener = function (type, listener) {
    var list = this._listeners[type] || [];
    for (var i = 0; i < list.length; i++) if (list[i] === listener) { list.splice(i, 1); break; }
  };
  proto.open = function (method, url, async) {
    method = String(method);
    if (!token.test(method)) throw new SyntaxError('SyntaxError: not a method');
    var upper = method.toUpperCase();
    if (upper === 'CONNECT' || upper === 'TRACE' || upper === 'TRACK') throw new Error('SecurityError: not allowed');
    if (/^(DELETE|GET|HEAD|OPTIONS|POST|PUT)$/.test(upper)) method = upper;
    this._method = method; this._url = String(url); this._async = async === undefined ? true : !!async;
    this._request = []; this._sent = false; this._call = (this._call || 0) + 1;
    this.status = 0; this.statusText = ''; this.responseText = ''; this._headers = '';
    this.readyState = 1; this._fire('readystatechange');
  };
  proto.setRequestHeader = function (name, value) {
    if (this.readyState !== 1 || this._sent) throw new Error('InvalidStateError: not opened');
    name = String(name); value = String(value);
    if (!token.test(name) || /[\r\n\0]/.test(value)) throw new SyntaxError('SyntaxError: not a header');
    if (/^(accept-charset|accept-encoding|connection|content-length|cookie|cookie2|date|dnt|expect|host|keep-alive|origin|referer|te|trailer|transfer-encoding|upgrade|via|proxy-.*|sec-.*)$/i.test(name)) return;
    this._request.push(name + ': ' + value);
  };
  proto.getResponseHeader = function (name) {
    if (this.readyState < 2) return null;
    name = String(name).toLowerCase();
    var lines = this._headers.split('\r\n'), found = null;
    for (var i = 0; i < lines.length; i++) {
      var colon = lines[i].indexOf(':');
      if (colon > 0 && lines[i].substring(0, colon).toLowerCase() === name) {
        var value = lines[i].substring(colon + 1).replace(/^[ \t]+|[ \t]+$/g, '');
        found = found === null ? value : found + ', ' + value;
      }
    }
    return found;
  };
  proto.getAllResponseHeaders = function () { return this.readyState < 2 ? '' : this._headers; };
  proto.abort = function () {
    this._call = (this._call || 0) + 1;
    if (this._sent && this.readyState !== 4) { this._sent = false; this.readyState = 4; this.status = 0;
      this._fire('readystatechange'); this._fire('abort'); this._fire('loadend'); }
    this.readyState = 0;
  };
  proto.send = function (body) {
    if (this.readyState !== 1 || this._sent) throw new Error('InvalidStateError: not opened');
    this._sent = true;
    var self = this, call = this._call;
    var done = function (ok, status, statusText, headers, text) {
      if (self._call !== call) return;
      self._sent = false;
      self.status = ok ? status : 0; self.statusText = ok ? statusText : '';
      self._headers = ok ? headers : ''; self.responseText = ok ? text : '';
      self.readyState = 4;
      self._fire('readystatechange');
      self._fire(ok ? 'load' : 'error');
      self._fire('loadend');
    };
    var text = body === undefined || body === null || this._method === 'GET' || this._method === 'HEAD' ? '' : String(body);
    var headers = this._request.length ? this._request.join('\r\n') + '\r\n' : '';
    var reply = send(this._method, this._url, headers, text, this._async, done);
    if (this._async) {
      if (!reply) window.setTimeout(function () { done(false); }, 0);
      return;
    }
    done.apply(null, reply);
    if (!reply[0]) throw new Error('NetworkError: the request was refused or failed');
  };
  window.XMLHttpRequest = XMLHttpRequest;
}))";

void PushReply(duk_context* ctx, const PageReply& reply) {
  duk_push_boolean(ctx, reply.ok);
  duk_push_number(ctx, static_cast<double>(reply.status));
  PushText(ctx, reply.statusText);
  PushText(ctx, reply.headers);
  // A charset the reply names (or a byte order mark), else UTF-8.
  Charset charset = DetectCharset(reply.body, HeaderValueOf(reply.headers, u"content-type"));
  if (charset.source == CharsetSource::Default || charset.source == CharsetSource::Meta) charset.codePage = 65001;
  PushText(ctx, DecodeBytes(reply.body, charset));
}

duk_ret_t SendRequest(duk_context* ctx) {
  // (method, url, headers, body, async, done)
  Page& page = PageOfFunction(ctx);
  ScriptHost::Impl& impl = ImplOf(ctx);
  Context* context = ContextOfPage(ctx, page);
  PageRequest request;
  request.method = ArgText(ctx, 0);
  request.url = ResolveUrl(*page.document, ArgText(ctx, 1));
  request.headers = ArgText(ctx, 2);
  request.body = NarrowUtf8(ArgText(ctx, 3));
  bool async = duk_to_boolean(ctx, 4);
  if (async) {
    long id = page.nextRequest++;
    bool started = context && impl.browser.StartRequest(*context, request, id);
    if (started) {
      PushHidden(ctx, &page, QX_HIDDEN("requests"));
      duk_dup(ctx, 5);
      duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
      duk_pop(ctx);
    }
    duk_push_boolean(ctx, started);
    return 1;
  }
  // A synchronous request waits within the run's budget; the page's
  // timers wait with it, as for a message box.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(impl.deadline - std::chrono::steady_clock::now());
  PageReply reply;
  if (context && left.count() > 0 && !impl.BudgetSpent()) {
    ++impl.modal;
    reply = impl.browser.Request(*context, request, static_cast<unsigned long>(left.count()));
    --impl.modal;
  }
  duk_idx_t array = duk_push_array(ctx);
  PushReply(ctx, reply);
  for (duk_uarridx_t i = 5; i-- > 0;) duk_put_prop_index(ctx, array, i);
  return 1;
}

duk_ret_t WindowGet(duk_context* ctx) {
  Page& page = PageOfFunction(ctx);
  Context* context = ContextOfPage(ctx, page);
  switch (duk_get_current_magic(ctx)) {
    case kEvent: PushHidden(ctx, &page, QX_HIDDEN("event")); return 1;
    case kFrames: {
      duk_idx_t array = duk_push_array(ctx);
      if (!context) return 1;
      duk_uarridx_t index = 0;
      for (auto& frame : context->frames) {
        PushWindowFor(ctx, page, frame.get());
        if (!frame->name.empty()) {
          PushText(ctx, frame->name);
          duk_dup(ctx, -2);
          duk_put_prop(ctx, array);
        }
        duk_put_prop_index(ctx, array, index++);
      }
      return 1;
    }
    case kParent: PushWindowFor(ctx, page, context && context->parent ? context->parent : context); return 1;
    case kTop: PushWindowFor(ctx, page, context ? &context->browser->Top() : nullptr); return 1;
    case kWindowName: PushText(ctx, context ? context->name : std::u16string()); return 1;
    case kLocation: PushHidden(ctx, &page, QX_HIDDEN("location")); return 1;
    case kRequestType: {
      PushGlobalOf(ctx, &page);
      duk_idx_t window = duk_get_top_index(ctx);
      duk_push_undefined(ctx);
      SettleRequestType(ctx, window);
      MakeRequestType(ctx, page, window);
      duk_get_prop_literal(ctx, window, "XMLHttpRequest");
      return 1;
    }
  }
  return 0;
}

duk_ret_t WindowSet(duk_context* ctx) {
  Page& page = PageOfFunction(ctx);
  switch (duk_get_current_magic(ctx)) {
    case kWindowName:
      if (Context* context = ContextOfPage(ctx, page)) context->name = ArgText(ctx, 0);
      break;
    case kLocation: Navigate(ctx, page, ArgText(ctx, 0)); break;
    case kRequestType:
      PushGlobalOf(ctx, &page);
      duk_dup(ctx, 0);
      SettleRequestType(ctx, -2);
      break;
    default: break;
  }
  return 0;
}

// --- listeners ---

// addEventListener and removeEventListener of elements, the document and
// the window: each object keeps its listeners by type, in the order added,
// as entries { l: listener, c: capture, o: once }; one listener is added
// once per type and phase.
duk_ret_t ListenerCall(duk_context* ctx) {
  // (type, listener, options)
  duk_push_this(ctx);
  if (!duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    PushGlobalOf(ctx, &PageOfFunction(ctx));
  } else {
    duk_get_prop_literal(ctx, -1, QX_HIDDEN("node"));
    bool element = duk_get_pointer(ctx, -1) != nullptr;
    duk_pop(ctx);
    if (element) NodeOfThis(ctx);  // a node of a page that is gone is an error
  }
  duk_idx_t self = duk_get_top_index(ctx);
  if (!duk_is_object(ctx, 1)) return 0;  // null and primitives are no listeners
  bool capture = false, once = false;
  if (duk_is_object(ctx, 2)) {
    duk_get_prop_literal(ctx, 2, "capture");
    capture = duk_to_boolean(ctx, -1);
    duk_get_prop_literal(ctx, 2, "once");
    once = duk_to_boolean(ctx, -1);
    duk_pop_2(ctx);
  } else {
    capture = duk_to_boolean(ctx, 2);
  }
  duk_dup(ctx, 0);
  duk_to_string(ctx, -1);
  duk_idx_t type = duk_get_top_index(ctx);
  if (!duk_get_prop_literal(ctx, self, QX_HIDDEN("listeners"))) {
    duk_pop(ctx);
    duk_push_bare_object(ctx);
    duk_dup(ctx, -1);
    duk_put_prop_literal(ctx, self, QX_HIDDEN("listeners"));
  }
  duk_idx_t all = duk_get_top_index(ctx);
  duk_dup(ctx, type);
  if (!duk_get_prop(ctx, all)) {
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_dup(ctx, type);
    duk_dup(ctx, -2);
    duk_put_prop(ctx, all);
  }
  duk_idx_t list = duk_get_top_index(ctx);
  duk_size_t length = duk_get_length(ctx, list);
  for (duk_size_t i = 0; i < length; ++i) {
    duk_get_prop_index(ctx, list, static_cast<duk_uarridx_t>(i));
    duk_get_prop_literal(ctx, -1, "l");
    duk_get_prop_literal(ctx, -2, "c");
    bool same = duk_strict_equals(ctx, -2, 1) && duk_to_boolean(ctx, -1) == capture;
    duk_pop_2(ctx);
    if (!same) {
      duk_pop(ctx);
      continue;
    }
    if (duk_get_current_magic(ctx) == 1) {
      // Gone from the list, and not called by a dispatch under way.
      duk_push_true(ctx);
      duk_put_prop_literal(ctx, -2, "r");
      duk_get_prop_literal(ctx, list, "splice");
      duk_dup(ctx, list);
      duk_push_number(ctx, static_cast<double>(i));
      duk_push_int(ctx, 1);
      duk_call_method(ctx, 2);
    }
    return 0;
  }
  if (duk_get_current_magic(ctx) == 1) return 0;
  ImplOf(ctx).listenersAdded = true;
  duk_push_bare_object(ctx);
  duk_dup(ctx, 1);
  duk_put_prop_literal(ctx, -2, "l");
  duk_push_boolean(ctx, capture);
  duk_put_prop_literal(ctx, -2, "c");
  duk_push_boolean(ctx, once);
  duk_put_prop_literal(ctx, -2, "o");
  duk_put_prop_index(ctx, list, static_cast<duk_uarridx_t>(length));
  return 0;
}

// Focus, blur and load stay at their target; listeners of the elements
// around it hear them only while capturing.
bool EventBubbles(const char* type) {
  return std::strcmp(type, "focus") != 0 && std::strcmp(type, "blur") != 0 && std::strcmp(type, "load") != 0;
}

// Keys are literals: the engine finds their strings by address.
template <size_t N>
bool EventFlag(duk_context* ctx, duk_idx_t event, const char (&name)[N]) {
  duk_get_prop_literal(ctx, event, name);
  bool set = duk_to_boolean(ctx, -1);
  duk_pop(ctx);
  return set;
}

// Calls the listeners of the object at `self` for the event in its phase
// (1 capturing, 2 at the target, 3 bubbling), on a copy of the list so
// that what they add waits for the next event; one removed meanwhile is
// not called. A listener's return value cancels nothing: preventDefault
// does.
void RunListeners(duk_context* ctx, Page& page, duk_idx_t self, duk_idx_t event, const char* type, int phase) {
  if (!duk_get_prop_literal(ctx, self, QX_HIDDEN("listeners"))) {
    duk_pop(ctx);
    return;
  }
  if (!duk_get_prop_string(ctx, -1, type) || !duk_is_array(ctx, -1)) {
    duk_pop_2(ctx);
    return;
  }
  duk_idx_t list = duk_get_top_index(ctx);
  duk_get_prop_literal(ctx, list, "slice");
  duk_dup(ctx, list);
  duk_call_method(ctx, 0);
  duk_idx_t copy = duk_get_top_index(ctx);
  duk_push_int(ctx, phase);
  duk_put_prop_literal(ctx, event, "eventPhase");
  duk_dup(ctx, self);
  duk_put_prop_literal(ctx, event, "currentTarget");
  duk_size_t length = duk_get_length(ctx, copy);
  for (duk_size_t i = 0; i < length; ++i) {
    if (page.stopped || ImplOf(ctx).Find(page.id) != &page || EventFlag(ctx, event, "_stopImmediate")) break;
    duk_get_prop_index(ctx, copy, static_cast<duk_uarridx_t>(i));
    duk_idx_t entry = duk_get_top_index(ctx);
    bool capture = EventFlag(ctx, entry, "c");
    if (EventFlag(ctx, entry, "r") || (phase == 1 && !capture) || (phase == 3 && capture)) {
      duk_pop(ctx);
      continue;
    }
    if (EventFlag(ctx, entry, "o")) {
      // A listener added once goes before it runs.
      duk_push_true(ctx);
      duk_put_prop_literal(ctx, entry, "r");
      duk_get_prop_literal(ctx, list, "indexOf");
      duk_dup(ctx, list);
      duk_dup(ctx, entry);
      duk_call_method(ctx, 1);
      double at = duk_get_number(ctx, -1);
      duk_pop(ctx);
      if (at >= 0) {
        duk_get_prop_literal(ctx, list, "splice");
        duk_dup(ctx, list);
        duk_push_number(ctx, at);
        duk_push_int(ctx, 1);
        duk_call_method(ctx, 2);
        duk_pop(ctx);
      }
    }
    duk_get_prop_literal(ctx, entry, "l");
    duk_idx_t listener = duk_get_top_index(ctx);
    if (duk_is_callable(ctx, listener)) {
      duk_dup(ctx, listener);
      duk_dup(ctx, self);
    } else {
      duk_get_prop_literal(ctx, listener, "handleEvent");
      duk_dup(ctx, listener);
    }
    duk_dup(ctx, event);
    if (duk_pcall_method(ctx, 1) != DUK_EXEC_SUCCESS) ImplOf(ctx).RecordError(page, ctx, -1, false);
    duk_pop_3(ctx);  // result, listener, entry
  }
  duk_pop_n(ctx, 3);  // copy, list, listeners
}

void DefineListenerCalls(duk_context* ctx, duk_idx_t object, long page) {
  DefineFunction(ctx, object, "addEventListener", ListenerCall, 3, 0, page);
  DefineFunction(ctx, object, "removeEventListener", ListenerCall, 3, 1, page);
}

// What every event object has besides its fields, native: a page's event
// methods were script compiled for each page. Taken off the event and
// called alone, a method sets the window's fields, as a script function
// that is not strict would.
enum EventMethod { kPreventDefault, kStopPropagation, kStopImmediatePropagation };

duk_ret_t EventCall(duk_context* ctx) {
  duk_push_this(ctx);
  if (duk_is_undefined(ctx, -1) || duk_is_null(ctx, -1)) {
    duk_pop(ctx);
    duk_push_global_object(ctx);
  }
  duk_to_object(ctx, -1);
  if (duk_get_current_magic(ctx) == kPreventDefault) {
    duk_push_false(ctx);
    duk_put_prop_literal(ctx, -2, "returnValue");
    duk_push_true(ctx);
    duk_put_prop_literal(ctx, -2, "defaultPrevented");
    return 0;
  }
  duk_push_true(ctx);
  duk_put_prop_literal(ctx, -2, "cancelBubble");
  if (duk_get_current_magic(ctx) == kStopImmediatePropagation) {
    duk_push_true(ctx);
    duk_put_prop_literal(ctx, -2, "_stopImmediate");
  }
  return 0;
}

// Pushes the function an inline on* attribute makes, or undefined. A
// page's handlers run at every event of their kind, and every page of a
// site has the same ones: each text is compiled once, and later events
// load its bytecode.
bool PushInlineHandler(duk_context* ctx, Page& page, Node* node, const std::string& attribute) {
  const std::u16string* text = node ? node->FindAttribute(attribute.c_str()) : nullptr;
  if (!text) return false;
  const std::string source = ToCesu(u"function (event) {\n" + *text + u"\n}");
  const std::string file = ToCesu(page.document->url);
  if (LoadCompiled(ctx, source, file)) return true;
  duk_push_lstring(ctx, source.data(), source.size());
  duk_push_lstring(ctx, file.data(), file.size());
  if (duk_pcompile(ctx, DUK_COMPILE_FUNCTION) != DUK_EXEC_SUCCESS) {
    ImplOf(ctx).RecordError(page, ctx, -1, true);
    duk_pop(ctx);
    return false;
  }
  KeepCompiled(ctx, source, file);
  return true;
}

// Calls the handler at the top of the stack on `self` with the event;
// false when it asked to cancel. The handler is popped.
bool CallHandler(duk_context* ctx, Page& page, duk_idx_t self, duk_idx_t event) {
  duk_dup(ctx, self);
  duk_dup(ctx, event);
  bool keep = true;
  if (duk_pcall_method(ctx, 1) != DUK_EXEC_SUCCESS) ImplOf(ctx).RecordError(page, ctx, -1, false);
  else if (duk_is_boolean(ctx, -1) && !duk_get_boolean(ctx, -1)) keep = false;
  duk_pop(ctx);
  return keep;
}

duk_idx_t PushEvent(duk_context* ctx, const char* type, unsigned keyCode, Node* target) {
  duk_idx_t event = duk_push_object(ctx);
  duk_push_global_object(ctx);
  duk_get_prop_literal(ctx, -1, QX_HIDDEN("eventPrototype"));
  duk_remove(ctx, -2);
  if (duk_is_object(ctx, -1)) duk_set_prototype(ctx, event);
  else duk_pop(ctx);
  duk_push_string(ctx, type);
  duk_put_prop_literal(ctx, event, "type");
  duk_push_number(ctx, keyCode);
  duk_put_prop_literal(ctx, event, "keyCode");
  duk_push_boolean(ctx, false);
  duk_put_prop_literal(ctx, event, "cancelBubble");
  duk_push_boolean(ctx, false);
  duk_put_prop_literal(ctx, event, "defaultPrevented");
  duk_push_boolean(ctx, EventBubbles(type));
  duk_put_prop_literal(ctx, event, "bubbles");
  duk_push_int(ctx, 0);
  duk_put_prop_literal(ctx, event, "eventPhase");
  PushNode(ctx, target);
  duk_dup_top(ctx);
  duk_put_prop_literal(ctx, event, "srcElement");
  duk_put_prop_literal(ctx, event, "target");
  return event;
}

// window.event for the handlers' time; the one before comes back after.
void SwapEvent(duk_context* ctx, duk_idx_t event) {
  duk_push_global_object(ctx);
  duk_get_prop_literal(ctx, -1, QX_HIDDEN("event"));
  duk_dup(ctx, event);
  duk_put_prop_literal(ctx, -3, QX_HIDDEN("event"));
  duk_remove(ctx, -2);  // the one before stays on the stack
}

void RestoreEvent(duk_context* ctx, duk_idx_t saved) {
  duk_push_global_object(ctx);
  duk_dup(ctx, saved);
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("event"));
  duk_pop(ctx);
}

bool ReturnValueFalse(duk_context* ctx, duk_idx_t event) {
  duk_get_prop_literal(ctx, event, "returnValue");
  bool cancelled = duk_is_boolean(ctx, -1) && !duk_get_boolean(ctx, -1);
  duk_pop(ctx);
  return cancelled;
}

}  // namespace

duk_ret_t FireSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<FireArgs*>(udata);
  Page& page = *args->page;
  const char* type = args->event->type;
  std::string name = std::string("on") + type;
  duk_idx_t event = PushEvent(ctx, type, args->event->keyCode, args->target);
  SwapEvent(ctx, event);
  duk_idx_t saved = duk_get_top_index(ctx);
  // The target, the elements around it, the document, then the window.
  std::vector<Node*> path;
  for (Node* n = args->target; n; n = n->parent)
    if (n->type == NodeType::Element) path.push_back(n);
  const size_t document = path.size(), window = path.size() + 1;
  auto pushStep = [&](size_t at) {
    if (at < document) PushNode(ctx, path[at]);
    else if (at == document) PushHidden(ctx, &page, QX_HIDDEN("doc"));
    else duk_push_global_object(ctx);
    return duk_get_top_index(ctx);
  };
  // A handler may have ended the page (navigated it away): its record
  // is kept until the run ends, but nothing more of it runs.
  auto goesOn = [&] {
    return !page.stopped && ImplOf(ctx).Find(page.id) == &page && !EventFlag(ctx, event, "cancelBubble");
  };
  // Capturing listeners from the window down to the target's parent.
  // Until some object of the host's pages has a listener there are none to
  // look for; one added by a handler of this event is heard from then on.
  ScriptHost::Impl& impl = ImplOf(ctx);
  for (size_t at = window + 1; at-- > 1 && impl.listenersAdded && goesOn();) {
    duk_idx_t self = pushStep(at);
    RunListeners(ctx, page, self, event, type, 1);
    duk_pop(ctx);
  }
  const bool bubbles = EventBubbles(type);
  for (size_t at = 0; at <= window && goesOn(); ++at) {
    duk_idx_t self = pushStep(at);
    duk_push_int(ctx, at == 0 ? 2 : 3);
    duk_put_prop_literal(ctx, event, "eventPhase");
    duk_dup(ctx, self);
    duk_put_prop_literal(ctx, event, "currentTarget");
    // The on* handler (the property, else the attribute) runs where the
    // event goes: focus and blur stay at their target, as in browsers; the
    // window has none but onload.
    if (at < window && (at == 0 || bubbles)) {
      // Read from a form's or the document's own object: their proxies give
      // a control for a name the object lacks, never a callable, so what is
      // found is the same, without the proxy's call.
      if (at < document && path[at]->wrapper) {
        duk_push_heapptr(ctx, path[at]->wrapper);
      } else if (!duk_get_prop_literal(ctx, self, QX_HIDDEN("object"))) {
        duk_pop(ctx);
        duk_dup(ctx, self);
      }
      duk_get_prop_string(ctx, -1, name.c_str());
      duk_remove(ctx, -2);
      bool have = duk_is_callable(ctx, -1);
      if (!have) {
        duk_pop(ctx);
        have = PushInlineHandler(ctx, page, at < document ? path[at] : nullptr, name);
      }
      if (have && !CallHandler(ctx, page, self, event)) args->cancelled = true;
    }
    if ((at == 0 || bubbles) && impl.listenersAdded && !page.stopped && impl.Find(page.id) == &page)
      RunListeners(ctx, page, self, event, type, at == 0 ? 2 : 3);
    duk_pop(ctx);  // self
  }
  if (ReturnValueFalse(ctx, event)) args->cancelled = true;
  RestoreEvent(ctx, saved);
  return 0;
}

duk_ret_t LoadSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<FireArgs*>(udata);
  Page& page = *args->page;
  duk_idx_t event = PushEvent(ctx, "load", 0, nullptr);
  SwapEvent(ctx, event);
  duk_idx_t saved = duk_get_top_index(ctx);
  duk_push_global_object(ctx);
  duk_idx_t window = duk_get_top_index(ctx);
  duk_get_prop_literal(ctx, window, "onload");
  bool have = duk_is_callable(ctx, -1);
  if (!have) {
    duk_pop(ctx);
    have = PushInlineHandler(ctx, page, page.document->Body(), "onload");
  }
  if (have) CallHandler(ctx, page, window, event);
  ScriptHost::Impl& impl = ImplOf(ctx);
  if (impl.listenersAdded && !page.stopped && impl.Find(page.id) == &page)
    RunListeners(ctx, page, window, event, "load", 2);
  RestoreEvent(ctx, saved);
  return 0;
}

duk_ret_t RunTimerSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<TimerArgs*>(udata);
  PushHidden(ctx, args->page, QX_HIDDEN("timers"));
  duk_idx_t timers = duk_get_top_index(ctx);
  duk_get_prop_index(ctx, timers, static_cast<duk_uarridx_t>(args->id));
  if (!args->repeat) duk_del_prop_index(ctx, timers, static_cast<duk_uarridx_t>(args->id));
  if (duk_is_callable(ctx, -1)) {
    duk_push_global_object(ctx);
    if (duk_pcall_method(ctx, 0) != DUK_EXEC_SUCCESS) args->impl->RecordError(*args->page, ctx, -1, false);
  } else if (duk_is_string(ctx, -1)) {
    PushText(ctx, args->page->document->url);
    if (duk_pcompile(ctx, DUK_COMPILE_EVAL) != DUK_EXEC_SUCCESS)
      args->impl->RecordError(*args->page, ctx, -1, true);
    else if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS)
      args->impl->RecordError(*args->page, ctx, -1, false);
  }
  return 0;
}

duk_ret_t RequestArrivedSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<RequestArgs*>(udata);
  PushHidden(ctx, args->page, QX_HIDDEN("requests"));
  duk_idx_t requests = duk_get_top_index(ctx);
  duk_get_prop_index(ctx, requests, static_cast<duk_uarridx_t>(args->id));
  duk_del_prop_index(ctx, requests, static_cast<duk_uarridx_t>(args->id));
  if (!duk_is_callable(ctx, -1)) return 0;
  PushReply(ctx, *args->reply);
  if (duk_pcall(ctx, 5) != DUK_EXEC_SUCCESS) ImplOf(ctx).RecordError(*args->page, ctx, -1, false);
  return 0;
}

duk_ret_t RegroupSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<RegroupArgs*>(udata);
  PushHidden(ctx, args->page, QX_HIDDEN("nodes"));
  duk_idx_t table = duk_get_top_index(ctx);
  if (!duk_is_object(ctx, table)) return 0;
  for (Node* root : *args->roots) {
    duk_idx_t group = -1;
    duk_uarridx_t count = 0;
    EachInSubtree(root, [&](Node* m) {
      if (!m->wrapper) return;
      if (group < 0) group = duk_push_array(ctx);
      PushWrapper(ctx, m);
      duk_dup(ctx, group);
      duk_put_prop_literal(ctx, -2, QX_HIDDEN("group"));
      duk_put_prop_index(ctx, group, count++);
      if (!m->wrapperLoose) {
        duk_del_prop_string(ctx, table, NodeKey(m).c_str());
        ++m->document->looseObjects;
        ++args->loosened;
      }
      m->wrapperLoose = true;
    });
    if (group >= 0) duk_pop(ctx);
  }
  return 0;
}

duk_ret_t DisarmTableSafe(duk_context* ctx, void* udata) {
  PushHidden(ctx, static_cast<const Page*>(udata), QX_HIDDEN("nodes"));
  if (!duk_is_object(ctx, -1)) return 0;
  duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY);
  while (duk_next(ctx, -1, 1)) {
    if (duk_is_object(ctx, -1)) {
      // A form's entry is its proxy; the finalizer is on its object.
      if (duk_get_prop_literal(ctx, -1, QX_HIDDEN("object"))) duk_replace(ctx, -2);
      else duk_pop(ctx);
      duk_push_undefined(ctx);
      duk_set_finalizer(ctx, -2);
    }
    duk_pop_2(ctx);
  }
  return 0;
}

namespace {

// Pushes the function the engine's own script part compiles to. Every page
// runs the same parts, so each is compiled once per process.
void PushOwnPart(duk_context* ctx, const char* source, const char* name) {
  if (LoadCompiled(ctx, source, name)) return;
  duk_push_string(ctx, source);
  duk_push_string(ctx, name);
  duk_compile(ctx, DUK_COMPILE_EVAL);
  KeepCompiled(ctx, source, name);
}

// The request object's type, assigned to the window: most pages never
// use it, so it is made when first read, by the script that reads it.
void MakeRequestType(duk_context* ctx, Page& page, duk_idx_t window) {
  window = duk_normalize_index(ctx, window);
  PushOwnPart(ctx, kRequestSource, "XMLHttpRequest");
  duk_call(ctx, 0);
  duk_dup(ctx, window);
  duk_push_c_function(ctx, SendRequest, 6);
  duk_push_number(ctx, static_cast<double>(page.id));
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("page"));
  duk_call(ctx, 2);
  duk_pop(ctx);
}

}  // namespace

void SetUpWindow(duk_context* ctx, ScriptHost::Impl& impl, Page& page) {
  long id = page.id;
  duk_push_global_object(ctx);
  duk_idx_t window = duk_get_top_index(ctx);
  duk_push_object(ctx);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("nodes"));
  duk_push_object(ctx);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("timers"));
  duk_push_null(ctx);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("event"));

  // The elements' prototype.
  duk_idx_t element = duk_push_object(ctx);
  const std::pair<const char*, int> readWrite[] = {
      {"id", kId}, {"name", kName}, {"type", kType}, {"value", kValue}, {"defaultValue", kDefaultValue},
      {"checked", kChecked}, {"selectedIndex", kSelectedIndex}, {"disabled", kDisabled},
      {"innerText", kInnerText}, {"className", kClassName}, {"innerHTML", kInnerHtml}, {"nodeValue", kNodeValue},
      {"data", kNodeValue}, {"src", kSrc}};
  for (const auto& [name, magic] : readWrite) DefineAccessor(ctx, element, name, ElementGet, ElementSet, magic, 0);
  const std::pair<const char*, int> readOnly[] = {
      {"tagName", kTagName}, {"options", kOptions}, {"style", kStyle},
      {"form", kForm}, {"elements", kElements}, {"parentNode", kParentNode}, {"childNodes", kChildNodes},
      {"length", kLength}, {"nodeType", kNodeType}, {"firstChild", kFirstChild}, {"lastChild", kLastChild},
      {"nextSibling", kNextSibling}, {"previousSibling", kPreviousSibling}};
  for (const auto& [name, magic] : readOnly) DefineAccessor(ctx, element, name, ElementGet, ElementSet, magic, 0);
  const std::tuple<const char*, int, int> methods[] = {
      {"getAttribute", kGetAttribute, 1}, {"setAttribute", kSetAttribute, 2}, {"focus", kFocus, 0},
      {"blur", kBlur, 0}, {"click", kClick, 0}, {"select", kSelect, 0}, {"submit", kSubmit, 0},
      {"reset", kReset, 0}, {"appendChild", kAppendChild, 1}, {"removeChild", kRemoveChild, 1},
      {"insertBefore", kInsertBefore, 2}, {"replaceChild", kReplaceChild, 2}, {"hasChildNodes", kHasChildNodes, 0}};
  for (const auto& [name, magic, nargs] : methods) DefineFunction(ctx, element, name, ElementCall, nargs, magic, 0);
  DefineListenerCalls(ctx, element, 0);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("elementPrototype"));

  duk_idx_t eventMethods = duk_push_object(ctx);
  DefineFunction(ctx, eventMethods, "preventDefault", EventCall, 0, kPreventDefault, 0);
  DefineFunction(ctx, eventMethods, "stopPropagation", EventCall, 0, kStopPropagation, 0);
  DefineFunction(ctx, eventMethods, "stopImmediatePropagation", EventCall, 0, kStopImmediatePropagation, 0);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("eventPrototype"));

  duk_idx_t style = duk_push_object(ctx);
  DefineAccessor(ctx, style, "display", StyleGet, StyleSet, 0, 0);
  DefineAccessor(ctx, style, "visibility", StyleGet, StyleSet, 1, 0);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("stylePrototype"));

  // location, shared by window and document.
  duk_idx_t location = duk_push_object(ctx);
  duk_push_number(ctx, static_cast<double>(id));
  duk_put_prop_literal(ctx, location, QX_HIDDEN("page"));
  DefineAccessor(ctx, location, "href", LocationCall, LocationSetHref, kHref, 0);
  DefineFunction(ctx, location, "assign", LocationCall, 1, kAssign, 0);
  DefineFunction(ctx, location, "replace", LocationCall, 1, kReplace, 0);
  DefineFunction(ctx, location, "reload", LocationCall, 0, kReload, 0);
  DefineFunction(ctx, location, "toString", LocationCall, 0, kToString, 0);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("location"));

  // document.
  duk_idx_t document = duk_push_object(ctx);
  duk_push_number(ctx, static_cast<double>(id));
  duk_put_prop_literal(ctx, document, QX_HIDDEN("page"));
  DefineFunction(ctx, document, "getElementById", DocumentCall, 1, kGetElementById, 0);
  DefineFunction(ctx, document, "getElementsByName", DocumentCall, 1, kGetElementsByName, 0);
  DefineFunction(ctx, document, "getElementsByTagName", DocumentCall, 1, kGetElementsByTagName, 0);
  DefineFunction(ctx, document, "createElement", DocumentCall, 1, kCreateElement, 0);
  DefineFunction(ctx, document, "createTextNode", DocumentCall, 1, kCreateTextNode, 0);
  DefineFunction(ctx, document, "write", DocumentCall, DUK_VARARGS, kWrite, 0);
  DefineFunction(ctx, document, "writeln", DocumentCall, DUK_VARARGS, kWriteln, 0);
  DefineFunction(ctx, document, "open", DocumentCall, 0, kDocumentOpen, 0);
  DefineFunction(ctx, document, "close", DocumentCall, 0, kDocumentClose, 0);
  DefineListenerCalls(ctx, document, 0);
  const std::pair<const char*, int> documentReadOnly[] = {
      {"forms", kForms}, {"all", kAll}, {"body", kBody}, {"documentElement", kDocumentElement},
      {"activeElement", kActiveElement}, {"URL", kUrl}, {"readyState", kReadyState}};
  for (const auto& [name, magic] : documentReadOnly) DefineAccessor(ctx, document, name, DocumentGet, nullptr, magic, 0);
  DefineAccessor(ctx, document, "title", DocumentGet, DocumentSet, kTitle, 0);
  DefineAccessor(ctx, document, "cookie", DocumentGet, DocumentSet, kCookie, 0);
  DefineAccessor(ctx, document, "location", WindowGet, WindowSet, kLocation, id);
  duk_dup(ctx, document);
  WrapNamed(ctx, nullptr, id);
  duk_dup(ctx, document);
  duk_put_prop_literal(ctx, -2, QX_HIDDEN("object"));
  duk_remove(ctx, document);
  duk_dup(ctx, -1);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("doc"));
  duk_put_prop_literal(ctx, window, "document");

  duk_idx_t history = duk_push_object(ctx);
  DefineFunction(ctx, history, "back", HistoryCall, 0, 0, id);
  DefineFunction(ctx, history, "forward", HistoryCall, 0, 1, id);
  duk_put_prop_literal(ctx, window, "history");

  duk_dup(ctx, window);
  duk_put_prop_literal(ctx, window, "window");
  duk_dup(ctx, window);
  duk_put_prop_literal(ctx, window, "self");
  const std::tuple<const char*, int, int> windowMethods[] = {
      {"navigate", kNavigate, 1}, {"setTimeout", kSetTimeout, DUK_VARARGS},
      {"setInterval", kSetInterval, DUK_VARARGS}, {"clearTimeout", kClearTimeout, 1},
      {"clearInterval", kClearTimeout, 1}, {"alert", kAlert, 1}, {"confirm", kConfirm, 1},
      {"open", kOpen, DUK_VARARGS}, {"close", kClose, 0}};
  for (const auto& [name, magic, nargs] : windowMethods) DefineFunction(ctx, window, name, WindowCall, nargs, magic, id);
  DefineListenerCalls(ctx, window, id);
  const std::pair<const char*, int> windowReadOnly[] = {
      {"event", kEvent}, {"frames", kFrames}, {"parent", kParent}, {"top", kTop}};
  for (const auto& [name, magic] : windowReadOnly) DefineAccessor(ctx, window, name, WindowGet, nullptr, magic, id);
  DefineAccessor(ctx, window, "name", WindowGet, WindowSet, kWindowName, id);
  DefineAccessor(ctx, window, "location", WindowGet, WindowSet, kLocation, id);

  duk_push_object(ctx);
  duk_put_prop_literal(ctx, window, QX_HIDDEN("requests"));
  DefineAccessor(ctx, window, "XMLHttpRequest", WindowGet, WindowSet, kRequestType, id);
  duk_pop(ctx);
  (void)impl;
}

}  // namespace qx::html
