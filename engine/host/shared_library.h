#pragma once
// Libraries that only some runs need (the score service's HTTP client, the sound mixer) are opened
// when first needed instead of linked: the dynamic loader maps and binds every linked library and
// everything it pulls in before main, on every start.

#include <string>

namespace tarvok::engine {

// Opens the shared library `file` (a file name such as "libcurl.so.4") for the rest of the run;
// null, with the reason in `error`, when it cannot be loaded.
void* openSharedLibrary(const char* file, std::string& error);

// The address of `name` in an opened library; null, with the reason in `error`, when it lacks it.
void* sharedLibrarySymbol(void* library, const char* name, std::string& error);

// Points `function` at the library's function `name`; false, with the reason in `error`, when the
// library lacks it.
template <typename Function>
bool bindFunction(void* library, Function& function, const char* name, std::string& error) {
  function = reinterpret_cast<Function>(sharedLibrarySymbol(library, name, error));
  return function != nullptr;
}

}  // namespace tarvok::engine
