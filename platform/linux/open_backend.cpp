// Which display a Linux desktop program opens: the native Wayland backend
// where WAYLAND_DISPLAY reaches a compositor, X11 otherwise.
// DEMOS_DISPLAY=x11 asks for X11 even where Wayland is there (XWayland);
// DEMOS_DISPLAY=wayland for Wayland alone.
#include <cstdlib>
#include <cstring>

#include "linux_common/signals.h"
#include "wayland/wayland_backend.h"
#include "x11/x11_backend.h"

namespace platform {

namespace {

enum class DisplayChoice { kEither, kX11, kWayland };

DisplayChoice ChosenDisplay() {
  const char* ours = std::getenv("DEMOS_DISPLAY");
  if (ours != nullptr && std::strcmp(ours, "x11") == 0) return DisplayChoice::kX11;
  if (ours != nullptr && std::strcmp(ours, "wayland") == 0) return DisplayChoice::kWayland;
  return DisplayChoice::kEither;
}

}  // namespace

std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions& options,
                                     BackendEvents& events, DisplayError& error) {
  // First of all, and once for both backends: a signal while the display
  // opens ends the run as it would later.
  InstallTerminationHandlers();
  // A window another program gives (XScreenSaver's) is an X11 window.
  if (options.hostWindow != 0) return X11Backend::Open(mode, options, events, error);
  const DisplayChoice choice = ChosenDisplay();
  const bool wayland = choice == DisplayChoice::kWayland ||
                       (choice == DisplayChoice::kEither && std::getenv("WAYLAND_DISPLAY") != nullptr);
  if (wayland) {
    bool reached = false;
    if (auto backend = WaylandBackend::Open(mode, events, error, reached)) return backend;
    // A compositor that answered and then failed has the last word.
    if (reached || choice == DisplayChoice::kWayland) return nullptr;
  }
  return X11Backend::Open(mode, options, events, error);
}

}  // namespace platform
