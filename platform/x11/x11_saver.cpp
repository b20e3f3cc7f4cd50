// A screen saver's request on X11, as XScreenSaver makes it of its display
// modes (saver.h): draw into the window XScreenSaver gives, which it names
// in XSCREENSAVER_WINDOW; `-root` (or `--root`) for the root window where
// no such window is named; `-window-id ID` (or `--window-id`, decimal or
// 0x hexadecimal) for a window named on the command line.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/saver.h"

namespace platform {

namespace {

// A window id, decimal or 0x hexadecimal; 0 when it is none.
uint64_t WindowId(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long id = std::strtoull(text, &end, 0);
  return errno == 0 && *end == '\0' && id != 0 && id <= 0xFFFFFFFFull ? id : 0;
}

bool Is(const char* argument, const char* option) {
  // Both -option and --option, as display modes take them.
  if (argument[0] == '-' && argument[1] == '-') ++argument;
  return std::strcmp(argument, option) == 0;
}

}  // namespace

SaverRequest ReadSaverRequest(std::span<char* const> arguments) {
  SaverRequest request;
  const uint64_t given = WindowId(std::getenv("XSCREENSAVER_WINDOW"));
  bool root = false;
  uint64_t window = 0;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (Is(arguments[i], "-root")) {
      root = true;
    } else if (Is(arguments[i], "-window-id") && i + 1 < arguments.size()) {
      window = WindowId(arguments[++i]);
      if (window == 0) {
        request.refusal = std::string("not a window id: ") + arguments[i];
        return request;
      }
    } else {
      request.refusal = std::string("no option ") + arguments[i] + "; it takes -root or -window-id ID";
      return request;
    }
  }
  // The window XScreenSaver names goes before the root window.
  request.options.hostWindow = window != 0 ? window : given != 0 ? given : root ? kHostRootWindow : 0;
  if (request.options.hostWindow == 0) {
    request.refusal =
        "an XScreenSaver display mode: it draws in the window XScreenSaver gives it; by hand, give it -root or "
        "-window-id ID";
    return request;
  }
  request.action = SaverRequest::Action::kShow;
  return request;
}

void ShowSaverSettings(const char* name) { std::printf("%s has nothing to set.\n", name); }

}  // namespace platform
