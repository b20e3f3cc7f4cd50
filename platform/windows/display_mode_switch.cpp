#include "display_mode_switch.h"

#include <atomic>
#include <vector>

#include "mode_choice.h"

namespace platform {

namespace {

// Whether this process's mode is on the display: read by the last-resort
// restores, which may run on another thread.
std::atomic<bool> modeChanged{false};

LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS*) {
  RestoreDesktopModeIfChanged();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void RestoreDesktopModeIfChanged() {
  if (modeChanged.exchange(false)) ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
}

bool DisplayModeSwitch::Enter(const GraphicsMode& wanted) {
  std::vector<DEVMODEW> modes;
  std::vector<OfferedMode> offered;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
    modes.push_back(mode);
    offered.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                       static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
  }
  const int index = ChooseOfferedMode(wanted, offered);
  if (index < 0) return false;
  mode_ = modes[static_cast<std::size_t>(index)];
  mode_.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
  chosen_ = true;
  SetUnhandledExceptionFilter(&RestoreOnCrash);
  return Reenter();
}

bool DisplayModeSwitch::Reenter() {
  if (!chosen_ || active_) return active_;
  modeChanged = true;  // before the switch: a restore racing it errs on the safe side
  active_ = ChangeDisplaySettingsExW(nullptr, &mode_, nullptr, CDS_FULLSCREEN, nullptr) ==
            DISP_CHANGE_SUCCESSFUL;
  if (!active_) modeChanged = false;
  return active_;
}

void DisplayModeSwitch::Leave() {
  if (!active_) return;
  active_ = false;
  RestoreDesktopModeIfChanged();
}

}  // namespace platform
