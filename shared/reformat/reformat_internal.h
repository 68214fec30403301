// Helpers the reformatter's item files share; not for callers.
#pragma once

#include <new>
#include <string>

#include "shared/reformat/reformat_io.h"
#include "shared/reformat/reformat_types.h"

// Appends a formatted narrow line to the log, when there is one.
void Append_log(std::string* log, const char* format, ...);

// The screen text of `count` cells: characters below 32 (markers) are left
// out, each kept character is followed by its combining characters up to
// the first 0. `out` holds `capacity` units and is always terminated.
void Screen_text(const WORD* chars, const ScriptingChars* scripting, int count, WCHAR* out,
                 int capacity);

// Copies a narrow text into a fixed field, cut at a UTF-8 character
// boundary to fit.
void Copy_narrow(char* field, int size, const char* text);
void Copy_wide(WCHAR* field, int size, const WCHAR* text);

// Whether two UTF-16 texts are the same.
bool Same_wide(const WCHAR* a, const WCHAR* b);

// The other item as this item's class when both are of one type, else null.
template <class Item, class Base>
const Item* Same_type(const Item* self, const Base* other) {
  return other && other->GetType() == self->GetType() ? static_cast<const Item*>(other) : nullptr;
}

// "True" or "False" for the descriptions.
inline const WCHAR* True_false(long value) { return value ? u"True" : u"False"; }

// A copy of an item for another owner, outside any list.
template <class Item, class Owner>
Item* Clone_item(const Item& item, Owner* owner) {
  Item* copy = new (std::nothrow) Item(item);
  if (copy) {
    copy->m_pOwner = owner;
    copy->m_pNext = nullptr;
  }
  return copy;
}

// `count` items, each as its tag, its Read body and its tag + 1. New items
// come from make(tag) (null: unknown() and failure), are owned by `owner`
// and handed to add() in file order. False at the first failure.
template <class Item, class Owner, class Make, class Add, class Unknown>
bool Read_items(ReformatStream& in, HWND window, int count, Owner* owner, Make make, Add add,
                Unknown unknown) {
  for (int i = 0; i < count; ++i) {
    WORD tag = 0;
    if (!Read_u16(in, &tag)) return false;
    Item* item = make(tag);
    if (!item) {
      unknown();
      return false;
    }
    item->m_pOwner = owner;
    if (!item->Read(in, window, false)) {
      delete item;
      return false;
    }
    add(item);
    WORD end = 0;
    if (!Read_u16(in, &end) || end != static_cast<WORD>(tag + 1)) return false;
  }
  return true;
}

// The count as a u16, then each item as its tag, its body and its tag + 1.
template <class Item>
bool Write_items(const ReformatItemList<Item>& items, ReformatSink& out) {
  const int count = items.Count();
  if (count > 0xFFFF || !Write_u16(out, static_cast<WORD>(count))) return false;
  for (const Item* item = items.m_pHead; item; item = item->m_pNext) {
    if (!Write_u16(out, item->Tag()) || !item->Write(out, false) ||
        !Write_u16(out, static_cast<WORD>(item->Tag() + 1)))
      return false;
  }
  return true;
}

// A list body: u16 version (1 here), u16 count, the items; with tags also
// the list's own start and end tags. Items are appended to the list.
// 1, or 0 at the first failure.
template <class Item, class Owner, class Make, class Unknown>
int Load_item_list(ReformatItemList<Item>* list, Owner* owner, ReformatStream& in, HWND window,
                   int withTags, WORD listTag, const char* words, Make make, Unknown unknown) {
  WORD tag = 0;
  if (withTags && (!Read_u16(in, &tag) || tag != listTag)) return 0;
  WORD version = 0;
  WORD count = 0;
  if (!Read_version(in, window, 1, 1, words, &version) || !Read_u16(in, &count)) return 0;
  if (!Read_items<Item>(in, window, count, owner, make, [list](Item* item) { list->Append(item); },
                        unknown))
    return 0;
  return !withTags || (Read_u16(in, &tag) && tag == static_cast<WORD>(listTag + 1));
}

template <class Item>
int Write_item_list(const ReformatItemList<Item>* list, ReformatSink& out, int withTags,
                    WORD listTag) {
  if (withTags && !Write_u16(out, listTag)) return 0;
  if (!Write_u16(out, 1) || !Write_items(*list, out)) return 0;
  return !withTags || Write_u16(out, static_cast<WORD>(listTag + 1));
}

template <class Item>
void Clear_item_list(ReformatItemList<Item>* list) {
  if (!list) return;
  for (Item* item = list->m_pHead; item;) {
    Item* next = item->m_pNext;
    delete item;
    item = next;
  }
  list->m_pHead = list->m_pTail = nullptr;
}

// Whether every item of two lists is equal, in order.
template <class Item>
bool Item_lists_equal(const ReformatItemList<Item>* a, const ReformatItemList<Item>* b) {
  const Item* x = a ? a->m_pHead : nullptr;
  const Item* y = b ? b->m_pHead : nullptr;
  for (; x && y; x = x->m_pNext, y = y->m_pNext) {
    if (!x->IsEqual(y)) return false;
  }
  return !x && !y;
}
