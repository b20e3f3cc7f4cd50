// The floor swirl's presents are measured against: a bare SDL2 + OpenGL
// program in an 800 x 600 window that waits for the same 16 ms tick (to
// the nanosecond, on the monotonic clock) and presents a tiny change each
// time, doing nothing else. Runs until SIGTERM or SIGINT.
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <time.h>

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopped = 0;
void Stop(int) { stopped = 1; }

}  // namespace

int main() {
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("bare", 32, 32, 800, 600, SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "bare_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC, &tick);
  glEnable(GL_SCISSOR_TEST);
  for (int frame = 0; !stopped; ++frame) {
    tick.tv_nsec += 16'000'000;
    if (tick.tv_nsec >= 1'000'000'000) {
      tick.tv_nsec -= 1'000'000'000;
      ++tick.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glScissor(frame % 2 * 8, 0, 8, 8);
    glClearColor(static_cast<float>(frame % 7) / 7.0f, 0.5f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
