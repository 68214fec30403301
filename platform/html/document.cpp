// Parsing with gumbo into our own tree, reading it back as text, and the
// lookups. Every walk is iterative.
#include "platform/html/document.h"

#include <gumbo.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>
#include <utility>

#include "platform/core/codepage.h"
#include "platform/html/asan_poison.h"
#include "platform/html/forms.h"
#include "platform/html/nesting.h"
#include "platform/html/page_memory.h"
#include "platform/kernel/work_stop.h"

namespace qx::html {

namespace {


std::u16string FromAscii(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Most pages, and most of a page's text and attributes, are ASCII, which
// needs no decoder either way: the units stand as they are.
// A word at a time: the fuzz build traces every comparison, and one a
// unit was a large part of reading a page there.
template <typename Unit>
bool AllAscii(const Unit* begin, size_t length) {
  static_assert(sizeof(Unit) == 1 || sizeof(Unit) == 2);
  constexpr uint64_t kHigh = sizeof(Unit) == 1 ? 0x8080808080808080u : 0xFF80FF80FF80FF80u;
  constexpr size_t kPerWord = sizeof(uint64_t) / sizeof(Unit);
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + kPerWord <= length; i += kPerWord) {
    uint64_t word;
    memcpy(&word, begin + i, sizeof word);
    seen |= word;
  }
  for (; i < length; ++i) seen |= static_cast<std::make_unsigned_t<Unit>>(begin[i]);
  return (seen & kHigh) == 0;
}

std::u16string FromUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (AllAscii(bytes, length)) return std::u16string(bytes, bytes + length);
  return WidenUtf8(std::string(text, length));
}

// Every element of a page is looked up in these as it is written back or
// read as text; a name of another length is passed over at once.
template <size_t N>
bool OneOf(const std::u16string& tag, const std::u16string_view (&names)[N]) {
  for (std::u16string_view name : names)
    if (tag == name) return true;
  return false;
}

bool IsVoid(const std::u16string& tag) {
  static constexpr std::u16string_view kVoid[] = {u"area",  u"base",   u"br",    u"col",      u"embed",   u"hr",
                                                  u"img",   u"input",  u"link",  u"meta",     u"param",   u"source",
                                                  u"track", u"wbr",    u"frame", u"basefont", u"bgsound", u"keygen"};
  return OneOf(tag, kVoid);
}

bool IsRawText(const std::u16string& tag) {
  static constexpr std::u16string_view kRaw[] = {u"script", u"style", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext"};
  return OneOf(tag, kRaw);
}

// Known tags' names are widened once, not for every element.
const std::u16string& KnownTagName(GumboTag tag) {
  static const std::vector<std::u16string> kNames = [] {
    std::vector<std::u16string> names;
    names.reserve(GUMBO_TAG_UNKNOWN);
    for (int t = 0; t < GUMBO_TAG_UNKNOWN; ++t) names.push_back(FromAscii(gumbo_normalized_tagname(static_cast<GumboTag>(t))));
    return names;
  }();
  return kNames[tag];
}

std::u16string UnknownTagName(const GumboElement& element) {
  GumboStringPiece piece = element.original_tag;
  gumbo_tag_from_original_text(&piece);
  return LowerAscii(FromUtf8(piece.data, piece.length));
}

// What a parse may still make: the document's model as it was, with what
// the parse took since (gumbo's tree, the new nodes), within the page's
// budget. The allocator is read every few hundred nodes or megabyte of
// text, so the page passes its budget by that much at most.
class ParseBudget {
 public:
  ParseBudget(const Document& document, bool stoppable)
      : before_(document.Bytes()), budget_(PageMemoryBudget()), stoppable_(stoppable) {}
  size_t Left() const { return budget_ > before_ ? budget_ - before_ : 0; }
  // Whether a node holding `text` bytes of text would pass the budget.
  bool Passed(size_t text) {
    unread_ += sizeof(Node) + 2 * text;
    if (!passed_ && (++nodes_ % 256 == 0 || unread_ > kUnreadBytes)) {
      unread_ = 0;
      passed_ = before_ + meter_.Used() > budget_;
      // A page that a navigation or a close has made pointless is left too.
      if (!passed_ && stoppable_ && qx::kernel::ThreadWorkStopAsked()) passed_ = givenUp_ = true;
    }
    return passed_;
  }
  // The model's bytes, once the parser's tree is gone.
  size_t Model() const { return before_ + meter_.Used(); }
  // Whether the thread's work stop left the rest out.
  bool GivenUp() const { return givenUp_; }

 private:
  static constexpr size_t kUnreadBytes = 1024 * 1024;
  MemoryMeter meter_;
  size_t before_;
  size_t budget_;
  size_t nodes_ = 0;
  size_t unread_ = 0;
  bool stoppable_;
  bool passed_ = false;
  bool givenUp_ = false;
};

std::atomic<size_t> g_parsesGivenUp{0};

// What gumbo's tree may take of a page whose budget is spent: a short text
// (a script's fragment) still parses, and its nodes are refused.
constexpr size_t kLeastTreeBytes = 1024 * 1024;

// Copies gumbo's tree into the document under `into` (its root for a
// page), iteratively.
void CopyTree(const GumboNode* from, Document& document, Node* into, ParseBudget& budget) {
  std::vector<std::pair<const GumboNode*, Node*>> stack;
  const GumboVector& top = from->v.document.children;
  if (from->v.document.has_doctype) {
    Node* doctype = document.Make(NodeType::Doctype, FromUtf8(from->v.document.name, strlen(from->v.document.name)));
    document.Append(into, doctype);
  }
  for (unsigned i = top.length; i-- > 0;)
    stack.emplace_back(static_cast<const GumboNode*>(top.data[i]), into);
  while (!stack.empty()) {
    auto [node, parent] = stack.back();
    stack.pop_back();
    const bool text = node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
                      node->type == GUMBO_NODE_CDATA || node->type == GUMBO_NODE_COMMENT;
    if (document.Full() || budget.Passed(text ? strlen(node->v.text.text) : 0)) {
      // The rest of the page is left out; the layout says so.
      document.cut = true;
      break;
    }
    switch (node->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        Node* made = element.tag < GUMBO_TAG_UNKNOWN ? document.Make(NodeType::Element, KnownTagName(element.tag))
                                                     : document.Make(NodeType::Element, UnknownTagName(element));
        made->attributes.reserve(element.attributes.length);
        made->children.reserve(element.children.length);
        for (unsigned a = 0; a < element.attributes.length; ++a) {
          auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[a]);
          made->attributes.push_back({FromUtf8(attribute->name, strlen(attribute->name)),
                                      FromUtf8(attribute->value, strlen(attribute->value))});
        }
        if (element.original_tag.length > 0) {
          made->sourceStart = element.start_pos.offset;
          made->startTag = FromUtf8(element.original_tag.data, element.original_tag.length);
        }
        document.Append(parent, made);
        for (unsigned i = element.children.length; i-- > 0;)
          stack.emplace_back(static_cast<const GumboNode*>(element.children.data[i]), made);
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        std::u16string text = FromUtf8(node->v.text.text, strlen(node->v.text.text));
        // Adjacent text becomes one node, as a parser building the tree
        // directly would make it.
        if (!parent->children.empty() && parent->children.back()->type == NodeType::Text) {
          parent->children.back()->data += text;
        } else {
          Node* made = document.Make(NodeType::Text);
          made->data = std::move(text);
          made->sourceStart = node->v.text.start_pos.offset;
          document.Append(parent, made);
        }
        break;
      }
      case GUMBO_NODE_COMMENT: {
        Node* made = document.Make(NodeType::Comment);
        made->data = FromUtf8(node->v.text.text, strlen(node->v.text.text));
        made->sourceStart = node->v.text.start_pos.offset;
        document.Append(parent, made);
        break;
      }
      default:
        break;
    }
  }
}

// Text between the characters that need an entity goes out in one piece,
// not a unit at a time.
void AppendEscaped(std::u16string& out, const std::u16string& text, bool attribute) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    std::u16string_view entity;
    switch (text[i]) {
      case u'&': entity = u"&amp;"; break;
      case u'\u00a0': entity = u"&nbsp;"; break;
      case u'"':
        if (attribute) entity = u"&quot;";
        break;
      case u'<':
        if (!attribute) entity = u"&lt;";
        break;
      case u'>':
        if (!attribute) entity = u"&gt;";
        break;
      default: break;
    }
    if (entity.empty()) continue;
    out.append(text, from, i - from);
    out += entity;
    from = i + 1;
  }
  out.append(text, from, std::u16string::npos);
}

void AppendStartTag(std::u16string& out, const Node* element) {
  out += u'<';
  out += element->name;
  for (const auto& attribute : element->attributes) {
    out += u' ';
    out += attribute.name;
    out += u"=\"";
    AppendEscaped(out, attribute.value, true);
    out += u'"';
  }
  out += u'>';
}

// Serializes the node (itself too when `self`), iteratively: a stack of
// nodes to open and of end tags to close.
std::u16string Serialize(const Node* node, bool self) {
  std::u16string out;
  struct Step {
    const Node* node;
    bool close;
  };
  std::vector<Step> stack;
  if (self) {
    stack.push_back({node, false});
  } else {
    for (size_t i = node->children.size(); i-- > 0;) stack.push_back({node->children[i], false});
  }
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    const Node* n = step.node;
    if (step.close) {
      out += u"</";
      out += n->name;
      out += u'>';
      continue;
    }
    switch (n->type) {
      case NodeType::Element:
        AppendStartTag(out, n);
        if (IsVoid(n->name)) break;
        stack.push_back({n, true});
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back({n->children[i], false});
        break;
      case NodeType::Text:
        if (n->parent && n->parent->type == NodeType::Element && IsRawText(n->parent->name))
          out += n->data;
        else
          AppendEscaped(out, n->data, false);
        break;
      case NodeType::Comment:
        out += u"<!--";
        out += n->data;
        out += u"-->";
        break;
      case NodeType::Doctype:
        out += u"<!DOCTYPE ";
        out += n->name;
        out += u'>';
        break;
      case NodeType::Document:
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back({n->children[i], false});
        break;
    }
  }
  return out;
}

bool IsBlock(const std::u16string& tag) {
  static constexpr std::u16string_view kBlock[] = {
      u"p",  u"div", u"h1", u"h2", u"h3",   u"h4",         u"h5",  u"h6",      u"li",     u"tr", u"table",
      u"ul", u"ol",  u"dl", u"dt", u"dd",   u"form",       u"pre", u"address", u"center", u"hr", u"fieldset",
      u"blockquote"};
  return OneOf(tag, kBlock);
}

bool IsHiddenText(const std::u16string& tag) {
  static constexpr std::u16string_view kHidden[] = {u"script", u"style", u"head", u"title", u"template", u"noscript"};
  return OneOf(tag, kHidden);
}

// Calls visit(node) for every node under `root` (itself included) in
// document order. A page walks its tree for every lookup and collection,
// and a visit may walk again: each walk takes a stack from the thread's
// spares rather than growing a new one (a huge page's is not kept).
template <typename Visit>
void Walk(const Node* root, Visit&& visit) {
  constexpr size_t kKeptStack = 4096;
  thread_local std::vector<std::vector<const Node*>> spares;
  std::vector<const Node*> stack;
  if (!spares.empty()) {
    stack = std::move(spares.back());
    spares.pop_back();
  }
  stack.push_back(root);
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (!visit(n)) continue;  // false: skip the subtree
    for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i]);
  }
  if (stack.capacity() <= kKeptStack) spares.push_back(std::move(stack));
}

}  // namespace

bool Node::IsElement(std::string_view tag) const { return type == NodeType::Element && EqualsAscii(name, tag); }

const std::u16string* Node::FindAttribute(std::string_view attribute) const {
  for (const auto& a : attributes)
    if (EqualsAscii(a.name, attribute)) return &a.value;
  return nullptr;
}

std::u16string Node::Attr(std::string_view attribute) const {
  const std::u16string* value = FindAttribute(attribute);
  return value ? *value : std::u16string();
}

void Node::SetAttr(std::string_view attribute, const std::u16string& value) {
  if (document) document->Changed();
  for (auto& a : attributes)
    if (EqualsAscii(a.name, attribute)) {
      a.value = value;
      return;
    }
  attributes.push_back({FromAscii(attribute), value});
}

namespace {
std::atomic<size_t> g_nodesAlive{0};
}  // namespace

size_t Document::NodesInAllDocuments() { return g_nodesAlive.load(); }

Document::Document() {
  root_ = Make(NodeType::Document);
  detached_.clear();
  root_->listed = false;
}

void Document::Changed() {
  static std::atomic<uint64_t> last{0};
  revision_ = ++last;
}

Document::~Document() {
  g_nodesAlive -= LiveNodes();
  for (Node* node : free_) QX_UNPOISON(node, sizeof(Node));
  // Every slot made is destroyed, freed ones too; the blocks go back to
  // the pool (kept there for the next page, within its bound).
  for (const Chunk& chunk : arena_) {
    std::destroy_n(chunk.nodes, chunk.used);
    if (chunk.capacity == kNodesPerChunk) ::operator delete(chunk.nodes);
    else GivePageBlock(chunk.nodes);
  }
  // A page that took whole blocks of nodes was large enough to have left
  // much with the allocator.
  if (arena_.size() > 1) ReturnFreedMemory();
}

bool Document::Full() const { return LiveNodes() >= kMaxPageNodes || bytes_ >= PageMemoryBudget(); }

Node* Document::Make(NodeType type, const std::u16string& name) {
  Changed();
  ++g_nodesAlive;
  Node* node = nullptr;
  if (!free_.empty()) {
    node = free_.back();
    free_.pop_back();
    QX_UNPOISON(node, sizeof(Node));
  } else {
    // Nodes come in chunks: one allocation per node was a large page's
    // parse's main cost after gumbo's.
    if (arena_.empty() || arena_.back().used == arena_.back().capacity) {
      Chunk chunk{nullptr, kNodesPerChunk, 0};
      if (!arena_.empty()) {
        chunk.nodes = static_cast<Node*>(TakePageBlock());
        chunk.capacity = kPageBlockBytes / sizeof(Node);
      }
      if (!chunk.nodes) {
        chunk.nodes = static_cast<Node*>(::operator new(kNodesPerChunk * sizeof(Node)));
        chunk.capacity = kNodesPerChunk;
      }
      arena_.push_back(chunk);
    }
    Chunk& chunk = arena_.back();
    node = new (chunk.nodes + chunk.used++) Node;
    ++made_;
  }
  bytes_ += sizeof(Node);
  node->type = type;
  node->name = name;
  node->document = this;
  node->listed = true;
  detached_.push_back(node);
  return node;
}

Node* Document::MakeText(const std::u16string& data) {
  Node* node = Make(NodeType::Text);
  node->data = data;
  bytes_ += data.size() * sizeof(char16_t);
  return node;
}

void Document::Free(Node* node) {
  --g_nodesAlive;
  bytes_ -= std::min(bytes_, sizeof(Node) + node->data.size() * sizeof(char16_t));
  *node = Node{};
  free_.push_back(node);
  // A pointer kept past its node's end is caught where it is used.
  QX_POISON(node, sizeof(Node));
}

namespace {

// A node made and put in the tree at once (as the parser does) is no
// candidate: it leaves the list as cheaply as it came.
void Unlist(std::vector<Node*>& detached, Node* child) {
  if (child->listed && !detached.empty() && detached.back() == child) {
    detached.pop_back();
    child->listed = false;
  }
}

}  // namespace

void Document::Append(Node* parent, Node* child) {
  Changed();
  if (child->parent) Remove(child);
  Unlist(detached_, child);
  child->parent = parent;
  parent->children.push_back(child);
}

void Document::Insert(Node* parent, Node* child, Node* before) {
  Changed();
  if (child->parent) Remove(child);
  Unlist(detached_, child);
  auto& siblings = parent->children;
  auto at = before ? std::find(siblings.begin(), siblings.end(), before) : siblings.end();
  child->parent = parent;
  siblings.insert(at, child);
}

void Document::Remove(Node* child) {
  Changed();
  if (!child->parent) return;
  for (Node* n = activeElement; n; n = n->parent)
    if (n == child) {
      activeElement = nullptr;
      break;
    }
  // Looked for from the end, where children are taken out one after
  // another (an element emptied, a fragment taken apart), so that taking
  // out many costs each one the same.
  auto& siblings = child->parent->children;
  auto found = std::find(siblings.rbegin(), siblings.rend(), child);
  if (found != siblings.rend()) siblings.erase(std::next(found).base());
  child->parent = nullptr;
  if (!child->listed) {
    child->listed = true;
    detached_.push_back(child);
  }
}

std::vector<Node*> Document::DetachedRoots() {
  // A candidate back in a tree is one no more: the root it went under is
  // listed itself when it is out of the tree, and so covers it.
  std::vector<Node*> roots;
  for (Node* n : detached_) {
    if (!n->parent) roots.push_back(n);
    else n->listed = false;
  }
  detached_ = roots;
  return roots;
}

bool Document::Contains(const Node* node) const {
  while (node && node->parent) node = node->parent;
  return node == root_;
}

size_t Document::FreeDetached() {
  size_t freed = 0;
  std::vector<Node*> kept;
  std::vector<Node*> subtree;
  for (Node* root : DetachedRoots()) {
    subtree.clear();
    bool held = false;
    Walk(root, [&](const Node* n) {
      subtree.push_back(const_cast<Node*>(n));
      held = held || n->holds > 0;
      return true;
    });
    if (held) {
      kept.push_back(root);
      continue;
    }
    for (Node* n : subtree) {
      if (n == activeElement) activeElement = nullptr;
      Free(n);
    }
    freed += subtree.size();
  }
  detached_ = std::move(kept);
  return freed;
}

size_t Document::LiveNodes() const { return made_ - free_.size(); }

NodeRef::NodeRef(Node* node) {
  if (!node || !node->document) return;
  node_ = node;
  lifetime_ = node->document->Lifetime();
  ++node->holds;
}

NodeRef::~NodeRef() {
  if (Node* node = get()) --node->holds;
}

std::vector<Node*> Document::All() const {
  std::vector<Node*> all;
  all.reserve(LiveNodes());
  Walk(root_, [&](const Node* n) {
    if (n->type == NodeType::Element) all.push_back(const_cast<Node*>(n));
    return true;
  });
  return all;
}

long Document::SourceIndex(const Node* element) const {
  long index = 0;
  long found = -1;
  Walk(root_, [&](const Node* n) {
    if (found >= 0) return false;
    if (n == element) found = index;
    if (n->type == NodeType::Element) ++index;
    return true;
  });
  return found;
}

Node* Document::DocumentElement() const {
  for (Node* child : root_->children)
    if (child->type == NodeType::Element) return child;
  return nullptr;
}

Node* Document::Body() const {
  Node* html = DocumentElement();
  if (!html) return nullptr;
  for (Node* child : html->children)
    if (child->IsElement("body") || child->IsElement("frameset")) return child;
  return nullptr;
}

Node* Document::Head() const {
  Node* html = DocumentElement();
  if (!html) return nullptr;
  for (Node* child : html->children)
    if (child->IsElement("head")) return child;
  return nullptr;
}

unsigned CodePageOfLabel(const std::string& raw) {
  std::string label;
  for (char c : raw) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'') continue;
    label.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  struct Entry {
    const char* label;
    unsigned codePage;
  };
  static const Entry kLabels[] = {
      {"utf-8", 65001},        {"utf8", 65001},         {"unicode-1-1-utf-8", 65001},
      {"windows-1252", 1252},  {"iso-8859-1", 1252},    {"latin1", 1252},
      {"us-ascii", 1252},      {"ascii", 1252},         {"cp1252", 1252},
      {"iso_8859-1", 1252},    {"l1", 1252},            {"utf-16le", 1200},
      {"utf-16", 1200},        {"utf-16be", 1201},      {"windows-1250", 1250},
      {"windows-1251", 1251},  {"windows-1253", 1253},  {"windows-1254", 1254},
      {"windows-1255", 1255},  {"windows-1256", 1256},  {"windows-1257", 1257},
      {"windows-1258", 1258},  {"iso-8859-2", 28592},   {"iso-8859-5", 28595},
      {"iso-8859-7", 28597},   {"iso-8859-15", 28605},  {"koi8-r", 20866},
      {"shift_jis", 932},      {"gbk", 936},            {"gb2312", 936},
      {"big5", 950},           {"euc-kr", 949},
  };
  for (const auto& entry : kLabels)
    if (label == entry.label) return entry.codePage;
  return 0;
}

namespace {

// The value of "charset=" in a text, empty when there is none.
std::string CharsetParameter(const std::string& text) {
  std::string lower;
  for (char c : text) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  size_t at = lower.find("charset");
  while (at != std::string::npos) {
    size_t i = at + 7;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    if (i < lower.size() && lower[i] == '=') {
      ++i;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '"' || lower[i] == '\''))
        ++i;
      size_t end = i;
      while (end < lower.size() && lower[end] != ';' && lower[end] != '"' && lower[end] != '\'' &&
             lower[end] != ' ' && lower[end] != '>' && lower[end] != '/')
        ++end;
      return lower.substr(i, end - i);
    }
    at = lower.find("charset", at + 7);
  }
  return {};
}

// A meta tag naming the encoding in the first 1024 bytes: <meta charset=..>
// or <meta http-equiv="Content-Type" content="..; charset=..">.
unsigned MetaCodePage(const std::string& bytes) {
  std::string head = bytes.substr(0, std::min<size_t>(bytes.size(), 1024));
  std::string lower;
  for (char c : head) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  size_t at = 0;
  while ((at = lower.find("<meta", at)) != std::string::npos) {
    size_t end = lower.find('>', at);
    if (end == std::string::npos) break;
    unsigned codePage = CodePageOfLabel(CharsetParameter(lower.substr(at, end - at)));
    // A meta tag cannot switch to UTF-16: the bytes so far read as ASCII.
    if (codePage == 1200 || codePage == 1201) codePage = 65001;
    if (codePage != 0) return codePage;
    at = end;
  }
  return 0;
}

}  // namespace

Charset DetectCharset(const std::string& bytes, const std::u16string& contentType) {
  Charset result;
  auto starts = [&](const char* prefix, size_t n) { return bytes.size() >= n && memcmp(bytes.data(), prefix, n) == 0; };
  if (starts("\xEF\xBB\xBF", 3)) return {65001, CharsetSource::ByteOrderMark, 3};
  if (starts("\xFF\xFE", 2)) return {1200, CharsetSource::ByteOrderMark, 2};
  if (starts("\xFE\xFF", 2)) return {1201, CharsetSource::ByteOrderMark, 2};
  if (unsigned codePage = CodePageOfLabel(CharsetParameter(NarrowUtf8(contentType))); codePage != 0)
    return {codePage, CharsetSource::Header, 0};
  if (unsigned codePage = MetaCodePage(bytes); codePage != 0) return {codePage, CharsetSource::Meta, 0};
  return result;
}

std::u16string DecodeBytes(const std::string& bytes, const Charset& charset) {
  size_t start = std::min(charset.bomLength, bytes.size());
  if (charset.codePage == 1200 || charset.codePage == 1201) {
    std::u16string out;
    bool little = charset.codePage == 1200;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
      auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
      auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
      out.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
    if ((bytes.size() - start) % 2 != 0) out.push_back(u'\uFFFD');
    return out;
  }
  if (bytes.size() - start > static_cast<size_t>(INT32_MAX / 2)) return {};
  int count = static_cast<int>(bytes.size() - start);
  if (count == 0) return {};
  const auto* first = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
  if ((charset.codePage == 65001 || charset.codePage == 1252) && AllAscii(first, bytes.size() - start))
    return std::u16string(first, first + (bytes.size() - start));
  int needed = MultiByteToWideChar(charset.codePage, 0, bytes.data() + start, count, nullptr, 0);
  if (needed <= 0) {
    // An encoding this device lacks reads as windows-1252, so no byte is lost.
    needed = MultiByteToWideChar(1252, 0, bytes.data() + start, count, nullptr, 0);
    std::u16string out(static_cast<size_t>(needed), u'\0');
    MultiByteToWideChar(1252, 0, bytes.data() + start, count, out.data(), needed);
    return out;
  }
  std::u16string out(static_cast<size_t>(needed), u'\0');
  MultiByteToWideChar(charset.codePage, 0, bytes.data() + start, count, out.data(), needed);
  return out;
}

namespace {

// gumbo's memory. A malloc per block (with a table to find the live ones
// for the flat release) made a large page's parse spend most of its time
// in the allocator: small blocks are now cut from slabs and reused by size
// once freed; large ones are malloc'd, and all of it goes at once when the
// parse ends (gumbo's own release recurses once per level). The thread
// keeps its first slabs for its next parse, so that each page or fragment
// does not take (and, under the sanitizer, fill and fault in) new memory,
// and the full-sized slabs are the page blocks that the pool keeps for the
// next page (page_memory.h); kept slabs are unreadable to the sanitizer
// until they are used again.
class ParserMemory {
 public:
  // `limit`: what gumbo's tree may take; past it Get leaves gumbo's code
  // through `over` (see ParseWithin).
  explicit ParserMemory(size_t limit) : limit_(limit) {}
  std::jmp_buf* over = nullptr;
  // Whether the thread's work stop is asked as gumbo takes memory, and
  // whether it left through `over` for it.
  bool stoppable = false;
  bool stopped = false;
  ParserMemory(const ParserMemory&) = delete;
  ParserMemory& operator=(const ParserMemory&) = delete;
  ~ParserMemory() {
    std::vector<Slab>& kept = Kept();
    for (const Slab& slab : slabs_) {
      if (slab.size == kSlab) {
        GivePageBlock(slab.start);
      } else if (kept.size() < kKeptSlabs) {
        QX_POISON(slab.start, slab.size);
        kept.push_back(slab);
      } else {
        free(slab.start);
      }
    }
    // Taken again smallest first, the order they are made in.
    std::sort(kept.begin(), kept.end(), [](const Slab& a, const Slab& b) { return a.size > b.size; });
    for (size_t* block : large_) free(block);
  }
  static void* Allocate(void* self, size_t size) { return static_cast<ParserMemory*>(self)->Get(size); }
  static void Release(void* self, void* block) {
    if (block) static_cast<ParserMemory*>(self)->Put(static_cast<size_t*>(block));
  }

 private:
  // A block is preceded by its rounded size; a large one also by its
  // place in large_ (so releasing it is constant time).
  static constexpr size_t kUnit = sizeof(size_t);
  static constexpr size_t kLargest = 512;
  // Slabs grow from small to large, so that a short text (a fragment
  // set through innerHTML, a small page) takes a little memory the
  // allocator has at hand rather than a fresh mapping.
  static constexpr size_t kFirstSlab = 8 * 1024;
  static constexpr size_t kSlab = kPageBlockBytes;
  static constexpr size_t kLarge = SIZE_MAX;
  // The slabs below kSlab: 8 to 128 KB, 248 KB a thread at most.
  static constexpr size_t kKeptSlabs = 5;

  struct Slab {
    char* start;
    size_t size;
  };
  struct KeptSlabs {
    std::vector<Slab> slabs;  // largest first
    ~KeptSlabs() {
      for (const Slab& slab : slabs) {
        QX_UNPOISON(slab.start, slab.size);
        free(slab.start);
      }
    }
  };
  static std::vector<Slab>& Kept() {
    thread_local KeptSlabs kept;
    return kept.slabs;
  }

  // The block keeping steers a fuzzer nowhere a page can reach.
  QX_UNTRACED void* Get(size_t size) {
    size_t rounded = (std::max<size_t>(size, 1) + kUnit - 1) / kUnit * kUnit;
    if (size > kLargest) {
      Take(size);
      auto* block = static_cast<size_t*>(malloc(2 * kUnit + size));
      if (!block) return nullptr;
      block[0] = large_.size();
      block[1] = kLarge;
      large_.push_back(block);
      return block + 2;
    }
    size_t& head = free_[rounded / kUnit];
    if (head != 0) {
      auto* block = reinterpret_cast<size_t*>(head);
      head = *block;
      return block;
    }
    if (left_ < rounded + kUnit) {
      Take(slabSize_);
      Slab slab{nullptr, slabSize_};
      std::vector<Slab>& kept = Kept();
      if (slabSize_ == kSlab) {
        slab.start = static_cast<char*>(TakePageBlock());
        if (!slab.start) return nullptr;
      } else if (!kept.empty() && kept.back().size == slabSize_) {
        slab = kept.back();
        kept.pop_back();
        QX_UNPOISON(slab.start, slab.size);
      } else {
        slab.start = static_cast<char*>(malloc(slabSize_));
        if (!slab.start) return nullptr;
      }
      slabs_.push_back(slab);
      next_ = slab.start;
      left_ = slab.size;
      slabSize_ = std::min(slabSize_ * 2, kSlab);
    }
    auto* block = reinterpret_cast<size_t*>(next_);
    next_ += rounded + kUnit;
    left_ -= rounded + kUnit;
    block[0] = rounded;
    return block + 1;
  }

  QX_UNTRACED void Put(size_t* block) {
    if (block[-1] == kLarge) {
      size_t* start = block - 2;
      size_t* last = large_.back();
      last[0] = start[0];
      large_[start[0]] = last;
      large_.pop_back();
      free(start);
      return;
    }
    size_t& head = free_[block[-1] / kUnit];
    *block = head;
    head = reinterpret_cast<size_t>(block);
  }

  // Counts what gumbo takes (its blocks freed meanwhile are not given
  // back to the count: gumbo frees little before its tree is done).
  void Take(size_t bytes) {
    taken_ += bytes;
    if (!over) return;
    if (taken_ > limit_) std::longjmp(*over, 1);
    // Asked every slab (256 KB of tree at most): some milliseconds apart.
    if (stoppable && qx::kernel::ThreadWorkStopAsked()) {
      stopped = true;
      std::longjmp(*over, 1);
    }
  }

  size_t limit_;
  size_t taken_ = 0;
  std::vector<Slab> slabs_;
  size_t slabSize_ = kFirstSlab;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t free_[kLargest / kUnit + 1] = {};
  std::vector<size_t*> large_;
};

// gumbo's parse of the text, or null when its tree passed the memory's
// limit: the memory then leaves gumbo's code at once, from inside its
// allocation. gumbo holds nothing but that memory (released whole by its
// owner) and there is nothing of ours to unwind between here and there.
GumboOutput* ParseWithin(GumboOptions options, std::string_view utf8, ParserMemory& memory) {
  std::jmp_buf over;
  options.userdata = &memory;
  options.allocator = &ParserMemory::Allocate;
  options.deallocator = &ParserMemory::Release;
  memory.over = &over;
  if (setjmp(over) != 0) {
    memory.over = nullptr;
    return nullptr;
  }
  GumboOutput* output = gumbo_parse_with_options(&options, utf8.data(), utf8.size());
  memory.over = nullptr;
  return output;
}

// Parses UTF-8 text with gumbo (as a fragment in `fragmentContext`, else
// as a page) and copies the tree into the document under `into`, within
// the page's memory budget: the model's bytes are measured as it is made
// (gumbo's tree beside it counting too) and set on the document after.
// `stoppable`: the text is a page's or a script's, which the thread's work
// stop may leave out (never the engine's own markup).
void ParseUtf8(std::string_view utf8, Document& document, Node* into, GumboTag fragmentContext, bool stoppable) {
  // A page's text is cut at `at`, its line kept (a script's fragment has
  // no line of the page).
  const std::string_view whole = utf8;
  auto cutAt = [&](size_t at) {
    utf8 = utf8.substr(0, at);
    document.cut = true;
    if (fragmentContext == GUMBO_TAG_LAST) document.cutLine = LineAt(whole, at);
  };
  // The parser's own tree of a page is cut where it would hold several
  // times what the model may keep (a node for each tag and for the text
  // after it), so a page of any length costs the parse no more than that.
  size_t tags = 0;
  for (size_t at = utf8.find('<'); at != std::string_view::npos; at = utf8.find('<', at + 1))
    if (++tags > 2 * kMaxPageNodes) {
      cutAt(at);
      break;
    }
  // Nor deeper than browsers make their trees: the parser's time grows
  // with the square of the depth.
  if (size_t deep = NestingCut(utf8); deep != std::string_view::npos) cutAt(deep);
  // Parse errors are not kept: each would hold a copy of the open
  // elements, which for a deeply nested page costs quadratic memory.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.fragment_context = fragmentContext;
  ParseBudget budget(document, stoppable);
  // gumbo makes its whole tree before the model is copied from it: it may
  // take half of what is left of the page's budget (a little at least, so
  // that a short text always parses); a text whose tree would take more
  // is cut in half until it fits.
  const size_t treeLimit = std::max(budget.Left() / 2, kLeastTreeBytes);
  for (;;) {
    // gumbo's own release of its tree recurses once per level, so its
    // memory is tracked here and released in one flat pass instead.
    ParserMemory memory(utf8.empty() ? SIZE_MAX : treeLimit);
    memory.stoppable = stoppable && !utf8.empty();
    if (GumboOutput* output = ParseWithin(options, utf8, memory)) {
      CopyTree(output->document, document, into, budget);
      if (budget.GivenUp()) ++g_parsesGivenUp;
      break;
    }
    // A parse that a navigation or a close made pointless leaves the whole
    // text out at once (the empty text parses at once, and is not stopped).
    if (memory.stopped) {
      ++g_parsesGivenUp;
      cutAt(0);
      continue;
    }
    size_t half = utf8.rfind('<', utf8.size() / 2);
    cutAt(half == std::string_view::npos ? utf8.size() / 2 : half);
  }
  document.SetBytes(budget.Model());
}

std::string Utf8Of(const std::u16string& text) {
  return AllAscii(text.data(), text.size()) ? std::string(text.begin(), text.end()) : NarrowUtf8(text);
}

std::unique_ptr<Document> ParsePage(std::string_view utf8, bool stoppable) {
  auto document = std::make_unique<Document>();
  ParseUtf8(utf8, *document, document->Root(), GUMBO_TAG_LAST, stoppable);
  InitFormState(*document);
  return document;
}

// The received bytes as the parser's UTF-8 when decoding would give them
// back unchanged (ASCII, or valid UTF-8 received as such), so that most
// pages skip the round trip through UTF-16; empty otherwise.
std::optional<std::string_view> AsDecoded(const std::string& bytes, const Charset& charset) {
  if (charset.codePage != 65001 && charset.codePage != 1252) return std::nullopt;
  size_t start = std::min(charset.bomLength, bytes.size());
  std::string_view body(bytes.data() + start, bytes.size() - start);
  if (body.size() > static_cast<size_t>(INT32_MAX / 2)) return std::nullopt;  // as DecodeBytes has it
  if (AllAscii(body.data(), body.size())) return body;
  if (charset.codePage != 65001) return std::nullopt;
  // Decoding replaces what is not valid UTF-8; strictly, it fails instead.
  if (MultiByteToWideChar(65001, MB_ERR_INVALID_CHARS, body.data(), static_cast<int>(body.size()), nullptr, 0) <= 0)
    return std::nullopt;
  return body;
}

}  // namespace

std::unique_ptr<Document> ParseText(const std::u16string& text) {
  return ParsePage(Utf8Of(text), false);
}

size_t ParsesGivenUp() { return g_parsesGivenUp.load(); }

std::vector<Node*> ParseFragment(Document& document, const Node* context, const std::u16string& text) {
  // gumbo knows the context by its tag alone; an unknown one is parsed as
  // inside a div, and so is a context whose content is no markup.
  GumboTag tag = context && context->type == NodeType::Element ? gumbo_tag_enum(NarrowUtf8(context->name).c_str())
                                                               : GUMBO_TAG_DIV;
  if (tag == GUMBO_TAG_UNKNOWN || tag == GUMBO_TAG_LAST || IsRawText(context->name) || IsVoid(context->name))
    tag = GUMBO_TAG_DIV;
  Node* holder = document.Make(NodeType::Element, u"#fragment");
  ParseUtf8(Utf8Of(text), document, holder, tag, true);
  // gumbo gives the fragment inside an html element of its own.
  Node* html = nullptr;
  for (Node* child : holder->children)
    if (child->type == NodeType::Element) html = child;
  std::vector<Node*> nodes = html ? html->children : std::vector<Node*>{};
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    document.Remove(*n);
    InitControlState(*n);
  }
  return nodes;
}

DocumentKind KindOfType(const std::u16string& contentType) {
  size_t start = 0;
  while (start < contentType.size() && (contentType[start] == u' ' || contentType[start] == u'\t')) ++start;
  size_t end = contentType.find(u';', start);
  if (end == std::u16string::npos) end = contentType.size();
  while (end > start && (contentType[end - 1] == u' ' || contentType[end - 1] == u'\t')) --end;
  std::u16string essence = LowerAscii(contentType.substr(start, end - start));
  // A page that says nothing of its type (a host's, a stored item) is taken as it always was.
  if (essence.empty() || essence == u"text/html" || essence == u"application/xhtml+xml") return DocumentKind::Markup;
  if (essence.starts_with(u"text/")) return DocumentKind::Text;
  return DocumentKind::None;
}

std::unique_ptr<Document> ParseBytes(const std::string& bytes, const std::u16string& contentType) {
  DocumentKind kind = KindOfType(contentType);
  if (kind == DocumentKind::None) return nullptr;
  Charset charset = DetectCharset(bytes, contentType);
  if (kind == DocumentKind::Markup) {
    std::optional<std::string_view> utf8 = AsDecoded(bytes, charset);
    auto document = utf8 ? ParsePage(*utf8, true) : ParsePage(Utf8Of(DecodeBytes(bytes, charset)), true);
    document->sourceBytes = bytes;
    document->codePage = charset.codePage;
    return document;
  }
  // Text is shown as it is: one text node in a pre, so nothing in it is
  // markup or script, and the hosts' source capture reads the page the
  // engine made of it, not the text's own tags.
  if (charset.source == CharsetSource::Meta) charset = Charset{};
  auto document = ParseText(u"<html><head></head><body><pre></pre></body></html>");
  Node* pre = document->Body()->children.front();
  // The text may take a quarter of the page's budget, its words' boxes
  // the rest; a longer one is cut (and says so), not decoded whole first.
  const size_t room = charset.bomLength + PageMemoryBudget() / 4 / sizeof(char16_t);
  document->cut = bytes.size() > room;
  document->Append(pre, document->MakeText(DecodeBytes(document->cut ? bytes.substr(0, room) : bytes, charset)));
  document->codePage = 65001;
  document->sourceBytes = NarrowUtf8(OuterHtml(document->DocumentElement()));
  return document;
}

bool IsVoidElement(const Node* element) { return element->type == NodeType::Element && IsVoid(element->name); }

std::u16string OuterHtml(const Node* node) { return Serialize(node, true); }
std::u16string InnerHtml(const Node* node) { return Serialize(node, false); }

std::u16string InnerText(const Node* node) {
  std::u16string out;
  // Entering a block starts a line; leaving one ends it (below, through a
  // marker pushed after its children).
  struct Step {
    const Node* node;
    bool leave;
  };
  auto breakLine = [&] {
    if (!out.empty() && (out.size() < 2 || out.compare(out.size() - 2, 2, u"\r\n") != 0)) out += u"\r\n";
  };
  std::vector<Step> stack;
  for (size_t i = node->children.size(); i-- > 0;) stack.push_back({node->children[i], false});
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    const Node* n = step.node;
    if (step.leave) {
      breakLine();
      continue;
    }
    if (n->type == NodeType::Text) {
      out += n->data;
    } else if (n->type == NodeType::Element) {
      if (IsHiddenText(n->name)) continue;
      if (n->IsElement("br")) {
        out += u"\r\n";
        continue;
      }
      bool block = IsBlock(n->name);
      if (block) {
        breakLine();
        stack.push_back({n, true});
      }
      for (size_t i = n->children.size(); i-- > 0;) stack.push_back({n->children[i], false});
    }
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, u"\r\n") == 0) out.resize(out.size() - 2);
  return out;
}

void SetInnerText(Node* element, const std::u16string& text) {
  Document* document = element->document;
  while (!element->children.empty()) document->Remove(element->children.back());
  // Line breaks become <br> elements, as a person typing them would see.
  std::u16string line;
  auto flush = [&] {
    if (line.empty() || document->Full()) return;
    document->Append(element, document->MakeText(line));
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      flush();
      if (!document->Full()) document->Append(element, document->Make(NodeType::Element, u"br"));
    } else {
      line += c;
    }
  }
  flush();
}

std::u16string Title(const Document& document) {
  std::u16string title;
  bool found = false;
  Walk(document.Root(), [&](const Node* n) {
    if (found) return false;
    if (n->IsElement("title")) {
      for (const Node* child : n->children)
        if (child->type == NodeType::Text) title += child->data;
      found = true;
      return false;
    }
    return true;
  });
  return CollapseWhiteSpace(title);
}

std::u16string CollapseWhiteSpace(const std::u16string& text) {
  std::u16string out;
  for (char16_t c : text) {
    bool space = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
    if (space) {
      if (!out.empty() && out.back() != u' ') out += u' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

std::u16string TextContent(const Node* node) {
  std::u16string out;
  Walk(node, [&](const Node* n) {
    if (n->type == NodeType::Text) out += n->data;
    return true;
  });
  return out;
}

std::u16string LowerAscii(std::u16string text) {
  for (auto& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return text;
}

bool EqualsAscii(const std::u16string& text, std::string_view ascii) {
  if (text.size() != ascii.size()) return false;
  for (size_t i = 0; i < ascii.size(); ++i)
    if (text[i] != static_cast<unsigned char>(ascii[i])) return false;
  return true;
}

std::string DumpTree(const Document& document) {
  std::string out;
  std::vector<std::pair<const Node*, size_t>> stack;
  const Node* root = document.Root();
  for (size_t i = root->children.size(); i-- > 0;) stack.emplace_back(root->children[i], 0);
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    std::string indent(depth * 2, ' ');
    switch (n->type) {
      case NodeType::Doctype:
        out += indent + "<!DOCTYPE " + NarrowUtf8(n->name) + ">\n";
        break;
      case NodeType::Comment:
        out += indent + "<!-- " + NarrowUtf8(n->data) + " -->\n";
        break;
      case NodeType::Text:
        out += indent + "\"" + NarrowUtf8(n->data) + "\"\n";
        break;
      case NodeType::Element:
        out += indent + "<" + NarrowUtf8(n->name) + ">\n";
        for (const auto& a : n->attributes)
          out += indent + "  " + NarrowUtf8(a.name) + "=\"" + NarrowUtf8(a.value) + "\"\n";
        for (size_t i = n->children.size(); i-- > 0;) stack.emplace_back(n->children[i], depth + 1);
        break;
      case NodeType::Document:
        break;
    }
  }
  return out;
}

Node* GetElementById(const Document& document, const std::u16string& id) {
  Node* found = nullptr;
  Walk(document.Root(), [&](const Node* n) {
    if (found) return false;
    if (n->type == NodeType::Element) {
      const std::u16string* value = n->FindAttribute("id");
      if (value && *value == id) found = const_cast<Node*>(n);
    }
    return true;
  });
  return found;
}

std::vector<Node*> GetElementsByName(const Document& document, const std::u16string& name) {
  std::vector<Node*> found;
  Walk(document.Root(), [&](const Node* n) {
    if (n->type == NodeType::Element) {
      const std::u16string* value = n->FindAttribute("name");
      if (value && *value == name) found.push_back(const_cast<Node*>(n));
    }
    return true;
  });
  return found;
}

std::vector<Node*> GetElementsByTagName(const Document& document, const std::u16string& tag) {
  std::vector<Node*> found;
  std::u16string lower = LowerAscii(tag);
  Walk(document.Root(), [&](const Node* n) {
    if (n->type == NodeType::Element && (n->name == lower || lower == u"*")) found.push_back(const_cast<Node*>(n));
    return true;
  });
  return found;
}

}  // namespace qx::html
