/*
 * Keeps key/value pairs in a singly linked list, newest first, and lets a caller walk it by value:
 * the head's value, then the one after it, until null.
 */
#include "client/shell/callback_list.h"

#include <new>

void CCollection::Destroy(unsigned flags) {
  if (flags & 1)
    delete this;
  else
    this->~CCollection();
}

bool CCollection::Insert(void* key, void* value) {
  auto* node = new (std::nothrow) CollectionNode{key, value, head};
  if (!node) return false;
  head = node;
  return true;
}

void* CCollection::FindNext(void* value) const {
  for (const CollectionNode* node = head; node; node = node->next)
    if (node->value == value) return node->next ? node->next->value : nullptr;
  return nullptr;
}

int CCollection::Remove(void* key, void** value) {
  // Walking by link instead of by node lets the head and a later node be unlinked by the same
  // assignment.
  for (CollectionNode** link = &head; *link; link = &(*link)->next) {
    if ((*link)->key == key) {
      CollectionNode* node = *link;
      *link = node->next;
      if (value) *value = node->value;
      delete node;
      return 1;
    }
  }
  return 0;
}

void* Get_callback_list_head(const CCollection* collection) {
  return collection && collection->head ? collection->head->value : nullptr;
}
