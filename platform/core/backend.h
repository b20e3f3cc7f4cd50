// The backend contract: what puts the portable core on a kind of machine.
//
// A backend is one folder beside the core (platform/x11: a native X11
// client; platform/wayland: a native Wayland client; platform/web: a
// browser page; platform/windows: Win32) holding translation code only. It
// implements OpenBackend and the Backend interface below, and nothing
// else: the core's App (app.h) opens it, builds the compositor, Graphics,
// the clock, the keyboard and the random generator on it, and every rule
// that must hold on every machine (what counts as a key press, pacing, when
// events are pumped) lives in the core. A build links exactly one
// OpenBackend (Linux's, in platform/linux, opens Wayland or X11, whichever
// the session offers).
//
// Every backend provides, through OpenBackend, its Backend and its Screen
// (screen.h; ScreenCopies and a ScreenPort of its own, where it keeps
// copies). Each backend's header copies these items word for word, ticked
// [x], or left [ ] with why not on its place:
//  [ ] Depth 0: an 800 x 600 window titled "Demo", a close box only, not resizable.
//  [ ] The window's client area at (32, 32).
//  [ ] Full screen in the asked mode (32, 24 or 16 bits, the refresh nearest the asked one).
//  [ ] Full screen without that mode: the desktop's size, the picture fitted, aspect kept, centred on black.
//  [ ] The display's mode back on every way out.
//  [ ] Both buffers black at the start.
//  [ ] The arrow pointer shown; in full screen, moved to the centre.
//  [ ] Every frame shown exactly as the compositor made it, only what changed put.
//  [ ] Paced flips wait for the vertical blank (VsyncOffered).
//  [ ] Now: the monotonic clock in nanoseconds; waits wake at their deadline or at an event.
//  [ ] Keys in virtual-key numbers: presses with the platform's auto-repeat flag, releases.
//  [ ] The focus lost, and gained with the keys down at that moment (also once at open).
//  [ ] A full-screen display lost (a task switch minimised it) and back.
//  [ ] The display gone for good (its server went away) ends the run with one line.
//  [ ] Termination requests (signals, a console's Ctrl+C, the session ending) end the run with 128 + the signal.
//  [ ] The close request (the close box, Alt+F4) is ignored.
//  [ ] Failures said as a DisplayError (display_error.h), never in the platform's words.
//
// What a backend may assume:
//  - Everything runs on one thread, the program's.
//  - The core calls PumpEvents with kPollOnly before every key query, with
//    a deadline for every sleep and timer wait (and to hold a frame until
//    its moment), and with a deadline already passed at the end of a frame
//    that did not wait at all, so a platform that runs only while the
//    program waits (a browser) gets the thread at least once a frame.
//  - Prepare and Present are called once per presented frame, in that
//    order, never while the display is lost; pacing (timer ticks, when a
//    frame is presented, paced flips) is the core's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/clock.h"
#include "core/display_error.h"
#include "core/graphics.h"
#include "core/keyboard.h"
#include "core/screen.h"

namespace platform {

// The window every backend opens for depth 0: its title, and where its
// client area's top-left corner goes where the platform lets a program say
// (in the display's logical pixels).
constexpr const char* kWindowTitle = "Demo";
constexpr int kWindowLeft = 32;
constexpr int kWindowTop = 32;

// The exit codes of termination requests, the same on every platform: a
// shell's 128 + the POSIX signal's number, and the requests other platforms
// have are mapped to the signal of the same meaning.
constexpr int kHangUpExitCode = 128 + 1;      // SIGHUP: the terminal or console went away
constexpr int kInterruptExitCode = 128 + 2;   // SIGINT: Ctrl+C
constexpr int kTerminateExitCode = 128 + 15;  // SIGTERM: asked to end (the session ending)

// How a backend is asked to open, beyond the mode. The demo programs ask
// for nothing more; the screen savers (saver.h) do.
struct BackendOptions {
  // The whole display, as a screen saver takes it: no display mode
  // switched, the picture on the main monitor (the others black), the
  // pointer hidden; the user's activity ends the run (SaverActivity).
  bool screenSaver = false;
  // Draw into this window of another program's (the one XScreenSaver
  // gives, the screen-saver settings' preview) instead of a window of the
  // backend's own: the picture fitted to it, following its size, no input
  // taken; the run ends, with status 0, when that window goes.
  // kHostRootWindow: the display's root window.
  uint64_t hostWindow = 0;
};
constexpr uint64_t kHostRootWindow = ~uint64_t{0};

// What counts as the user coming back while a screen saver shows: a key or
// a button pressed, or the pointer moved more than a jitter (kJitter pixels
// either way) from where it was when the saver started. The first position
// reported is where it was.
class SaverActivity {
 public:
  static constexpr int kJitter = 4;
  // Each returns whether this is the user's activity.
  bool PointerAt(int x, int y) {
    if (!placed_) {
      placed_ = true;
      x_ = x;
      y_ = y;
      return false;
    }
    return x - x_ > kJitter || x_ - x > kJitter || y - y_ > kJitter || y_ - y > kJitter;
  }

 private:
  bool placed_ = false;
  int x_ = 0, y_ = 0;
};

// What a backend reports, in the core's terms; owned by the core. Every
// rule about what the facts mean is the core's.
class BackendEvents {
 public:
  BackendEvents(const char* program, KeyState& keys, DisplayListener& display)
      : program_(program), keys_(keys), display_(display) {}

  // `key` is a virtual-key number; others are dropped.
  void KeyPressed(int key, bool repeat) {
    ++keyPressReports_;
    if (repeat) ++keyRepeatReports_;
    if (saver_ && !repeat) TerminationRequested(0);
    if (IsProgramKey(key)) keys_.Pressed(key, repeat);
  }
  void KeyReleased(int key) { if (IsProgramKey(key)) keys_.Released(key); }
  void FocusLost() { keys_.FocusLost(); }
  void FocusGained(std::span<const int> keysDown) {
    ++focusGainedReports_;
    std::vector<int> programKeys;
    for (int key : keysDown) {
      if (IsProgramKey(key)) programKeys.push_back(key);
    }
    keys_.FocusGained(programKeys);
  }
  // A full-screen display minimised away (true) or back (false): nothing
  // is drawn or presented between, and once it is back the screen puts
  // the whole picture. Said again, it changes nothing.
  void DisplayLost(bool lost) {
    if (lost == displayLost_) return;
    displayLost_ = lost;
    display_.DisplayLost(lost);
  }
  bool DisplayIsLost() const { return displayLost_; }
  // The display is gone for good: the run ends with this error.
  void DisplayGone(DisplayError error);
  // The same where the platform cannot go back to the program (Xlib ends
  // the process from inside its own calls): said as the program would say
  // it at its end, and the process ends at once with status 1.
  [[noreturn]] void DisplayGoneAtOnce(const DisplayError& error);
  // Something outside asked the program to end, with this exit code.
  void TerminationRequested(int exitCode);
  // A screen saver's: the pointer is at (x, y) on the display; a button
  // pressed. Once the user is back (SaverActivity) the run ends, status 0.
  // Key presses count too (KeyPressed).
  void SaverPointerAt(int x, int y) {
    if (saver_ && activity_.PointerAt(x, y)) TerminationRequested(0);
  }
  void SaverButtonPressed() {
    if (saver_) TerminationRequested(0);
  }
  // The run is a screen saver's full screen (BackendOptions::screenSaver).
  void SetScreenSaver(bool saver) { saver_ = saver; }

  // Whether the run must end, and with what.
  bool EndRequested() const { return ended_; }
  int ExitCode() const { return exitCode_; }
  const DisplayError* Failure() const { return failed_ ? &failure_ : nullptr; }
  // For the contract suite: how many times the focus was reported gained.
  int FocusGainedReports() const { return focusGainedReports_; }
  // How many key presses were reported, and how many of them as repeats.
  int KeyPressReports() const { return keyPressReports_; }
  int KeyRepeatReports() const { return keyRepeatReports_; }

 private:
  const char* program_;
  KeyState& keys_;
  DisplayListener& display_;
  bool ended_ = false;
  bool displayLost_ = false;
  bool saver_ = false;
  SaverActivity activity_;
  int exitCode_ = 0;
  bool failed_ = false;
  DisplayError failure_;
  int focusGainedReports_ = 0;
  int keyPressReports_ = 0;
  int keyRepeatReports_ = 0;
};

class Backend {
 public:
  // PumpEvents' deadline that only takes what is pending, never handing the
  // thread to the platform.
  static constexpr Nanos kPollOnly = -1;

  virtual ~Backend() = default;

  // Where finished frames go.
  virtual Screen& FrameScreen() = 0;
  // Whether Show can wait for the vertical blank.
  virtual bool VsyncOffered() const = 0;
  // The monotonic clock, in nanoseconds.
  virtual Nanos Now() = 0;
  // Handles every event the platform has for the program; then, unless
  // `deadline` is kPollOnly, gives the platform the thread and goes on
  // handling events until the clock reaches `deadline` (one already passed:
  // only what the platform has to run now), waking as close to it as the
  // platform can, and returning early once the run must end.
  virtual void PumpEvents(Nanos deadline) = 0;
  // The program ends with `exitCode`; the backend is destroyed next.
  virtual void Close(int /*exitCode*/) {}
  // For measurements (bench/): returns once the frames presented so far
  // are on the display, not merely queued for it (the X server has done
  // its puts, the compositor has shown the last commit), or as soon as the
  // platform says it will not show them (a hidden window). The default
  // returns at once, for a backend whose Present returns only then.
  virtual void WaitUntilPresented() {}
  // For tests: what the display shows of the program's picture area, as
  // 0xFFRRGGBB pixels, top row first, at the display's own size; empty
  // where the backend cannot read its display back.
  virtual std::vector<uint32_t> ReadShown() { return {}; }
};

// Opens this build's backend for `mode`, reporting to `events`; null, with
// `error` set, when the display cannot be had. Each backend folder defines
// it once.
std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions& options,
                                     BackendEvents& events, DisplayError& error);

}  // namespace platform
