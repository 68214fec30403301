// A minimal list of key/value pairs; the display resources object keeps
// its listeners in one, each listener being both key and value. The list
// does not free its nodes when it is destroyed: the owner removes them
// first.
#pragma once

#include "platform/windows.h"

struct CollectionNode {
  void* key;
  void* value;
  CollectionNode* next;
};

class CCollection {
 public:
  CCollection() = default;
  virtual ~CCollection() = default;
  // The deleting destructor: flag bit 0x1 also frees the object.
  void Destroy(unsigned flags);

  // Puts a pair at the head of the list; false without memory.
  bool Insert(void* key, void* value);
  // The value of the node after the first node holding `value`; null when
  // there is none or that node is the last.
  void* FindNext(void* value) const;
  // Unlinks and frees the first node with that key and hands out its value;
  // 1, or 0 when there is no such node.
  int Remove(void* key, void** value);

  DWORD word0 = 0xFFFFFFFFu;
  DWORD word1 = 0;
  CollectionNode* head = nullptr;
};

// The value of the first node, or null.
void* Get_callback_list_head(const CCollection* collection);
