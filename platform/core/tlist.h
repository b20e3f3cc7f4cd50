// TList: a doubly linked list that owns its objects.
//
// Objects are appended with AddLast and visited front to back through an
// ObjectEnumerator. Remove unlinks an object and destroys it. A walk in
// progress is never disturbed by removals: while any enumerator is alive,
// removed nodes are parked (still pointing at their old successor) and freed
// once the last enumerator has finished, so removing the object being
// visited, or any other, is safe during a walk. An object appended during a
// walk is visited unless the walk had already moved past the end.
#pragma once

#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T>
class TList {
  struct Node {
    std::unique_ptr<T> object;
    Node* prev = nullptr;
    Node* next = nullptr;
    bool removed = false;
  };

 public:
  class Enumerator {
   public:
    explicit Enumerator(TList& list) : list_(&list), next_(list.head_) {
      ++list_->activeWalks_;
    }
    Enumerator(const Enumerator&) = delete;
    Enumerator& operator=(const Enumerator&) = delete;
    ~Enumerator() { list_->EndWalk(); }

    bool HasNext() {
      SkipRemoved();
      return next_ != nullptr;
    }
    // The next object of the walk; call only after HasNext() said true.
    T* NextObject() {
      SkipRemoved();
      assert(next_ != nullptr);
      T* object = next_->object.get();
      next_ = next_->next;
      return object;
    }

   private:
    void SkipRemoved() {
      while (next_ != nullptr && next_->removed) next_ = next_->next;
    }
    TList* list_;
    Node* next_;
  };

  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList() {
    assert(activeWalks_ == 0);
    Clear();
    FreeParked();
  }

  T* AddLast(std::unique_ptr<T> object) {
    Node* node = new Node{std::move(object), tail_, nullptr, false};
    if (tail_ != nullptr) tail_->next = node; else head_ = node;
    tail_ = node;
    ++count_;
    return node->object.get();
  }

  // Removes and destroys the object; returns false if it is not in the list.
  // The search starts at the front, where the programs' oldest objects die.
  bool Remove(const T* object) {
    for (Node* node = head_; node != nullptr; node = node->next) {
      if (node->object.get() == object) {
        Unlink(node);
        return true;
      }
    }
    return false;
  }

  void Clear() {
    while (head_ != nullptr) Unlink(head_);
  }

  // Starts a walk from the first object to the last.
  Enumerator ObjectEnumerator() { return Enumerator(*this); }
  std::size_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  T* First() const { return head_ ? head_->object.get() : nullptr; }
  T* Last() const { return tail_ ? tail_->object.get() : nullptr; }

 private:
  void Unlink(Node* node) {
    if (node->prev != nullptr) node->prev->next = node->next; else head_ = node->next;
    if (node->next != nullptr) node->next->prev = node->prev; else tail_ = node->prev;
    --count_;
    node->object.reset();
    if (activeWalks_ > 0) {
      // An enumerator may be standing on this node: keep it, with its next
      // pointer, until every walk has ended.
      node->removed = true;
      parked_.push_back(node);
    } else {
      delete node;
    }
  }

  void EndWalk() {
    if (--activeWalks_ == 0) FreeParked();
  }

  void FreeParked() {
    for (Node* node : parked_) delete node;
    parked_.clear();
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::size_t count_ = 0;
  int activeWalks_ = 0;
  std::vector<Node*> parked_;
};

}  // namespace platform
