// Keyboard polling with virtual-key codes (keys.h; 27 is Escape).
//
// KeyState holds the bookkeeping behind both queries and every rule about
// what counts as a press, once for all backends. Backends report only raw
// facts (a key went down, perhaps as the keyboard's auto-repeat; a key went
// up; the focus went or came back, with the keys down at that moment), and
// KeyState decides:
//  - an auto-repeat never counts as a press;
//  - losing the focus forgets presses not yet queried and, since releases
//    will not arrive, takes every key as up;
//  - a key already down when graphics open or the focus comes back counts
//    neither as down nor as a press until it has been released; an
//    auto-repeat of a key not known to be down is such a key too (it was
//    held while another window had the focus).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/keys.h"

namespace platform {

constexpr int kKeyCount = 256;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // How many times `key` went down since the previous query of it (held-key
  // repeats not counted), then reset to 0. Pending window messages are
  // processed first.
  virtual int KeyHit(int key) = 0;
  // Whether `key` is down now, after processing pending window messages.
  virtual bool KeyDown(int key) = 0;
};

class KeyState {
 public:
  // A key went down; `repeat` marks the keyboard's auto-repeat.
  void Pressed(int key, bool repeat);
  void Released(int key);
  void FocusLost();
  // The focus is back (or graphics have just opened) with `keysDown` held.
  void FocusGained(std::span<const int> keysDown);

  int Hits(int key);  // and resets the count
  bool Down(int key) const;

 private:
  static bool Valid(int key) { return key >= 0 && key < kKeyCount; }
  void IgnoreUntilReleased(int key);
  std::array<int, kKeyCount> hits_{};
  std::array<bool, kKeyCount> down_{};
  std::array<bool, kKeyCount> ignored_{};
};

// A keyboard answered straight from its own key state, with no platform
// behind it: tests script its keys, tools that run the programs have none.
class ScriptedKeyboard : public Keyboard, public KeyState {
 public:
  int KeyHit(int key) override { return Hits(key); }
  bool KeyDown(int key) override { return Down(key); }
};

}  // namespace platform
