// The web backend's key events: what each sequence of page events leaves
// for KeyHit and KeyDown, and which browser key codes the programs see.
#include "browser_keys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace platform;
using platform::web::ApplyKeyEvent;
using platform::web::KeyEventKind;
using platform::web::PackKeyEvent;
using platform::web::VirtualKeyForBrowserCode;

namespace {

constexpr auto kPress = KeyEventKind::kPress;
constexpr auto kRepeat = KeyEventKind::kRepeat;
constexpr auto kRelease = KeyEventKind::kRelease;
constexpr auto kFocusLost = KeyEventKind::kFocusLost;

// Each scenario starts from a fresh KeyState, so its events must set up all that its result
// depends on: a kRepeat with no kPress before it stands for a key that went down while the page
// did not have the focus.
struct Scenario {
  const char* what;
  // The list only refers to its elements; they last as long as kScenarios because the braces
  // initialize it in place. A list copied here from a local one would dangle.
  std::initializer_list<std::pair<KeyEventKind, int>> events;
  int hits;   // KeyHit(Escape) afterwards
  bool down;  // KeyDown(Escape) afterwards (asked before KeyHit)
};

// In the last row 27 + 256 = 283 has 27 as its low byte: if the code were cut to eight bits before
// the range check, Escape would get a hit.
const Scenario kScenarios[] = {
    {"a press counts and is down", {{kPress, 27}}, 1, true},
    {"auto-repeat adds no presses", {{kPress, 27}, {kRepeat, 27}, {kRepeat, 27}}, 1, true},
    {"two presses between queries count twice",
     {{kPress, 27}, {kRelease, 27}, {kPress, 27}}, 2, true},
    {"a tap is a hit but not down", {{kPress, 27}, {kRelease, 27}}, 1, false},
    {"a key held since before the focus (its first event a repeat) is ignored",
     {{kRepeat, 27}, {kRepeat, 27}}, 0, false},
    {"... until released and pressed again",
     {{kRepeat, 27}, {kRelease, 27}, {kPress, 27}}, 1, true},
    {"losing the focus forgets an untested press", {{kPress, 27}, {kFocusLost, 0}}, 0, false},
    {"a key still held when the focus is back is ignored",
     {{kPress, 27}, {kFocusLost, 0}, {kRepeat, 27}}, 0, false},
    {"other keys leave Escape alone", {{kPress, 'A'}, {kPress, 32}, {kRelease, 'A'}}, 0, false},
    {"codes the programs cannot name are dropped", {{kPress, 27 + 256}, {kPress, 0}}, 0, false},
};

}  // namespace

TEST(WebKeys, EventSequences) {
  for (const Scenario& scenario : kScenarios) {
    KeyState keys;
    for (const auto& [kind, code] : scenario.events) ApplyKeyEvent(keys, PackKeyEvent(kind, code));
    EXPECT_EQ(keys.KeyDown(kKeyEscape), scenario.down) << scenario.what;
    // Presses are counted apart from the key's state: press, release, press gives 2 with the key
    // down, a tap gives 1 with it up.
    EXPECT_EQ(keys.KeyHit(kKeyEscape), scenario.hits) << scenario.what;
  }
}

TEST(WebKeys, TheDesktopsVirtualKeyCodes) {
  const std::pair<int, int> named[] = {
      {'A', 'A'}, {'Z', 'Z'}, {'0', '0'}, {'9', '9'}, {112, 112}, {123, 123},  // F1, F12
      {8, 8},     {9, 9},     {13, 13},   {16, 16},   {17, 17},   {18, 18},
      {27, 27},   {32, 32},   {37, 37},   {38, 38},   {39, 39},   {40, 40},
  };
  // Named codes map to themselves, checked at both ends of the letters, digits and function keys.
  for (const auto& [browser, virtualKey] : named) {
    EXPECT_EQ(VirtualKeyForBrowserCode(browser), virtualKey) << browser;
  }
  // Keypad digits, F13, punctuation, Caps Lock, Delete: not nameable.
  for (int browser : {0, 96, 105, 124, 186, 20, 46, 91, 255, -1}) {
    // -1 means no key. 124 is one past the last accepted function key, 123.
    EXPECT_EQ(VirtualKeyForBrowserCode(browser), -1) << browser;
  }
}
