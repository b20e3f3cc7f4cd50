// The Windows backend (backend.h): a Win32 window or full-screen display
// showing the compositor's frames with GDI, its keys from window messages,
// its waits message waits on a high-resolution timer.
//
// What it provides on Windows:
//  [x] Exact pixels: each changed rectangle of a frame copied 1:1 with
//      SetDIBitsToDevice; a picture of another size than the client area
//      scaled by the core (FitPicture, CopyScaled: a whole scale as sharp
//      blocks, any other filtered), aspect kept, centred on black.
//  [x] The window: title "Demo", caption and close box only, not
//      resizable, its client area 800 x 600 at (32, 32) on a 96 DPI
//      desktop. The process is per-monitor DPI aware (see
//      windows.manifest): at another DPI both scale with it (at 192 DPI
//      1600 x 1200 at (64, 64), each picture pixel a 2 x 2 block), and a
//      move to a monitor of another scale resizes the window.
//  [x] Full-screen display modes: the asked size at 32, 24 or 16 bits,
//      refresh nearest the asked rate (ChangeDisplaySettingsEx), a topmost
//      borderless window over the monitor, the pointer centred; the
//      desktop's mode back on every way out, and while another program
//      has the display (the window minimised, the display lost); under
//      wine, where a death by SIGTERM or SIGHUP runs no code, a guard
//      process puts it back (display_mode_switch.h).
//  [x] Keys: WM_KEYDOWN / WM_SYSKEYDOWN (the auto-repeat is bit 30 of
//      lParam), WM_KEYUP / WM_SYSKEYUP, the focus lost and gained with the
//      keys down at that moment (GetAsyncKeyState). Windows' virtual-key
//      codes are the core's key numbers.
//  [x] Waits: timeBeginPeriod(1) for the run; PumpEvents waits in
//      MsgWaitForMultipleObjects on a high-resolution waitable timer
//      (Windows 10 1803 and later; a plain one, 1 ms under
//      timeBeginPeriod, elsewhere), handling messages as they come.
//  [x] Vertical-blank presents through the desktop compositor (DwmFlush)
//      where it runs; the core paces by software where that does not block.
//  [x] The close request is ignored; Ctrl+C or Ctrl+Break end the run with
//      130 (128 + SIGINT), the console closing with 129 (as SIGHUP), the
//      session ending (WM_ENDSESSION, or a console's logoff or shutdown)
//      with 143 (as SIGTERM). A failure to open names its cause (the
//      system's words for GetLastError).
//  [x] GUI programs: started from Explorer or the Start menu no console
//      window appears; started from a console they attach to it
//      (AttachConsole), so their messages and its Ctrl+C reach them.
//  [ ] While the title bar is dragged Windows runs its own message loop and
//      the program waits until the drag ends.
#pragma once

#include <memory>

#include "core/backend.h"

namespace platform {

// Opens the Windows backend, or returns null and says why in `error`.
std::unique_ptr<Backend> OpenWindowsBackend(const GraphicsMode& mode, BackendEvents& events,
                                            DisplayError& error);

}  // namespace platform
