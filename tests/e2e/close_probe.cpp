// A plain SDL client for the end-to-end tests: a window filled with one
// colour that ends, printing "closed", on the first close request. Where it
// goes, a close request sent the same way to a program under test really
// reached that program too. Usage: close_probe TITLE WIDTH HEIGHT
#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: close_probe TITLE WIDTH HEIGHT\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "close_probe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow(argv[1], SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                        std::atoi(argv[2]), std::atoi(argv[3]), SDL_WINDOW_OPENGL);
  SDL_GLContext context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
  if (context == nullptr) {
    std::fprintf(stderr, "close_probe: %s\n", SDL_GetError());
    return 1;
  }
  for (;;) {
    // Pure green: a colour the demos never fill a window with, so tests
    // can find this window in a screenshot.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 100)) continue;
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      std::printf("closed\n");
      std::fflush(stdout);
      break;
    }
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
