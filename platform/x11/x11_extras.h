// What the X11 backend does only on an X11 display, beside SDL: window
// manager hints SDL does not set, and the screen frames are put on.
// Used only while SDL's X11 video driver is active; every function does
// nothing (or returns nothing) on a window of another driver.
#pragma once

#include <SDL2/SDL_video.h>

#include <memory>
#include <vector>

#include "core/backend.h"
#include "x11/x11_screen.h"

namespace platform::x11 {

// A title bar with only the close box: Motif hints that allow moving and
// closing, and a border, title and menu.
void OfferOnlyCloseBox(SDL_Window* window);

// Asks the window manager to put the client area itself, not the frame
// around it, at the position the window was created at (StaticGravity in
// WM_NORMAL_HINTS; the default gravity places the frame there). Call
// before the window is mapped: managers read the hints when they take it.
void KeepClientPosition(SDL_Window* window);

// The keys the X server has down now, as keysyms of level 0 (lower-case
// letters). SDL learns of a key held since before its window had the focus
// only when it is pressed again, and would take the keyboard's auto-repeat
// of it for a fresh press.
std::vector<unsigned long> KeysymsDown(SDL_Window* window);

// When the connection to the X server is lost, Xlib ends the process from
// inside whatever call noticed it: this has it say so through `events`
// first, as every backend says it (null: Xlib's own way).
void EndOnConnectionLoss(BackendEvents* events);

// The file descriptor of the connection to the X server, to wait on for
// its events; -1 on a window of another driver.
int ConnectionFd(SDL_Window* window);

// The screen frames are put on in an X11 window of this size; null on a
// window of another driver.
std::unique_ptr<X11Screen> CreateScreen(SDL_Window* window, int width, int height);

}  // namespace platform::x11
