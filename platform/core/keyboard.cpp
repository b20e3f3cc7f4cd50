/*
 * Turns raw key events into a press count, a down flag and an ignored flag for each key; Hits
 * drains the count, and an ignored key drops its presses until Released clears the flag.
 */
#include "core/keyboard.h"

namespace platform {

void KeyState::IgnoreUntilReleased(int key) {
  if (!Valid(key)) return;
  ignored_[key] = true;
  down_[key] = false;
}

void KeyState::Pressed(int key, bool repeat) {
  if (!Valid(key) || ignored_[key]) return;
  if (repeat && !down_[key]) {
    // Held since before the focus came: no press happened here.
    IgnoreUntilReleased(key);
    return;
  }
  // A second press with no release between finds down_ already set and adds no hit.
  if (!repeat && !down_[key]) ++hits_[key];
  down_[key] = true;
}

void KeyState::Released(int key) {
  if (!Valid(key)) return;
  ignored_[key] = false;
  down_[key] = false;
}

void KeyState::FocusLost() {
  hits_.fill(0);
  down_.fill(false);
}

void KeyState::FocusGained(std::span<const int> keysDown) {
  for (int key : keysDown) IgnoreUntilReleased(key);
}

int KeyState::Hits(int key) {
  if (!Valid(key)) return 0;
  const int hits = hits_[key];
  hits_[key] = 0;
  return hits;
}

bool KeyState::Down(int key) const { return Valid(key) && down_[key]; }

}  // namespace platform
