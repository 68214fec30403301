// What script.cpp and script_dom.cpp share: the page records, the host's
// state and the protected steps that run inside the engine.
#pragma once

#include <duktape.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/html/document.h"
#include "platform/html/script.h"

namespace qx::html {

// A thread timer: the thread that set it and its id there.
using TimerKey = std::pair<DWORD, UINT_PTR>;

// One document's script context: a thread of the browser's heap with a
// global object of its own (the window).
struct Page {
  long id = 0;
  Document* document = nullptr;
  duk_context* ctx = nullptr;
  // The window object, once set up; the heap's stash keeps it.
  void* global = nullptr;
  bool stopped = false;  // the host said to stop this page's scripts
  static constexpr size_t kMaxPageTimers = 1000;
  std::map<long, TimerKey> timers;  // script's id -> the thread timer
  long nextTimer = 1;
  std::vector<NodeRef> scripts;  // the script elements to run, in order
  size_t nextScript = 0;
  bool waiting = false;  // for a src script to arrive
  int eventDepth = 0;
  // The script element the page's parser runs now, where document.write
  // puts what it writes (null after loading), and what it wrote.
  Node* parsingScript = nullptr;
  std::u16string written;
  // Written after loading: a new page, put in this one's place when the
  // run ends (`written` holds it); closed, the next write starts anew.
  bool reopened = false;
  bool reopenClosed = false;
  long nextRequest = 1;  // XMLHttpRequest ids
  std::unique_ptr<Document> retiredDocument;  // kept while a script may still use it
};

// The engine's small blocks (its objects, strings and property tables,
// thousands a page) by size class, carved from chunks and reused when
// freed, the longest freed first (so a use after free is caught for as
// long as the sanitizer can); a chunk none of whose blocks is in use goes
// back to the system when the heap is emptied or ended. A block's header
// before it holds its size, or its successor while it is free, and its
// chunk.
class BlockPool {
 public:
  static constexpr size_t kHeader = 16;
  static constexpr size_t kLargest = 512;
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool();
  // A block of `size` bytes; larger ones than kLargest come from malloc.
  void* Get(size_t size);
  // Gives the block back; its size as it was asked.
  size_t Put(void* block);
  // The size it was asked with.
  static size_t SizeOf(const void* block);
  // Whether it can be given a new size in place.
  static bool Fits(const void* block, size_t size);
  static void Resize(void* block, size_t size);
  void ReleaseEmptyChunks();

 private:
  static constexpr size_t kUnit = 16;
  static constexpr size_t kClasses = kLargest / kUnit;
  static constexpr size_t kChunk = 64 * 1024;
  struct Header {
    size_t sizeOrNext;
    char* chunk;  // null for a block from malloc
  };
  // Headers stay unreadable to the engine (they stand for the sanitizer's
  // red zones); the pool reads and writes them unchecked.
  static Header Read(const void* block);
  static void Write(void* block, Header header);
  static size_t& LiveIn(char* chunk) { return *reinterpret_cast<size_t*>(chunk); }
  // A chunk's live count while ReleaseEmptyChunks lets it go.
  static constexpr size_t kGone = ~size_t{0};
  struct FreeList {
    char* first = nullptr;
    char* last = nullptr;
  };
  // Appends a block whose header already ends a list.
  static void Link(FreeList& list, char* block);
  static void Append(FreeList& list, char* block);
  FreeList free_[kClasses + 1];
  std::vector<char*> chunks_;
  char* next_ = nullptr;  // where the last chunk's uncarved room starts
  size_t left_ = 0;
};

// What the engine's heap is given as its own: the host using it now (none
// while the heap is kept for the next host), what it holds, and its page
// ids, which are never used twice in one heap.
struct HeapOwner {
  ScriptHost::Impl* impl = nullptr;
  size_t used = 0;  // bytes the heap holds
  long nextPage = 1;
  BlockPool blocks;
};

struct ScriptHost::Impl {
  Impl(ScriptHost& self, Browser& browser);
  ~Impl();

  ScriptHost& self;
  Browser& browser;
  duk_context* heap = nullptr;
  std::unique_ptr<HeapOwner> owner;  // the heap's, while this host has it
  std::map<long, std::unique_ptr<Page>> pages;
  std::vector<std::unique_ptr<Page>> retired;
  int depth = 0;  // runs under way, nested
  std::chrono::steady_clock::time_point deadline;
  bool timedOut = false;
  int modal = 0;  // message boxes of the pages open now
  struct PendingError {
    long page;
    ScriptErrorInfo info;
  };
  std::vector<PendingError> pendingErrors;

  // Marks a run into the engine; the outermost one sets the time budget.
  struct Entry {
    Entry(Impl& impl, duk_context* ctx);
    ~Entry();
    Impl& impl;
  };

  // Page code the engine runs outside a run of ours (a page's own
  // finalizers, from a collection or a release) has a run's time budget
  // too: a finalizer that never ends would else hang the thread.
  struct Budget {
    explicit Budget(Impl& impl);
    ~Budget();
    Impl& impl;
  };

  void Begin();
  void End();
  bool EnsureHeap();
  // Whether the heap was emptied of this host's pages, to be kept for the
  // next host; else it is ended.
  bool EmptyHeap();
  Page* Find(long id);
  Page* Find(const Document* document);
  // A page by id, retired ones too (their documents live until freed).
  Page* FindAny(long id);
  void FreeRetired();
  // Nodes out of the pages' trees are freed from a thread timer of their
  // own, when no run of a script and no caller of one can have one in
  // hand: first the script objects of the nodes out of a tree are left to
  // the script's own references (the page's table lets go of them), the
  // engine collects what no script reaches, and the subtrees nothing
  // holds then go.
  void ScheduleSweep();
  void Sweep();
  TimerKey sweepTimer{};
  bool closing = false;  // the heap is being destroyed: finalizers touch nothing
  unsigned long finalizerRuns = 0;  // of the node objects' finalizer
  // Some object of this host's pages was given a listener: until then an
  // event has none to look for along its path.
  bool listenersAdded = false;
  void RunScripts(long page);
  // Runs a script element of the page's as its parser meets it, and puts
  // what it wrote after it.
  void RunParsed(long page, Node* script, const std::u16string& code);
  // Tells the browser of the pages whose model a script changed.
  void ReportChanges();
  // Puts the pages written after loading in their pages' places.
  void WriteReopenedPages();
  void RecordError(Page& page, duk_context* ctx, duk_idx_t index, bool syntax);
  void ReportErrors();
  // True once the outermost run has used its time (then it stays so).
  bool BudgetSpent();
  int Modal(const std::u16string& text, UINT style);
  long StartTimer(Page& page, UINT elapse, bool repeat);  // 0: failed; -1: the page has its most
  void ClearTimer(Page& page, long id);
  void StopTimers(Page& page);
  void RunTimer(long page, long id, bool repeat);
};

namespace script {
std::string ToCesu(const std::u16string& text);
std::u16string FromCesu(const char* data, size_t size);
void PushText(duk_context* ctx, const std::u16string& text);
std::u16string GetText(duk_context* ctx, duk_idx_t index);
}  // namespace script

struct FireArgs {
  ScriptHost::Impl* impl;
  Page* page;
  Node* target;
  const ScriptEvent* event;
  bool cancelled = false;
};
struct RequestArgs {
  Page* page;
  long id;
  const PageReply* reply;
};
struct TimerArgs {
  ScriptHost::Impl* impl;
  Page* page;
  long id;
  bool repeat;
};

// Protected steps (duk_safe_call), in script_dom.cpp.
void SetUpWindow(duk_context* ctx, ScriptHost::Impl& impl, Page& page);
// Leaves the script objects of each subtree out of the tree to the
// script's references, together: any of them reached keeps them all.
struct RegroupArgs {
  Page* page;
  const std::vector<Node*>* roots;
  size_t loosened = 0;  // objects the page's table let go of now
};
duk_ret_t RegroupSafe(duk_context* ctx, void* udata);
// Takes the finalizers off the objects in the page's table (udata: the
// Page), for the heap's emptying, when they would do nothing.
duk_ret_t DisarmTableSafe(duk_context* ctx, void* udata);
duk_ret_t FireSafe(duk_context* ctx, void* udata);
duk_ret_t LoadSafe(duk_context* ctx, void* udata);
duk_ret_t RunTimerSafe(duk_context* ctx, void* udata);
duk_ret_t RequestArrivedSafe(duk_context* ctx, void* udata);

}  // namespace qx::html
