// The seat's keyboard in the core's terms: wl_keyboard's keymap, enter,
// leave, key and modifiers events turned into BackendEvents, through
// libxkbcommon. Holds no Wayland object, so it is tested without a
// compositor.
//
// The events may come in any order: a compositor can send `enter` (with
// the keys already down) before any keymap, as it does when a virtual
// keyboard brings its own. Key codes are looked up only once a keymap is
// known; the keys of an `enter` that came first are kept as raw codes and
// reported as held when the keymap arrives.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/backend.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace platform {

class WaylandKeyboard {
 public:
  explicit WaylandKeyboard(BackendEvents& events);
  ~WaylandKeyboard();
  WaylandKeyboard(const WaylandKeyboard&) = delete;
  WaylandKeyboard& operator=(const WaylandKeyboard&) = delete;

  // A keymap in XKB's text form (the whole of wl_keyboard.keymap's block, a
  // terminating NUL allowed). One that does not compile is ignored, the
  // previous one kept; returns whether it compiled.
  bool Keymap(std::string_view text);
  // The compositor has no keymap for the keyboard (keys cannot be named).
  void NoKeymap();
  // `keys` are evdev key codes, as wl_keyboard sends them.
  void Enter(std::span<const uint32_t> keys);
  void Leave();
  void Key(uint32_t key, bool pressed);
  void Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);

  // The virtual key of an evdev key code under the current keymap (its
  // first level in the active layout), -1 without a keymap or a name.
  int VirtualKeyOf(uint32_t key) const;

 private:
  void ReportFocus();

  BackendEvents& events_;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  bool focused_ = false;
  // The keys of the last enter, while no keymap could name them yet.
  std::vector<uint32_t> enterKeys_;
  bool focusPending_ = false;
};

}  // namespace platform
