#include "engine/host/shared_library.h"

#include <dlfcn.h>

namespace tarvok::engine {

void* openSharedLibrary(const char* file, std::string& error) {
  // Bound at once, so a missing function shows here rather than as a crash in the middle of play.
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = std::string("cannot load ") + file + (why ? std::string(" (") + why + ")" : std::string());
  }
  return library;
}

void* sharedLibrarySymbol(void* library, const char* name, std::string& error) {
  dlerror();  // clears an earlier error
  void* address = dlsym(library, name);
  if (!address) error = std::string("the library has no ") + name + " (too old?)";
  return address;
}

}  // namespace tarvok::engine
