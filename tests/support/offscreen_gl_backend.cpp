/*
 * Opens a window with an OpenGL context on SDL's offscreen driver and serves it as a Backend.
 * OpenOffscreenGl builds a State step by step: video subsystem, window, context, surface,
 * presenter. A failure after the subsystem has started returns null, and the State's destructor
 * undoes what was done. The finished backend owns that State and passes its calls on to the
 * surface, the presenter or SDL.
 */
#include "support/offscreen_gl_backend.h"

#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES
#include <SDL2/SDL_opengl.h>
#include <time.h>

#include <string>

#include "support/gl_presenter.h"

namespace platform::testing {

namespace {

// The window's OpenGL drawable, as the presenter and the reference see it.
class SdlGlSurface : public GlSurface {
 public:
  explicit SdlGlSurface(SDL_Window* window) : window_(window) {}
  int DrawableWidth() const override {
    int width = 0;
    SDL_GL_GetDrawableSize(window_, &width, nullptr);
    return width;
  }
  int DrawableHeight() const override {
    int height = 0;
    SDL_GL_GetDrawableSize(window_, nullptr, &height);
    return height;
  }
  bool VsyncOffered() const override { return vsyncOffered_; }
  void SwapBuffers(bool vsync) override {
    const int interval = vsync && vsyncOffered_ ? 1 : 0;
    // The interval is 0 or 1, never -2, so the first swap sets it whatever the driver's value was.
    if (interval != swapInterval_) {
      SDL_GL_SetSwapInterval(interval);
      swapInterval_ = interval;
    }
    SDL_GL_SwapWindow(window_);
  }
  void SetVsyncOffered(bool offered) { vsyncOffered_ = offered; }

 private:
  SDL_Window* window_;
  bool vsyncOffered_ = false;
  int swapInterval_ = -2;  // unknown
};

}  // namespace

struct OffscreenGlBackend::State {
  ~State() {
    // The presenter deletes its texture, which needs the context, and the context goes before its
    // window. The surface member outlives this body, so the presenter's reference to it holds
    // until here.
    presenter.reset();
    if (context != nullptr) SDL_GL_DeleteContext(context);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::unique_ptr<SdlGlSurface> surface;
  std::unique_ptr<GlPresenter> presenter;  // needs the context
};

std::unique_ptr<Backend> OpenOffscreenGl(const GraphicsMode& mode, const BackendOptions&, BackendEvents& events,
                                         DisplayError& error) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The override priority beats an SDL_VIDEODRIVER from the environment; the hint counts only if
  // set before the subsystem starts.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = {DisplayErrorCode::kOffscreenUnavailable, SDL_GetError()};
    return nullptr;
  }
  auto state = std::make_unique<OffscreenGlBackend::State>();  // from here on, closes the video subsystem
  // SDL falls back quietly when a driver is missing: these pixels must be
  // the offscreen driver's.
  if (std::string(SDL_GetCurrentVideoDriver()) != "offscreen") {
    error = {DisplayErrorCode::kOffscreenUnavailable, std::string("got ") + SDL_GetCurrentVideoDriver()};
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  state->window = SDL_CreateWindow(kWindowTitle, 0, 0, mode.width, mode.height, SDL_WINDOW_OPENGL);
  if (state->window == nullptr) {
    error = {DisplayErrorCode::kWindowFailed, SDL_GetError()};
    return nullptr;
  }
  state->context = SDL_GL_CreateContext(state->window);
  if (state->context == nullptr) {
    error = {DisplayErrorCode::kGraphicsContextFailed, SDL_GetError()};
    return nullptr;
  }
  state->surface = std::make_unique<SdlGlSurface>(state->window);
  // SDL returns 0 when it accepts the interval. A successful probe leaves it at 1; the first
  // SwapBuffers(false) below asks for 0 again.
  state->surface->SetVsyncOffered(SDL_GL_SetSwapInterval(1) == 0);
  state->presenter = std::make_unique<GlPresenter>(*state->surface);
  // Both buffers start black.
  glClearColor(0, 0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    state->surface->SwapBuffers(false);
  }
  // PumpEvents passes nothing on to `events`, so focus is reported here, before the backend object
  // exists.
  events.FocusGained({});
  return std::unique_ptr<Backend>(new OffscreenGlBackend(std::move(state)));
}

OffscreenGlBackend::OffscreenGlBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defaulted here, where State is complete, because unique_ptr must be able to delete it.
OffscreenGlBackend::~OffscreenGlBackend() = default;

Screen& OffscreenGlBackend::FrameScreen() { return *state_->presenter; }

bool OffscreenGlBackend::VsyncOffered() const { return state_->surface->VsyncOffered(); }

GlSurface& OffscreenGlBackend::Surface() { return *state_->surface; }

void OffscreenGlBackend::PumpEvents(Nanos deadline) {
  SDL_PumpEvents();
  if (deadline == kPollOnly || deadline <= Now()) return;
  // A deadline of 2,500,000,000 ns becomes 2 s and 500,000,000 ns. The sleep runs to an absolute
  // time, so a delay since the check above does not lengthen it.
  const timespec at{static_cast<time_t>(deadline / 1'000'000'000), static_cast<long>(deadline % 1'000'000'000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
}

void OffscreenGlBackend::WaitUntilPresented() { glFinish(); }

// GlPresenter::Present swaps nothing, so the picture shown is the one in the back buffer.
std::vector<uint32_t> OffscreenGlBackend::ReadShown() { return state_->presenter->ReadScreen(); }

}  // namespace platform::testing
