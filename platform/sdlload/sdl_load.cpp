#include "sdlload/sdl_load.h"

#include <dlfcn.h>

namespace {

// The library by its run-time name, as a program linked against SDL 2
// would load it.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

bool Resolve(void* handle, const char* name, void*& slot) {
  slot = dlsym(handle, name);
  return slot != nullptr;
}

const SdlFunctions* Load() {
  static SdlFunctions table;
  void* handle = dlopen(kSdlLibrary, RTLD_NOW | RTLD_GLOBAL);
  if (!handle) return nullptr;
  bool all = true;
  // The members are plain function pointers; dlsym hands back their
  // addresses as void*.
#define FLIVO_SDL_RESOLVE(name) all = all && Resolve(handle, #name, reinterpret_cast<void*&>(table.name));
  FLIVO_SDL_FUNCTIONS(FLIVO_SDL_RESOLVE)
#undef FLIVO_SDL_RESOLVE
  if (all) return &table;
  dlclose(handle);
  return nullptr;
}

}  // namespace

const SdlFunctions* SdlLoad() {
  static const SdlFunctions* const loaded = Load();  // thread-safe once
  return loaded;
}
