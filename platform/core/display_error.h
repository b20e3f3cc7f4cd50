// The ways opening or keeping a display can fail, each once with the words
// a user reads. Every backend reports its failures as one of these (with a
// detail from the platform where it has one), and the core's App prints
// them the same way for every program: "swirl: cannot open the display: ...".
#pragma once

#include <string>

namespace platform {

#define PLATFORM_DISPLAY_ERRORS(X)                                                          \
  X(kNoDisplay, "cannot open the display: no display is available")                        \
  X(kDisplayUnreachable, "cannot open the display")                                         \
  X(kOffscreenUnavailable, "the offscreen video driver is not available")                   \
  X(kWindowFailed, "cannot create the window")                                              \
  X(kGraphicsContextFailed, "cannot create the OpenGL context")                             \
  X(kNoCanvas, "the page has no canvas to draw on")                                         \
  X(kCanvasRefused, "this browser cannot draw on the page's canvas")                        \
  X(kColoursUnavailable, "cannot show the pictures in the display's colours")               \
  X(kDisplayLost, "lost the display")                                                       \
  X(kTimerFailed, "cannot create the timer the frames wait on")

enum class DisplayErrorCode {
#define PLATFORM_DISPLAY_ERROR_CODE(code, message) code,
  PLATFORM_DISPLAY_ERRORS(PLATFORM_DISPLAY_ERROR_CODE)
#undef PLATFORM_DISPLAY_ERROR_CODE
};

struct DisplayError {
  DisplayErrorCode code = DisplayErrorCode::kDisplayUnreachable;
  std::string detail;  // the platform's own words, or empty

  // The message with its detail: "cannot open the display (<detail>)".
  std::string Message() const;
};

// Says it for the program, in one line on stderr: "<program>: <message>".
void Report(const char* program, const DisplayError& error);

}  // namespace platform
