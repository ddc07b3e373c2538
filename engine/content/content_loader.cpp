/*
 * Finds content files by path, parses them and caches the build list, assets, templates and
 * resources, so that repeated requests share one loaded object. Lookups go through findFile, which
 * tries the root before the added search folders, and JSON goes through readJson. Faults are
 * thrown as ContentError while no file is known and as FileError once one is. Assets and templates
 * enter their cache before they are fully loaded or checked, and are taken out again if that
 * fails.
 */
#include "engine/content/content_loader.h"

#include <algorithm>

#include "engine/content/template.h"
#include "engine/host/host_access.h"
#include "engine/host/read_file.h"
#include "platform/parse.h"

namespace tarvok::engine {

namespace {
// Yields the tail of a message, such as " at /type: expected an asset type name"; without a
// pointer it starts at the colon.
std::string describe(const ContentError& e) {
  return (e.pointer().empty() ? std::string() : " at " + e.pointer()) + ": expected " + e.expected();
}

// Content paths stay inside the content folders.
bool safeContentPath(std::string_view path) {
  // A leading slash would make the path absolute and so replace the folder it is joined to; a
  // backslash is a separator on Windows.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  std::size_t start = 0;
  // `<=` lets a trailing slash produce one last empty part: for "ui/" start becomes 3, equal to
  // the size, and the path is refused. Whole parts are compared, so "a..b" passes.
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}
}  // namespace

// No separator is added here, because describe() begins with its own " at " or ":".
FileError::FileError(const std::filesystem::path& file, const ContentError& e)
    : std::runtime_error(file.string() + describe(e)) {}

FileError::FileError(const std::filesystem::path& file, const std::string& message)
    : std::runtime_error(file.string() + ": " + message) {}

ContentLoader::ContentLoader(std::filesystem::path root) : root_(std::move(root)) {}
ContentLoader::~ContentLoader() = default;

// Folders are searched in the order they were added, so an earlier one hides the same path in a
// later one.
void ContentLoader::addSearchFolder(std::filesystem::path folder) { searchFolders_.push_back(std::move(folder)); }

Json ContentLoader::readJson(const std::filesystem::path& file) {
  std::string error;
  const std::optional<std::string> text = readRegularFile(file, kMaxContentFileBytes, error);
  if (!text) throw FileError(file, error);
  try {
    return parseJson(*text);
  } catch (const JsonTextError& e) {
    throw FileError(file, std::string(e.what()));
  }
}

std::optional<std::filesystem::path> ContentLoader::findFile(std::string_view path,
                                                             const std::vector<std::string>& extensions) const {
  // A refused path looks just like a missing file to the caller.
  if (!safeContentPath(path)) return std::nullopt;
  // Tries each extension in one folder before moving to the next, so a root file with the last
  // extension still wins over a search folder's file with the first.
  auto look = [&](const std::filesystem::path& folder) -> std::optional<std::filesystem::path> {
    for (const auto& ext : extensions) {
      auto candidate = folder / (std::string(path) + ext);
      // With the error code, a file that cannot be examined counts as absent instead of throwing.
      std::error_code ec;
      if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
  };
  if (auto f = look(root_)) return f;
  for (const auto& folder : searchFolders_) {
    if (auto f = look(folder)) return f;
  }
  return std::nullopt;
}

// --- Build list ----------------------------------------------------------------------------------

const std::vector<std::string>& ContentLoader::buildList() {
  if (buildList_) return *buildList_;
  const auto file = root_ / "build.json";
  std::vector<std::string> list;
  std::error_code ec;
  // Without a build.json the list is empty, and that empty list is cached too.
  if (std::filesystem::exists(file, ec)) {
    const Json doc = readJson(file);
    if (!doc.is_object() || !doc.contains("scenes") || !doc["scenes"].is_array())
      throw FileError(file, ContentError("an object with a \"scenes\" array of scene names"));
    const Json& scenes = doc["scenes"];
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      // The pointer names the entry by its zero-based index: a bad third scene is reported at
      // /scenes/2.
      if (!scenes[i].is_string() || !safeContentPath(scenes[i].get_ref<const std::string&>()))
        throw FileError(file, ContentError("a scene name", "/scenes/" + std::to_string(i)));
      list.push_back(scenes[i].get<std::string>());
    }
  }
  // Set only after every entry has passed; a throw above leaves it unset, so the next call reads
  // the file again.
  buildList_ = std::move(list);
  return *buildList_;
}

// Gives the first match if a name is listed twice, and -1 if it is not listed.
int ContentLoader::buildIndexOf(std::string_view sceneName) {
  const auto& list = buildList();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == sceneName) return static_cast<int>(i);
  }
  return -1;
}

// Only builds the path: it does not check that the file exists, and the search folders play no
// part.
std::filesystem::path ContentLoader::sceneFile(std::string_view sceneName) const {
  return root_ / "scenes" / (std::string(sceneName) + ".json");
}

// --- Shared assets -------------------------------------------------------------------------------

namespace {
// The context for loading asset fields. A field that refers to a scene object or component gets an
// error, since an asset belongs to no scene.
class AssetContext final : public ContentLoadContext {
 public:
  using ContentLoadContext::ContentLoadContext;
  SceneObject* object(std::string_view) override { throw ContentError("no scene object: assets live outside scenes"); }
  Component* component(std::string_view, const std::function<bool(const Component&)>&) override {
    throw ContentError("no component: assets live outside scenes");
  }
};
}  // namespace

// The returned pointer is borrowed: assets_ owns the object. A path already in the map returns at
// once, without touching the disk.
SharedAsset* ContentLoader::asset(std::string_view path) {
  if (auto it = assets_.find(path); it != assets_.end()) return it->second.get();
  const auto file = findFile(path, {".json"});
  if (!file) throw ContentError("an asset file \"" + std::string(path) + ".json\"");
  const Json doc = readJson(*file);
  if (!doc.is_object()) throw FileError(*file, ContentError("an asset object with \"type\" and \"fields\""));
  // Unknown keys are errors, so a misspelt "fields" is reported instead of leaving the asset
  // silently at its defaults.
  for (const auto& [key, value] : doc.items()) {
    if (key != "type" && key != "fields")
      throw FileError(*file, ContentError("one of type, fields", "/" + ContentError::escape(key)));
  }
  if (!doc.contains("type") || !doc["type"].is_string())
    throw FileError(*file, ContentError("an asset type name", "/type"));
  const std::string typeName = doc["type"].get<std::string>();
  const TypeInfo* type = types().find(typeName);
  if (!type || type->kind != TypeKind::Asset)
    throw FileError(*file, ContentError("a registered asset type, not \"" + typeName + "\"", "/type"));
  std::unique_ptr<SharedAsset> a = type->createAsset();
  HostAccess::setAssetIdentity(*a, std::string(path), type);
  SharedAsset* raw = a.get();
  const std::string key(path);
  assets_.emplace(key, std::move(a));  // before its fields, so that assets may name each other
  try {
    if (doc.contains("fields")) {
      const Json& fields = doc["fields"];
      if (!fields.is_object()) throw ContentError("an object of field values", "/fields");
      AssetContext ctx(*this);
      for (const auto& [name, value] : fields.items()) {
        const std::string ptr = "/fields/" + ContentError::escape(name);
        const FieldInfo* f = type->field(name);
        // A read-only field is refused with the same message as an unknown one.
        if (!f || f->readOnly) throw ContentError("a field of " + typeName + ", not \"" + name + "\"", ptr);
        try {
          f->load(raw, value, ctx);
        } catch (const ContentError& e) {
          // The field's loader knows only the position inside its own value, so the outer part is
          // put in front: "/1" within "color" becomes "/fields/color/1".
          throw ContentError(e.expected(), ptr + e.pointer());
        }
      }
    }
  } catch (const ContentError& e) {
    // Takes the half-filled asset out, so that a later request starts from the file again.
    assets_.erase(key);
    throw FileError(*file, e);
  } catch (...) {
    // A FileError from a nested asset lands here, as it is not a ContentError, and passes on
    // unchanged, still naming the file at fault.
    assets_.erase(key);
    throw;
  }
  return raw;
}

// Borrowed pointers, in the map's order; the loader keeps ownership.
std::vector<const SharedAsset*> ContentLoader::loadedAssets() const {
  std::vector<const SharedAsset*> out;
  for (const auto& [path, a] : assets_) out.push_back(a.get());
  return out;
}

// --- Templates -----------------------------------------------------------------------------------

TemplateRef ContentLoader::templToBuild(std::string_view path, bool& unchecked) {
  // Set to true only when the template was read just now. The caller must then validate it, and
  // call forgetTemplate if that fails. A cached template comes back with false even while its own
  // check is still running, which is what ends the recursion for one that names itself.
  unchecked = false;
  if (auto it = templates_.find(path); it != templates_.end()) return TemplateRef(it->second);
  const auto file = findFile(path, {".json"});
  if (!file) throw ContentError("a template file \"" + std::string(path) + ".json\"");
  auto t = std::make_shared<Template>();
  t->path = std::string(path);
  t->file = *file;
  t->root = readJson(*file);
  if (!t->root.is_object() || !t->root.contains("name") || !t->root["name"].is_string())
    throw FileError(*file, ContentError("a template object with a \"name\"", t->root.is_object() ? "/name" : ""));
  t->name = t->root["name"].get<std::string>();
  templates_.emplace(std::string(path), t);  // before the check, so that a template may name itself
  unchecked = true;
  return TemplateRef(t);
}

void ContentLoader::forgetTemplate(std::string_view path) {
  if (auto it = templates_.find(path); it != templates_.end()) templates_.erase(it);
}

TemplateRef ContentLoader::templ(std::string_view path) {
  bool unchecked = false;
  TemplateRef t = templToBuild(path, unchecked);
  if (!unchecked) return t;
  try {
    validateTemplate(*t.get(), *this);
  } catch (...) {
    // Otherwise the next request would find the rejected template in the cache and take it as
    // checked.
    forgetTemplate(path);
    throw;
  }
  return t;
}

// --- Resources -----------------------------------------------------------------------------------

void ContentLoader::registerResourceKind(std::string kind, std::vector<std::string> extensions, ResourceLoader loader) {
  // Wraps a loader that takes a file into one that takes a content path. The captures are copies
  // because the lambda is stored and outlives this call.
  registerResourceKind(kind, [kind, extensions, loader](std::string_view path, ContentLoader& content) {
    const auto file = content.findFile(path, extensions);
    if (!file) throw ContentError("an existing " + kind + " \"" + std::string(path) + "\"");
    try {
      return loader(*file);
    } catch (const ContentError& e) {
      // The loader's error carries no file name, so it is added here.
      throw FileError(*file, e);
    }
  });
}

void ContentLoader::registerResourceKind(std::string kind, ResourcePathLoader loader) {
  // Registering a kind again swaps its loader and leaves the resources already cached under it in
  // place.
  kinds_[std::move(kind)].loader = std::move(loader);
}

std::shared_ptr<const void> ContentLoader::resource(std::string_view kind, std::string_view path) {
  auto it = kinds_.find(kind);
  if (it == kinds_.end()) throw ContentError("a resource kind the engine knows, not \"" + std::string(kind) + "\"");
  auto& entry = it->second;
  if (auto c = entry.cache.find(path); c != entry.cache.end()) return c->second;
  auto r = entry.loader(path, *this);
  // A loader may also report a missing resource by returning null, so null never enters the cache.
  if (!r) throw ContentError("an existing " + std::string(kind) + " \"" + std::string(path) + "\"");
  // Stored only after loading succeeds, so a failed resource is tried again on the next request.
  // Unlike an asset, it is not findable during its own load: a loader that asked for its own path
  // would start itself again.
  entry.cache.emplace(std::string(path), r);
  return r;
}

}  // namespace tarvok::engine
