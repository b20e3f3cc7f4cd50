#include "keyboard.h"

namespace platform {

void KeyState::IgnoreUntilReleased(int key) {
  if (!Valid(key)) return;
  ignored_[key] = true;
  down_[key] = false;
}

void KeyState::Press(int key, bool repeat) {
  if (!Valid(key) || ignored_[key]) return;
  if (!repeat && !down_[key]) ++hits_[key];
  down_[key] = true;
}

void KeyState::Release(int key) {
  if (!Valid(key)) return;
  ignored_[key] = false;
  down_[key] = false;
}

void KeyState::FocusLost() {
  hits_.fill(0);
  down_.fill(false);
}

void KeyState::Reset() {
  hits_.fill(0);
  down_.fill(false);
  ignored_.fill(false);
}

int KeyState::KeyHit(int key) {
  if (!Valid(key)) return 0;
  const int hits = hits_[key];
  hits_[key] = 0;
  return hits;
}

bool KeyState::KeyDown(int key) { return Valid(key) && down_[key]; }

}  // namespace platform
