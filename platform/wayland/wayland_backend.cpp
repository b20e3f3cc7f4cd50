#include "wayland/wayland_backend.h"

#include <libdecor.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "protocols/fractional-scale-v1-client-protocol.h"
#include "wayland/shm_screen.h"
#include "linux_common/signals.h"
#include "protocols/viewporter-client-protocol.h"
#include "wayland/wayland_connection.h"
#include "wayland/wayland_keyboard.h"
#include "protocols/xdg-decoration-unstable-v1-client-protocol.h"
#include "protocols/xdg-shell-client-protocol.h"

namespace platform {

namespace {

// How long opening waits for the compositor's answers and the first
// configure (a busy machine's compositor can be slow; a dead one is noticed
// at once).
constexpr Nanos kOpenPatience = 10'000 * kNanosPerMilli;
// The pointer's size where the environment does not say (XCURSOR_SIZE).
constexpr int kDefaultCursorSize = 24;

// A screen for a backend whose surface is not there (the run ends before
// the compositor configured it): frames go nowhere.
class NoScreen : public Screen {
 public:
  void Prepare(const FrameView&, const FrameDamage&, bool) override {}
  void Present() override {}
};

struct Output {
  WaylandBackend::State* state = nullptr;
  wl_output* output = nullptr;
  uint32_t name = 0;
  int scale = 1;
  int modeWidth = 0, modeHeight = 0;  // the current mode, in pixels
};

template <class... Args>
void Ignore(void*, Args...) {}

}  // namespace

struct WaylandBackend::State {
  State(const GraphicsMode& mode, BackendEvents& events, wl_display* display)
      : mode(mode), events(events), connection(display), keys(events) {}
  ~State();

  bool FullScreen() const { return mode.Kind() == DisplayKind::kFullScreen; }
  // Whether waits must give up: the run is ending.
  bool Stopping() const { return events.EndRequested() || TerminationExitCode() != 0; }
  void CheckSignals() {
    if (const int code = TerminationExitCode(); code != 0) events.TerminationRequested(code);
  }

  void Global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  void GlobalRemoved(uint32_t name);
  void SeatCapabilities(uint32_t capabilities);
  void PointerEntered(wl_surface* entered, uint32_t serial);
  void ShowCursor(uint32_t serial);
  void Keymap(uint32_t format, int fd, uint32_t size);
  // The surface's size and scale from what the compositor said so far.
  SurfaceGeometry Geometry() const;
  void UpdateGeometry() {
    if (screen != nullptr) screen->SetGeometry(Geometry());
  }
  int OutputScale() const;

  bool OpenWindow(DisplayError& error);
  void OpenToplevel();

  GraphicsMode mode;
  BackendEvents& events;
  WaylandConnection connection;  // first in, last out: disconnects last
  wl_registry* registry = nullptr;

  // Globals.
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  xdg_wm_base* wmBase = nullptr;
  wl_seat* seat = nullptr;
  uint32_t seatName = 0;
  zxdg_decoration_manager_v1* decorationManager = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScaleManager = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;

  // The surface and its role.
  wl_surface* surface = nullptr;
  std::vector<wl_output*> enteredOutputs;
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractionalScale = nullptr;
  int preferredScale120 = 0;  // the compositor's, with fractional scaling
  libdecor* decor = nullptr;
  libdecor_frame* frame = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  int configuredWidth = 0, configuredHeight = 0;  // full screen: what the compositor asked
  bool configured = false;

  // Input.
  wl_keyboard* keyboard = nullptr;
  WaylandKeyboard keys;
  wl_pointer* pointer = nullptr;
  wl_cursor_theme* cursorTheme = nullptr;
  int cursorThemeScale = 0;
  wl_surface* cursorSurface = nullptr;

  std::unique_ptr<ShmScreen> screen;
  std::unique_ptr<ScreenCopies> frames;  // what the screen puts
  NoScreen noScreen;
};

namespace {

// libdecor's objects left standing over a dead connection (see ~State),
// reachable here until the process ends.
struct AbandonedTitleBar {
  libdecor* decor;
  libdecor_frame* frame;
};
std::vector<AbandonedTitleBar> abandonedTitleBars;

}  // namespace

WaylandBackend::State::~State() {
  frames.reset();
  screen.reset();
  if (decor != nullptr && connection.Failed()) {
    // libdecor's plugin tears down what it made over the connection, and
    // over one that failed while it was setting up, what it never finished
    // making too (it crashes there). A failed connection ends the process:
    // its title bar is left standing until then.
    abandonedTitleBars.push_back({decor, frame});
    decor = nullptr;
    frame = nullptr;
  }
  if (frame != nullptr) libdecor_frame_unref(frame);
  if (decor != nullptr) libdecor_unref(decor);
  if (decoration != nullptr) zxdg_toplevel_decoration_v1_destroy(decoration);
  if (toplevel != nullptr) xdg_toplevel_destroy(toplevel);
  if (xdgSurface != nullptr) xdg_surface_destroy(xdgSurface);
  if (fractionalScale != nullptr) wp_fractional_scale_v1_destroy(fractionalScale);
  if (viewport != nullptr) wp_viewport_destroy(viewport);
  if (surface != nullptr) wl_surface_destroy(surface);
  if (cursorSurface != nullptr) wl_surface_destroy(cursorSurface);
  if (cursorTheme != nullptr) wl_cursor_theme_destroy(cursorTheme);
  if (pointer != nullptr) wl_pointer_destroy(pointer);
  if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
  if (seat != nullptr) wl_seat_destroy(seat);
  for (const auto& output : outputs) wl_output_destroy(output->output);
  if (fractionalScaleManager != nullptr) wp_fractional_scale_manager_v1_destroy(fractionalScaleManager);
  if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
  if (decorationManager != nullptr) zxdg_decoration_manager_v1_destroy(decorationManager);
  if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
  if (shm != nullptr) wl_shm_destroy(shm);
  if (compositor != nullptr) wl_compositor_destroy(compositor);
  if (registry != nullptr) wl_registry_destroy(registry);
  connection.Flush();
}

// Globals ------------------------------------------------------------------

namespace {

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
      static_cast<WaylandBackend::State*>(data)->Global(registry, name, interface, version);
    },
    [](void* data, wl_registry*, uint32_t name) { static_cast<WaylandBackend::State*>(data)->GlobalRemoved(name); },
};

const xdg_wm_base_listener kWmBaseListener = {
    [](void*, xdg_wm_base* wmBase, uint32_t serial) { xdg_wm_base_pong(wmBase, serial); },
};

const wl_output_listener kOutputListener = {
    Ignore<wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t>,
    [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
      if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
      auto* output = static_cast<Output*>(data);
      output->modeWidth = width;
      output->modeHeight = height;
    },
    [](void* data, wl_output*) { static_cast<Output*>(data)->state->UpdateGeometry(); },
    [](void* data, wl_output*, int32_t scale) { static_cast<Output*>(data)->scale = std::max(1, scale); },
    Ignore<wl_output*, const char*>,
    Ignore<wl_output*, const char*>,
};

const wl_seat_listener kSeatListener = {
    [](void* data, wl_seat*, uint32_t capabilities) {
      static_cast<WaylandBackend::State*>(data)->SeatCapabilities(capabilities);
    },
    Ignore<wl_seat*, const char*>,
};

}  // namespace

void WaylandBackend::State::Global(wl_registry* from, uint32_t name, const char* interface, uint32_t version) {
  const std::string_view is(interface);
  const auto bind = [&](const wl_interface* type, uint32_t upTo) {
    return wl_registry_bind(from, name, type, std::min(version, upTo));
  };
  if (is == wl_compositor_interface.name && version >= 4 && compositor == nullptr) {
    // Version 4: damage in buffer pixels.
    compositor = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (is == wl_shm_interface.name && shm == nullptr) {
    shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (is == xdg_wm_base_interface.name && wmBase == nullptr) {
    wmBase = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 3));
    xdg_wm_base_add_listener(wmBase, &kWmBaseListener, this);
  } else if (is == wl_seat_interface.name && seat == nullptr) {
    seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    seatName = name;
    wl_seat_add_listener(seat, &kSeatListener, this);
  } else if (is == wl_output_interface.name && version >= 2) {
    auto output = std::make_unique<Output>();
    output->state = this;
    output->name = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, 2));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    outputs.push_back(std::move(output));
  } else if (is == zxdg_decoration_manager_v1_interface.name && decorationManager == nullptr) {
    decorationManager = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (is == wp_viewporter_interface.name && viewporter == nullptr) {
    viewporter = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (is == wp_fractional_scale_manager_v1_interface.name && fractionalScaleManager == nullptr) {
    fractionalScaleManager =
        static_cast<wp_fractional_scale_manager_v1*>(bind(&wp_fractional_scale_manager_v1_interface, 1));
  }
}

void WaylandBackend::State::GlobalRemoved(uint32_t name) {
  const auto gone = std::find_if(outputs.begin(), outputs.end(), [&](const auto& output) { return output->name == name; });
  if (gone != outputs.end()) {
    std::erase(enteredOutputs, (*gone)->output);
    wl_output_destroy((*gone)->output);
    outputs.erase(gone);
    UpdateGeometry();
  } else if (seat != nullptr && name == seatName) {
    SeatCapabilities(0);
    wl_seat_destroy(seat);
    seat = nullptr;
  }
}

// Scale and size -----------------------------------------------------------

int WaylandBackend::State::OutputScale() const {
  // The highest scale of the outputs the surface is on (it looks sharp on
  // each); before it is on any, that of every output known.
  int scale = 1;
  for (const auto& output : outputs) {
    const bool entered = std::find(enteredOutputs.begin(), enteredOutputs.end(), output->output) != enteredOutputs.end();
    if (entered || enteredOutputs.empty()) scale = std::max(scale, output->scale);
  }
  return scale;
}

SurfaceGeometry WaylandBackend::State::Geometry() const {
  SurfaceGeometry geometry;
  geometry.width = mode.width;
  geometry.height = mode.height;
  const int outputScale = OutputScale();
  if (FullScreen()) {
    if (configuredWidth > 0 && configuredHeight > 0) {
      geometry.width = configuredWidth;
      geometry.height = configuredHeight;
    } else if (!outputs.empty() && outputs.front()->modeWidth > 0) {
      // The compositor left the size to the client: the output's.
      geometry.width = outputs.front()->modeWidth / outputs.front()->scale;
      geometry.height = outputs.front()->modeHeight / outputs.front()->scale;
    }
  }
  if (viewport != nullptr && fractionalScale != nullptr) {
    geometry.viewport = true;
    geometry.scale120 = preferredScale120 > 0 ? preferredScale120 : 120 * outputScale;
  } else {
    geometry.scale120 = 120 * outputScale;
  }
  return geometry;
}

// Input --------------------------------------------------------------------

namespace {

const wl_keyboard_listener kKeyboardListener = {
    [](void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
      static_cast<WaylandBackend::State*>(data)->Keymap(format, fd, size);
    },
    [](void* data, wl_keyboard*, uint32_t, wl_surface*, wl_array* keys) {
      const auto* first = static_cast<const uint32_t*>(keys->data);
      static_cast<WaylandBackend::State*>(data)->keys.Enter({first, keys->size / sizeof(uint32_t)});
    },
    [](void* data, wl_keyboard*, uint32_t, wl_surface*) { static_cast<WaylandBackend::State*>(data)->keys.Leave(); },
    [](void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
      static_cast<WaylandBackend::State*>(data)->keys.Key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
    },
    [](void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
      static_cast<WaylandBackend::State*>(data)->keys.Modifiers(depressed, latched, locked, group);
    },
    // The compositor's repeat rate: no repeat is made here (see WaylandKeyboard::Key).
    Ignore<wl_keyboard*, int32_t, int32_t>,
};

const wl_pointer_listener kPointerListener = {
    [](void* data, wl_pointer*, uint32_t serial, wl_surface* entered, wl_fixed_t, wl_fixed_t) {
      static_cast<WaylandBackend::State*>(data)->PointerEntered(entered, serial);
    },
    Ignore<wl_pointer*, uint32_t, wl_surface*>,
    Ignore<wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t>,
    Ignore<wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t>,
    Ignore<wl_pointer*, uint32_t, uint32_t, wl_fixed_t>,
    Ignore<wl_pointer*>,
    Ignore<wl_pointer*, uint32_t>,
    Ignore<wl_pointer*, uint32_t, uint32_t>,
    Ignore<wl_pointer*, uint32_t, int32_t>,
    Ignore<wl_pointer*, uint32_t, int32_t>,
};

}  // namespace

void WaylandBackend::State::Keymap(uint32_t format, int fd, uint32_t size) {
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      keys.Keymap({static_cast<const char*>(text), size});
      munmap(text, size);
    }
  } else {
    keys.NoKeymap();
  }
  close(fd);
}

void WaylandBackend::State::SeatCapabilities(uint32_t capabilities) {
  const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (hasKeyboard && keyboard == nullptr) {
    keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(keyboard, &kKeyboardListener, this);
  } else if (!hasKeyboard && keyboard != nullptr) {
    keys.Leave();
    if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
      wl_keyboard_release(keyboard);
    } else {
      wl_keyboard_destroy(keyboard);
    }
    keyboard = nullptr;
  }
  if (hasPointer && pointer == nullptr) {
    pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(pointer, &kPointerListener, this);
  } else if (!hasPointer && pointer != nullptr) {
    if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
      wl_pointer_release(pointer);
    } else {
      wl_pointer_destroy(pointer);
    }
    pointer = nullptr;
  }
}

void WaylandBackend::State::PointerEntered(wl_surface* entered, uint32_t serial) {
  // libdecor's title bar is a surface of its own, with its own pointers.
  if (entered == surface) ShowCursor(serial);
}

void WaylandBackend::State::ShowCursor(uint32_t serial) {
  if (FullScreen()) {
    // Over the full-screen picture, no pointer (a client cannot move it to
    // the centre).
    wl_pointer_set_cursor(pointer, serial, nullptr, 0, 0);
    return;
  }
  const int scale = OutputScale();
  if (cursorTheme == nullptr || cursorThemeScale != scale) {
    if (cursorTheme != nullptr) wl_cursor_theme_destroy(cursorTheme);
    const char* sizeText = std::getenv("XCURSOR_SIZE");
    const int size = sizeText != nullptr && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : kDefaultCursorSize;
    cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size * scale, shm);
    cursorThemeScale = scale;
  }
  wl_cursor* arrow = nullptr;
  if (cursorTheme != nullptr) {
    arrow = wl_cursor_theme_get_cursor(cursorTheme, "left_ptr");
    if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(cursorTheme, "default");
  }
  if (arrow == nullptr || arrow->image_count == 0) return;  // the compositor's stays
  wl_cursor_image* image = arrow->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (cursorSurface == nullptr) cursorSurface = wl_compositor_create_surface(compositor);
  wl_surface_set_buffer_scale(cursorSurface, scale);
  wl_surface_attach(cursorSurface, buffer, 0, 0);
  wl_surface_damage_buffer(cursorSurface, 0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height));
  wl_surface_commit(cursorSurface);
  wl_pointer_set_cursor(pointer, serial, cursorSurface, static_cast<int32_t>(image->hotspot_x) / scale,
                        static_cast<int32_t>(image->hotspot_y) / scale);
}

// The window ---------------------------------------------------------------

namespace {

const wl_surface_listener kSurfaceListener = {
    [](void* data, wl_surface*, wl_output* output) {
      auto* state = static_cast<WaylandBackend::State*>(data);
      state->enteredOutputs.push_back(output);
      state->UpdateGeometry();
    },
    [](void* data, wl_surface*, wl_output* output) {
      auto* state = static_cast<WaylandBackend::State*>(data);
      std::erase(state->enteredOutputs, output);
      state->UpdateGeometry();
    },
};

const wp_fractional_scale_v1_listener kFractionalScaleListener = {
    [](void* data, wp_fractional_scale_v1*, uint32_t scale) {
      auto* state = static_cast<WaylandBackend::State*>(data);
      state->preferredScale120 = static_cast<int>(scale);
      state->UpdateGeometry();
    },
};

const xdg_surface_listener kXdgSurfaceListener = {
    [](void* data, xdg_surface* xdgSurface, uint32_t serial) {
      auto* state = static_cast<WaylandBackend::State*>(data);
      // Acknowledged at once: the next commit takes the new size (frames
      // are committed continually).
      xdg_surface_ack_configure(xdgSurface, serial);
      state->configured = true;
      state->UpdateGeometry();
    },
};

const xdg_toplevel_listener kToplevelListener = {
    [](void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
      auto* state = static_cast<WaylandBackend::State*>(data);
      state->configuredWidth = width;
      state->configuredHeight = height;
    },
    // The close request is ignored on purpose.
    Ignore<xdg_toplevel*>,
    Ignore<xdg_toplevel*, int32_t, int32_t>,
    Ignore<xdg_toplevel*, wl_array*>,
};

const zxdg_toplevel_decoration_v1_listener kDecorationListener = {
    // Whatever the compositor decides: this path has no title bar of its own.
    Ignore<zxdg_toplevel_decoration_v1*, uint32_t>,
};

// libdecor's interfaces have reserved members: filled in here, the rest null.
libdecor_interface DecorInterface() {
  libdecor_interface interface{};
  interface.error = [](libdecor*, libdecor_error, const char*) {};
  return interface;
}
libdecor_interface decorInterface = DecorInterface();

libdecor_frame_interface FrameInterface() {
  libdecor_frame_interface interface{};
  interface.configure = [](libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto* state = static_cast<WaylandBackend::State*>(data);
    // The content keeps its one size, whatever the compositor suggests (a
    // kiosk's maximised size, say): it states min = max.
    libdecor_state* content = libdecor_state_new(state->mode.width, state->mode.height);
    libdecor_frame_commit(frame, content, configuration);
    libdecor_state_free(content);
    state->configured = true;
    state->UpdateGeometry();
  };
  // The close request (the close box, Alt+F4) is ignored on purpose.
  interface.close = [](libdecor_frame*, void*) {};
  // The title bar's subsurfaces changed: they show with the next commit.
  interface.commit = [](libdecor_frame*, void* data) {
    wl_surface_commit(static_cast<WaylandBackend::State*>(data)->surface);
  };
  interface.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
  return interface;
}
libdecor_frame_interface frameInterface = FrameInterface();

}  // namespace

void WaylandBackend::State::OpenToplevel() {
  xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
  xdg_surface_add_listener(xdgSurface, &kXdgSurfaceListener, this);
  toplevel = xdg_surface_get_toplevel(xdgSurface);
  xdg_toplevel_add_listener(toplevel, &kToplevelListener, this);
  xdg_toplevel_set_title(toplevel, kWindowTitle);
  xdg_toplevel_set_app_id(toplevel, program_invocation_short_name);
  if (FullScreen()) {
    xdg_toplevel_set_fullscreen(toplevel, nullptr);
  } else {
    xdg_toplevel_set_min_size(toplevel, mode.width, mode.height);
    xdg_toplevel_set_max_size(toplevel, mode.width, mode.height);
    if (decorationManager != nullptr) {
      decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorationManager, toplevel);
      zxdg_toplevel_decoration_v1_add_listener(decoration, &kDecorationListener, this);
      zxdg_toplevel_decoration_v1_set_mode(decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
  }
  wl_surface_commit(surface);  // no buffer: asks for the first configure
}

bool WaylandBackend::State::OpenWindow(DisplayError& error) {
  surface = wl_compositor_create_surface(compositor);
  wl_surface_add_listener(surface, &kSurfaceListener, this);
  if (viewporter != nullptr && fractionalScaleManager != nullptr) {
    viewport = wp_viewporter_get_viewport(viewporter, surface);
    fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScaleManager, surface);
    wp_fractional_scale_v1_add_listener(fractionalScale, &kFractionalScaleListener, this);
  }
  if (!FullScreen()) {
    // libdecor asks for the compositor's title bar through xdg-decoration
    // and draws one itself where the compositor leaves that to the client
    // or offers no xdg-decoration.
    decor = libdecor_new(connection.Display(), &decorInterface);
  }
  if (decor != nullptr) {
    frame = libdecor_decorate(decor, surface, &frameInterface, this);
    if (frame == nullptr) {
      error = {DisplayErrorCode::kWindowFailed, "libdecor could not decorate the window"};
      return false;
    }
    libdecor_frame_set_title(frame, kWindowTitle);
    libdecor_frame_set_app_id(frame, program_invocation_short_name);
    libdecor_frame_set_min_content_size(frame, mode.width, mode.height);
    libdecor_frame_set_max_content_size(frame, mode.width, mode.height);
    libdecor_frame_unset_capabilities(frame, static_cast<libdecor_capabilities>(LIBDECOR_ACTION_RESIZE |
                                                                                LIBDECOR_ACTION_FULLSCREEN));
    libdecor_frame_map(frame);
  } else {
    OpenToplevel();
  }
  // A signal meanwhile ends the wait; the run ends at the first pump.
  const Nanos deadline = MonotonicNow() + kOpenPatience;
  do {
    connection.Dispatch(deadline, [&] { return configured || Stopping(); });
  } while (!configured && !Stopping() && !connection.Failed() && MonotonicNow() < deadline);
  if (connection.Failed()) {
    error = {DisplayErrorCode::kDisplayLost, connection.FailureDetail()};
    return false;
  }
  if (!configured && !Stopping()) {
    error = {DisplayErrorCode::kWindowFailed, "the compositor did not configure the window within 10 s"};
    return false;
  }
  return true;
}

// The backend --------------------------------------------------------------

std::unique_ptr<WaylandBackend> WaylandBackend::Open(const GraphicsMode& mode, BackendEvents& events,
                                                     DisplayError& error, bool& reached) {
  reached = false;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  const std::string socket = name != nullptr && *name != '\0' ? name : "wayland-0";
  // libwayland would say so on stderr itself: the programs say why in one line.
  if (socket.front() != '/' && std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    error = {DisplayErrorCode::kDisplayUnreachable, "XDG_RUNTIME_DIR is not set, where " + socket + " would be"};
    return nullptr;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    error = {DisplayErrorCode::kDisplayUnreachable, "no Wayland compositor answers at " + socket};
    return nullptr;
  }
  reached = true;
  auto state = std::make_unique<State>(mode, events, display);
  const auto lost = [&] {
    error = {DisplayErrorCode::kDisplayLost, state->connection.FailureDetail()};
    return nullptr;
  };
  const auto stopping = [&] { return state->Stopping(); };
  state->registry = wl_display_get_registry(display);
  wl_registry_add_listener(state->registry, &kRegistryListener, state.get());
  // The globals, then what binding them brought (outputs' scales, the
  // seat's capabilities).
  for (int round = 0; round < 2; ++round) {
    if (!state->connection.Roundtrip(MonotonicNow() + kOpenPatience, stopping) && !state->Stopping()) {
      if (state->connection.Failed()) return lost();
      error = {DisplayErrorCode::kDisplayUnreachable, "the Wayland compositor did not answer within 10 s"};
      return nullptr;
    }
  }
  // A termination signal while opening: the backend as far as it got (no
  // window, frames go nowhere), and the run ends at the first pump with the
  // signal's exit code.
  if (state->Stopping()) return Opened(std::move(state));
  const char* missing = state->compositor == nullptr ? "wl_compositor (version 4)"
                        : state->shm == nullptr      ? "wl_shm"
                        : state->wmBase == nullptr   ? "xdg_wm_base"
                                                     : nullptr;
  if (missing != nullptr) {
    error = {DisplayErrorCode::kWindowFailed, std::string("the Wayland compositor offers no ") + missing};
    return nullptr;
  }
  if (!state->OpenWindow(error)) return nullptr;
  if (state->configured) {
    state->screen = std::make_unique<ShmScreen>(state->connection, state->shm, state->surface, state->viewport,
                                                mode.hertz, [raw = state.get()] { return raw->Stopping(); });
    state->UpdateGeometry();
    // Up to four buffers: the two a program's frames take turns in, and
    // two more while the compositor holds those.
    state->frames = std::make_unique<ScreenCopies>(*state->screen, 4);
    if (!state->screen->ShowBlack()) {
      if (state->connection.Failed()) return lost();
      error = {DisplayErrorCode::kWindowFailed, "cannot make the window's shared-memory buffers"};
      return nullptr;
    }
  }
  return Opened(std::move(state));
}

std::unique_ptr<WaylandBackend> WaylandBackend::Opened(std::unique_ptr<State> state) {
  State& opened = *state;
  // From here on a failed connection ends the run, said once.
  opened.connection.OnFailure(
      [&opened] { opened.events.DisplayGone({DisplayErrorCode::kDisplayLost, opened.connection.FailureDetail()}); });
  std::unique_ptr<WaylandBackend> backend(new WaylandBackend(std::move(state)));
  backend->PumpEvents(kPollOnly);
  return backend;
}

WaylandBackend::WaylandBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

WaylandBackend::~WaylandBackend() = default;

Screen& WaylandBackend::FrameScreen() {
  if (state_->frames != nullptr) return *state_->frames;
  return state_->noScreen;
}

bool WaylandBackend::VsyncOffered() const { return state_->screen != nullptr; }

Nanos WaylandBackend::Now() { return MonotonicNow(); }

void WaylandBackend::WaitUntilPresented() {
  if (state_->screen != nullptr) state_->screen->WaitUntilShown();
}

void WaylandBackend::PumpEvents(Nanos deadline) {
  State& state = *state_;
  state.CheckSignals();
  if (deadline == kPollOnly) {
    state.connection.Dispatch(WaylandConnection::kNoWait);
  } else {
    // A wait ends early only when the run must end (a signal wakes it).
    do {
      state.connection.Dispatch(deadline, [&] { return state.Stopping(); });
      state.CheckSignals();
    } while (!state.events.EndRequested() && !state.connection.Failed() && MonotonicNow() < deadline);
  }
  state.CheckSignals();
}

}  // namespace platform
