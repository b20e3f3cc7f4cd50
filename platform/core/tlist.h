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
#include <new>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class TList {
  // Nodes come from chunks the list keeps, reused first freed, first used:
  // objects that come and go in list order (swirl's thousands of marks, the
  // oldest leaving at the front, new ones joining at the back) stay in the
  // order of the walk in memory, and the walk does not wait on the cache at
  // every node.
  struct Node {
    T* object = nullptr;  // in `place`, or owned on the heap
    Node* prev = nullptr;
    Node* next = nullptr;
    bool removed = false;
    bool inPlace = false;
    alignas(T) std::byte place[sizeof(T)];
  };
  static constexpr std::size_t kChunkNodes = 256;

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
      T* object = next_->object;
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

  // Appends an object made elsewhere; the list owns it from now on.
  T* AddLast(std::unique_ptr<T> object) {
    Node* node = Link();
    node->object = object.release();
    return node->object;
  }
  // Appends `object`, kept in the list's own node.
  T* AddLast(T&& object) {
    Node* node = Link();
    node->object = ::new (static_cast<void*>(node->place)) T(std::move(object));
    node->inPlace = true;
    return node->object;
  }

  // Removes and destroys the object; returns false if it is not in the list.
  // The search starts at the front, where the programs' oldest objects die.
  bool Remove(const T* object) {
    for (Node* node = head_; node != nullptr; node = node->next) {
      if (node->object == object) {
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
  T* First() const { return head_ ? head_->object : nullptr; }
  T* Last() const { return tail_ ? tail_->object : nullptr; }

 private:
  Node* Link() {
    if (free_ == nullptr) AddChunk();
    Node* node = free_;
    free_ = node->next;
    if (free_ == nullptr) freeLast_ = nullptr;
    node->prev = tail_;
    node->next = nullptr;
    node->removed = false;
    if (tail_ != nullptr) tail_->next = node; else head_ = node;
    tail_ = node;
    ++count_;
    return node;
  }

  void Unlink(Node* node) {
    if (node->prev != nullptr) node->prev->next = node->next; else head_ = node->next;
    if (node->next != nullptr) node->next->prev = node->prev; else tail_ = node->prev;
    --count_;
    Destroy(node);
    if (activeWalks_ > 0) {
      // An enumerator may be standing on this node: keep it, with its next
      // pointer, until every walk has ended.
      node->removed = true;
      parked_.push_back(node);
    } else {
      Reuse(node);
    }
  }

  static void Destroy(Node* node) {
    if (node->inPlace) {
      node->object->~T();
    } else {
      delete node->object;
    }
    node->object = nullptr;
    node->inPlace = false;
  }

  // Back to the end of the free nodes: the first freed is the first reused.
  void Reuse(Node* node) {
    node->next = nullptr;
    if (freeLast_ != nullptr) freeLast_->next = node; else free_ = node;
    freeLast_ = node;
  }

  void AddChunk() {
    chunks_.push_back(std::make_unique<Node[]>(kChunkNodes));
    for (std::size_t i = 0; i < kChunkNodes; ++i) Reuse(&chunks_.back()[i]);
  }

  void EndWalk() {
    if (--activeWalks_ == 0) FreeParked();
  }

  void FreeParked() {
    for (Node* node : parked_) Reuse(node);
    parked_.clear();
  }

  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::size_t count_ = 0;
  int activeWalks_ = 0;
  std::vector<Node*> parked_;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  Node* free_ = nullptr;      // the free nodes, in the order they are reused
  Node* freeLast_ = nullptr;
};

}  // namespace platform
