// The X protocol's keysyms, as X servers and libxkbcommon name keys, as
// the programs' virtual-key numbers.
#include "linux_common/keysyms.h"

#include <gtest/gtest.h>
#include <X11/keysym.h>

#include <utility>

#include "core/keys.h"

namespace platform {
namespace {

TEST(KeysymTable, TranslatesTheProgramsKeys) {
  const std::pair<uint32_t, int> cases[] = {
      {XK_Escape, kKeyEscape}, {XK_a, 'A'},          {XK_Z, 'Z'},
      {XK_z, 'Z'},             {XK_0, '0'},          {XK_9, '9'},
      {XK_F1, kKeyF1},         {XK_F12, kKeyF12},    {XK_space, kKeySpace},
      {XK_Return, kKeyEnter},  {XK_KP_Enter, kKeyEnter}, {XK_ISO_Left_Tab, kKeyTab},
      {XK_Shift_R, kKeyShift}, {XK_Control_L, kKeyControl}, {XK_Meta_R, kKeyAlt},
      {XK_Alt_L, kKeyAlt},     {XK_Left, kKeyLeft},  {XK_Down, kKeyDown},
      {XK_F13, -1},            {XK_eacute, -1},      {0, -1},  // NoSymbol
  };
  for (const auto& [keysym, key] : cases) EXPECT_EQ(VirtualKeyForKeysym(keysym), key) << keysym;
}

}  // namespace
}  // namespace platform
