// The key rules every backend shares: what a sequence of reported facts
// leaves for KeyHit and KeyDown.
#include "core/keyboard.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace platform;

namespace {

// Replays short lists of keyboard events on a scripted keyboard and checks what it then answers
// for Escape. The scenario table feeds Apply, which turns each entry into one keyboard call, after
// which the test asks KeyDown and then KeyHit. Further tests check that a query resets the count
// of its own key alone, and which key numbers programs may use.
enum class Fact { kPress, kRepeat, kRelease, kFocusLost, kFocusBackHeld, kFocusBackFree };

struct Scenario {
  const char* what;
  // Events in the order they happen, each with its key. Apply ignores the key for kFocusLost and
  // kFocusBackFree, so the table puts 0 there.
  std::vector<std::pair<Fact, int>> facts;
  int hits;   // KeyHit(Escape) afterwards
  bool down;  // KeyDown(Escape) afterwards (asked before KeyHit)
};

// The flag given to Pressed marks an auto-repeat. Gaining the focus takes the list of keys held at
// that moment, here either the one key or none.
void Apply(ScriptedKeyboard& keys, Fact fact, int key) {
  const int held[] = {key};
  switch (fact) {
    case Fact::kPress: keys.Pressed(key, false); break;
    case Fact::kRepeat: keys.Pressed(key, true); break;
    case Fact::kRelease: keys.Released(key); break;
    case Fact::kFocusLost: keys.FocusLost(); break;
    case Fact::kFocusBackHeld: keys.FocusGained(held); break;
    case Fact::kFocusBackFree: keys.FocusGained({}); break;
  }
}

constexpr int kEsc = kKeyEscape;
using enum Fact;

// Names beginning with dots continue the scenario above them. In the case held across a focus
// change, the press counts one, losing the focus drops it, and the held list makes the later
// repeat count for nothing, leaving 0 and false.
const Scenario kScenarios[] = {
    {"a press counts and is down", {{kPress, kEsc}}, 1, true},
    {"auto-repeats add no presses", {{kPress, kEsc}, {kRepeat, kEsc}, {kRepeat, kEsc}}, 1, true},
    {"two presses between queries count twice", {{kPress, kEsc}, {kRelease, kEsc}, {kPress, kEsc}}, 2, true},
    {"a tap is a hit but not down", {{kPress, kEsc}, {kRelease, kEsc}}, 1, false},
    {"a second press without a release is no new press", {{kPress, kEsc}, {kPress, kEsc}}, 1, true},
    {"losing the focus forgets an untested press", {{kPress, kEsc}, {kFocusLost, 0}}, 0, false},
    {"presses after the focus is back count", {{kPress, kEsc}, {kFocusLost, 0}, {kFocusBackFree, 0}, {kPress, kEsc}}, 1, true},
    {"a key down when the focus comes back is ignored",
     {{kFocusBackHeld, kEsc}, {kPress, kEsc}, {kRepeat, kEsc}}, 0, false},
    {"... until released and pressed again",
     {{kFocusBackHeld, kEsc}, {kPress, kEsc}, {kRelease, kEsc}, {kPress, kEsc}}, 1, true},
    {"a key held across a focus change is ignored",
     {{kPress, kEsc}, {kFocusLost, 0}, {kFocusBackHeld, kEsc}, {kRepeat, kEsc}}, 0, false},
    {"an auto-repeat of a key not known down was held before the focus came",
     {{kRepeat, kEsc}, {kRepeat, kEsc}}, 0, false},
    {"... and counts once released and pressed again",
     {{kRepeat, kEsc}, {kRelease, kEsc}, {kPress, kEsc}}, 1, true},
    {"the focus lost while a key is held takes it as up", {{kPress, kEsc}, {kFocusLost, 0}}, 0, false},
    {"other keys leave Escape alone", {{kPress, 'A'}, {kPress, kKeySpace}, {kRelease, 'A'}}, 0, false},
    {"codes outside the table are dropped", {{kPress, -1}, {kPress, kKeyCount}, {kPress, 100000}}, 0, false},
};

}  // namespace

TEST(KeyState, FactSequences) {
  for (const Scenario& scenario : kScenarios) {
    // A new keyboard per scenario, so no count or held key carries over.
    ScriptedKeyboard keys;
    for (const auto& [fact, key] : scenario.facts) Apply(keys, fact, key);
    EXPECT_EQ(keys.KeyDown(kKeyEscape), scenario.down) << scenario.what;
    EXPECT_EQ(keys.KeyHit(kKeyEscape), scenario.hits) << scenario.what;
  }
}

// The second KeyHit gives 0 although Escape is still held, because it reports presses since the
// last query and not the key's state.
TEST(KeyState, AQueryResetsTheCountOfThatKeyOnly) {
  ScriptedKeyboard keys;
  keys.Pressed(kKeyEscape, false);
  keys.Pressed('A', false);
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 1);
  EXPECT_EQ(keys.KeyHit(kKeyEscape), 0);
  EXPECT_EQ(keys.KeyHit('A'), 1);
  EXPECT_TRUE(keys.KeyDown(kKeyEscape)) << "KeyDown resets nothing";
  EXPECT_TRUE(keys.KeyDown(kKeyEscape));
}

TEST(Keys, TheProgramsNameLettersDigitsFunctionKeysAndTheNamedKeys) {
  // Letters, digits and function keys are probed at both ends of their ranges, 112 and 123 being
  // F1 and F12.
  for (int key : std::initializer_list<int>{'A', 'Z', '0', '9', 112, 123, 8, 9, 13, 16, 17, 18, 27, 32, 37, 38, 39, 40}) {
    EXPECT_TRUE(IsProgramKey(key)) << key;
  }
  // Lower case, keypad digits, F13, punctuation, Caps Lock, Delete, Windows keys.
  for (int key : std::initializer_list<int>{'a', 0, 96, 105, 124, 186, 20, 46, 91, 255, -1, 256}) {
    // Lower-case 'a' is 97, which as a virtual key is a keypad digit, so character codes cannot
    // stand in for key numbers. -1 and 256 lie just outside the byte range.
    EXPECT_FALSE(IsProgramKey(key)) << key;
  }
}
