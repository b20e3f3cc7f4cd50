#include "x11/x11_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// What the handlers know: Xlib calls them with nothing of the program's.
struct Errors {
  BackendEvents* events = nullptr;
  int tolerating = 0;
  int refused = 0;  // refusals while tolerating
  XID borrowed = 0;  // another program's window drawn in (see WindowGone)
  bool borrowedGone = false;
  bool fatal = false;
  XErrorEvent first{};
};
Errors errors;

int OnRequestRefused(Display*, XErrorEvent* error) {
  if (errors.borrowed != 0 && error->resourceid == errors.borrowed &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    errors.borrowedGone = true;
  } else if (errors.tolerating > 0) {
    ++errors.refused;
  } else if (!errors.fatal) {
    errors.fatal = true;
    errors.first = *error;
  }
  return 0;
}

// stderr while XOpenDisplay's words are caught, or -1.
int realStderr = -1;

// Xlib cannot go on once the connection is broken: the run ends here.
int OnConnectionBroken(Display*) {
  // Broken while opening: the line goes where the program's lines go.
  if (realStderr >= 0) dup2(realStderr, STDERR_FILENO);
  if (errors.events != nullptr) {
    errors.events->DisplayGoneAtOnce({DisplayErrorCode::kDisplayLost, "the X server closed the connection"});
  }
  std::_Exit(1);
}

// Runs `open` with what it writes to stderr caught (Xlib says there why it
// could not connect, an authorization refused say); returns its first line.
template <class Open>
std::string CatchingStderr(Open open) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    open();
    return {};
  }
  const int saved = dup(STDERR_FILENO);
  dup2(pipeEnds[1], STDERR_FILENO);
  realStderr = saved;
  open();
  realStderr = -1;
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(pipeEnds[1]);
  char text[256];
  const ssize_t got = read(pipeEnds[0], text, sizeof text - 1);
  close(pipeEnds[0]);
  std::string said(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  if (const std::size_t end = said.find('\n'); end != std::string::npos) said.resize(end);
  return said;
}

}  // namespace

std::unique_ptr<X11Display> X11Display::Open(BackendEvents& events, DisplayError& error) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = {DisplayErrorCode::kNoDisplay, "DISPLAY is not set and no Wayland compositor answers"};
    return nullptr;
  }
  errors = Errors{};
  errors.events = &events;
  XSetErrorHandler(OnRequestRefused);
  XSetIOErrorHandler(OnConnectionBroken);
  Display* display = nullptr;
  const std::string said = CatchingStderr([&] { display = XOpenDisplay(nullptr); });
  if (display == nullptr) {
    errors.events = nullptr;
    error = {DisplayErrorCode::kDisplayUnreachable, said.empty() ? std::string("no X server answers at ") + name
                                                                 : std::string(name) + ": " + said};
    return nullptr;
  }
  return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::~X11Display() {
  XCloseDisplay(display_);
  errors.events = nullptr;
  XSetIOErrorHandler(nullptr);
  XSetErrorHandler(nullptr);
}

X11Display::Tolerated::Tolerated(X11Display& display) : display_(display) {
  // Refusals of what came before are not this one's to tolerate.
  XSync(display_.display_, False);
  ++errors.tolerating;
  refusedBefore_ = errors.refused;
}

X11Display::Tolerated::~Tolerated() {
  XSync(display_.display_, False);
  --errors.tolerating;
}

bool X11Display::Tolerated::Refused() {
  XSync(display_.display_, False);
  return errors.refused != refusedBefore_;
}

void X11Display::Borrow(Window window) { errors.borrowed = window; }

bool X11Display::BorrowedGone() const { return errors.borrowedGone; }

bool X11Display::TakeRefusal(DisplayError& error) {
  if (!errors.fatal) return false;
  errors.fatal = false;
  char what[128] = "", request[128] = "";
  XGetErrorText(display_, errors.first.error_code, what, sizeof what);
  const std::string major = std::to_string(errors.first.request_code);
  XGetErrorDatabaseText(display_, "XRequest", major.c_str(), major.c_str(), request, sizeof request);
  error = {DisplayErrorCode::kDisplayLost,
           std::string("the X server refused a request: ") + what + " in " + request};
  return true;
}

}  // namespace platform
