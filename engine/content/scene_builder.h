#pragma once
// Builds scene objects from content JSON: scene files and template instances. Builds run inside a
// HostAccess::BuildScope, so no component callback runs until the caller activates the result.

#include <filesystem>
#include <string>

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::engine {

class ContentLoader;

struct SceneDescription {
  std::string name;
  Json settings;
  Json map;  // the objects made from the scene's map, kept while the scene is built
};

// Builds every object of a scene file into the scene. Throws FileError naming the file, the
// JSON pointer and what was expected.
SceneDescription buildScene(const std::filesystem::path& file, Scene& scene, ContentLoader& content);
// Builds one instance of a template at the scene root. Throws FileError.
SceneObject* buildInstance(const Template& t, Scene& scene, ContentLoader& content);

}  // namespace tarvok::engine
