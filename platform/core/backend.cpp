/*
 * Settles how a run ends: the first cause fixes the exit code, except that losing the display
 * overrides an earlier termination request with 1.
 */
#include "core/backend.h"

#include <cstdlib>

namespace platform {

void BackendEvents::DisplayGone(DisplayError error) {
  if (failed_) return;
  failed_ = true;
  failure_ = std::move(error);
  ended_ = true;
  exitCode_ = 1;
}

void BackendEvents::DisplayGoneAtOnce(const DisplayError& error) {
  Report(program_, error);
  std::_Exit(1);
}

void BackendEvents::TerminationRequested(int exitCode) {
  if (ended_) return;
  ended_ = true;
  exitCode_ = exitCode;
}

}  // namespace platform
