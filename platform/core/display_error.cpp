/*
 * Turns a display failure into the line a user reads; the switch cases come from the same list as
 * the enum, so a new entry there needs no edit here.
 */
#include "core/display_error.h"

#include <cstdio>

namespace platform {

std::string DisplayError::Message() const {
  // Stays empty if code holds a value outside the list.
  const char* message = "";
  switch (code) {
#define PLATFORM_DISPLAY_ERROR_MESSAGE(name, text) \
  case DisplayErrorCode::name:                     \
    message = text;                                \
    break;
    PLATFORM_DISPLAY_ERRORS(PLATFORM_DISPLAY_ERROR_MESSAGE)
#undef PLATFORM_DISPLAY_ERROR_MESSAGE
  }
  return detail.empty() ? message : std::string(message) + " (" + detail + ")";
}

void Report(const char* program, const DisplayError& error) {
  std::fprintf(stderr, "%s: %s\n", program, error.Message().c_str());
}

}  // namespace platform
