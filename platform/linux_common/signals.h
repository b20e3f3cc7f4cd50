// Termination signals: SIGINT, SIGTERM and SIGHUP end a program cleanly.
//
// SDL would turn them into the same quit event as the window's close
// request, which the programs ignore on purpose, leaving them unstoppable
// short of SIGKILL. So the backend records them itself and the frame loop
// ends after the current frame, the window closed and the display restored.
#pragma once

namespace platform {

// Installs the handlers; safe to call more than once.
void InstallTerminationHandlers();
// The exit code the termination signal received asks for (backend.h), or 0.
int TerminationExitCode();

}  // namespace platform
