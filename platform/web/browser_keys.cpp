#include "browser_keys.h"

namespace platform::web {

int VirtualKeyForBrowserCode(int code) {
  if (code >= 'A' && code <= 'Z') return code;
  if (code >= '0' && code <= '9') return code;
  if (code >= 112 && code <= 123) return code;  // F1..F12
  switch (code) {
    case 8:   // Backspace
    case 9:   // Tab
    case 13:  // Enter
    case 16:  // Shift
    case 17:  // Ctrl
    case 18:  // Alt
    case kKeyEscape:
    case 32:  // space
    case 37:  // the arrows: left, up, right, down
    case 38:
    case 39:
    case 40:
      return code;
    default:
      return -1;
  }
}

void ApplyKeyEvent(KeyState& keys, int packed) {
  const auto kind = static_cast<KeyEventKind>(packed >> 16);
  if (kind == KeyEventKind::kFocusLost) {
    keys.FocusLost();
    return;
  }
  const int key = VirtualKeyForBrowserCode(packed & 0xFFFF);
  if (key < 0) return;
  switch (kind) {
    case KeyEventKind::kPress:
      keys.Press(key);
      break;
    case KeyEventKind::kRepeat:
      if (keys.KeyDown(key)) {
        keys.Press(key, true);
      } else {
        keys.IgnoreUntilReleased(key);
      }
      break;
    case KeyEventKind::kRelease:
      keys.Release(key);
      break;
    case KeyEventKind::kFocusLost:
      break;
  }
}

}  // namespace platform::web
