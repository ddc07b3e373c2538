#pragma once
// Loads content files: the scene build list, scenes, templates, shared assets and resources.
// A wrong file is refused with its path, the JSON pointer of the fault and what was expected.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok::engine {

class ContentLoader;
// Loads one resource of a kind from its file; throws ContentError on a bad file.
using ResourceLoader = std::function<std::shared_ptr<const void>(const std::filesystem::path& file)>;
// Loads one resource from its content path, finding its files itself (an atlas sprite, say).
using ResourcePathLoader = std::function<std::shared_ptr<const void>(std::string_view path, ContentLoader& content)>;

class ContentLoader {
 public:
  explicit ContentLoader(std::filesystem::path root);
  ~ContentLoader();

  const std::filesystem::path& root() const { return root_; }

  // content/build.json: the scene names in build order. Throws ContentError with the file.
  const std::vector<std::string>& buildList();
  int buildIndexOf(std::string_view sceneName);
  std::filesystem::path sceneFile(std::string_view sceneName) const;

  // Shared assets, loaded once per run; their run-time changes stay in memory.
  SharedAsset* asset(std::string_view path);
  std::vector<const SharedAsset*> loadedAssets() const;
  TemplateRef templ(std::string_view path);
  // The template, for a caller that builds it at once: that build checks it, so a template read
  // here is not also built into a scratch scene. `unchecked` tells the caller it was read just
  // now; if its build then fails, the caller calls forgetTemplate, so that it is refused again.
  TemplateRef templToBuild(std::string_view path, bool& unchecked);
  void forgetTemplate(std::string_view path);

  // Resource kinds (sprites, clips, ...) registered by the engine modules that own them. A path
  // names a file below the content root (or the build's generated folder) without extension;
  // the loader is given the file it found with one of the kind's extensions.
  void registerResourceKind(std::string kind, std::vector<std::string> extensions, ResourceLoader loader);
  void registerResourceKind(std::string kind, ResourcePathLoader loader);
  bool hasResourceKind(std::string_view kind) const { return kinds_.contains(kind); }
  std::shared_ptr<const void> resource(std::string_view kind, std::string_view path);
  // Extra folders searched after the content root (generated art and sound).
  void addSearchFolder(std::filesystem::path folder);
  const std::vector<std::filesystem::path>& searchFolders() const { return searchFolders_; }
  std::optional<std::filesystem::path> findFile(std::string_view path,
                                                const std::vector<std::string>& extensions) const;

  // Reads and checks a JSON file; throws ContentError naming the file on a parse error.
  static Json readJson(const std::filesystem::path& file);

 private:
  struct ResourceKindEntry {
    ResourcePathLoader loader;
    std::map<std::string, std::shared_ptr<const void>, std::less<>> cache;
  };
  std::filesystem::path root_;
  std::vector<std::filesystem::path> searchFolders_;
  std::optional<std::vector<std::string>> buildList_;
  std::map<std::string, std::unique_ptr<SharedAsset>, std::less<>> assets_;
  std::map<std::string, std::shared_ptr<const Template>, std::less<>> templates_;
  std::map<std::string, ResourceKindEntry, std::less<>> kinds_;
};

// Resolves assets, templates and resources through the content loader; what names scene objects
// is left to each kind of file.
class ContentLoadContext : public LoadContext {
 public:
  explicit ContentLoadContext(ContentLoader& content) : content_(content) {}
  SharedAsset* asset(std::string_view path) override { return content_.asset(path); }
  TemplateRef templ(std::string_view path) override { return content_.templ(path); }
  std::shared_ptr<const void> resource(std::string_view kind, std::string_view path) override {
    return content_.resource(kind, path);
  }

 protected:
  ContentLoader& content_;
};

// A file-level error: the file, the JSON pointer and what was expected, as one line.
class FileError : public std::runtime_error {
 public:
  FileError(const std::filesystem::path& file, const ContentError& e);
  FileError(const std::filesystem::path& file, const std::string& message);
};

}  // namespace tarvok::engine
