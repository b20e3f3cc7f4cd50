// The program's icon, for the places that show one beside its window (an
// X11 window manager's _NET_WM_ICON): the pictures the package's icons are,
// at a few sizes. A program built with its icon sets them before main, from
// a source file made at build time by tools/make_icons.cpp (--source);
// without one there are none.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

// One size of the icon: width x height pixels 0xAARRGGBB, top row first.
struct IconImage {
  int width, height;
  const uint32_t* argb;
};

std::span<const IconImage> ProgramIcons();
// The pictures stay where they are for the whole run.
void SetProgramIcons(std::span<const IconImage> icons);

}  // namespace platform
