// What a page may cost in memory, how that is measured, and the blocks the
// engine keeps from one page for the next.
//
// A page (its model, its style sheets' and layout's styles and boxes) may
// take at most PageMemoryBudget() bytes: the parse, a script's additions and
// the layout each stop where the page would pass it, and the page then ends
// with a line saying it was cut. Counts of nodes or boxes alone could not
// bound it: one element can carry a megabyte of text, and one rule of a
// style sheet can give every element hundreds of properties.
//
// The cost is read from the allocator (the bytes it has handed out and not
// had back), before and during each step of the page, so it is what the
// page really takes, whatever it is made of.
#pragma once

#include <cstddef>

namespace qx::html {

// A page's memory: its model and layout together. What the engine shows
// whole is a page of a few hundred kilobytes of dense markup (a megabyte
// of it takes some 150 to 220 MB laid out).
inline constexpr size_t kPageMemoryBudget = 64u * 1024 * 1024;

// The budget in force; a test or a benchmark may set another (0 restores
// kPageMemoryBudget).
size_t PageMemoryBudget();
void SetPageMemoryBudget(size_t bytes);

// The bytes the process's allocator has handed out and not had back, less
// the blocks kept for the next page (which no page holds).
size_t HeapBytesInUse();

// What was taken since the meter was made (never below zero: what others
// gave back meanwhile is not the page's).
class MemoryMeter {
 public:
  MemoryMeter() : start_(HeapBytesInUse()) {}
  size_t Used() const;

 private:
  size_t start_;
};

// Blocks of kPageBlockBytes that the parser's tree and the model's nodes
// are cut from. When a page goes its blocks come back here; up to
// kKeptPageBytes of them stay for the next page, so that its parse does not
// take fresh memory from the system (each first touch of a page of it a
// fault), and the rest goes back at once. What is kept is the parser's tree
// and the model of a page of about a megabyte of markup.
inline constexpr size_t kPageBlockBytes = 256u * 1024;
inline constexpr size_t kKeptPageBytes = 32u * 1024 * 1024;

// A block (uninitialised), null when there is no memory.
void* TakePageBlock();
void GivePageBlock(void* block);
// The blocks kept now, and how many were ever taken from the system
// (test and benchmark control).
size_t KeptPageBlocks();
size_t PageBlocksMade();
// Hands every kept block back to the system (a benchmark's cold start).
void ReleaseKeptPageBlocks();

// Besides the blocks, what a page left with the allocator (its texts, its
// layout's boxes and styles, freed) stays there for the next page up to
// kKeptFreeBytes; called as a page or its layout goes, this hands the
// allocator's free memory back to the system when it holds more. A page of
// a megabyte of markup leaves some 8 MB.
inline constexpr size_t kKeptFreeBytes = 16u * 1024 * 1024;
void ReturnFreedMemory();

}  // namespace qx::html
