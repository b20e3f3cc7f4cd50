/*
 * Keeps the latest termination signal in a flag that the handler sets, and translates it into an
 * exit code on request.
 */
#include "linux_common/signals.h"

#include <csignal>
#include <initializer_list>

#include "core/backend.h"

namespace platform {

namespace {
volatile std::sig_atomic_t terminationSignal = 0;
void OnTerminationSignal(int signal) { terminationSignal = signal; }
}  // namespace

void InstallTerminationHandlers() {
  // Zeroed flags leave out SA_RESTART, so an interruptible blocking call returns early with EINTR.
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int TerminationExitCode() {
  switch (terminationSignal) {
    case SIGHUP: return kHangUpExitCode;
    case SIGINT: return kInterruptExitCode;
    case SIGTERM: return kTerminateExitCode;
    default: return 0;
  }
}

}  // namespace platform
