// The full-screen display mode: chosen among the modes the primary display
// offers (ChooseOfferedMode), set for this process only
// (ChangeDisplaySettingsEx with CDS_FULLSCREEN), and the desktop's mode put
// back on every way out: when the switch ends, and, as a last resort, from
// the console's control handler and on a crash; under wine also after a
// death by a signal (the guard below).
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "core/graphics.h"

namespace platform {

class DisplayModeSwitch {
 public:
  // Sets the mode for `wanted`; false (nothing changed) when the display
  // offers none or refuses it.
  bool Enter(const GraphicsMode& wanted);
  // The desktop's mode back, for a while (another program has the display)
  // or for good.
  void Leave();
  // The mode of Enter again after a Leave; false if refused.
  bool Reenter();
  ~DisplayModeSwitch() { Leave(); }

 private:
  DEVMODEW mode_{};
  bool chosen_ = false;
  bool active_ = false;
};

// Puts the desktop's mode back if this process changed it; safe from any
// thread, and when nothing was changed.
void RestoreDesktopModeIfChanged();

// Whether this runs under wine rather than Windows (ntdll says its version).
bool RunningUnderWine();

// Under wine a program killed by a signal (SIGTERM, SIGHUP: wine turns
// neither into anything a program sees) runs no code of its own on the
// way out, and wine, unlike Windows, leaves the display in the program's
// mode. A guard does it then: this program again, started by the switch,
// that waits for it to end and puts the desktop's mode back if it is not
// on. RunDesktopModeGuardIfAsked, first thing at the start, is where that
// second run does its work and ends; elsewhere it returns at once.
void RunDesktopModeGuardIfAsked();

}  // namespace platform
