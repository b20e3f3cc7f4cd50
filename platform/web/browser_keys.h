// The page's key events, as the page hands them to the program, and their
// translation to virtual-key numbers. Kept apart from the browser calls so
// the translation is tested on any machine.
#pragma once

#include <string_view>

namespace platform::web {

// What the page saw, in the order it saw it.
enum class KeyEventKind : int {
  kNone = 0,         // the queue is empty
  kPress = 1,        // keydown, not the keyboard's auto-repeat
  kRepeat = 2,       // keydown from auto-repeat
  kRelease = 3,      // keyup
  kFocusLost = 4,    // the page lost the focus (no key)
  kFocusGained = 5,  // the page got the focus back (no key)
};

// The virtual-key number of a key event, or -1 for a name that stands for
// none. `keyCode` is KeyboardEvent.keyCode, which uses the virtual-key
// numbers; events made by scripts carry only `key` (KeyboardEvent.key),
// and keyCode 0.
int VirtualKeyForBrowser(int keyCode, std::string_view key);

}  // namespace platform::web
