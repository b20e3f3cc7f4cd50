// A screen saver's request on Windows (saver.h), as Windows makes it of a
// .scr program: /s to show it; /p HWND (or /p:HWND) to draw in the Screen
// Saver settings' preview, the window HWND; /c (with or without :HWND, the
// settings' window) or no argument at all for its settings; /a, the
// password change of old systems, has nothing to change either. Either
// slash or dash, any case.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/saver.h"

namespace platform {

namespace {

// A window handle as Windows writes it on the command line: decimal; 0
// when it is none.
uint64_t WindowHandle(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  errno = 0;
  const unsigned long long handle = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' ? handle : 0;
}

}  // namespace

SaverRequest ReadSaverRequest(std::span<char* const> arguments) {
  SaverRequest request;
  if (arguments.empty()) {
    request.action = SaverRequest::Action::kConfigure;
    return request;
  }
  const std::string first = arguments[0];
  const bool option = first.size() >= 2 && (first[0] == '/' || first[0] == '-');
  const char letter = option ? static_cast<char>(first[1] | 0x20) : '\0';  // lower case
  // What follows the letter: nothing, or ":value".
  const std::string attached = option && first.size() > 2 && first[2] == ':' ? first.substr(3) : "";
  const bool bare = option && (first.size() == 2 || first[2] == ':');
  if (bare && letter == 's' && attached.empty() && arguments.size() == 1) {
    request.action = SaverRequest::Action::kShow;
    request.options.screenSaver = true;
  } else if (bare && letter == 'p') {
    const char* given = !attached.empty() ? attached.c_str() : arguments.size() == 2 ? arguments[1] : nullptr;
    request.options.hostWindow = WindowHandle(given);
    if (request.options.hostWindow == 0) {
      request.refusal = "/p needs the preview's window, as a number";
      return request;
    }
    request.action = SaverRequest::Action::kShow;
  } else if (bare && (letter == 'c' || letter == 'a')) {
    request.action = SaverRequest::Action::kConfigure;
  } else {
    request.refusal = "no option " + first + "; a screen saver takes /s, /p HWND or /c";
  }
  return request;
}

void ShowSaverSettings(const char* name) {
  // The saver's name as the settings list it: capitalised.
  std::wstring title(name, name + std::char_traits<char>::length(name));
  if (!title.empty()) title[0] = static_cast<wchar_t>(towupper(title[0]));
  const std::wstring text = title + L" has nothing to set.";
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

}  // namespace platform
