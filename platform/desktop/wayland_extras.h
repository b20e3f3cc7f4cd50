// What the desktop backend does only on a Wayland display, beside SDL:
// presents that tell the compositor which part of the window changed. Used
// only while SDL's Wayland video driver is active.
#pragma once

#include "gl_presenter.h"

namespace platform::wayland {

// EGL_KHR_swap_buffers_with_damage (or its EXT twin) with EGL_EXT_buffer_age
// for the current EGL context and surface; empty when either is not offered
// (Mesa's software EGL offers neither), and presents then swap whole frames.
GlPresenter::DamageSwap DamageSwap();

}  // namespace platform::wayland
