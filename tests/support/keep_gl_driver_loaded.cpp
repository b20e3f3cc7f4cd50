// Linked into every program of a sanitizer build that draws with OpenGL
// (the reference renderer's tests and benchmarks), nowhere else.
//
// LeakSanitizer looks for leaks at exit, after SDL and Mesa have unloaded the
// OpenGL driver. What the driver's globals still pointed to then looks
// leaked, allocated from code that no longer has a module name, so no
// suppression can single it out. Loading the driver libraries up front with
// RTLD_NODELETE keeps them mapped until the leak check has run: their live
// data stays reachable, and a real leak in them is reported under their name.
#include <dlfcn.h>

namespace {

__attribute__((constructor)) void KeepGlDriverLoaded() {
  const char* const libraries[] = {
      "libGL.so.1",   "libGLX_mesa.so.0", "libEGL.so.1", "libEGL_mesa.so.0",
      DEMOS_DRI_DRIVER,  // llvmpipe, which the libraries above load by path
  };
  for (const char* library : libraries) {
    // A library that is not there is one the program cannot load either.
    if (library[0] != '\0') dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
}

}  // namespace
