/*
 * Builds the SDL window backend from the caller's request, handing error on to the SDL factory.
 */
#include "app/window.h"

#include "engine/backend/sdl/sdl_backend.h"

namespace tarvok::runner {

std::unique_ptr<engine::Backend> makeWindowBackend(const WindowRequest& request, std::string& error) {
  engine::SdlOptions options;
  options.fullscreen = request.fullscreen;
  options.dataDir = request.dataDir;
  // Without --gl, the field keeps SdlOptions' own default.
  if (!request.gl.empty()) options.gl = engine::parseGlApi(request.gl);
  return engine::makeSdlBackend(options, error);
}

}  // namespace tarvok::runner
