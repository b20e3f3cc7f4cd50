// The X protocol's keysyms, which X11 servers and libxkbcommon (Wayland)
// both name keys by, as the core's virtual-key numbers.
#pragma once

#include <cstdint>

namespace platform {

// The virtual-key number of a keysym (upper- or lower-case letters alike),
// or -1 for keys without one.
int VirtualKeyForKeysym(uint32_t keysym);

}  // namespace platform
