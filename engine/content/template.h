#pragma once
// A stored object tree from content/templates, instantiated by building it anew each time.

#include <filesystem>
#include <string>

#include "platform/registry.h"

namespace tarvok {

class Template {
 public:
  std::string name;             // the root object's name
  std::string path;             // content path, "templates/bullet"
  std::filesystem::path file;
  Json root;
};

namespace engine {
class ContentLoader;
// Builds the template once into a scratch scene and throws it away: a broken template is refused
// when it is first named, not when the game first spawns it. Throws FileError.
void validateTemplate(const Template& t, ContentLoader& content);
}  // namespace engine

}  // namespace tarvok
