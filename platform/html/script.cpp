// The script engine: duktape heaps, page contexts, running code, events and
// timers. The bindings of the window, the document and its elements are in
// script_dom.cpp.
#include "platform/html/script_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/com/com.h"
#include "platform/html/asan_poison.h"
#include "platform/html/browser.h"
#include "platform/ui/messagebox.h"
#include "platform/window/window.h"

namespace qx::html {

// The executor asks this every few thousand instructions: true once the
// outermost run has used its time. It stays true until the run has
// unwound, so a script's own try/catch cannot keep it alive.
extern "C" int QxScriptTimedOut(void* heapUserData) {
  auto* impl = heapUserData ? static_cast<HeapOwner*>(heapUserData)->impl : nullptr;
  if (!impl || impl->depth == 0) return 0;
  if (!impl->timedOut && std::chrono::steady_clock::now() > impl->deadline) impl->timedOut = true;
  return impl->timedOut ? 1 : 0;
}

namespace script {

std::string ToCesu(const std::u16string& text) {
  // duktape keeps strings as CESU-8: every UTF-16 unit on its own, so a
  // lone surrogate survives the trip.
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromCesu(const char* data, size_t size) {
  std::u16string out;
  out.reserve(size);
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  auto continuation = [&](size_t at) { return at < size && (p[at] & 0xC0) == 0x80; };
  while (i < size) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
    } else if ((b & 0xE0) == 0xC0 && continuation(i + 1)) {
      out += static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
      out += static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
      i += 3;
    } else if ((b & 0xF8) == 0xF0 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      char32_t cp = ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
      if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      } else {
        out += u'\xFFFD';
      }
      i += 4;
    } else {
      out += u'\xFFFD';
      ++i;
    }
  }
  return out;
}

void PushText(duk_context* ctx, const std::u16string& text) {
  std::string bytes = ToCesu(text);
  duk_push_lstring(ctx, bytes.data(), bytes.size());
}

std::u16string GetText(duk_context* ctx, duk_idx_t index) {
  duk_size_t size = 0;
  const char* data = duk_safe_to_lstring(ctx, index, &size);
  return data ? FromCesu(data, size) : std::u16string();
}

}  // namespace script

using namespace script;

namespace {
std::atomic<size_t> g_pooledBytes{0};
}  // namespace

size_t ScriptHost::PooledBytes() { return g_pooledBytes.load(); }

QX_UNTRACED BlockPool::~BlockPool() {
  for (char* chunk : chunks_) {
    QX_UNPOISON(chunk, kChunk);
    std::free(chunk);
  }
  g_pooledBytes -= chunks_.size() * kChunk;
}

// The pool's own reads and writes of its headers, which stay marked
// unreadable so that the engine reading past a block's end is caught there:
// unchecked, they need no marking and unmarking around each access.
#if defined(__GNUC__) || defined(__clang__)
#define QX_UNCHECKED __attribute__((no_sanitize_address))
#else
#define QX_UNCHECKED
#endif

QX_UNTRACED QX_UNCHECKED BlockPool::Header BlockPool::Read(const void* block) {
  return *reinterpret_cast<const Header*>(static_cast<const char*>(block) - kHeader);
}

QX_UNTRACED QX_UNCHECKED void BlockPool::Write(void* block, Header header) {
  *reinterpret_cast<Header*>(static_cast<char*>(block) - kHeader) = header;
}

QX_UNTRACED size_t BlockPool::SizeOf(const void* block) { return Read(block).sizeOrNext; }

QX_UNTRACED bool BlockPool::Fits(const void* block, size_t size) {
  const Header header = Read(block);
  return header.chunk && size > 0 && (size + kUnit - 1) / kUnit == (header.sizeOrNext + kUnit - 1) / kUnit;
}

QX_UNTRACED void BlockPool::Resize(void* block, size_t size) {
  Header header = Read(block);
  const size_t rounded = (header.sizeOrNext + kUnit - 1) / kUnit * kUnit;
  header.sizeOrNext = size;
  Write(block, header);
  QX_UNPOISON(block, rounded);
  QX_POISON(static_cast<char*>(block) + size, rounded - size);
}

QX_UNTRACED void* BlockPool::Get(size_t size) {
  if (size == 0 || size > kLargest) {
    auto* at = static_cast<char*>(std::malloc(kHeader + size));
    if (!at) return nullptr;
    QX_POISON(at, kHeader);
    Write(at + kHeader, Header{size, nullptr});
    return at + kHeader;
  }
  const size_t units = (size + kUnit - 1) / kUnit;
  FreeList& list = free_[units];
  char* block = list.first;
  char* chunk = nullptr;
  if (block) {
    const Header header = Read(block);
    chunk = header.chunk;
    list.first = reinterpret_cast<char*>(header.sizeOrNext);
    if (!list.first) list.last = nullptr;
  } else {
    const size_t stride = kHeader + units * kUnit;
    if (left_ < stride) {
      auto* made = static_cast<char*>(std::malloc(kChunk));
      if (!made) return nullptr;
      chunks_.push_back(made);
      g_pooledBytes += kChunk;
      LiveIn(made) = 0;
      QX_POISON(made + kUnit, kChunk - kUnit);
      next_ = made + kUnit;
      left_ = kChunk - kUnit;
    }
    block = next_ + kHeader;
    next_ += stride;
    left_ -= stride;
    chunk = chunks_.back();
  }
  ++LiveIn(chunk);
  Write(block, Header{size, chunk});
  QX_UNPOISON(block, size);
  return block;
}

QX_UNTRACED size_t BlockPool::Put(void* block) {
  const Header header = Read(block);
  const size_t size = header.sizeOrNext;
  if (!header.chunk) {
    QX_UNPOISON(static_cast<char*>(block) - kHeader, kHeader);
    std::free(static_cast<char*>(block) - kHeader);
    return size;
  }
  // It ends its list.
  const size_t units = (size + kUnit - 1) / kUnit;
  --LiveIn(header.chunk);
  Write(block, Header{0, header.chunk});
  QX_POISON(block, units * kUnit);
  Link(free_[units], static_cast<char*>(block));
  return size;
}

QX_UNTRACED void BlockPool::Link(FreeList& list, char* block) {
  if (list.last) {
    Header header = Read(list.last);
    header.sizeOrNext = reinterpret_cast<size_t>(block);
    Write(list.last, header);
  } else {
    list.first = block;
  }
  list.last = block;
}

QX_UNTRACED void BlockPool::Append(FreeList& list, char* block) {
  Write(block, Header{0, Read(block).chunk});
  Link(list, block);
}

QX_UNTRACED void BlockPool::ReleaseEmptyChunks() {
  std::vector<char*> kept;
  std::vector<char*> gone;
  for (char* chunk : chunks_) (LiveIn(chunk) == 0 ? gone : kept).push_back(chunk);
  if (gone.empty()) return;
  // Marked in place, so that each free block finds at once whether its
  // chunk goes.
  for (char* chunk : gone) LiveIn(chunk) = kGone;
  for (FreeList& list : free_) {
    char* block = std::exchange(list, FreeList{}).first;
    while (block) {
      const Header header = Read(block);
      if (LiveIn(header.chunk) != kGone) Append(list, block);
      block = reinterpret_cast<char*>(header.sizeOrNext);
    }
  }
  if (!chunks_.empty() && LiveIn(chunks_.back()) == kGone) next_ = nullptr, left_ = 0;
  for (char* chunk : gone) {
    QX_UNPOISON(chunk, kChunk);
    std::free(chunk);
  }
  g_pooledBytes -= gone.size() * kChunk;
  chunks_ = std::move(kept);
}

namespace {

// Every block of the heap carries its size in front (BlockPool), so the
// limit can be kept however duktape frees and grows.

// A heap kept between hosts only frees.
QX_UNTRACED size_t LimitOf(const HeapOwner& owner) { return owner.impl ? owner.impl->self.heapLimit : SIZE_MAX; }

QX_UNTRACED void* HeapAlloc(void* udata, duk_size_t size) {
  auto* owner = static_cast<HeapOwner*>(udata);
  const size_t limit = LimitOf(*owner);
  if (size > limit || owner->used + size > limit) return nullptr;
  void* block = owner->blocks.Get(size);
  if (!block) return nullptr;
  owner->used += size;
  return block;
}

QX_UNTRACED void HeapFree(void* udata, void* pointer) {
  if (!pointer) return;
  auto* owner = static_cast<HeapOwner*>(udata);
  owner->used -= owner->blocks.Put(pointer);
}

QX_UNTRACED void* HeapRealloc(void* udata, void* pointer, duk_size_t size) {
  if (!pointer) return HeapAlloc(udata, size);
  if (size == 0) {
    HeapFree(udata, pointer);
    return nullptr;
  }
  auto* owner = static_cast<HeapOwner*>(udata);
  const size_t old = BlockPool::SizeOf(pointer);
  const size_t limit = LimitOf(*owner);
  if (size > limit || owner->used - old + size > limit) return nullptr;
  if (BlockPool::Fits(pointer, size)) {
    BlockPool::Resize(pointer, size);
    owner->used = owner->used - old + size;
    return pointer;
  }
  void* grown = owner->blocks.Get(size);
  if (!grown) return nullptr;
  std::memcpy(grown, pointer, std::min(old, size));
  owner->blocks.Put(pointer);
  owner->used = owner->used - old + size;
  return grown;
}

// One emptied heap kept for the process's next host, on any thread: a
// browser made after another (a fuzz run's next input, a page's next
// browser) does not make the engine's built-in objects again, a third of
// a small page's script time. Never freed: it is one heap's built-ins.
struct SpareHeap {
  std::mutex lock;
  duk_context* heap = nullptr;
  std::unique_ptr<HeapOwner> owner;
};

SpareHeap& Spare() {
  static SpareHeap* spare = new SpareHeap;
  return *spare;
}

// Every call into the engine is protected, so this is never reached; if
// it were, the heap would be unusable and nothing can be returned to.
void HeapFatal(void*, const char* message) {
  std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
  std::abort();
}

// The page timers and sweeps of every engine, by the thread that set them
// and its timer's id. Process-wide and never destroyed: an engine freed on
// another thread, or after its thread's own objects have gone (a browser
// freed as the process ends), still finds and drops its entries, and a
// timer of another thread with the same id is never taken for its own.
struct TimerRef {
  ScriptHost::Impl* impl;
  bool sweep;  // the engine's sweep, else a page's timer
  long page;
  long id;
  bool repeat;
};
struct TimerTable {
  std::mutex lock;
  std::map<TimerKey, TimerRef> refs;
};
TimerTable& Timers() {
  static TimerTable* table = new TimerTable;
  return *table;
}

// A thread's first timer makes it, after the thread's message queue (which
// SetTimer made); so it ends before the queue, and kills the thread's
// timers while they can still be killed: an engine freed later finds
// nothing of this thread's to kill.
struct ThreadTimers {
  bool armed = false;
  ~ThreadTimers() {
    const DWORD thread = GetCurrentThreadId();
    std::vector<UINT_PTR> ended;
    {
      TimerTable& table = Timers();
      std::lock_guard<std::mutex> hold(table.lock);
      for (auto it = table.refs.begin(); it != table.refs.end();)
        if (it->first.first == thread) {
          ended.push_back(it->first.second);
          it = table.refs.erase(it);
        } else {
          ++it;
        }
    }
    for (UINT_PTR system : ended) KillTimer(nullptr, system);
  }
};
thread_local ThreadTimers t_threadTimers;

// A thread timer of this thread for the engine; {0, 0} when none was set.
TimerKey SetEngineTimer(const TimerRef& ref, UINT elapse, TIMERPROC proc) {
  const UINT_PTR system = SetTimer(nullptr, 0, elapse, proc);
  if (!system) return {};
  t_threadTimers.armed = true;
  const TimerKey key{GetCurrentThreadId(), system};
  TimerTable& table = Timers();
  std::lock_guard<std::mutex> hold(table.lock);
  table.refs[key] = ref;
  return key;
}

// Forgets the engine's timer; only the thread that set it kills it
// (another thread's KillTimer would reach a timer of its own).
void DropEngineTimer(const ScriptHost::Impl* impl, TimerKey key) {
  bool known = false;
  {
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.refs.find(key);
    if (found != table.refs.end() && found->second.impl == impl) {
      table.refs.erase(found);
      known = true;
    }
  }
  if (known && key.first == GetCurrentThreadId()) KillTimer(nullptr, key.second);
}

// The entry of this thread's timer, taken out of the table when `take`
// says so for it; false (and the timer killed) when it is no engine's.
bool FindEngineTimer(UINT_PTR system, TimerRef& ref, const std::function<bool(const TimerRef&)>& take) {
  {
    TimerTable& table = Timers();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.refs.find(TimerKey{GetCurrentThreadId(), system});
    if (found != table.refs.end()) {
      ref = found->second;
      if (take(ref)) table.refs.erase(found);
      return true;
    }
  }
  KillTimer(nullptr, system);
  return false;
}

void CALLBACK SweepFired(HWND, UINT, UINT_PTR system, DWORD) {
  TimerRef ref{};
  if (!FindEngineTimer(system, ref, [](const TimerRef&) { return true; }) || !ref.sweep) return;
  KillTimer(nullptr, system);
  ref.impl->sweepTimer = {};
  ref.impl->Sweep();
}

void CALLBACK TimerFired(HWND, UINT, UINT_PTR system, DWORD) {
  TimerRef ref{};
  // While a box of the page waits for a person its timers wait too (the
  // box runs the thread's messages): they fire when it has been answered.
  const auto once = [](const TimerRef& r) { return !r.sweep && !r.repeat && r.impl->modal == 0; };
  if (!FindEngineTimer(system, ref, once) || ref.sweep || ref.impl->modal > 0) return;
  if (!ref.repeat) {
    KillTimer(nullptr, system);
    if (Page* page = ref.impl->Find(ref.page)) page->timers.erase(ref.id);
  }
  ref.impl->RunTimer(ref.page, ref.id, ref.repeat);
}

}  // namespace

ScriptHost::Impl::Entry::Entry(Impl& impl, duk_context*) : impl(impl) { impl.Begin(); }
ScriptHost::Impl::Entry::~Entry() { impl.End(); }

ScriptHost::Impl::Budget::Budget(Impl& impl) : impl(impl) { impl.Begin(); }
ScriptHost::Impl::Budget::~Budget() {
  if (--impl.depth == 0) impl.timedOut = false;
}

void ScriptHost::Impl::Begin() {
  if (depth++ == 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(self.timeoutMs);
    timedOut = false;
  }
}

void ScriptHost::Impl::End() {
  if (--depth == 0) {
    timedOut = false;
    FreeRetired();
    WriteReopenedPages();
    ReportChanges();
    ScheduleSweep();
  }
}

void ScriptHost::Impl::WriteReopenedPages() {
  // A written page's own scripts (its onload among them) may write another:
  // a few rounds, within one time budget, and no recursion.
  constexpr int kMaxRounds = 8;
  for (int round = 0;; ++round) {
    std::vector<std::pair<Document*, std::u16string>> written;
    for (auto& [id, page] : pages)
      if (page->reopened) {
        page->reopened = false;
        written.emplace_back(page->document, std::move(page->written));
        page->written.clear();
      }
    if (written.empty() || round == kMaxRounds) return;
    Begin();
    for (auto& [document, text] : written)
      if (Context* context = browser.ContextOf(document)) browser.WritePage(*context, text);
    --depth;
    FreeRetired();
  }
}

void ScriptHost::Impl::ReportChanges() {
  // Once per run, not per change: the layout follows the model when the
  // script has returned.
  std::vector<Document*> changed;
  for (auto& [id, page] : pages)
    if (page->document->changedByScript) {
      page->document->changedByScript = false;
      page->document->Changed();  // a text's data set in place moves no revision of its own
      changed.push_back(page->document);
    }
  for (Document* document : changed)
    if (Context* context = browser.ContextOf(document)) browser.ContentChanged(*context);
}

ScriptHost::Hold::Hold(ScriptHost& host) : host_(host) { host_.impl_->Begin(); }
ScriptHost::Hold::~Hold() { host_.impl_->End(); }

ScriptHost::Impl::Impl(ScriptHost& self, Browser& browser) : self(self), browser(browser) {}

ScriptHost::Impl::~Impl() {
  for (auto& [id, page] : pages) StopTimers(*page);
  for (auto& page : retired) StopTimers(*page);
  if (sweepTimer.second) DropEngineTimer(this, sweepTimer);
  // The documents may be gone already: the objects' finalizers, which the
  // heap's emptying or end runs, must not reach their nodes.
  closing = true;
  if (!heap) return;
  if (EmptyHeap()) {
    SpareHeap& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (!spare.heap) {
      owner->impl = nullptr;
      spare.heap = std::exchange(heap, nullptr);
      spare.owner = std::move(owner);
      return;
    }
  }
  Budget budget(*this);
  duk_destroy_heap(heap);
}

Page* ScriptHost::Impl::FindAny(long id) {
  if (Page* page = Find(id)) return page;
  for (auto& page : retired)
    if (page->id == id) return page.get();
  return nullptr;
}

void ScriptHost::Impl::ScheduleSweep() {
  if (sweepTimer.second) return;
  bool any = false;
  for (auto& [id, page] : pages) any = any || page->document->HasDetached();
  if (!any) return;
  sweepTimer = SetEngineTimer(TimerRef{this, true, 0, 0, false}, 0, &SweepFired);
}

void ScriptHost::Impl::Sweep() {
  // A run under way (a box of the page's waiting for a person) comes back
  // here when it ends.
  if (depth > 0 || !heap) return;
  size_t loosened = 0;
  for (auto& [id, page] : pages) {
    std::vector<Node*> roots = page->document->DetachedRoots();
    if (roots.empty()) continue;
    RegroupArgs args{page.get(), &roots};
    duk_safe_call(page->ctx, RegroupSafe, &args, 0, 1);
    duk_pop(page->ctx);
    loosened += args.loosened;
  }
  // Objects let go of earlier were collected at the end of the run; those
  // let go of now are collected here. Twice: objects whose finalizers ran
  // in the first are released in the second, and what they alone kept.
  if (loosened > 0) {
    Budget budget(*this);
    duk_gc(heap, 0);
    duk_gc(heap, 0);
  }
  browser.ReleaseRemovedNodes();
  for (auto& [id, page] : pages) page->document->FreeDetached();
}

Page* ScriptHost::Impl::Find(long id) {
  auto found = pages.find(id);
  return found == pages.end() ? nullptr : found->second.get();
}

Page* ScriptHost::Impl::Find(const Document* document) {
  for (auto& [id, page] : pages)
    if (page->document == document) return page.get();
  return nullptr;
}

void ScriptHost::Impl::StopTimers(Page& page) {
  for (auto& [id, key] : page.timers) DropEngineTimer(this, key);
  page.timers.clear();
}

long ScriptHost::Impl::StartTimer(Page& page, UINT elapse, bool repeat) {
  // A page that sets timers from its timers would otherwise grow them
  // without end: past the bound a timer is not set (its id is 0).
  if (page.timers.size() >= Page::kMaxPageTimers) return -1;
  const long id = page.nextTimer;
  const TimerKey key = SetEngineTimer(TimerRef{this, false, page.id, id, repeat}, elapse, &TimerFired);
  if (!key.second) return 0;
  ++page.nextTimer;
  page.timers[id] = key;
  return id;
}

void ScriptHost::Impl::ClearTimer(Page& page, long id) {
  auto found = page.timers.find(id);
  if (found == page.timers.end()) return;
  DropEngineTimer(this, found->second);
  page.timers.erase(found);
}

namespace {

duk_ret_t DropStashEntries(duk_context* ctx, void* udata) {
  long id = *static_cast<long*>(udata);
  duk_push_heap_stash(ctx);
  std::string key = "p" + std::to_string(id);
  duk_del_prop_string(ctx, -1, key.c_str());
  key = "g" + std::to_string(id);
  duk_del_prop_string(ctx, -1, key.c_str());
  return 0;
}

}  // namespace

void ScriptHost::Impl::FreeRetired() {
  const bool left = !retired.empty();
  bool collect = left;
  // Script objects of nodes out of the tree hold those nodes until they
  // are collected; other garbage the engine collects as it allocates, so a
  // run that leaves neither (a key's handler, a timer) costs no collection
  // of the whole heap.
  for (auto& [id, page] : pages) collect = collect || (page->document && page->document->looseObjects > 0);
  while (!retired.empty()) {
    std::unique_ptr<Page> page = std::move(retired.back());
    retired.pop_back();
    StopTimers(*page);
    Budget budget(*this);
    if (heap) duk_safe_call(heap, DropStashEntries, &page->id, 0, 1), duk_pop(heap);
  }
  Budget budget(*this);
  if (heap && collect) duk_gc(heap, 0);
  // What a page that was left held in the heap goes back with it (its
  // objects for a page's nodes can be many megabytes); the next page's
  // script takes what it needs anew.
  if (heap && left && owner) owner->blocks.ReleaseEmptyChunks();
}

void ScriptHost::Impl::RecordError(Page& page, duk_context* ctx, duk_idx_t index, bool syntax) {
  ScriptErrorInfo info;
  info.syntax = syntax;
  info.url = page.document ? page.document->url : std::u16string();
  if (duk_is_error(ctx, index)) {
    duk_get_prop_string(ctx, index, "lineNumber");
    info.line = duk_is_number(ctx, -1) ? static_cast<long>(duk_get_number(ctx, -1)) : 0;
    duk_pop(ctx);
  }
  duk_dup(ctx, index);
  info.message = GetText(ctx, -1);
  duk_pop(ctx);
  pendingErrors.push_back(PendingError{page.id, std::move(info)});
}

void ScriptHost::Impl::ReportErrors() {
  // Reported outside the engine's frames: the host's answer may show a
  // message box, which runs the thread's messages.
  while (!pendingErrors.empty()) {
    PendingError pending = std::move(pendingErrors.front());
    pendingErrors.erase(pendingErrors.begin());
    self.errors.push_back(pending.info);
    Page* page = Find(pending.page);
    Context* context = page ? browser.ContextOf(page->document) : nullptr;
    if (!page || !context || page->stopped) continue;
    ++modal;
    ScriptErrorAnswer answer = browser.ScriptErrorRaised(*context, pending.info);
    --modal;
    if (answer == ScriptErrorAnswer::Stop) {
      page = Find(pending.page);
      if (page) {
        page->stopped = true;
        StopTimers(*page);
      }
    }
  }
}

bool ScriptHost::Impl::BudgetSpent() {
  if (depth > 0 && !timedOut && std::chrono::steady_clock::now() > deadline) timedOut = true;
  return depth > 0 && timedOut;
}

int ScriptHost::Impl::Modal(const std::u16string& text, UINT style) {
  // The time in the box counts against the run's budget (the caller asks
  // BudgetSpent first), or a script that keeps opening boxes would never end.
  ++modal;
  int answer = MessageBoxW(browser.window, reinterpret_cast<LPCWSTR>(text.c_str()), u"Page message", style);
  --modal;
  return answer;
}

bool ScriptHost::Impl::EnsureHeap() {
  if (heap) return true;
  {
    SpareHeap& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.heap) {
      heap = std::exchange(spare.heap, nullptr);
      owner = std::move(spare.owner);
      owner->impl = this;
      return true;
    }
  }
  owner = std::make_unique<HeapOwner>();
  owner->impl = this;
  heap = duk_create_heap(HeapAlloc, HeapRealloc, HeapFree, owner.get(), HeapFatal);
  return heap != nullptr;
}

bool ScriptHost::Impl::EmptyHeap() {
  // Not from inside a run, nor with anything left on the heap's own stack.
  if (depth > 0 || duk_get_top(heap) != 0) return false;
  Budget budget(*this);
  auto drop = [&](Page& page) {
    if (page.global) duk_safe_call(heap, DisarmTableSafe, &page, 0, 1), duk_pop(heap);
    duk_safe_call(heap, DropStashEntries, &page.id, 0, 1), duk_pop(heap);
    page.global = nullptr;
  };
  for (auto& [id, page] : pages) drop(*page);
  for (auto& page : retired) drop(*page);
  // Objects finalized in a collection (and what they alone reach) are
  // freed only in the next. The node objects of the pages' tables have no
  // finalizer now, so mostly one collection frees all; a page's own
  // finalizers (Duktape.fin) have run in it, and their objects go at the
  // heap's next collection.
  const unsigned long finalized = finalizerRuns;
  duk_gc(heap, 0);
  if (finalizerRuns != finalized) duk_gc(heap, 0);
  owner->blocks.ReleaseEmptyChunks();
  return true;
}

namespace {

struct AttachArgs {
  ScriptHost::Impl* impl;
  Page* page;
};

duk_ret_t AttachSafe(duk_context* heap, void* udata) {
  auto* args = static_cast<AttachArgs*>(udata);
  duk_push_thread_new_globalenv(heap);
  args->page->ctx = duk_get_context(heap, -1);
  duk_push_heap_stash(heap);
  duk_dup(heap, -2);
  std::string key = "p" + std::to_string(args->page->id);
  duk_put_prop_string(heap, -2, key.c_str());
  duk_pop_2(heap);
  return 0;
}

duk_ret_t SetUpSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<AttachArgs*>(udata);
  SetUpWindow(ctx, *args->impl, *args->page);
  duk_push_heap_stash(ctx);
  duk_push_global_object(ctx);
  args->page->global = duk_get_heapptr(ctx, -1);
  std::string key = "g" + std::to_string(args->page->id);
  duk_put_prop_string(ctx, -2, key.c_str());
  duk_pop(ctx);
  return 0;
}

// Whether a script element is in a language this engine runs.
bool IsJavaScript(const Node* script) {
  std::u16string type = LowerAscii(script->Attr("type"));
  if (!type.empty()) {
    return type.find(u"javascript") != std::u16string::npos || type.find(u"jscript") != std::u16string::npos ||
           type.find(u"ecmascript") != std::u16string::npos;
  }
  std::u16string language = LowerAscii(script->Attr("language"));
  return language.empty() || language.rfind(u"javascript", 0) == 0 || language == u"jscript" ||
         language == u"ecmascript";
}

}  // namespace

ScriptHost::ScriptHost(Browser& browser) : impl_(std::make_unique<Impl>(*this, browser)) {}
ScriptHost::~ScriptHost() = default;

bool ScriptHost::Busy() const { return impl_->depth > 0; }

void ScriptHost::Attach(Context& context) {
  if (!context.document || !impl_->EnsureHeap()) return;
  auto page = std::make_unique<Page>();
  page->id = impl_->owner->nextPage++;
  page->document = context.document.get();
  AttachArgs args{impl_.get(), page.get()};
  {
    Impl::Budget budget(*impl_);
    const bool made = duk_safe_call(impl_->heap, AttachSafe, &args, 0, 1) == DUK_EXEC_SUCCESS && page->ctx;
    duk_pop(impl_->heap);
    if (!made) return;
  }
  Page* made = page.get();
  impl_->pages[page->id] = std::move(page);
  {
    Impl::Entry entry(*impl_, made->ctx);
    if (duk_safe_call(made->ctx, SetUpSafe, &args, 0, 1) != DUK_EXEC_SUCCESS) {
      impl_->RecordError(*made, made->ctx, -1, false);
      made->stopped = true;
    }
    duk_pop(made->ctx);
  }
  impl_->ReportErrors();
  for (Node* n : GetElementsByTagName(*made->document, u"script"))
    if (IsJavaScript(n)) made->scripts.emplace_back(n);
  impl_->RunScripts(made->id);
}

void ScriptHost::Impl::RunScripts(long id) {
  for (;;) {
    Page* page = Find(id);
    if (!page || page->waiting || page->nextScript >= page->scripts.size()) return;
    Node* script = page->scripts[page->nextScript++].get();
    if (!script) continue;
    if (script->HasAttr("src")) {
      Context* context = browser.ContextOf(page->document);
      std::u16string url = ResolveUrl(*page->document, script->Attr("src"));
      // Waiting before the fetch starts: one that ends at once runs the
      // rest itself.
      page->waiting = true;
      if (context && browser.FetchScript(*context, url)) return;
      if (Page* same = Find(id)) same->waiting = false;
      continue;
    }
    RunParsed(id, script, TextContent(script));
  }
}

void ScriptHost::Impl::RunParsed(long id, Node* script, const std::u16string& code) {
  Page* page = Find(id);
  if (!page) return;
  page->parsingScript = script;
  page->written.clear();
  self.Run(*page->document, code, true);
  page = Find(id);
  if (!page) return;
  page->parsingScript = nullptr;
  std::u16string written = std::move(page->written);
  page->written.clear();
  if (written.empty() || !script->parent) return;
  // What it wrote stands in its place in the page, and the scripts in it
  // run next, as a parser meets them.
  Document& document = *page->document;
  Node* parent = script->parent;
  std::vector<Node*> made = ParseFragment(document, parent, written);
  Node* next = nullptr;
  auto& siblings = parent->children;
  auto at = std::find(siblings.begin(), siblings.end(), script);
  if (at != siblings.end() && at + 1 != siblings.end()) next = *(at + 1);
  std::vector<Node*> scripts;
  for (Node* n : made) {
    // Written into the head, content that belongs in the body begins the
    // body, as a parser leaving the head would put it.
    bool headContent = n->type == NodeType::Comment ||
                       (n->type == NodeType::Text && CollapseWhiteSpace(n->data).empty());
    for (const char* tag : {"link", "meta", "style", "script", "title", "base", "noscript"})
      headContent = headContent || n->IsElement(tag);
    if (parent->IsElement("head") && !headContent && document.Body()) {
      parent = document.Body();
      next = parent->children.empty() ? nullptr : parent->children.front();
    }
    document.Insert(parent, n, next);
    std::vector<Node*> stack{n};
    while (!stack.empty()) {
      Node* m = stack.back();
      stack.pop_back();
      if (m->IsElement("script") && IsJavaScript(m)) scripts.push_back(m);
      stack.insert(stack.end(), m->children.rbegin(), m->children.rend());
    }
  }
  std::vector<NodeRef> refs;
  for (Node* n : scripts) refs.emplace_back(n);
  page->scripts.insert(page->scripts.begin() + static_cast<std::ptrdiff_t>(page->nextScript),
                       std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
  document.changedByScript = true;
}

void ScriptHost::ScriptArrived(Document& document, bool ok, const std::string& bytes) {
  Page* page = impl_->Find(&document);
  if (!page) return;
  page->waiting = false;
  long id = page->id;
  if (ok && page->nextScript > 0) {
    // A script file is read in the page's code page unless it has a byte
    // order mark.
    Charset charset = DetectCharset(bytes, {});
    if (charset.source != CharsetSource::ByteOrderMark) charset.codePage = document.codePage;
    if (Node* script = page->scripts[page->nextScript - 1].get())
      impl_->RunParsed(id, script, DecodeBytes(bytes, charset));
  }
  impl_->RunScripts(id);
}

bool ScriptHost::Waiting(const Document& document) const {
  Page* page = impl_->Find(&document);
  return page && (page->waiting || page->nextScript < page->scripts.size());
}

void ScriptHost::Detach(std::unique_ptr<Document> document) {
  if (!document) return;
  for (auto it = impl_->pages.begin(); it != impl_->pages.end(); ++it) {
    if (it->second->document != document.get()) continue;
    std::unique_ptr<Page> page = std::move(it->second);
    impl_->pages.erase(it);
    impl_->StopTimers(*page);
    page->retiredDocument = std::move(document);
    impl_->retired.push_back(std::move(page));
    break;
  }
  // A script may still be running in it: it is freed when the outermost
  // run has ended.
  if (impl_->depth == 0) impl_->FreeRetired();
}

namespace {

struct RunArgs {
  ScriptHost::Impl* impl;
  Page* page;
  const std::u16string* code;
  HRESULT result = S_OK;
  bool isString = false;
  std::u16string text;
};

duk_ret_t RunSafe(duk_context* ctx, void* udata) {
  auto* args = static_cast<RunArgs*>(udata);
  PushText(ctx, *args->code);
  PushText(ctx, args->page->document->url);
  if (duk_pcompile(ctx, DUK_COMPILE_EVAL) != DUK_EXEC_SUCCESS) {
    args->result = kScriptSyntaxError;
    args->impl->RecordError(*args->page, ctx, -1, true);
    return 0;
  }
  if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
    args->result = DISP_E_EXCEPTION;
    args->impl->RecordError(*args->page, ctx, -1, false);
    return 0;
  }
  if (duk_is_string(ctx, -1)) {
    args->isString = true;
    args->text = GetText(ctx, -1);
  }
  return 0;
}

}  // namespace

HRESULT ScriptHost::Run(Document& document, const std::u16string& code, bool pageError, std::u16string* text,
                        bool* isString) {
  Page* page = impl_->Find(&document);
  if (!page || !page->ctx) return E_ACCESSDENIED;
  if (pageError && page->stopped) return S_OK;
  RunArgs args{impl_.get(), page, &code, S_OK, false, {}};
  size_t errorsBefore = impl_->pendingErrors.size();
  {
    Impl::Entry entry(*impl_, page->ctx);
    if (duk_safe_call(page->ctx, RunSafe, &args, 0, 1) != DUK_EXEC_SUCCESS) {
      // Only the engine's own failure (out of memory while reporting).
      args.result = DISP_E_EXCEPTION;
    }
    duk_pop(page->ctx);
  }
  if (!pageError) {
    // The host's own code: its failure is its answer, not the page's error.
    impl_->pendingErrors.resize(errorsBefore);
  }
  impl_->ReportErrors();
  if (isString) *isString = args.isString;
  if (text) *text = args.text;
  return args.result;
}

void ScriptHost::Impl::RunTimer(long pageId, long id, bool repeat) {
  Page* page = Find(pageId);
  if (!page || page->stopped) return;
  TimerArgs args{this, page, id, repeat};
  {
    Entry entry(*this, page->ctx);
    if (duk_safe_call(page->ctx, RunTimerSafe, &args, 0, 1) != DUK_EXEC_SUCCESS)
      RecordError(*page, page->ctx, -1, false);
    duk_pop(page->ctx);
  }
  ReportErrors();
}

bool ScriptHost::Fire(Node* target, const ScriptEvent& event) {
  if (!target || !target->document) return true;
  Page* page = impl_->Find(target->document);
  if (!page || page->stopped) return true;
  if (page->eventDepth >= kMaxEventNesting) {
    ScriptErrorInfo info;
    info.message = u"Error: events nested too deeply";
    info.url = page->document->url;
    impl_->pendingErrors.push_back(Impl::PendingError{page->id, info});
    impl_->ReportErrors();
    return true;
  }
  FireArgs args{impl_.get(), page, target, &event, false};
  ++page->eventDepth;
  long id = page->id;
  {
    Impl::Entry entry(*impl_, page->ctx);
    if (duk_safe_call(page->ctx, FireSafe, &args, 0, 1) != DUK_EXEC_SUCCESS)
      impl_->RecordError(*page, page->ctx, -1, false);
    duk_pop(page->ctx);
  }
  // The page may have been replaced meanwhile; its record then waits in
  // the retired list until now, so it is still there to count down.
  if (Page* same = impl_->Find(id)) --same->eventDepth;
  impl_->ReportErrors();
  return !args.cancelled;
}

void ScriptHost::RequestArrived(Document& document, long id, const PageReply& reply) {
  Page* page = impl_->Find(&document);
  if (!page || page->stopped) return;
  RequestArgs args{page, id, &reply};
  {
    Impl::Entry entry(*impl_, page->ctx);
    if (duk_safe_call(page->ctx, RequestArrivedSafe, &args, 0, 1) != DUK_EXEC_SUCCESS)
      impl_->RecordError(*page, page->ctx, -1, false);
    duk_pop(page->ctx);
  }
  impl_->ReportErrors();
}

void ScriptHost::FireLoad(Document& document) {
  Page* page = impl_->Find(&document);
  if (!page || page->stopped) return;
  FireArgs args{impl_.get(), page, nullptr, nullptr, false};
  {
    Impl::Entry entry(*impl_, page->ctx);
    if (duk_safe_call(page->ctx, LoadSafe, &args, 0, 1) != DUK_EXEC_SUCCESS)
      impl_->RecordError(*page, page->ctx, -1, false);
    duk_pop(page->ctx);
  }
  impl_->ReportErrors();
}

}  // namespace qx::html
