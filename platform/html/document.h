// The HTML document model of the browser engine: a page parsed with gumbo
// into a mutable tree of our own. Each element keeps its tag name, its
// attributes in the order written, its source offsets and its start tag as
// written. Every walk of the tree is iterative, so no nesting depth can
// overflow the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::html {

enum class NodeType { Document, Doctype, Element, Text, Comment };

// What one page's model may hold: the parse adds no node past it (the
// document is then `cut`, and the layout says so), and a script's new
// nodes fail. A page of a megabyte of dense markup holds under 100,000.
// The model's memory is bounded besides, with its layout's
// (page_memory.h, PageMemoryBudget).
inline constexpr size_t kMaxPageNodes = 150000;

class Document;

struct Attribute {
  std::u16string name;  // lower case, as the parser gives it
  std::u16string value;
};

// One node of the tree. Nodes are owned by their document (an arena). A
// node cut out of the tree stays valid while anything holds it or any node
// of the subtree it is in (`holds`: a NodeRef, a script's object for it);
// once nothing does, the document frees the subtree (FreeDetached).
struct Node {
  NodeType type = NodeType::Element;
  std::u16string name;  // element: lower-case tag name; doctype: its name
  std::vector<Attribute> attributes;
  std::u16string data;  // text and comment data
  Node* parent = nullptr;
  std::vector<Node*> children;
  Document* document = nullptr;
  // Byte offsets of the start tag in the decoded page (UTF-8); SIZE_MAX
  // for nodes the parser made up or that were added later.
  size_t sourceStart = SIZE_MAX;
  std::u16string startTag;  // the start tag as written, empty when made up

  // Form control state (see forms.h).
  std::u16string value;
  bool valueDirty = false;
  bool checked = false;
  bool checkedDirty = false;
  bool indeterminate = false;
  bool selected = false;
  // A file input's file: only the person's choice in the file dialog puts
  // one here (forms.h, ChooseFile).
  std::u16string chosenFile;
  size_t selectionStart = 0;
  size_t selectionEnd = 0;

  // Holders outside the tree (see above).
  unsigned holds = 0;
  // The page script's object for the node (the engine's own pointer), and
  // whether only the script's references keep it (the node out of the
  // tree) rather than the page's table of objects.
  void* wrapper = nullptr;
  bool wrapperLoose = false;
  bool listed = false;  // among the document's candidates out of the tree

  // Names are ASCII; taken as views, so that a literal's length is known
  // where it is written and most names are passed over by their length.
  bool IsElement(std::string_view tag) const;
  const std::u16string* FindAttribute(std::string_view attribute) const;
  std::u16string Attr(std::string_view attribute) const;  // empty when absent
  bool HasAttr(std::string_view attribute) const { return FindAttribute(attribute) != nullptr; }
  void SetAttr(std::string_view attribute, const std::u16string& value);
};

// An image of the page as fetched: its bytes undecoded (the layout decodes).
struct PageImage {
  enum State { Pending, Loaded, Failed } state = Pending;
  std::string bytes;
};

// A style sheet of the page (linked or imported) as fetched, decoded to
// UTF-8 for the layout.
struct PageSheet {
  enum State { Pending, Loaded, Failed } state = Pending;
  std::string text;
};

// The document's loading state as scripts and hosts read it.
enum class ReadyState { Loading, Interactive, Complete };

class Document {
 public:
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  Node* Root() { return root_; }
  const Node* Root() const { return root_; }

  // A new node of this document, not yet in the tree.
  Node* Make(NodeType type, const std::u16string& name = {});
  // A new text node holding `data`, its text counted in Bytes().
  Node* MakeText(const std::u16string& data);
  // Tree changes. A subtree that leaves the tree takes the focus with it.
  void Append(Node* parent, Node* child);
  // Before `before`, one of the parent's children (null: last).
  void Insert(Node* parent, Node* child, Node* before);
  void Remove(Node* child);

  // The roots of the subtrees out of the tree now.
  std::vector<Node*> DetachedRoots();
  bool HasDetached() const { return !detached_.empty(); }
  // Frees every subtree out of the tree that nothing holds (no node of it
  // has holds); answers how many nodes went. Call it only where no caller
  // can have a node of its in hand (the script engine does, between runs).
  size_t FreeDetached();
  // The nodes alive, in the tree and out of it (test control).
  size_t LiveNodes() const;
  // What the model takes in memory: as measured when it was parsed (the
  // parser's own tree gone), and each node and text made since.
  size_t Bytes() const { return bytes_; }
  void SetBytes(size_t bytes) { bytes_ = bytes; }
  // Whether the page holds kMaxPageNodes nodes or its model the whole page
  // budget (PageMemoryBudget): no more may be made.
  bool Full() const;
  // The parse stopped at the bound: the page is shown cut.
  bool cut = false;
  // The line (from 1) of the page's text where the parse stopped when it
  // stopped there (too many tags, too deep, too large for the parser); 0
  // when the page was not cut, or cut as its model was made.
  size_t cutLine = 0;
  // The nodes alive in every document of the process, so that a test can
  // see a page's model go with the page.
  static size_t NodesInAllDocuments();
  // Whether the node is in this document's tree.
  bool Contains(const Node* node) const;
  // How many nodes' script objects only the script's references keep
  // (Node::wrapperLoose), so that a subtree put back is searched for them
  // only when there are any.
  size_t looseObjects = 0;
  // Changes with every change of the tree, its text and its attributes
  // (these calls and Node::SetAttr tell it themselves; a change made
  // otherwise calls Changed), so the layout knows without reading the page
  // whether it is still the page's: a form field's value is no such
  // change. Never the same for two documents, or twice for one.
  uint64_t Revision() const { return revision_; }
  void Changed();

  // The elements in document order (the "all" collection).
  std::vector<Node*> All() const;
  // The element's position in All(), -1 for one outside the tree.
  long SourceIndex(const Node* element) const;
  Node* DocumentElement() const;
  Node* Body() const;
  Node* Head() const;

  // The received bytes as they came, for the hosts' source capture, and the
  // code page they were decoded from.
  std::string sourceBytes;
  unsigned codePage = 1252;
  std::u16string url;
  // Where the page came from (browser.h, OriginOf): its URL's scheme, host
  // and port; an about: page in a frame has its parent's.
  std::u16string origin;
  ReadyState readyState = ReadyState::Loading;
  // The focused element of this document, null for none (the body).
  Node* activeElement = nullptr;
  // The page's script changed the model since the browser last heard of
  // it (once its run has ended: script.h).
  bool changedByScript = false;
  // The page's images by resolved URL; only those the host let be fetched.
  std::map<std::u16string, PageImage> images;
  // The page's style sheets by resolved URL, those its links and @import
  // rules name (browser.h, kMaxStyleSheetsPerPage).
  std::map<std::u16string, PageSheet> sheets;

  // Expires when the document goes, so that objects handed to hosts can
  // tell that their element's page is gone.
  std::weak_ptr<const bool> Lifetime() const { return alive_; }

 private:
  void Free(Node* node);

  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // The nodes' slots, in chunks: the first of kNodesPerChunk (a small page
  // or a fragment's document takes little), the others a block of the
  // pool each (page_memory.h), kept for the next page when this one goes.
  // A slot is made (constructed) when first handed out.
  static constexpr size_t kNodesPerChunk = 64;
  struct Chunk {
    Node* nodes;
    size_t capacity;
    size_t used;
  };
  std::vector<Chunk> arena_;
  size_t made_ = 0;  // slots made, in use or free
  size_t bytes_ = 0;
  std::vector<Node*> free_;      // freed slots of the arena, made again first
  std::vector<Node*> detached_;  // made or cut out since the last pruning (Node::listed)
  Node* root_ = nullptr;
  uint64_t revision_ = 0;
};

// Holds a node for as long as its document lives: neither it nor the
// subtree it is in is freed while a NodeRef to it lives. get() is null
// once the document is gone.
class NodeRef {
 public:
  NodeRef() = default;
  explicit NodeRef(Node* node);
  NodeRef(const NodeRef& other) : NodeRef(other.get()) {}
  NodeRef(NodeRef&& other) noexcept : node_(other.node_), lifetime_(std::move(other.lifetime_)) { other.node_ = nullptr; }
  NodeRef& operator=(NodeRef other) noexcept {
    std::swap(node_, other.node_);
    std::swap(lifetime_, other.lifetime_);
    return *this;
  }
  ~NodeRef();
  Node* get() const { return node_ && !lifetime_.expired() ? node_ : nullptr; }
  Node* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  Node* node_ = nullptr;
  std::weak_ptr<const bool> lifetime_;
};

// Where the page's text encoding came from.
enum class CharsetSource { ByteOrderMark, Header, Meta, Default };

struct Charset {
  unsigned codePage = 1252;  // 65001 UTF-8, 1200 UTF-16LE, 1201 UTF-16BE, else a Windows code page
  CharsetSource source = CharsetSource::Default;
  size_t bomLength = 0;
};

// The page's encoding: the byte order mark, else the charset parameter of
// the Content-Type header, else a meta tag in the first 1024 bytes, else
// windows-1252. An unknown name is passed over.
Charset DetectCharset(const std::string& bytes, const std::u16string& contentType);
// The code page of a charset label, 0 when unknown.
unsigned CodePageOfLabel(const std::string& label);
// The bytes as UTF-16 in the given encoding.
std::u16string DecodeBytes(const std::string& bytes, const Charset& charset);

// How a page of a Content-Type is shown: text/html and XHTML (and a page
// of no stated type) as markup; other text/ types as plain text, with no
// markup or script; anything else not at all.
enum class DocumentKind { Markup, Text, None };
DocumentKind KindOfType(const std::u16string& contentType);
// A page of received bytes as a new document, by its type (KindOfType);
// null for a type that is not shown.
std::unique_ptr<Document> ParseBytes(const std::string& bytes, const std::u16string& contentType = {});
// Parses a page of text (already decoded).
std::unique_ptr<Document> ParseText(const std::u16string& text);
// The parse of a page's bytes (ParseBytes) or a script's markup
// (ParseFragment) gives up, leaving the rest of its text out, when its
// thread's work stop is asked (platform/kernel/work_stop.h): a navigation
// or a close need not wait for a page it makes pointless. ParseText, which
// the engine's own markup goes through too, never does. How many gave up
// in the process (test control).
size_t ParsesGivenUp();
// Parses markup as the content of `context` (innerHTML, document.write):
// new nodes of the document, not in its tree, in order.
std::vector<Node*> ParseFragment(Document& document, const Node* context, const std::u16string& text);

// Reading and writing as scripts see it.
std::u16string OuterHtml(const Node* node);
std::u16string InnerHtml(const Node* node);
std::u16string InnerText(const Node* node);
void SetInnerText(Node* element, const std::u16string& text);
std::u16string Title(const Document& document);

// The tree in the indented text form of the test control: one line per
// node, two spaces per level, "<tag>", attribute lines name="value" in
// order, "text" in quotes, <!-- comments -->, <!DOCTYPE name>.
std::string DumpTree(const Document& document);

// Text helpers of the engine: runs of HTML white space as one space, none
// at the ends; the text of every descendant; ASCII lower case; equality
// with an ASCII literal.
std::u16string CollapseWhiteSpace(const std::u16string& text);
std::u16string TextContent(const Node* node);
std::u16string LowerAscii(std::u16string text);
bool EqualsAscii(const std::u16string& text, std::string_view ascii);

// An element that holds no content (input, img, br and the like).
bool IsVoidElement(const Node* element);

// Lookups.
Node* GetElementById(const Document& document, const std::u16string& id);
std::vector<Node*> GetElementsByName(const Document& document, const std::u16string& name);
std::vector<Node*> GetElementsByTagName(const Document& document, const std::u16string& tag);

}  // namespace qx::html
