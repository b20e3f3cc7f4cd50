/*
 * Supplies what a Wayland window needs beyond SDL: a buffer swap that reports damage, and a check
 * for a dead connection. DamageSwap looks up the EGL extensions of the current display and hands
 * back two functions for GlPresenter, or empty ones if any piece is lacking.
 */
#include "wayland_extras.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL_syswm.h>
#include <wayland-client-core.h>

#include <cstring>

namespace platform::wayland {

namespace {

// Matches whole words in the space-separated list, so a longer name that merely contains the
// wanted one does not count; the search then goes on one character later.
bool Offers(const char* extensions, const char* name) {
  const std::size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
    const bool starts = at == extensions || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

// The GL context must be current, since the display and surface are taken from it.
GlPresenter::DamageSwap DamageSwap() {
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return {};
  const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
  if (extensions == nullptr || !Offers(extensions, "EGL_EXT_buffer_age")) return {};
  const char* swapName = Offers(extensions, "EGL_KHR_swap_buffers_with_damage")
                             ? "eglSwapBuffersWithDamageKHR"
                         : Offers(extensions, "EGL_EXT_swap_buffers_with_damage")
                             ? "eglSwapBuffersWithDamageEXT"
                             : nullptr;
  if (swapName == nullptr) return {};
  // The KHR and EXT entry points take the same arguments.
  const auto swapWithDamage =
      reinterpret_cast<PFNEGLSWAPBUFFERSWITHDAMAGEKHRPROC>(eglGetProcAddress(swapName));
  if (swapWithDamage == nullptr) return {};
  GlPresenter::DamageSwap damageSwap;
  // Both functions hold the display and surface by value and are valid only while that surface
  // lives. At height 480, a change from row 10 to 30 becomes y 450, height 20.
  damageSwap.swap = [=](const Rect& changed, int height) {
    // EGL counts rows from the bottom.
    EGLint box[4] = {changed.left, height - changed.bottom, changed.right - changed.left,
                     changed.bottom - changed.top};
    swapWithDamage(display, surface, box, changed.Empty() ? 0 : 1);
  };
  damageSwap.bufferAge = [=] {
    EGLint age = 0;
    // A failed query reads as age 0, which makes the presenter redraw everything.
    return eglQuerySurface(display, surface, EGL_BUFFER_AGE_EXT, &age) ? static_cast<int>(age) : 0;
  };
  return damageSwap;
}

bool ConnectionLost(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version to learn which layout of info the caller was built with, so it must be
  // set first.
  SDL_VERSION(&info.version);
  // The subsystem is checked before info.wl is read because that member shares a union with other
  // systems' handles.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  return wl_display_get_error(info.info.wl.display) != 0;
}

}  // namespace platform::wayland
