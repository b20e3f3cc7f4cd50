// The keys a program can name, by their virtual-key numbers: the numbers
// the programs pass to KeyHit and KeyDown (Escape is 27). Every backend
// translates its platform's key codes to these once, and reports keys it
// cannot translate to no one.
#pragma once

namespace platform {

enum VirtualKey : int {
  kKeyEscape = 27,  // ends both programs
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyAlt = 18,
  kKeySpace = 32,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKey0 = '0',  // the digits are '0'..'9'
  kKey9 = '9',
  kKeyA = 'A',  // the letters are 'A'..'Z'
  kKeyZ = 'Z',
  kKeyF1 = 112,  // the function keys F1..F12 are 112..123
  kKeyF12 = 123,
};

// The keys above that are neither letters, digits nor function keys.
inline constexpr VirtualKey kNamedKeys[] = {
    kKeyEscape, kKeyBackspace, kKeyTab, kKeyEnter, kKeyShift, kKeyControl,
    kKeyAlt,    kKeySpace,     kKeyLeft, kKeyUp,   kKeyRight, kKeyDown,
};

// Whether `key` is a virtual-key number a program can name.
constexpr bool IsProgramKey(int key) {
  if ((key >= kKeyA && key <= kKeyZ) || (key >= kKey0 && key <= kKey9) ||
      (key >= kKeyF1 && key <= kKeyF12)) {
    return true;
  }
  for (VirtualKey named : kNamedKeys) {
    if (named == key) return true;
  }
  return false;
}

}  // namespace platform
