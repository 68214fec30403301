// The blocks that cross from the main thread to the kind-0 browser thread,
// and the thread's stack reservation. Each field is written and read on
// its own, little-endian, and checked against the block's length.
#include <cstring>
#include <new>
#include <utility>

#include "client/web/browser_ie.h"
#include "platform/windows.h"

// Packs navigation, frame and element requests into single byte blocks that a message can carry in
// its lParam, and unpacks them again. A Build function adds up the size first, takes a zero-filled
// block from here, then writes the fields in the order in which its Read function walks them. Null
// from a Build function means the total passed 0x7FFFFFFF or memory ran out. A block has one owner
// at a time and ends in Free_thread_block, which Drop_block_message calls for a discarded message
// and KeptScans for scans nobody took.
ThreadBlock* Alloc_thread_block(uint32_t size) {
  BYTE* memory = new (std::nothrow) BYTE[sizeof(uint32_t) + (size ? size : 1)];
  if (!memory) return nullptr;
  auto* block = reinterpret_cast<ThreadBlock*>(memory);
  block->size = size;
  std::memset(block->data, 0, size ? size : 1);
  return block;
}

void Free_thread_block(ThreadBlock* block) { delete[] reinterpret_cast<BYTE*>(block); }

// True means lParam owned memory and that memory is now freed, so the caller must not use it
// again. A message with a window handle is left alone.
bool Drop_block_message(const MSG& message) {
  if (message.hwnd) return false;
  switch (message.message) {
    case BTM_NAVIGATE:
    case BTM_NAVIGATE_FRAME:
    case BTM_FOCUS_ELEMENT:
    case BTM_FOCUS_SET_ELEMENT:
    case BTM_SET_ELEMENT:
    case BTM_ENTER_SCAN:
      Free_thread_block(reinterpret_cast<ThreadBlock*>(message.lParam));
      return true;
    // These carry a bare WCHAR array, not a ThreadBlock, so the delete[] has to use that type.
    case BTM_RUN_SCRIPT:
    case BTM_GO_BY_AS_PAGE:
      delete[] reinterpret_cast<WCHAR*>(message.lParam);
      return true;
    default:
      return false;
  }
}

KeptScans::~KeptScans() {
  for (ThreadBlock* block : blocks_) Free_thread_block(block);
}

// Takes ownership. The clock starts at the first block and later ones don't restart it, so Due
// measures from the oldest scan.
void KeptScans::Keep(ThreadBlock* block) {
  if (!block) return;
  if (blocks_.empty()) since_ = GetTickCount();
  blocks_.push_back(block);
  waiting_ = true;
}

// The caller now owns the blocks and must free them; the emptied list keeps the destructor from
// freeing them twice.
std::vector<ThreadBlock*> KeptScans::Take() {
  waiting_ = false;
  return std::exchange(blocks_, {});
}

// Answers true once per wait, since the exchange clears the flag until the next Keep. The blocks
// themselves stay until Take.
bool KeptScans::Due() {
  if (!waiting_ || GetTickCount() - since_ < kKeptScanMs) return false;
  return waiting_.exchange(false);
}

namespace {

size_t Wide_length(const WCHAR* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// Does no bounds check: the caller must have reserved (length + 1) * 2 bytes, terminator included.
void Put_wide(BYTE* out, size_t* at, const WCHAR* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    out[(*at)++] = static_cast<BYTE>(text[i] & 0xFF);
    out[(*at)++] = static_cast<BYTE>(text[i] >> 8);
  }
  out[(*at)++] = 0;
  out[(*at)++] = 0;
}

// A NUL-terminated UTF-16 text starting at *at; false when it runs off.
bool Take_wide(const BYTE* data, size_t size, size_t* at, std::u16string* out) {
  out->clear();
  for (;;) {
    // Comparing *at with size first keeps the unsigned subtraction from wrapping.
    if (*at > size || size - *at < 2) return false;
    const char16_t c = static_cast<char16_t>(data[*at] | (data[*at + 1] << 8));
    *at += 2;
    if (!c) return true;
    out->push_back(c);
  }
}

bool Take_narrow(const BYTE* data, size_t size, size_t* at, std::string* out) {
  out->clear();
  const void* end = *at < size ? std::memchr(data + *at, 0, size - *at) : nullptr;
  if (!end) return false;
  const size_t length = static_cast<const BYTE*>(end) - (data + *at);
  out->assign(reinterpret_cast<const char*>(data + *at), length);
  *at += length + 1;
  return true;
}

}  // namespace

ThreadBlock* Build_navigate_block(const WCHAR* url, const WCHAR* target, const BYTE* postData, uint32_t postLength) {
  if (!postData) postLength = 0;
  const size_t urlLength = Wide_length(url);
  const size_t targetLength = Wide_length(target);
  const size_t texts = (urlLength + 1 + targetLength + 1) * 2;
  // The post length starts on a multiple of 4. A 3-character url with an empty target takes 10
  // bytes, padded to 12; with 5 bytes of post data the total is 12 + 4 + 5 + 1 = 22.
  const size_t padded = (texts + 3) & ~size_t{3};
  const size_t total = padded + 4 + size_t{postLength} + 1;
  if (total > 0x7FFFFFFF) return nullptr;
  ThreadBlock* block = Alloc_thread_block(static_cast<uint32_t>(total));
  if (!block) return nullptr;
  size_t at = 0;
  Put_wide(block->data, &at, url, urlLength);
  Put_wide(block->data, &at, target, targetLength);
  at = padded;
  for (int i = 0; i < 4; ++i) block->data[at++] = static_cast<BYTE>(postLength >> (8 * i));
  if (postLength) std::memcpy(block->data + at, postData, postLength);
  block->data[at + postLength] = 0;
  return block;
}

bool Read_navigate_block(const BYTE* data, size_t size, NavigateBlockView* out) {
  if (!data || !out) return false;
  size_t at = 0;
  if (!Take_wide(data, size, &at, &out->url) || !Take_wide(data, size, &at, &out->target)) return false;
  // Must round exactly as Build_navigate_block does, or the length is read from the padding.
  at = (at + 3) & ~size_t{3};
  if (at > size || size - at < 4) return false;
  const uint32_t length = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (uint32_t{data[at + 3]} << 24);
  at += 4;
  // The post data and the 0 byte after it.
  if (size - at < size_t{length} + 1) return false;
  out->postLength = length;
  // Points into the caller's block, so the view must not outlive it.
  out->postData = length ? data + at : nullptr;
  return true;
}

ThreadBlock* Build_frame_block(const WCHAR* url, const char* frame) {
  const size_t urlLength = Wide_length(url);
  const size_t frameLength = frame ? std::strlen(frame) : 0;
  const size_t total = (urlLength + 1) * 2 + frameLength + 1;
  if (total > 0x7FFFFFFF) return nullptr;
  ThreadBlock* block = Alloc_thread_block(static_cast<uint32_t>(total));
  if (!block) return nullptr;
  size_t at = 0;
  Put_wide(block->data, &at, url, urlLength);
  // The closing NUL is already there from the zero fill.
  if (frameLength) std::memcpy(block->data + at, frame, frameLength);
  return block;
}

bool Read_frame_block(const BYTE* data, size_t size, std::u16string* url, std::string* frame) {
  if (!data) return false;
  size_t at = 0;
  return Take_wide(data, size, &at, url) && Take_narrow(data, size, &at, frame);
}

// Without withValue the third text is left out altogether, so the reader must then ask for 2
// texts. Null texts travel as empty ones.
ThreadBlock* Build_element_block(const char* frame, const char* element, const char* value, bool withValue) {
  const char* texts[3] = {frame ? frame : "", element ? element : "", value ? value : ""};
  const int count = withValue ? 3 : 2;
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += std::strlen(texts[i]) + 1;
  if (total > 0x7FFFFFFF) return nullptr;
  ThreadBlock* block = Alloc_thread_block(static_cast<uint32_t>(total));
  if (!block) return nullptr;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    const size_t n = std::strlen(texts[i]) + 1;
    std::memcpy(block->data + at, texts[i], n);
    at += n;
  }
  return block;
}

bool Read_element_block(const BYTE* data, size_t size, int count, std::string texts[3]) {
  if (!data || count < 1 || count > 3) return false;
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (!Take_narrow(data, size, &at, &texts[i])) return false;
  }
  return true;
}

DWORD Browser_stack_reservation() {
  constexpr DWORD kDefault = 0x40000;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Microsoft\\Internet Explorer\\Main", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return kDefault;
  DWORD value = 0, type = 0, size = sizeof value;
  const LONG result = RegQueryValueExW(key, u"StackRes", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A missing value, another registry type or a short read gives the default, as does a number
  // outside 0x20000 to 0x80000; both ends of that range are accepted.
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return kDefault;
  return value < 0x20000 || value > 0x80000 ? kDefault : value;
}

// Folds ASCII letters alone. An empty prefix matches even a null text.
bool Wide_starts_no_case(const WCHAR* text, const char* prefix) {
  auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (; *prefix; ++prefix, ++text) {
    if (!text || !*text) return false;
    if (lower(*text) != lower(static_cast<unsigned char>(*prefix))) return false;
  }
  return true;
}
