// Which display a Linux desktop program opens.
#include "desktop_backend.h"

namespace platform {

std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions& options,
                                     BackendEvents& events, DisplayError& error) {
  return DesktopBackend::Open(mode, options, events, error);
}

}  // namespace platform
