// Ordered lists with positions: CStringList, CObList, CPtrList. A POSITION
// stays valid until its own element is removed.
#pragma once

#include "platform/mfc/object.h"
#include "platform/mfc/string.h"

// Declared but not defined here: a POSITION is a node's address in disguise, which Pos and At
// convert, so callers can hold it but not look inside.
struct QxPosition;
using POSITION = QxPosition*;

// Arg is the type values are passed in, T the type stored: CStringList takes a const WCHAR* and
// keeps a CString.
template <typename T, typename Arg = const T&>
class CQxList : public CObject {
 public:
  CQxList() = default;
  CQxList(const CQxList&) = delete;
  CQxList& operator=(const CQxList&) = delete;
  ~CQxList() override { RemoveAll(); }

  INT_PTR GetCount() const { return count_; }
  INT_PTR GetSize() const { return count_; }
  BOOL IsEmpty() const { return count_ == 0; }

  // The list must not be empty.
  T& GetHead() { return head_->value; }
  const T& GetHead() const { return head_->value; }
  T& GetTail() { return tail_->value; }
  const T& GetTail() const { return tail_->value; }
  // Needs a list that is not empty. The value is copied out first because Unlink deletes the node
  // that holds it.
  T RemoveHead() {
    T value = head_->value;
    Unlink(head_);
    return value;
  }
  T RemoveTail() {
    T value = tail_->value;
    Unlink(tail_);
    return value;
  }
  POSITION AddHead(Arg value) { return Link(nullptr, head_, value); }
  POSITION AddTail(Arg value) { return Link(tail_, nullptr, value); }
  void AddTail(const CQxList& other) {
    for (Node* n = other.head_; n != nullptr; n = n->next) AddTail(n->value);
  }
  void RemoveAll() {
    while (head_ != nullptr) Unlink(head_);
  }

  POSITION GetHeadPosition() const { return Pos(head_); }
  POSITION GetTailPosition() const { return Pos(tail_); }
  // The element at `pos`; `pos` moves on (null after the last).
  T& GetNext(POSITION& pos) {
    // `pos` must not be null. It moves on before the caller sees the value, so the caller may
    // remove the element just returned and go on with the loop.
    Node* n = At(pos);
    pos = Pos(n->next);
    return n->value;
  }
  const T& GetNext(POSITION& pos) const {
    Node* n = At(pos);
    pos = Pos(n->next);
    return n->value;
  }
  T& GetPrev(POSITION& pos) {
    Node* n = At(pos);
    pos = Pos(n->prev);
    return n->value;
  }
  T& GetAt(POSITION pos) { return At(pos)->value; }
  const T& GetAt(POSITION pos) const { return At(pos)->value; }
  void SetAt(POSITION pos, Arg value) { At(pos)->value = value; }
  void RemoveAt(POSITION pos) { Unlink(At(pos)); }
  // A null position means the head here and the tail in InsertAfter.
  POSITION InsertBefore(POSITION pos, Arg value) {
    if (pos == nullptr) return AddHead(value);
    Node* n = At(pos);
    return Link(n->prev, n, value);
  }
  POSITION InsertAfter(POSITION pos, Arg value) {
    if (pos == nullptr) return AddTail(value);
    Node* n = At(pos);
    return Link(n, n->next, value);
  }
  // The first position after `after` (from the head when null) whose
  // element equals `value`; null when none.
  POSITION Find(Arg value, POSITION after = nullptr) const {
    // The search starts behind `after`, so passing the last hit back finds the next equal element.
    for (Node* n = after == nullptr ? head_ : At(after)->next; n != nullptr; n = n->next) {
      if (n->value == value) return Pos(n);
    }
    return nullptr;
  }
  // The position of the element at `index`, null when out of range.
  POSITION FindIndex(INT_PTR index) const {
    // Walks from the head, so the cost grows with the index; index 2 follows two links.
    if (index < 0 || index >= count_) return nullptr;
    Node* n = head_;
    while (index-- > 0) n = n->next;
    return Pos(n);
  }

 private:
  struct Node {
    Node* prev;
    Node* next;
    T value;
  };
  static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* At(POSITION pos) { return reinterpret_cast<Node*>(pos); }
  // `prev` and `next` must be neighbours, null standing for an end of the list. In an empty list
  // both are null, so head_ and tail_ both come to point at the new node.
  POSITION Link(Node* prev, Node* next, Arg value) {
    Node* n = new Node{prev, next, value};
    (prev != nullptr ? prev->next : head_) = n;
    (next != nullptr ? next->prev : tail_) = n;
    ++count_;
    return Pos(n);
  }
  // Neighbours, or head_ and tail_ at the ends, are joined before the node is deleted; positions
  // of other elements stay valid.
  void Unlink(Node* n) {
    (n->prev != nullptr ? n->prev->next : head_) = n->next;
    (n->next != nullptr ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  INT_PTR count_ = 0;
};

// Frees its strings with the nodes; the two pointer lists below free only the nodes, not what the
// pointers refer to.
class CStringList : public CQxList<CString, const WCHAR*> {};
class CObList : public CQxList<CObject*, CObject*> {};
class CPtrList : public CQxList<void*, void*> {};
