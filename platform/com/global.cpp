/*
 * Hands out zeroed memory blocks by handle and puts an IStream over such a block. A table under
 * one global lock maps each live handle to its Block, and the Global functions look handles up
 * there before touching memory. A stream and its clones share a StreamMemory with a lock of its
 * own, which is taken before the table's lock because stream methods call the Global functions
 * while holding it. Writing past the end resizes the block through GlobalReAlloc.
 */
#include "platform/com/global.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/kernel/kernel.h"

namespace {

// A moveable block's handle is the address of this record, which stays put when data moves; a
// fixed block's handle is data itself. Only moveable blocks count locks.
struct Block {
  bool moveable;
  UINT locks = 0;
  SIZE_T size = 0;
  BYTE* data = nullptr;
};

std::mutex& BlockLock() {
  static std::mutex lock;
  return lock;
}
// Every live block by its handle.
std::unordered_map<HGLOBAL, Block*>& Blocks() {
  static std::unordered_map<HGLOBAL, Block*> blocks;
  return blocks;
}

// The caller holds BlockLock. The handle serves only as a key and is not dereferenced, so an
// unknown value ends in an error code.
Block* Find(HGLOBAL memory) {
  auto it = Blocks().find(memory);
  if (it == Blocks().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
  if (size > 0x7FFFFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* block = new (std::nothrow) Block{(flags & GMEM_MOVEABLE) != 0};
  // An empty block still gets one byte, so that a fixed one has an address to serve as its handle;
  // its recorded size stays 0.
  BYTE* data = static_cast<BYTE*>(calloc(1, size ? size : 1));
  // Either allocation may have failed alone; delete and free both accept null, so one path cleans
  // up both.
  if (!block || !data) {
    delete block;
    free(data);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = size;
  block->data = data;
  HGLOBAL handle = block->moveable ? static_cast<HGLOBAL>(block) : static_cast<HGLOBAL>(data);
  std::lock_guard<std::mutex> hold(BlockLock());
  Blocks()[handle] = block;
  return handle;
}

HGLOBAL GlobalReAlloc(HGLOBAL memory, SIZE_T size, UINT flags) {
  std::lock_guard<std::mutex> hold(BlockLock());
  Block* block = Find(memory);
  if (!block) return nullptr;
  if (size > 0x7FFFFFFF || (block->moveable && block->locks)) {
    // A locked moveable block is reported as such even when the size is too large as well.
    SetLastError(block->locks ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A fixed block moves only when the caller allows it.
  if (!block->moveable && size > block->size && !(flags & GMEM_MOVEABLE)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BYTE* data = static_cast<BYTE*>(realloc(block->data, size ? size : 1));
  // A failed realloc leaves the old memory in place, so the block and its handle stay valid.
  if (!data) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // realloc leaves the added part unset. Growing from 10 to 16 bytes clears bytes 10 to 15.
  if (size > block->size) memset(data + block->size, 0, size - block->size);
  block->data = data;
  block->size = size;
  if (block->moveable) return memory;
  // A fixed block is keyed by its address, so it needs a new entry. Erasing comes first: if
  // realloc kept the address, the other order would remove the entry just made.
  Blocks().erase(memory);
  Blocks()[data] = block;
  return data;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> hold(BlockLock());
  Block* block = Find(memory);
  if (!block) return nullptr;
  if (block->moveable) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> hold(BlockLock());
  Block* block = Find(memory);
  if (!block) return FALSE;
  if (!block->moveable || block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--block->locks) return TRUE;
  // FALSE also stands for failure, so the last error has to tell them apart. After two locks the
  // first unlock answers TRUE and the second FALSE with ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> hold(BlockLock());
  Block* block = Find(memory);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  Block* block;
  {
    std::lock_guard<std::mutex> hold(BlockLock());
    block = Find(memory);
    if (!block) return memory;
    // The entry goes before the memory does. Once freed, the address may come back from another
    // thread's GlobalAlloc, and a later erase would remove that block's entry.
    Blocks().erase(memory);
  }
  free(block->data);
  delete block;
  return nullptr;
}

namespace {

// What a stream and its clones share: the block and who frees it.
struct StreamMemory {
  HGLOBAL handle;
  bool deleteOnRelease;
  std::mutex lock;
  ~StreamMemory() {
    if (deleteOnRelease) GlobalFree(handle);
  }
};

// Each clone has its own position_, but all of them guard it and the block with the one lock in
// StreamMemory.
class GlobalStream final : public qx::com::Object<IStream> {
 public:
  GlobalStream(std::shared_ptr<StreamMemory> memory, ULONGLONG position)
      : memory_(std::move(memory)), position_(position) {}
  HGLOBAL Handle() {
    std::lock_guard<std::mutex> hold(memory_->lock);
    return memory_->handle;
  }

  HRESULT Read(void* buffer, ULONG size, ULONG* read) override {
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(memory_->lock);
    SIZE_T length = GlobalSize(memory_->handle);
    ULONG count = 0;
    // The test keeps the unsigned subtraction from wrapping when the position lies past the end.
    // With 10 bytes, position 8 and size 5, count is 2; at or past the end it is 0 and the answer
    // is still S_OK.
    if (position_ < length) count = static_cast<ULONG>(std::min<ULONGLONG>(size, length - position_));
    if (count) {
      auto* data = static_cast<BYTE*>(GlobalLock(memory_->handle));
      memcpy(buffer, data + position_, count);
      GlobalUnlock(memory_->handle);
      position_ += count;
    }
    if (read) *read = count;
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && size) return STG_E_INVALIDPOINTER;
    if (!size) return S_OK;
    std::lock_guard<std::mutex> hold(memory_->lock);
    ULONGLONG end = position_ + size;
    if (end > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
    // After a seek past the end, growing also fills the gap with zeros: 10 bytes, position 20 and
    // a write of 5 give 25 bytes, with 10 to 19 zero. A moveable block that someone keeps locked
    // cannot grow, and the write then fails whole.
    if (end > GlobalSize(memory_->handle) && !Grow(end)) return STG_E_MEDIUMFULL;
    // Locked only after Grow, which refuses a locked moveable block and may move the data.
    auto* data = static_cast<BYTE*>(GlobalLock(memory_->handle));
    memcpy(data + position_, buffer, size);
    GlobalUnlock(memory_->handle);
    position_ = end;
    if (written) *written = size;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
    std::lock_guard<std::mutex> hold(memory_->lock);
    LONGLONG base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<LONGLONG>(position_); break;
      case STREAM_SEEK_END: base = static_cast<LONGLONG>(GlobalSize(memory_->handle)); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Compares without adding, so a huge move cannot overflow. From base 100, a move of -100 lands
    // on 0 and -101 is refused; a position past the end of the block is allowed.
    if (move.QuadPart < -base || move.QuadPart > 0x7FFFFFFF - base) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(base + move.QuadPart);
    if (position) position->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (size.QuadPart > 0x7FFFFFFF) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> hold(memory_->lock);
    // The position stays where it was, even if the stream now ends before it.
    return Grow(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
  }

  HRESULT CopyTo(IStream* to, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!to) return STG_E_INVALIDPOINTER;
    ULONGLONG done = 0, out = 0;
    BYTE chunk[4096];
    while (done < size.QuadPart) {
      ULONG got = 0, put = 0;
      // Read takes and drops the lock for each chunk, so it is free when the target writes. The
      // target may be a clone sharing that lock, which would otherwise block for ever. A copy of
      // 10000 bytes runs as 4096, 4096 and 1808.
      Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, size.QuadPart - done)), &got);
      if (!got) break;
      done += got;
      HRESULT hr = to->Write(chunk, got, &put);
      out += put;
      if (FAILED(hr) || put != got) break;
    }
    if (read) read->QuadPart = done;
    if (written) written->QuadPart = out;
    return S_OK;
  }

  // Writes go straight to the block, so nothing is pending here.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    std::lock_guard<std::mutex> hold(memory_->lock);
    stat->cbSize.QuadPart = GlobalSize(memory_->handle);
    return S_OK;
  }

  HRESULT Clone(IStream** copy) override {
    if (!copy) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(memory_->lock);
    *copy = new (std::nothrow) GlobalStream(memory_, position_);
    return *copy ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  void* Find(REFIID iid) override {
    if (iid == IID_ISequentialStream) return static_cast<ISequentialStream*>(this);
    return Object::Find(iid);
  }

 private:
  // Resizes the block, keeping a fixed block's new handle; the lock is held.
  bool Grow(ULONGLONG size) {
    // GMEM_MOVEABLE lets a fixed block change its address; the old handle is then no longer in the
    // table, so the new one must be stored for all clones.
    HGLOBAL resized = GlobalReAlloc(memory_->handle, static_cast<SIZE_T>(size), GMEM_MOVEABLE);
    if (!resized) return false;
    memory_->handle = resized;
    return true;
  }

  std::shared_ptr<StreamMemory> memory_;
  ULONGLONG position_;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL memory, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  if (!memory) {
    memory = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!memory) return E_OUTOFMEMORY;
  } else {
    // A size of 0 is valid for an empty block, so only the last error shows a bad handle, and an
    // older error must be cleared first.
    SetLastError(ERROR_SUCCESS);
    if (GlobalSize(memory) == 0 && GetLastError() == ERROR_INVALID_HANDLE) return E_INVALIDARG;
  }
  auto shared = std::make_shared<StreamMemory>();
  shared->handle = memory;
  shared->deleteOnRelease = deleteOnRelease != FALSE;
  *stream = new (std::nothrow) GlobalStream(std::move(shared), 0);
  return *stream ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* memory) {
  if (!stream || !memory) return E_INVALIDARG;
  // Only streams of this file answer; their vtable tells them apart.
  auto* ours = dynamic_cast<GlobalStream*>(stream);
  if (!ours) return E_INVALIDARG;
  *memory = ours->Handle();
  // The stream keeps its claim on the block. A fixed block's handle may change when the stream
  // grows it, so it should be asked for again after writing.
  return S_OK;
}
