// Full-screen display modes through RandR: the output a full-screen window
// is shown on (the primary one, or the first lit), switched to the mode the
// program asks for, and the server's configuration from before the switch
// put back exactly: the output's mode, position, rotation and outputs, and
// the screen's size where the switch changed it.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "core/damage_region.h"
#include "core/graphics.h"
#include "x11/x11_display.h"

namespace platform {

class X11Modes {
 public:
  explicit X11Modes(X11Display& display);
  ~X11Modes();
  X11Modes(const X11Modes&) = delete;
  X11Modes& operator=(const X11Modes&) = delete;

  // The part of the screen full screen covers: the output's, or the whole
  // screen where RandR says nothing of outputs.
  Rect OutputArea();
  // Switches the output to the mode the program's mode asks for
  // (ChooseOfferedMode), when the output offers one and is not in it
  // already; false when it stays as it is (no such mode, or the server
  // refused: the picture is then fitted to the output).
  bool Enter(const GraphicsMode& wanted);
  // Puts the configuration from before Enter back; nothing when nothing
  // was switched. Enter may be called again after.
  void Leave();
  // Whether the output shows the asked mode by a switch of ours now.
  bool Switched() const { return switched_; }

 private:
  struct Saved;
  void SetScreenSize(int width, int height);

  X11Display& display_;
  Window root_;
  bool randr_ = false;
  bool switched_ = false;
  std::unique_ptr<Saved> saved_;  // the configuration before the first switch
  int enteredWidth_ = 0, enteredHeight_ = 0;  // the screen's size since
};

}  // namespace platform
