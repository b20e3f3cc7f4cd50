// Keyboard polling with virtual-key codes (27 is Escape).
//
// KeyState holds the bookkeeping behind both queries, fed with key events by
// the window (or by a test): KeyHit counts up-to-down transitions since the
// previous query of that key, KeyDown tells whether a key is down now. Keys
// already down when the window opened are ignored until released, and a lost
// focus forgets presses not yet queried.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

constexpr int kKeyEscape = 27;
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

class KeyState : public Keyboard {
 public:
  // A key that was already down before the window opened: it neither counts
  // as down nor as hit until it has been released.
  void IgnoreUntilReleased(int key);
  // A key went down; `repeat` marks the keyboard's auto-repeat.
  void Press(int key, bool repeat = false);
  void Release(int key);
  // The window lost the focus: presses not yet queried are forgotten and,
  // since releases will not arrive, held keys count as up.
  void FocusLost();
  // Forgets everything, as when graphics open.
  void Reset();

  int KeyHit(int key) override;
  bool KeyDown(int key) override;

 private:
  static bool Valid(int key) { return key >= 0 && key < kKeyCount; }
  std::array<int, kKeyCount> hits_{};
  std::array<bool, kKeyCount> down_{};
  std::array<bool, kKeyCount> ignored_{};
};

}  // namespace platform
