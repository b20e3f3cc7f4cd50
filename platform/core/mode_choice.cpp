/*
 * Scans the offered modes once per depth, deepest first, and stops at the first depth that has the
 * wanted size, so depth outranks refresh rate.
 */
#include "core/mode_choice.h"

#include <cstdlib>

namespace platform {

int ChooseOfferedMode(const GraphicsMode& wanted, std::span<const OfferedMode> offered) {
  for (int depth : {32, 24, 16}) {
    int chosen = -1;
    for (int i = 0; i < static_cast<int>(offered.size()); ++i) {
      const OfferedMode& mode = offered[i];
      if (mode.width != wanted.width || mode.height != wanted.height || mode.bitsPerPixel != depth) {
        continue;
      }
      // The strict comparison keeps the earlier mode on a tie: wanting 60, offers of 59 then 61
      // give 59.
      if (chosen < 0 || std::abs(mode.hertz - wanted.hertz) < std::abs(offered[chosen].hertz - wanted.hertz)) {
        chosen = i;
      }
    }
    if (chosen >= 0) return chosen;
  }
  return -1;
}

}  // namespace platform
