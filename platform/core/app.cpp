/*
 * Opens the backend, then builds the clock, keyboard, frame tail, compositor and graphics on it in
 * that order. A frame comes down through Prepare, then Present, and the pump carries state between
 * them: a wait marks the frame as having waited, a tick sets its presenting moment, and both are
 * reset once used.
 */
#include "core/app.h"

namespace platform {

void EventPump::Poll() { backend_->PumpEvents(Backend::kPollOnly); }

void EventPump::WaitUntil(Nanos deadline) {
  if (deadline <= backend_->Now()) return;
  backend_->PumpEvents(deadline);
  // A deadline already passed returns above without setting this, so FrameReadying still hands the
  // platform the thread.
  waitedThisFrame_ = true;
}

void EventPump::FrameReadying() {
  if (!waitedThisFrame_) backend_->PumpEvents(backend_->Now());
  waitedThisFrame_ = false;
}

void EventPump::FramePresenting(bool vsync) {
  // A frame that waits for the vertical blank is paced by it instead.
  if (tick_ >= 0 && !vsync) {
    // With a tick at 100 ms, a frame readied at 103 is held until 105; one readied at 106 goes out
    // at once.
    const Nanos moment = tick_ + kPresentAfterTick;
    if (backend_->Now() < moment) backend_->PumpEvents(moment);
  }
  // Cleared even when vsync skipped the hold, so a later frame without its own tick is not paced
  // by this one.
  tick_ = -1;
}

int PumpedKeyboard::KeyHit(int key) {
  pump_.Poll();
  return keys_.Hits(key);
}

bool PumpedKeyboard::KeyDown(int key) {
  pump_.Poll();
  return keys_.Down(key);
}

void FrameTail::Prepare(const FrameView& frame, const FrameDamage& damage, bool vsync) {
  pump_.FrameReadying();
  screen_.Prepare(frame, damage, vsync);
  vsync_ = vsync;
}

void FrameTail::Present() {
  pump_.FramePresenting(vsync_);
  screen_.Present();
}

App::App(const char* program) : program_(program), events_(program, keys_, *this) {}

App::~App() {
  // Null when opening failed.
  if (backend_ != nullptr) backend_->Close(events_.ExitCode());
}

std::unique_ptr<App> App::OpenWith(const char* program, const GraphicsMode& mode,
                                   const BackendOptions& options, Opener open) {
  std::unique_ptr<App> app(new App(program));
  app->events_.SetScreenSaver(options.screenSaver);
  DisplayError error;
  app->backend_ = open(mode, options, app->events_, error);
  if (app->backend_ == nullptr) {
    Report(program, error);
    return nullptr;
  }
  Backend& backend = *app->backend_;
  app->pump_.Attach(backend);
  app->clock_.emplace(backend, app->pump_);
  app->keyboard_.emplace(app->keys_, app->pump_);
  app->frameTail_.emplace(backend.FrameScreen(), app->pump_);
  app->renderer_.emplace(mode.width, mode.height, &*app->frameTail_);
  // A loss reported while the backend was opening reached only displayLost_, as renderer_ was
  // still empty.
  app->renderer_->DisplayLost(app->displayLost_);
  app->graphics_.emplace(*app->renderer_, *app->clock_, mode.hertz);
  // Paced flips wait for the vertical blank only where a display shown to
  // run at the asked rate offers it.
  if (mode.Kind() == DisplayKind::kFullScreen && mode.hertz != 0 && backend.VsyncOffered()) {
    App& opened = *app;
    app->graphics_->CalibratePacing([&opened] { return !opened.Running(); });
  }
  return app;
}

void App::DisplayLost(bool lost) {
  displayLost_ = lost;
  if (renderer_) renderer_->DisplayLost(lost);
  if (!lost && frameTail_) frameTail_->Forget();
}

int App::Exit() {
  if (const DisplayError* failure = events_.Failure()) {
    Report(program_, *failure);
  }
  return events_.ExitCode();
}

}  // namespace platform
