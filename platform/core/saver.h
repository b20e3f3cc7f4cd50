// The demos as screen savers: a front end of its own for each demo (a
// Windows .scr, an XScreenSaver display mode) on the same core and the
// same demo code as the programs, so their pictures are the same frames.
//
// What a saver is asked to do comes on its command line, in its platform's
// conventions, which the backend reads (ReadSaverRequest): show itself (in
// a screen saver's full screen, or in a window another program gives it),
// or say what there is to set. Everything else is the program's: the demo
// draws and paces as it always does, and the run ends on the user's
// activity (SaverActivity), on the window it draws in going, or on a
// termination request.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "core/app.h"

namespace platform {

struct SaverRequest {
  enum class Action {
    kShow,       // the demo, as `options` say
    kConfigure,  // the settings: there are none to set
    kRefuse,     // not a request this saver knows
  };
  Action action = Action::kRefuse;
  BackendOptions options;
  std::string refusal;  // why, for kRefuse: a line for the user
};

// The platform's half, defined by each backend that has savers.
// The request the arguments after the program's name make.
SaverRequest ReadSaverRequest(std::span<char* const> arguments);
// Says, as the platform says such things, that `name` has nothing to set.
void ShowSaverSettings(const char* name);

// A saver's whole run: `program` names it in its messages; `mode` is the
// demo's picture, shown as the request says.
template <class Demo>
int RunSaver(const char* program, const GraphicsMode& mode, int argc, char** argv) {
  const SaverRequest request = ReadSaverRequest(std::span<char* const>(argv + 1, argv + argc));
  switch (request.action) {
    case SaverRequest::Action::kConfigure:
      ShowSaverSettings(program);
      return 0;
    case SaverRequest::Action::kRefuse:
      std::fprintf(stderr, "%s: %s\n", program, request.refusal.c_str());
      return 2;
    case SaverRequest::Action::kShow:
      break;
  }
  auto app = App::Open(program, mode, request.options);
  if (app == nullptr) return 1;
  return RunDemo<Demo>(*app);
}

}  // namespace platform
