// The X11 backend's keyboard from the X server's own events, without a
// server: sequences of key, focus and keymap events as X sends them, and
// what the core makes of them.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "x11/x11_keyboard.h"

// After GoogleTest: Xlib's macros (None, Bool, ...) would rename its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace platform;

namespace {

constexpr unsigned kEscapeCode = 9;  // the usual key codes of the desktop's keymap
constexpr unsigned kACode = 38;
constexpr unsigned kUnnamedCode = 200;

unsigned long KeysymOf(unsigned keycode) {
  switch (keycode) {
    case kEscapeCode: return XK_Escape;
    case kACode: return XK_a;
    default: return NoSymbol;
  }
}

enum class Ev {
  kPress,           // Escape's KeyPress: a press or, while down, an auto-repeat
  kRelease,         // Escape's KeyRelease
  kFocusIn,         // the window's own focus-in
  kKeymapEscape,    // KeymapNotify: Escape down
  kKeymapNone,      // KeymapNotify: nothing down
  kFocusOut,        // the window's own focus-out
  kGrabFocusOut,    // a keyboard grab takes the keys (a manager's shortcut)
  kUngrabFocusIn,   // ... and gives them back
  kInferiorFocusIn, // the focus came from a child window
};

struct KeyScenario {
  const char* what;
  std::vector<Ev> events;  // after graphics opened with no key down
  int hits;                // Escape's presses, as the program asks for them
  bool down;
};

const KeyScenario kKeyScenarios[] = {
    {"a press", {Ev::kPress}, 1, true},
    {"a key held: its auto-repeats are no presses", {Ev::kPress, Ev::kPress, Ev::kPress}, 1, true},
    {"held and released", {Ev::kPress, Ev::kPress, Ev::kRelease}, 1, false},
    {"held since before the focus came: no press, not down",
     {Ev::kFocusIn, Ev::kKeymapEscape},
     0,
     false},
    {"... its auto-repeats right after the focus came are no presses",
     {Ev::kFocusIn, Ev::kKeymapEscape, Ev::kPress, Ev::kPress},
     0,
     false},
    {"... released with no auto-repeat seen, then pressed: a press",
     {Ev::kFocusIn, Ev::kKeymapEscape, Ev::kRelease, Ev::kPress},
     1,
     true},
    {"... released after auto-repeats, then pressed: a press",
     {Ev::kFocusIn, Ev::kKeymapEscape, Ev::kPress, Ev::kRelease, Ev::kPress},
     1,
     true},
    {"a press right after the focus came with nothing down counts",
     {Ev::kFocusOut, Ev::kFocusIn, Ev::kKeymapNone, Ev::kPress},
     1,
     true},
    {"losing the focus forgets a press not yet asked about, and the key is up",
     {Ev::kPress, Ev::kFocusOut},
     0,
     false},
    {"held across losing and getting the focus: no press, not down",
     {Ev::kPress, Ev::kFocusOut, Ev::kFocusIn, Ev::kKeymapEscape, Ev::kPress},
     0,
     false},
    {"a keymap with no focus-in before (the pointer came in) changes nothing",
     {Ev::kPress, Ev::kKeymapEscape},
     1,
     true},
    {"a grab's focus changes are not the window's: the held key stays down",
     {Ev::kPress, Ev::kGrabFocusOut, Ev::kUngrabFocusIn, Ev::kKeymapEscape},
     1,
     true},
    {"the focus coming from a child window is not the window's",
     {Ev::kPress, Ev::kInferiorFocusIn, Ev::kKeymapEscape},
     1,
     true},
};

class IgnoredDisplayChanges : public DisplayListener {
 public:
  void DisplayLost(bool) override {}
};

struct KeyFixture {
  KeyState keys;
  IgnoredDisplayChanges display;
  BackendEvents events{"x11_keyboard_test", keys, display};
  X11Keyboard keyboard{events, KeysymOf};

  // Graphics open with the keys of `held` down.
  explicit KeyFixture(std::initializer_list<unsigned> held = {}) {
    std::array<char, 32> keymap{};
    for (unsigned keycode : held) keymap[keycode / 8] |= static_cast<char>(1 << (keycode % 8));
    keyboard.Opened(keymap);
  }
  void Send(XEvent event) { keyboard.Handle(event); }
  void Key(int type, unsigned keycode) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.keycode = keycode;
    Send(event);
  }
  void Focus(int type, int mode, int detail) {
    XEvent event{};
    event.xfocus.type = type;
    event.xfocus.mode = mode;
    event.xfocus.detail = detail;
    Send(event);
  }
  void Keymap(std::initializer_list<unsigned> down) {
    XEvent event{};
    event.xkeymap.type = KeymapNotify;
    for (unsigned keycode : down) event.xkeymap.key_vector[keycode / 8] |= static_cast<char>(1 << (keycode % 8));
    Send(event);
  }
};

class X11KeyboardTest : public ::testing::TestWithParam<KeyScenario> {};

TEST_P(X11KeyboardTest, ReportsTheCoresFacts) {
  KeyFixture fixture;
  for (Ev event : GetParam().events) {
    switch (event) {
      case Ev::kPress: fixture.Key(KeyPress, kEscapeCode); break;
      case Ev::kRelease: fixture.Key(KeyRelease, kEscapeCode); break;
      case Ev::kFocusIn: fixture.Focus(FocusIn, NotifyNormal, NotifyNonlinear); break;
      case Ev::kKeymapEscape: fixture.Keymap({kEscapeCode}); break;
      case Ev::kKeymapNone: fixture.Keymap({}); break;
      case Ev::kFocusOut: fixture.Focus(FocusOut, NotifyNormal, NotifyNonlinear); break;
      case Ev::kGrabFocusOut: fixture.Focus(FocusOut, NotifyGrab, NotifyAncestor); break;
      case Ev::kUngrabFocusIn: fixture.Focus(FocusIn, NotifyUngrab, NotifyAncestor); break;
      case Ev::kInferiorFocusIn: fixture.Focus(FocusIn, NotifyNormal, NotifyInferior); break;
    }
  }
  EXPECT_EQ(fixture.keys.Down(kKeyEscape), GetParam().down);
  EXPECT_EQ(fixture.keys.Hits(kKeyEscape), GetParam().hits);
}

INSTANTIATE_TEST_SUITE_P(Sequences, X11KeyboardTest, ::testing::ValuesIn(kKeyScenarios),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(X11Keyboard, KeysHeldWhenGraphicsOpenAreNoPresses) {
  KeyFixture fixture({kEscapeCode});
  fixture.Key(KeyPress, kEscapeCode);  // its auto-repeat
  EXPECT_FALSE(fixture.keys.Down(kKeyEscape));
  EXPECT_EQ(fixture.keys.Hits(kKeyEscape), 0);
  EXPECT_EQ(fixture.events.KeyRepeatReports(), 1);
  EXPECT_EQ(fixture.events.FocusGainedReports(), 1);
}

TEST(X11Keyboard, KeysAreToldApartAndUnnamedOnesDropped) {
  KeyFixture fixture;
  fixture.Key(KeyPress, kACode);
  fixture.Key(KeyPress, kUnnamedCode);
  fixture.Key(KeyPress, kEscapeCode);
  fixture.Key(KeyRelease, kACode);
  EXPECT_EQ(fixture.keys.Hits(kKeyA), 1);
  EXPECT_FALSE(fixture.keys.Down(kKeyA));
  EXPECT_TRUE(fixture.keys.Down(kKeyEscape));
  EXPECT_EQ(fixture.events.KeyPressReports(), 3);
  EXPECT_EQ(fixture.events.KeyRepeatReports(), 0);
}

}  // namespace
