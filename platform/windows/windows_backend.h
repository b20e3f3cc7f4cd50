// The Windows backend (backend.h): a Win32 window or full-screen display
// showing the compositor's frames with GDI, its keys from window messages,
// its waits message waits on a high-resolution timer.
//
// The contract's items (backend.h) on Windows:
//  [x] Depth 0: an 800 x 600 window titled "Demo", a close box only, not resizable.
//      (Per-monitor DPI aware (see windows.manifest): at another DPI the
//      window scales with it, at 192 DPI 1600 x 1200 with each picture
//      pixel a 2 x 2 block; a move to a monitor of another scale resizes
//      it.)
//  [x] The window's client area at (32, 32).
//      (At 96 DPI; at (64, 64) at 192 DPI.)
//  [x] Full screen in the asked mode (32, 24 or 16 bits, the refresh nearest the asked one).
//      (ChangeDisplaySettingsEx; a topmost borderless window over the
//      monitor.)
//  [x] Full screen without that mode: the desktop's size, the picture fitted, aspect kept, centred on black.
//  [x] The display's mode back on every way out.
//      (Also while another program has the display; under wine, where a
//      death by SIGTERM or SIGHUP runs no code, a guard process puts it
//      back: display_mode_switch.h.)
//  [x] Both buffers black at the start.
//  [x] The arrow pointer shown; in full screen, moved to the centre.
//  [x] Every frame shown exactly as the compositor made it, only what changed put.
//      (GdiScreen: one SetDIBitsToDevice a changed rectangle, the frames
//      drawn where GDI reads them at 1:1.)
//  [x] Paced flips wait for the vertical blank (VsyncOffered).
//      (The desktop compositor's frame, DwmFlush, where it runs; the core
//      paces by software where that does not block.)
//  [x] Now: the monotonic clock in nanoseconds; waits wake at their deadline or at an event.
//      (MsgWaitForMultipleObjects on a high-resolution waitable timer,
//      Windows 10 1803 and later; a plain one under timeBeginPeriod(1)
//      elsewhere.)
//  [x] Keys in virtual-key numbers: presses with the platform's auto-repeat flag, releases.
//      (WM_KEYDOWN / WM_SYSKEYDOWN, the auto-repeat in bit 30 of lParam;
//      Windows' virtual-key codes are the core's key numbers.)
//  [x] The focus lost, and gained with the keys down at that moment (also once at open).
//      (GetAsyncKeyState.)
//  [x] A full-screen display lost (a task switch minimised it) and back.
//  [x] The display gone for good (its server went away) ends the run with one line.
//      (Under wine, its X server.)
//  [x] Termination requests (signals, a console's Ctrl+C, the session ending) end the run with 128 + the signal.
//      (Ctrl+C or Ctrl+Break 130, the console closing 129, the session
//      ending (WM_ENDSESSION, a console's logoff or shutdown) 143.)
//  [x] The close request (the close box, Alt+F4) is ignored.
//  [x] Failures said as a DisplayError (display_error.h), never in the platform's words.
//      (With the system's words for GetLastError as its detail.)
//
// Besides: GUI programs, so that started from Explorer or the Start menu no
// console window appears; started from a console they attach to it
// (AttachConsole), so their messages and its Ctrl+C reach them. While the
// title bar is dragged Windows runs its own message loop, and the program
// waits until the drag ends.
#pragma once

#include <memory>

#include "core/backend.h"

namespace platform {

// Opens the Windows backend, or returns null and says why in `error`.
std::unique_ptr<Backend> OpenWindowsBackend(const GraphicsMode& mode, const BackendOptions& options,
                                            BackendEvents& events, DisplayError& error);

}  // namespace platform
