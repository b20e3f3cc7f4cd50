// The Wayland backend's translation logic, without a compositor: which
// buffer a frame goes into and what is copied there, and keys from any
// order of keymap, enter, key and leave events.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <optional>
#include <string>
#include <vector>

#include "wayland/buffer_book.h"
#include "wayland/wayland_keyboard.h"

using namespace platform;

namespace {

// Buffers -----------------------------------------------------------------

enum class Step { kFrame, kRelease0, kRelease1, kRelease2, kReset };

// One row of the table: the steps bring the book into some state, then next is the choice expected
// from it, with nullopt when no buffer can be had.
struct BufferScenario {
  const char* what;
  std::vector<Step> steps;  // after Begin()
  std::optional<BufferBook::Choice> next;
  bool followsShown;  // what committing the next frame returns
};

using Fill = BufferBook::Fill;
using enum Step;

// A frame into the book's choice: added if new, filled, committed.
bool PresentFrame(BufferBook& book) {
  // Follows the order the book needs: choose, add the buffer if it is new, fill, commit. With no
  // buffer to be had, the book is told that the frame was skipped, so that the next commit does
  // not count as following the shown picture.
  const std::optional<BufferBook::Choice> choice = book.Choose();
  if (!choice) {
    book.Skipped();
    return false;
  }
  // An index equal to Count() asks for a buffer that does not exist yet, so Add has to come before
  // Filled can name it.
  if (choice->buffer == book.Count()) book.Add();
  book.Filled(choice->buffer);
  return book.Committed();
}

// At the start there are two buffers: 1 is shown and held, 0 is free, and a new one would be 2. A
// kFrame therefore goes into 0 and a second, with nothing released, into 2. After {kFrame, kFrame,
// kRelease1, kRelease0} the last frame is in 2, the one before it in 0 and the black picture in 1,
// so 0 is chosen and needs just the changes since the frame before last.
const BufferScenario kBufferScenarios[] = {
    {"the first frame goes into the free black buffer, the frame before last", {}, {{0, Fill::kSinceBeforeLast}}, true},
    {"with the shown buffer held, a third one takes the whole picture", {kFrame}, {{2, Fill::kWhole}}, true},
    {"a released buffer holds the frame before last", {kFrame, kRelease1}, {{1, Fill::kSinceBeforeLast}}, true},
    {"two buffers in turn: always the frame before last",
     {kFrame, kRelease1, kFrame, kRelease0, kFrame, kRelease1},
     {{1, Fill::kSinceBeforeLast}},
     true},
    {"the buffer of the frame before last is preferred to a third's older frame",
     {kFrame, kFrame, kRelease1, kRelease0},
     {{0, Fill::kSinceBeforeLast}},
     true},
    {"of two free buffers, the one of the frame before last",
     {kFrame, kRelease1, kRelease0},
     {{1, Fill::kSinceBeforeLast}},
     true},
    {"only the last frame's buffer free", {kFrame, kRelease0}, {{0, Fill::kSinceLast}}, true},
    {"buffers that hold older frames take the whole picture",
     {kFrame, kFrame, kRelease2, kFrame, kRelease1, kRelease0},
     {{0, Fill::kWhole}},
     true},
    {"a third buffer takes its turn in step",
     {kFrame, kFrame, kRelease0, kRelease1, kRelease2, kFrame, kRelease0},
     {{2, Fill::kSinceBeforeLast}},
     true},
    {"every buffer held and the limit reached: none",
     {kFrame, kFrame, kFrame},
     std::nullopt,
     true},
    {"after a frame that went nowhere, the compositor is told the whole",
     {kFrame, kFrame, kFrame, kFrame, kRelease0},
     {{0, Fill::kWhole}},
     false},
    {"new buffers after a reset: the whole picture, the whole told", {kFrame, kReset}, {{0, Fill::kWhole}}, false},
    {"after a reset, the new buffers come in step again",
     {kFrame, kReset, kFrame, kFrame, kRelease0},
     {{0, Fill::kSinceBeforeLast}},
     true},
};

class BufferBookTest : public ::testing::TestWithParam<BufferScenario> {};

TEST_P(BufferBookTest, ChoosesTheBufferAndItsFill) {
  const BufferScenario& scenario = GetParam();
  // The limit of four buffers is what the rows with three frames in a row count on: with the first
  // one shown, buffers 0, 2 and 3 fill the book.
  BufferBook book(4);
  book.Begin();
  book.Committed();  // the black buffer the surface starts with
  for (Step step : scenario.steps) {
    switch (step) {
      case kFrame: PresentFrame(book); break;
      case kRelease0: book.Released(0); break;
      case kRelease1: book.Released(1); break;
      case kRelease2: book.Released(2); break;
      case kReset: book.Reset(); break;
    }
  }
  const std::optional<BufferBook::Choice> choice = book.Choose();
  ASSERT_EQ(choice.has_value(), scenario.next.has_value());
  // Both sides are empty here, since the ASSERT above has compared them, so next is not read
  // without a value. followsShown is not checked for such a row.
  if (!choice) return;
  EXPECT_EQ(choice->buffer, scenario.next->buffer);
  EXPECT_EQ(static_cast<int>(choice->fill), static_cast<int>(scenario.next->fill));
  // PresentFrame chooses again, with nothing released in between, so the frame goes through the
  // same state that was checked above.
  EXPECT_EQ(PresentFrame(book), scenario.followsShown);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BufferBookTest, ::testing::ValuesIn(kBufferScenarios),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BufferBook, NeverChoosesAHeldBuffer) {
  // Frames with releases in a scrambled order: whatever is chosen is free.
  BufferBook book(3);
  book.Begin();
  book.Committed();
  // The list is fixed, so a failure can be repeated. Some entries name a buffer that is not there
  // yet: the third is 2 while the book still has 0 and 1.
  const int releases[] = {1, 0, 2, 1, 2, 0, 0, 1, 2, 2, 1, 0};
  for (int release : releases) {
    // A choice equal to Count() is a new buffer, about which Held cannot be asked, and there may
    // be no choice at all when the three buffers are held.
    if (const auto choice = book.Choose(); choice && choice->buffer < book.Count()) {
      EXPECT_FALSE(book.Held(choice->buffer));
    }
    PresentFrame(book);
    // Released after the frame is presented, so the next turn may reuse a buffer; the check keeps
    // the index within those the book has.
    if (release < book.Count()) book.Released(release);
  }
}

// Keys --------------------------------------------------------------------

TEST(KeysymTable, TranslatesTheProgramsKeys) {
  // Small and capital letters give the same key, and the left or right Shift, Control and Alt give
  // the code without a side. Keysyms with no key of their own, such as F13 or an accented letter,
  // give -1.
  const std::pair<uint32_t, int> cases[] = {
      {XKB_KEY_Escape, kKeyEscape}, {XKB_KEY_a, 'A'},          {XKB_KEY_Z, 'Z'},
      {XKB_KEY_z, 'Z'},             {XKB_KEY_0, '0'},          {XKB_KEY_9, '9'},
      {XKB_KEY_F1, kKeyF1},         {XKB_KEY_F12, kKeyF12},    {XKB_KEY_space, kKeySpace},
      {XKB_KEY_Return, kKeyEnter},  {XKB_KEY_Shift_R, kKeyShift}, {XKB_KEY_Control_L, kKeyControl},
      {XKB_KEY_Alt_L, kKeyAlt},     {XKB_KEY_Left, kKeyLeft},  {XKB_KEY_Down, kKeyDown},
      {XKB_KEY_F13, -1},            {XKB_KEY_eacute, -1},      {XKB_KEY_NoSymbol, -1},
  };
  for (const auto& [keysym, key] : cases) EXPECT_EQ(VirtualKeyForKeysym(keysym), key) << keysym;
}

// A keymap as a compositor sends it: a desktop's (evdev codes, US layout),
// or a virtual keyboard's with just the keys it types (as wtype makes one:
// Escape on evdev code 1, A on 2).
std::string DesktopKeymap() {
  // The context and the keymap are counted references, each dropped once; the context is dropped
  // also when no keymap could be made, and the text is then empty.
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (keymap != nullptr) {
    char* asString = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    text = asString;
    free(asString);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return text;
}

// The keycodes here are evdev codes plus 8, so 9 and 10 answer to codes 1 and 2, and the maximum
// of 11 to code 3.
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

// Declared in the order of use: the keyboard reports to events, which is built from keys and
// display, so those must be built first and destroyed last.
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

// Three things can keep a kPress from counting: the key was already held at Enter, no keymap names
// it, or a Leave came before the question. The last row shows that Leave also forgets the keys
// held from Enter: after it the same key, freshly pressed, gives one hit.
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
    // Taken from the keymap in force before the event is handled, so a keymap event changes the
    // code for the events after it, not for itself.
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
      // Failure is part of the scenario: Keymap must return false, and the events after it still
      // run.
      case KeyEvent::kBrokenKeymap: EXPECT_FALSE(fixture.keyboard.Keymap("xkb_keymap { nonsense")); break;
      case KeyEvent::kEnterEscape: fixture.keyboard.Enter(held); break;
      case KeyEvent::kEnterNone: fixture.keyboard.Enter({}); break;
      case KeyEvent::kPress: fixture.keyboard.Key(escape, true); break;
      case KeyEvent::kRelease: fixture.keyboard.Key(escape, false); break;
      case KeyEvent::kLeave: fixture.keyboard.Leave(); break;
      case KeyEvent::kModifiers: fixture.keyboard.Modifiers(1, 0, 2, 0); break;
    }
  }
  EXPECT_EQ(fixture.keys.Down(kKeyEscape), GetParam().down);
  EXPECT_EQ(fixture.keys.Hits(kKeyEscape), GetParam().hits);
}

// The row's index makes the name, since the texts in what hold spaces and commas, which test names
// may not. Rows are best added at the end, so that the names of the others stay.
INSTANTIATE_TEST_SUITE_P(Orders, WaylandKeyboardTest, ::testing::ValuesIn(kKeyScenarios),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(WaylandKeyboard, NamesKeysByTheCurrentKeymap) {
  KeyFixture fixture;
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopEscape), -1);  // no keymap yet
  ASSERT_TRUE(fixture.keyboard.Keymap(kVirtualKeymap));
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kVirtualEscape), kKeyEscape);
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kVirtualA), 'A');  // upper case at level 0
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(200), -1);         // past the keymap's codes
  // 8 is added to get the XKB keycode, and here the sum wraps in 32 bits to 3, below the keymap's
  // minimum; it must end as no key.
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(UINT32_MAX - 4), -1);
  const std::string desktop = DesktopKeymap();
  // The second keymap takes over from the first on the same keyboard, which moves A from code 2 to
  // code 30.
  ASSERT_TRUE(fixture.keyboard.Keymap(desktop));
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopA), 'A');
  fixture.keyboard.Modifiers(1, 0, 0, 0);  // Shift down: still A
  EXPECT_EQ(fixture.keyboard.VirtualKeyOf(kDesktopA), 'A');
}

}  // namespace
