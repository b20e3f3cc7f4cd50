/*
 * Keeps the latest termination signal for the program to poll; the handler does nothing but store
 * to a volatile sig_atomic_t, which C permits in a handler.
 */
#include "signals.h"

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {
volatile std::sig_atomic_t terminationSignal = 0;
void OnTerminationSignal(int signal) { terminationSignal = signal; }
}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

int TerminationSignal() { return terminationSignal; }

}  // namespace platform
