// The connection to the X server, and what the server says went wrong on
// it, in the program's own words.
//
// Xlib reports a broken connection and a refused request through two
// process-wide handlers; without the program's own it prints its text and
// ends the process. Both handlers are set here before the display is
// opened, so from the first request on:
//  - a connection that breaks (the server gone, killed, its socket closed)
//    ends the program at once with its one line, exit 1: Xlib cannot go on
//    after it, so this is said from inside the call that noticed;
//  - a refused request ends the run at the next pump with its one line
//    (the window another client destroyed, any error on the program's
//    requests), unless it was made under Tolerated (probing what the
//    server offers, racing a window manager);
//  - a refused request on a window of another program's that is drawn in
//    (Borrow) says that it has gone: its owner destroyed it, perhaps before
//    the program heard of it.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "core/backend.h"

namespace platform {

class X11Display {
 public:
  // Opens the display DISPLAY names; null, with `error` set, when it
  // cannot. From here to the destructor, a broken connection ends the
  // program through `events`.
  static std::unique_ptr<X11Display> Open(BackendEvents& events, DisplayError& error);
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  Display* Get() const { return display_; }

  // While one lives, refused requests are counted rather than fatal; each
  // waits for the server's answers to what was asked before it and during
  // it.
  class Tolerated {
   public:
    explicit Tolerated(X11Display& display);
    ~Tolerated();
    // Whether any request since this began was refused (waits for the
    // server's answers).
    bool Refused();

   private:
    X11Display& display_;
    int refusedBefore_;
  };

  // The first refusal that was not tolerated, said as a lost display;
  // false while there is none.
  bool TakeRefusal(DisplayError& error);

  // Drawing in `window`, another program's: requests on it refused as on
  // no window (BadWindow, BadDrawable) mean only that it has gone, which
  // BorrowedGone says from then on.
  void Borrow(Window window);
  bool BorrowedGone() const;

 private:
  explicit X11Display(Display* display) : display_(display) {}
  Display* display_;
};

}  // namespace platform
