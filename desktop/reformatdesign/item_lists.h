// The moves, removal, membership and copy of the reformatter's singly
// linked item lists, one family for tests, layout items, support and
// closing actions and speech results alike.
#pragma once

#include <new>

#include "shared/reformat/reformat_internal.h"
#include "shared/reformat/reformat_types.h"

namespace gridmorph {

// A new item of the class at the list's tail, owned by it; null (the list
// unchanged) without the list or memory.
template <class Item, class List>
Item* Append_new(List* list) {
  if (!list) return nullptr;
  auto* item = new (std::nothrow) Item;
  if (!item) return nullptr;
  item->m_pOwner = list;
  list->Append(item);
  return item;
}

template <class Item>
Item* Predecessor(const ReformatItemList<Item>& list, const Item* item) {
  Item* before = nullptr;
  for (Item* at = list.m_pHead; at; before = at, at = at->m_pNext)
    if (at == item) return before;
  return nullptr;
}

template <class Item>
bool Contains(const ReformatItemList<Item>* list, const Item* item) {
  if (!list || !item) return false;
  for (const Item* at = list->m_pHead; at; at = at->m_pNext)
    if (at == item) return true;
  return false;
}

// Takes the item out of its links, fixing head and tail.
template <class Item>
void Unlink(ReformatItemList<Item>& list, Item* item) {
  Item* before = Predecessor(list, item);
  if (before) before->m_pNext = item->m_pNext;
  else list.m_pHead = item->m_pNext;
  if (list.m_pTail == item) list.m_pTail = before;
  item->m_pNext = nullptr;
}

// Puts the item after `after` (first when null).
template <class Item>
void Link_after(ReformatItemList<Item>& list, Item* after, Item* item) {
  if (!after) {
    item->m_pNext = list.m_pHead;
    list.m_pHead = item;
  } else {
    item->m_pNext = after->m_pNext;
    after->m_pNext = item;
  }
  if (!item->m_pNext) list.m_pTail = item;
}

// 1 when moved or already first; 0 when not in the list.
template <class Item>
int Move_earlier(ReformatItemList<Item>* list, Item* item) {
  if (!Contains(list, item)) return 0;
  Item* before = Predecessor(*list, item);
  if (!before) return 1;
  Item* beforeThat = Predecessor(*list, before);
  Unlink(*list, item);
  Link_after(*list, beforeThat, item);
  return 1;
}

template <class Item>
int Move_later(ReformatItemList<Item>* list, Item* item) {
  if (!Contains(list, item)) return 0;
  Item* after = item->m_pNext;
  if (!after) return 1;
  Unlink(*list, item);
  Link_after(*list, after, item);
  return 1;
}

template <class Item>
int Move_first(ReformatItemList<Item>* list, Item* item) {
  if (!Contains(list, item)) return 0;
  Unlink(*list, item);
  Link_after(*list, static_cast<Item*>(nullptr), item);
  return 1;
}

template <class Item>
int Move_last(ReformatItemList<Item>* list, Item* item) {
  if (!Contains(list, item)) return 0;
  Unlink(*list, item);
  Link_after(*list, list->m_pTail, item);
  return 1;
}

// Whether the menus offer a move (0 earlier, 1 later, 2 first, 3 last, as
// ItemMove): earlier needs an item before it, first two (with one, earlier
// does the same), later one after it, last two.
template <class Item>
bool Can_move(const ReformatItemList<Item>* list, const Item* item, int where) {
  if (!Contains(list, item)) return false;
  const Item* before = Predecessor(*list, item);
  switch (where) {
    case 0: return before != nullptr;
    case 1: return item->m_pNext != nullptr;
    case 2: return before && Predecessor(*list, before);
    default: return item->m_pNext && item->m_pNext->m_pNext;
  }
}

template <class Item>
int Remove(ReformatItemList<Item>* list, Item* item) {
  if (!Contains(list, item)) return 0;
  Unlink(*list, item);
  delete item;
  return 1;
}

template <class Item>
void Clear(ReformatItemList<Item>* list) {
  Clear_item_list(list);
}

template <class Item>
void Destroy(ReformatItemList<Item>*& list) {
  Clear(list);
  delete list;
  list = nullptr;
}

// A new list with a clone of every item; null (nothing left over) when any
// clone or the list cannot be made. An absent list copies as absent.
template <class Item>
bool Copy_list(const ReformatItemList<Item>* from, ReformatItemList<Item>** to) {
  *to = nullptr;
  if (!from) return true;
  auto* copy = new (std::nothrow) ReformatItemList<Item>;
  if (!copy) return false;
  for (const Item* item = from->m_pHead; item; item = item->m_pNext) {
    Item* clone = item->Clone(copy);
    if (!clone) {
      Destroy(copy);
      return false;
    }
    copy->Append(clone);
  }
  *to = copy;
  return true;
}

template <class Item>
bool Has_items(const ReformatItemList<Item>* list) {
  return list && list->m_pHead;
}

// Removes every item of `list` from `firstNew` on that equals an item
// before it (a merge drops what was there already).
template <class Item>
void Drop_repeated_items(ReformatItemList<Item>* list, Item* lastOld) {
  if (!list || !lastOld) return;
  for (Item* item = lastOld->m_pNext; item;) {
    Item* next = item->m_pNext;
    for (const Item* old = list->m_pHead;; old = old->m_pNext) {
      if (old->IsEqual(item)) {
        Remove(list, item);
        break;
      }
      if (old == lastOld) break;
    }
    item = next;
  }
}

}  // namespace gridmorph
