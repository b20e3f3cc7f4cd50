#include "core/tlist.h"

#include <gtest/gtest.h>

#include <vector>

using platform::TList;

namespace {

// Counts live instances so a test can see the list destroy what it owns.
struct Counted {
  explicit Counted(int v, int& live) : value(v), live(live) { ++live; }
  ~Counted() { --live; }
  int value;
  int& live;
};

class TListTest : public ::testing::Test {
 protected:
  void Fill(int count) {
    for (int i = 0; i < count; ++i) list.AddLast(std::make_unique<Counted>(i, live));
  }
  // Walks the list, removing the objects whose value `remove` names when
  // they are visited (and, if given, one other object at the first visit);
  // returns the values visited.
  template <class RemoveWhen>
  std::vector<int> WalkRemoving(RemoveWhen remove, Counted* alsoRemoveAtStart = nullptr) {
    std::vector<int> visited;
    auto walk = list.ObjectEnumerator();
    while (walk.HasNext()) {
      Counted* object = walk.NextObject();
      visited.push_back(object->value);
      if (alsoRemoveAtStart != nullptr) {
        list.Remove(alsoRemoveAtStart);
        alsoRemoveAtStart = nullptr;
      }
      if (remove(object->value)) list.Remove(object);
    }
    return visited;
  }
  std::vector<int> Values() {
    std::vector<int> values;
    auto walk = list.ObjectEnumerator();
    while (walk.HasNext()) values.push_back(walk.NextObject()->value);
    return values;
  }

  int live = 0;
  TList<Counted> list;
};

}  // namespace

TEST_F(TListTest, VisitsInInsertionOrder) {
  Fill(4);
  EXPECT_EQ(Values(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.Count(), 4u);
}

TEST_F(TListTest, RemovingTheVisitedObjectDoesNotDisturbTheWalk) {
  struct Case {
    const char* name;
    int removed;
  };
  for (const Case& c : {Case{"first", 0}, Case{"middle", 2}, Case{"last", 4}}) {
    SCOPED_TRACE(c.name);
    list.Clear();
    Fill(5);
    const std::vector<int> visited = WalkRemoving([&](int v) { return v == c.removed; });
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4}));
    std::vector<int> expected{0, 1, 2, 3, 4};
    expected.erase(expected.begin() + c.removed);
    EXPECT_EQ(Values(), expected);
    EXPECT_EQ(live, 4) << "the removed object is destroyed";
  }
}

TEST_F(TListTest, RemovingEveryObjectDuringTheWalkVisitsAll) {
  Fill(6);
  EXPECT_EQ(WalkRemoving([](int) { return true; }), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(live, 0);
  // The emptied list works as new.
  Fill(2);
  EXPECT_EQ(Values(), (std::vector<int>{0, 1}));
}

TEST_F(TListTest, AnObjectRemovedAheadOfTheWalkIsNotVisited) {
  Fill(4);
  auto walk = list.ObjectEnumerator();
  walk.NextObject();  // the walk now stands before object 1
  Counted* second = list.First();
  {
    auto peek = list.ObjectEnumerator();
    peek.NextObject();
    second = peek.NextObject();
  }
  list.Remove(second);
  std::vector<int> rest;
  while (walk.HasNext()) rest.push_back(walk.NextObject()->value);
  EXPECT_EQ(rest, (std::vector<int>{2, 3}));
  EXPECT_EQ(live, 3);
}

TEST_F(TListTest, RemoveOfAStrangerIsRefused) {
  Fill(2);
  int otherLive = 0;
  const auto stranger = std::make_unique<Counted>(9, otherLive);
  EXPECT_FALSE(list.Remove(stranger.get()));
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(TListTest, DestroysItsObjects) {
  {
    TList<Counted> scoped;
    for (int i = 0; i < 3; ++i) scoped.AddLast(std::make_unique<Counted>(i, live));
    EXPECT_EQ(live, 3);
  }
  EXPECT_EQ(live, 0);
}

// Objects kept in the list's own nodes, mixed with objects made elsewhere,
// through many rounds of swirl's churn: the oldest removed during a walk at
// the front, as many appended at the back, past a chunk of nodes each round.
TEST(TListChurnTest, NodesReusedKeepOrderAndDestroyEveryObject) {
  struct Tracked {
    Tracked(int v, int& live) : value(v), live(&live) { ++live; }
    Tracked(Tracked&& other) noexcept : value(other.value), live(other.live) { ++*live; }
    ~Tracked() { --*live; }
    int value;
    int* live;
  };
  int live = 0;
  {
    TList<Tracked> list;
    int next = 0, oldest = 0;
    auto append = [&](int count) {
      for (int i = 0; i < count; ++i, ++next) {
        if (next % 3 == 0) {
          list.AddLast(std::make_unique<Tracked>(next, live));
        } else {
          EXPECT_EQ(list.AddLast(Tracked(next, live))->value, next);
        }
      }
    };
    append(700);
    for (int round = 0; round < 12; ++round) {
      const int removed = 250 + 40 * (round % 3);
      int visited = 0;
      auto walk = list.ObjectEnumerator();
      while (walk.HasNext()) {
        Tracked* object = walk.NextObject();
        ASSERT_EQ(object->value, oldest + visited) << "round " << round;
        if (visited++ < removed) list.Remove(object);
      }
      oldest += removed;
      append(removed + round);
      EXPECT_EQ(live, static_cast<int>(list.Count())) << "round " << round;
      EXPECT_EQ(list.First()->value, oldest);
      EXPECT_EQ(list.Last()->value, next - 1);
    }
  }
  EXPECT_EQ(live, 0);
}
