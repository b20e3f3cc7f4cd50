#include "wayland/wayland_keyboard.h"

#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include "linux_common/keysyms.h"

namespace platform {

namespace {

// wl_keyboard's key codes are evdev's; XKB's are 8 more (X11's).
constexpr uint32_t kEvdevToXkb = 8;

}  // namespace

WaylandKeyboard::WaylandKeyboard(BackendEvents& events)
    : events_(events), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  // The programs' stderr is theirs: a keymap xkbcommon finds fault with is
  // dropped without its warnings.
  if (context_ != nullptr) xkb_context_set_log_level(context_, XKB_LOG_LEVEL_CRITICAL);
}

WaylandKeyboard::~WaylandKeyboard() {
  NoKeymap();
  if (context_ != nullptr) xkb_context_unref(context_);
}

bool WaylandKeyboard::Keymap(std::string_view text) {
  if (context_ == nullptr) return false;
  // The block ends with a NUL that is not part of the keymap.
  const std::size_t length = strnlen(text.data(), text.size());
  xkb_keymap* keymap = xkb_keymap_new_from_buffer(context_, text.data(), length, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) return false;
  xkb_state* state = xkb_state_new(keymap);
  if (state == nullptr) {
    xkb_keymap_unref(keymap);
    return false;
  }
  NoKeymap();
  keymap_ = keymap;
  state_ = state;
  if (focusPending_) ReportFocus();
  return true;
}

void WaylandKeyboard::NoKeymap() {
  if (state_ != nullptr) xkb_state_unref(state_);
  if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
  state_ = nullptr;
  keymap_ = nullptr;
}

void WaylandKeyboard::Enter(std::span<const uint32_t> keys) {
  focused_ = true;
  enterKeys_.assign(keys.begin(), keys.end());
  focusPending_ = true;
  if (keymap_ != nullptr) ReportFocus();
}

void WaylandKeyboard::ReportFocus() {
  std::vector<int> held;
  for (uint32_t key : enterKeys_) held.push_back(VirtualKeyOf(key));
  events_.FocusGained(held);
  enterKeys_.clear();
  focusPending_ = false;
}

void WaylandKeyboard::Leave() {
  if (!focused_) return;
  focused_ = false;
  focusPending_ = false;
  enterKeys_.clear();
  events_.FocusLost();
}

void WaylandKeyboard::Key(uint32_t key, bool pressed) {
  const int virtualKey = VirtualKeyOf(key);
  // Compositors send no repeats: every press is a real one (client-side
  // repeat is not made here; the programs never count repeats).
  if (pressed) {
    events_.KeyPressed(virtualKey, false);
  } else {
    events_.KeyReleased(virtualKey);
  }
}

void WaylandKeyboard::Modifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  if (state_ != nullptr) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

int WaylandKeyboard::VirtualKeyOf(uint32_t key) const {
  if (keymap_ == nullptr) return -1;
  const xkb_keycode_t code = key + kEvdevToXkb;
  if (!xkb_keycode_is_legal_ext(code) || code > xkb_keymap_max_keycode(keymap_) ||
      code < xkb_keymap_min_keycode(keymap_)) {
    return -1;
  }
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
  if (layout == XKB_LAYOUT_INVALID) return -1;
  const xkb_keysym_t* keysyms = nullptr;
  const int count = xkb_keymap_key_get_syms_by_level(keymap_, code, layout, 0, &keysyms);
  return count >= 1 ? VirtualKeyForKeysym(keysyms[0]) : -1;
}

}  // namespace platform
