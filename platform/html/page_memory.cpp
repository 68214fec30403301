#include "platform/html/page_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/html/asan_poison.h"

#if defined(QX_ASAN)
// The sanitizer's runtime has it; gcc ships no header that declares it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qx::html {

namespace {

std::atomic<size_t> g_budget{0};

// The kept blocks. They are the allocator's (not mapped apart), so that the
// leak checker still reads the pointers a model's nodes hold in them.
struct Pool {
  std::mutex lock;
  std::vector<void*> kept;
  std::atomic<size_t> keptBytes{0};
  std::atomic<size_t> made{0};
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // outlives every page, whatever the order of exit
  return *pool;
}

}  // namespace

size_t PageMemoryBudget() {
  size_t set = g_budget.load(std::memory_order_relaxed);
  return set ? set : kPageMemoryBudget;
}

void SetPageMemoryBudget(size_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }

size_t HeapBytesInUse() {
#if defined(QX_ASAN)
  // The sanitizer's allocator stands in for the system's.
  size_t inUse = __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 info = mallinfo2();
  size_t inUse = info.uordblks + info.hblkhd;
#endif
  size_t kept = ThePool().keptBytes.load(std::memory_order_relaxed);
  return inUse > kept ? inUse - kept : 0;
}

size_t MemoryMeter::Used() const {
  size_t now = HeapBytesInUse();
  return now > start_ ? now - start_ : 0;
}

void* TakePageBlock() {
  Pool& pool = ThePool();
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (!pool.kept.empty()) {
      void* block = pool.kept.back();
      pool.kept.pop_back();
      pool.keptBytes -= kPageBlockBytes;
      QX_UNPOISON(block, kPageBlockBytes);
      return block;
    }
  }
  void* block = malloc(kPageBlockBytes);
  if (block) ++pool.made;
  return block;
}

void GivePageBlock(void* block) {
  if (!block) return;
  Pool& pool = ThePool();
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    if (pool.kept.size() < kKeptPageBytes / kPageBlockBytes) {
      // Unreadable while kept: a pointer into a page that went is caught.
      QX_POISON(block, kPageBlockBytes);
      pool.kept.push_back(block);
      pool.keptBytes += kPageBlockBytes;
      return;
    }
  }
  free(block);
}

size_t KeptPageBlocks() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.kept.size();
}

size_t PageBlocksMade() { return ThePool().made.load(); }

void ReturnFreedMemory() {
#if !defined(QX_ASAN)
  if (mallinfo2().fordblks > kKeptFreeBytes) malloc_trim(0);
#endif
}

void ReleaseKeptPageBlocks() {
  Pool& pool = ThePool();
  std::vector<void*> blocks;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    blocks.swap(pool.kept);
    pool.keptBytes = 0;
  }
  for (void* block : blocks) {
    QX_UNPOISON(block, kPageBlockBytes);
    free(block);
  }
  malloc_trim(0);
}

}  // namespace qx::html
