// The web backend's key translation: which browser keys the programs see,
// by keyCode and, for events made by scripts, by key name.
#include "web/browser_keys.h"

#include <gtest/gtest.h>

using platform::web::VirtualKeyForBrowser;

TEST(WebKeys, BrowserKeysAsVirtualKeyNumbers) {
  struct Case {
    int keyCode;
    const char* key;
    int virtualKey;
  };
  const Case cases[] = {
      // keyCode uses the virtual-key numbers; the name does not matter then.
      {27, "Escape", 27}, {'A', "a", 'A'}, {'Z', "", 'Z'}, {'0', "0", '0'}, {'9', "9", '9'},
      {112, "F1", 112}, {123, "F12", 123}, {8, "", 8}, {9, "", 9}, {13, "", 13}, {16, "", 16},
      {17, "", 17}, {18, "", 18}, {32, " ", 32}, {37, "", 37}, {38, "", 38}, {39, "", 39},
      {40, "", 40},
      // Keypad digits, F13, punctuation, Caps Lock, Delete, the Windows key:
      // their numbers too (the core drops those the programs cannot name).
      {96, "0", 96}, {105, "9", 105}, {124, "F13", 124}, {186, ";", 186}, {20, "CapsLock", 20},
      {46, "Delete", 46}, {91, "Meta", 91},
      // Events made by scripts carry only the name.
      {0, "Escape", 27}, {0, "Esc", 27}, {0, "Enter", 13}, {0, " ", 32}, {0, "Spacebar", 32},
      {0, "ArrowLeft", 37}, {0, "Down", 40}, {0, "Shift", 16}, {0, "Control", 17},
      {0, "a", 'A'}, {0, "Q", 'Q'}, {0, "7", '7'}, {0, "F1", 112}, {0, "F12", 123},
      {0, "F13", -1}, {0, "F0", -1}, {0, "F01", -1}, {0, "Fx", -1}, {0, "F", 'F'},
      {0, ";", -1}, {0, "Delete", -1}, {0, "", -1}, {0, "Unidentified", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyForBrowser(c.keyCode, c.key), c.virtualKey) << c.keyCode << " '" << c.key << "'";
  }
}
