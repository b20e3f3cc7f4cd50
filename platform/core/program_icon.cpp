#include "core/program_icon.h"

namespace platform {

namespace {
// Constant-initialized: set from other files' initializers in any order.
std::span<const IconImage> programIcons;
}  // namespace

std::span<const IconImage> ProgramIcons() { return programIcons; }

void SetProgramIcons(std::span<const IconImage> icons) { programIcons = icons; }

}  // namespace platform
