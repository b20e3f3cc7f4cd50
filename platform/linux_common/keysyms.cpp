/*
 * Turns keysyms into virtual-key numbers: letters, digits and F1 to F12 by their offset within a
 * contiguous range, the rest by a linear search of a small table.
 */
#include "linux_common/keysyms.h"

#include <X11/keysym.h>  // the protocol's keysym values (a header only, no library)

#include "core/keys.h"

namespace platform {

namespace {

// The named keys by keysym (letters, digits and F1..F12 go by ranges).
struct NamedKeysym {
  VirtualKey key;
  uint32_t keysym;
};
// Several keysyms may share one key, such as the left and right modifiers. Shift with Tab commonly
// arrives as XK_ISO_Left_Tab, so it needs its own entry.
constexpr NamedKeysym kNamedKeysyms[] = {
    {kKeyEscape, XK_Escape},     {kKeyBackspace, XK_BackSpace}, {kKeyTab, XK_Tab},
    {kKeyTab, XK_ISO_Left_Tab},  {kKeyEnter, XK_Return},        {kKeyEnter, XK_KP_Enter},
    {kKeyShift, XK_Shift_L},     {kKeyShift, XK_Shift_R},       {kKeyControl, XK_Control_L},
    {kKeyControl, XK_Control_R}, {kKeyAlt, XK_Alt_L},           {kKeyAlt, XK_Alt_R},
    {kKeyAlt, XK_Meta_L},        {kKeyAlt, XK_Meta_R},          {kKeySpace, XK_space},
    {kKeyLeft, XK_Left},         {kKeyUp, XK_Up},               {kKeyRight, XK_Right},
    {kKeyDown, XK_Down},
};

}  // namespace

int VirtualKeyForKeysym(uint32_t keysym) {
  if (keysym >= XK_a && keysym <= XK_z) return static_cast<int>(keysym - XK_a) + kKeyA;
  // XK_C and XK_c both give kKeyA + 2, so a press under Shift and a release without it name the
  // same key.
  if (keysym >= XK_A && keysym <= XK_Z) return static_cast<int>(keysym - XK_A) + kKeyA;
  if (keysym >= XK_0 && keysym <= XK_9) return static_cast<int>(keysym - XK_0) + kKey0;
  if (keysym >= XK_F1 && keysym <= XK_F12) return static_cast<int>(keysym - XK_F1) + kKeyF1;
  for (const NamedKeysym& named : kNamedKeysyms) {
    if (named.keysym == keysym) return named.key;
  }
  return -1;
}

}  // namespace platform
