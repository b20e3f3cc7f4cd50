// The Wayland backend's translation logic, without a compositor: keys
// from any order of keymap, enter, key and leave events.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <string>
#include <vector>

#include "wayland/wayland_keyboard.h"

using namespace platform;

namespace {

// A keymap as a compositor sends it: a desktop's (evdev codes, US layout),
// or a virtual keyboard's with just the keys it types (as wtype makes one:
// Escape on evdev code 1, A on 2).
std::string DesktopKeymap() {
  // Builds the keymap from the XKB data installed on the machine. Without that data the text stays
  // empty, which the caller has to check.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    // The library allocates this string and leaves it to the caller, so it is copied into text and
    // then freed.
    char* asString = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = asString;
    free(asString);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

// XKB keycodes are evdev codes plus 8, so <K1> = 9 is evdev code 1 and <K2> = 10 is code 2.
// Changing these numbers means changing kVirtualEscape and kVirtualA with them.
const char kVirtualKeymap[] =
    "xkb_keymap {\n"
    "xkb_keycodes \"(unnamed)\" { minimum = 8; maximum = 11; <K1> = 9; <K2> = 10; };\n"
    "xkb_types \"(unnamed)\" { include \"complete\" };\n"
    "xkb_compatibility \"(unnamed)\" { include \"complete\" };\n"
    "xkb_symbols \"(unnamed)\" { key <K1> {[ Escape ]}; key <K2> {[ A ]}; };\n"
    "};\n";

constexpr uint32_t kDesktopEscape = 1, kDesktopA = 30;  // evdev's KEY_ESC, KEY_A
constexpr uint32_t kVirtualEscape = 1, kVirtualA = 2;

struct Recorded : DisplayListener {
  void DisplayLost(bool) override {}
};

// The order of the members matters: events is built from keys and display, and keyboard from
// events. What the keyboard reports is read back from keys.
struct KeyFixture {
  KeyState keys;
  Recorded display;
  BackendEvents events{"test", keys, display};
  WaylandKeyboard keyboard{events};
};

enum class KeyEvent { kDesktopKeymap, kVirtualKeymap, kBrokenKeymap, kEnterEscape, kEnterNone, kPress, kRelease, kLeave, kModifiers };

struct KeyScenario {
  const char* what;
  std::vector<KeyEvent> events;
  int hits;   // KeyHit(Escape)
  bool down;  // KeyDown(Escape), asked first
};

// The rows rest on one rule: a key that Enter lists as held is no press until it has been
// released. In the first row code 1 is held from Enter, so the later kPress adds no hit and Escape
// is not down; in the third row the release comes between, and the same kPress gives one hit.
const KeyScenario kKeyScenarios[] = {
    {"enter with Escape before any keymap, then the keymap: held, no press",
     {KeyEvent::kEnterEscape, KeyEvent::kVirtualKeymap, KeyEvent::kPress},
     0,
     false},
    {"... and modifiers between them change nothing",
     {KeyEvent::kEnterEscape, KeyEvent::kModifiers, KeyEvent::kVirtualKeymap, KeyEvent::kModifiers},
     0,
     false},
    {"... released and pressed again: a press",
     {KeyEvent::kEnterEscape, KeyEvent::kVirtualKeymap, KeyEvent::kRelease, KeyEvent::kPress},
     1,
     true},
    {"keymap first, then enter with Escape held: no press",
     {KeyEvent::kDesktopKeymap, KeyEvent::kEnterEscape},
     0,
     false},
    {"a press with a keymap counts", {KeyEvent::kDesktopKeymap, KeyEvent::kEnterNone, KeyEvent::kPress}, 1, true},
    {"keys before any keymap are dropped, not crashed on",
     {KeyEvent::kEnterNone, KeyEvent::kModifiers, KeyEvent::kPress, KeyEvent::kRelease},
     0,
     false},
    {"a keymap that does not compile keeps keys unnamed",
     {KeyEvent::kBrokenKeymap, KeyEvent::kEnterNone, KeyEvent::kPress},
     0,
     false},
    {"a key held across leave and enter is no press",
     {KeyEvent::kDesktopKeymap, KeyEvent::kEnterNone, KeyEvent::kPress, KeyEvent::kLeave, KeyEvent::kEnterEscape},
     0,
     false},
    {"leave forgets a press not yet asked about",
     {KeyEvent::kDesktopKeymap, KeyEvent::kEnterNone, KeyEvent::kPress, KeyEvent::kLeave},
     0,
     false},
    {"a leave before the keymap came, then a fresh enter and press",
     {KeyEvent::kEnterEscape, KeyEvent::kLeave, KeyEvent::kDesktopKeymap, KeyEvent::kEnterNone, KeyEvent::kPress},
     1,
     true},
};

class WaylandKeyboardTest : public ::testing::TestWithParam<KeyScenario> {};

TEST_P(WaylandKeyboardTest, ReportsTheCoresFacts) {
  KeyFixture fixture;
  const std::string desktop = DesktopKeymap();
  ASSERT_FALSE(desktop.empty()) << "no XKB data (xkb-data)";
  bool virtualKeymap = false;
  for (KeyEvent event : GetParam().events) {
    // Worked out anew for each event, so that a press uses the code of the keymap in force. A
    // broken keymap leaves virtualKeymap as it was.
    const uint32_t escape = virtualKeymap ? kVirtualEscape : kDesktopEscape;
    const uint32_t held[] = {kDesktopEscape};  // the same code in both keymaps
    switch (event) {
      case KeyEvent::kDesktopKeymap:
        // With the NUL that ends wl_keyboard's block.
        ASSERT_TRUE(fixture.keyboard.Keymap({desktop.c_str(), desktop.size() + 1}));
        virtualKeymap = false;
        break;
      case KeyEvent::kVirtualKeymap:
        ASSERT_TRUE(fixture.keyboard.Keymap(kVirtualKeymap));
        virtualKeymap = true;
        break;
      case KeyEvent::kBrokenKeymap: EXPECT_FALSE(fixture.keyboard.Keymap("xkb_keymap { nonsense")); break;
      case KeyEvent::kEnterEscape: fixture.keyboard.Enter(held); break;
      case KeyEvent::kEnterNone: fixture.keyboard.Enter({}); break;
      case KeyEvent::kPress: fixture.keyboard.Key(escape, true); break;
      case KeyEvent::kRelease: fixture.keyboard.Key(escape, false); break;
      case KeyEvent::kLeave: fixture.keyboard.Leave(); break;
      case KeyEvent::kModifiers: fixture.keyboard.Modifiers(1, 0, 2, 0); break;
    }
  }
  // Down is asked before Hits, the order for which the rows give their values.
  EXPECT_EQ(fixture.keys.Down(kKeyEscape), GetParam().down);
  EXPECT_EQ(fixture.keys.Hits(kKeyEscape), GetParam().hits);
}

// Test names may hold just letters, digits and underscores, so the index is used and not the text
// in what. case0 is the first row; a row put in the middle renames those after it.
INSTANTIATE_TEST_SUITE_P(Orders, WaylandKeyboardTest, ::testing::ValuesIn(kKeyScenarios),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WaylandKeyboard, NamesKeysByTheCurrentKeymap) {
  KeyFixture fixture;
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopEscape), -1);  // no keymap yet
  ASSERT_TRUE(fixture.keyboard.Keymap(kVirtualKeymap));
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kVirtualEscape), kKeyEscape);
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kVirtualA), 'A');  // upper case at level 0
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(200), -1);         // past the keymap's codes
  // Adding the XKB offset of 8 to this code wraps round in 32 bits to 3, which is below the
  // keymap's minimum of 8, so a wrapped code must not name a key either.
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(UINT32_MAX - 4), -1);
  const std::string desktop = DesktopKeymap();
  // Passed without the closing NUL here, while the scenarios pass it with the NUL; both forms have
  // to compile. The new keymap replaces the virtual one, so A is now on code 30.
  ASSERT_TRUE(fixture.keyboard.Keymap(desktop));
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopA), 'A');
  fixture.keyboard.Modifiers(1, 0, 0, 0);  // Shift down: still A
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopA), 'A');
}

}  // namespace
