// What the desktop backend does only on a Wayland display, beside SDL:
// presents that tell the compositor which part of the window changed, and
// noticing a compositor that went away. Used only while SDL's Wayland video
// driver is active.
#pragma once

#include <SDL2/SDL_video.h>

#include "gl_presenter.h"

namespace platform::wayland {

// EGL_KHR_swap_buffers_with_damage (or its EXT twin) with EGL_EXT_buffer_age
// for the current EGL context and surface; empty when either is not offered
// (Mesa's software EGL offers neither), and presents then swap whole frames.
GlPresenter::DamageSwap DamageSwap();

// Whether the window's connection to its compositor has failed (the
// compositor went away): SDL's Wayland driver goes on quietly without it.
bool ConnectionLost(SDL_Window* window);

}  // namespace platform::wayland
