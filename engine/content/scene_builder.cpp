/*
 * Turns content JSON into live scene objects in two passes. The first walks the object tree,
 * creates objects and components, sets transforms and collects ids, while queueing each "fields"
 * object it meets; the second loads those fields once the ids are known, so a field may name an
 * object written further down. Each template instance has its own id scope, while a scene and its
 * map share one. The queue borrows pointers into the JSON, the scopes and the file paths, so these
 * must outlive the second pass. Errors are rethrown with the file and pointer where the fault was
 * written.
 */
#include "engine/content/scene_builder.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/content/content_loader.h"
#include "engine/content/template.h"
#include "engine/content/tiled_map.h"
#include "engine/host/host_access.h"
#include "engine/host/runtime.h"
#include "engine/host/transform_limits.h"
#include "platform/parse.h"

namespace tarvok {

// The result is a reference, so an empty ref needs a string that outlives the call; returning a
// temporary would leave the caller with a dangling reference.
const std::string& TemplateRef::name() const {
  static const std::string empty;
  return template_ ? template_->name : empty;
}

const std::string& TemplateRef::path() const {
  static const std::string empty;
  return template_ ? template_->path : empty;
}

namespace engine {

namespace {

// Ids are local to the file they are written in: a scene, or one template instance.
struct IdScope {
  // Object and component ids share one namespace: whoever adds to one map first checks the other,
  // so that component() can take either sort of id without ambiguity.
  std::map<std::string, SceneObject*, std::less<>> objects;
  std::map<std::string, Component*, std::less<>> components;
};

// One "fields" object waiting for the second pass. Everything but the pointer text is borrowed.
struct PendingFields {
  Component* component;
  const Json* fields;
  std::string pointer;  // of the "fields" object
  IdScope* scope;
  const std::filesystem::path* file;
};

class ScopeContext final : public ContentLoadContext {
 public:
  ScopeContext(IdScope& scope, ContentLoader& content) : ContentLoadContext(content), scope_(scope) {}
  SceneObject* object(std::string_view id) override {
    auto it = scope_.objects.find(id);
    if (it == scope_.objects.end()) throw ContentError("an object id of this file, not \"" + std::string(id) + "\"");
    return it->second;
  }
  // Tries component ids first, then object ids, where the object's first component that passes
  // isWanted is taken. A component id of the wrong type throws at once instead of falling through
  // to the objects.
  Component* component(std::string_view id, const std::function<bool(const Component&)>& isWanted) override {
    if (auto it = scope_.components.find(id); it != scope_.components.end()) {
      if (!isWanted(*it->second)) throw ContentError("a component of the wanted type, not \"" + std::string(id) + "\"");
      return it->second;
    }
    auto it = scope_.objects.find(id);
    if (it == scope_.objects.end())
      throw ContentError("a component or object id of this file, not \"" + std::string(id) + "\"");
    for (const auto& c : it->second->components()) {
      if (isWanted(*c)) return c.get();
    }
    throw ContentError("an object with a component of the wanted type, not \"" + std::string(id) + "\"");
  }

 private:
  IdScope& scope_;
};

// Any other key is refused, so a misspelt one such as "postion" is reported instead of being
// silently ignored.
const std::set<std::string, std::less<>> kObjectKeys = {
    "id", "name", "template", "active", "tag", "layer", "position", "rotation", "scale", "components", "children"};

[[noreturn]] void fail(const std::filesystem::path& file, const std::string& pointer, std::string expected) {
  throw FileError(file, ContentError(std::move(expected), pointer));
}

// Objects nested deeper than this (counting the objects that templates bring) are refused: no
// level needs them, and every walk over the hierarchy recurses.
constexpr int kMaxObjectDepth = 64;

// ptr + key names the value; the two are joined only when there is something to report. Each part
// must lie within ±limit.
Vec3 vectorAt(const Json& j, const std::filesystem::path& file, const std::string& ptr, const char* key, float defaultZ,
              bool allowNumber, float limit) {
  // Compared as a double, before the value is narrowed to float. The test is phrased so that NaN
  // fails it too.
  auto part = [&](const Json& v) { return v.is_number() && std::abs(v.get<double>()) <= limit; };
  auto refuse = [&](const char* what) {
    fail(file, ptr + key, fmt::format("{} with parts from {:g} to {:g}, got {}", what, -limit, limit, jsonExcerpt(j)));
  };
  // One number fills all three parts, so a scale of 2 becomes (2, 2, 2). Only the scale allows
  // this.
  if (allowNumber && j.is_number()) {
    if (!part(j)) refuse("one number or a vector [x, y] or [x, y, z]");
    const float v = j.get<float>();
    return {v, v, v};
  }
  // The shape is settled before any range test, because the tests below index the parts directly.
  if (!j.is_array() || (j.size() != 2 && j.size() != 3) || !j[0].is_number() || !j[1].is_number() ||
      (j.size() == 3 && !j[2].is_number()))
    fail(file, ptr + key, "a vector [x, y] or [x, y, z]");
  if (!part(j[0]) || !part(j[1]) || (j.size() == 3 && !part(j[2]))) refuse("a vector [x, y] or [x, y, z]");
  // A missing z takes the caller's default: 0 for positions and rotations, but 1 for scale, so
  // that [2, 3] gives (2, 3, 1) and does not flatten the object.
  return {j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : defaultZ};
}

class Builder {
 public:
  Builder(Scene& scene, ContentLoader& content) : scene_(scene), content_(content) {}

  // Scopes live on the heap, so references handed out earlier stay valid when the vector grows.
  IdScope& newScope() { return *scopes_.emplace_back(std::make_unique<IdScope>()); }

  // depth counts templates inside templates; level counts the objects above this one.
  SceneObject& build(const Json& j, const std::string& ptr, IdScope& scope, Transform* parent,
                     const std::filesystem::path& file, int depth, int level) {
    // A template whose root is an instance of itself would recurse without raising level, so depth
    // needs its own limit. It rises only on entering a template; values 0 to 32 pass.
    if (depth > 32) fail(file, ptr, "templates that do not contain themselves");
    // Scene roots start at level 0, so levels 0 to 63 pass. The count carries on into templates,
    // which keeps the limit true for the finished hierarchy.
    if (level >= kMaxObjectDepth)
      fail(file, ptr,
           fmt::format("objects nested at most {} deep (with the objects of their templates)", kMaxObjectDepth));
    if (!j.is_object()) fail(file, ptr, "an object");
    for (const auto& [key, value] : j.items()) {
      if (!kObjectKeys.contains(key))
        fail(file, ptr + "/" + ContentError::escape(key),
             "one of id, name, template, active, tag, layer, position, rotation, scale, components, children");
    }
    SceneObject* o = nullptr;
    std::size_t templateComponents = 0;  // components the template gave the object
    // The template's whole tree is built first. The remaining keys of this entry are then applied
    // on top, so whatever the entry leaves out keeps the template's value.
    if (j.contains("template")) {
      const Json& tj = j["template"];
      if (!tj.is_string()) fail(file, ptr + "/template", "a template path");
      const std::string path = tj.get<std::string>();
      TemplateRef t;
      bool unchecked = false;
      try {
        t = content_.templToBuild(path, unchecked);
      } catch (const ContentError& e) {
        // A template that cannot be loaded is reported against the file that names it, with the
        // inner pointer appended to "/template".
        throw FileError(file, ContentError(e.expected(), ptr + "/template" + e.pointer()));
      }
      try {
        // The fresh scope lets two instances of one template reuse the same ids without clashing,
        // and hides those ids from the outer file. The level is passed unchanged because the
        // template's root takes the place of this object instead of sitting below it.
        o = &build(t.get()->root, "", newScope(), parent, t.get()->file, depth + 1, level);
      } catch (...) {
        // Only a template that this call caused to be read is forgotten; one that was loaded
        // earlier stays.
        if (unchecked) content_.forgetTemplate(path);
        throw;
      }
      // Counted before this entry adds components of its own, so that addComponents knows how many
      // there are to override.
      templateComponents = o->components().size();
    } else {
      if (!j.contains("name") || !j["name"].is_string()) fail(file, ptr + "/name", "a name string");
      o = &HostAccess::newObject(scene_, j["name"].get<std::string>());
      if (parent) o->transform().setParent(parent, false);
    }
    if (j.contains("name")) {
      if (!j["name"].is_string()) fail(file, ptr + "/name", "a name string");
      o->setName(j["name"].get<std::string>());
    }
    if (j.contains("id")) {
      if (!j["id"].is_string()) fail(file, ptr + "/id", "an id string");
      const std::string id = j["id"].get<std::string>();
      // emplace reports a duplicate object id by inserting nothing; the test before it catches an
      // id already given to a component.
      if (scope.components.contains(id) || !scope.objects.emplace(id, o).second)
        fail(file, ptr + "/id", "an id not used before in this file, not \"" + id + "\"");
    }
    if (j.contains("active")) {
      if (!j["active"].is_boolean()) fail(file, ptr + "/active", "a boolean");
      o->setActive(j["active"].get<bool>());
    }
    if (j.contains("tag")) {
      if (!j["tag"].is_string()) fail(file, ptr + "/tag", "a tag string");
      o->setTag(j["tag"].get<std::string>());
    }
    if (j.contains("layer")) {
      const Json& lj = j["layer"];
      // A value that is not a string becomes -1 and so shares the error of an unknown layer name.
      const int layer = lj.is_string() ? Runtime::current().layerNamed(lj.get<std::string>()) : -1;
      if (layer < 0) fail(file, ptr + "/layer", "a layer named in layers.json");
      o->setLayer(layer);
    }
    Transform& t = o->transform();
    if (j.contains("position"))
      t.setLocalPosition(vectorAt(j["position"], file, ptr, "/position", 0, false, kMaxCoordinate));
    if (j.contains("rotation")) {
      const Json& r = j["rotation"];
      if (r.is_number() && !(std::abs(r.get<double>()) <= kMaxAngle))
        fail(file, ptr + "/rotation",
             fmt::format("an angle from {:g} to {:g} degrees, got {}", -kMaxAngle, kMaxAngle, jsonExcerpt(r)));
      // A single number turns the object about z only: 90 becomes (0, 0, 90). Its range was
      // checked above, since vectorAt is not asked to accept plain numbers here.
      t.setLocalEulerAngles(r.is_number() ? Vec3(0, 0, r.get<float>())
                                          : vectorAt(r, file, ptr, "/rotation", 0, false, kMaxAngle));
    }
    if (j.contains("scale")) t.setLocalScale(vectorAt(j["scale"], file, ptr, "/scale", 1, true, kMaxScale));
    if (j.contains("components")) addComponents(*o, j["components"], ptr, scope, file, templateComponents);
    if (j.contains("children")) {
      const Json& cj = j["children"];
      if (!cj.is_array()) fail(file, ptr + "/children", "an array of objects");
      // Children belong to the same file and scope as their parent, so only level rises. On a
      // template instance they join the children the template brought.
      for (std::size_t i = 0; i < cj.size(); ++i)
        build(cj[i], ptr + "/children/" + std::to_string(i), scope, &o->transform(), file, depth, level + 1);
    }
    return *o;
  }

  // The second pass. Entries run in the order they were queued: a template's own fields come
  // before those of the instance that overrides them, so the instance's values are loaded last and
  // win.
  void applyFields() {
    for (const auto& p : pending_) {
      // The context is made anew for each entry, because neighbouring entries may come from
      // different scopes.
      ScopeContext ctx(*p.scope, content_);
      const TypeInfo* type = p.component->typeInfo();
      for (const auto& [key, value] : p.fields->items()) {
        const FieldInfo* f = type->field(key);
        auto where = [&, &key = key] { return p.pointer + "/" + ContentError::escape(key); };
        if (!f || f->readOnly) fail(*p.file, where(), "a field of " + type->name + ", not \"" + key + "\"");
        try {
          f->load(p.component, value, ctx);
        } catch (const ContentError& e) {
          throw FileError(*p.file, ContentError(e.expected(), where() + e.pointer()));
        }
      }
      // Runs after all fields of this entry, so it can judge them together. A component with both
      // template fields and overrides is checked after each of the two sets, so the template's
      // values must pass on their own.
      if (type->check) {
        try {
          type->check(p.component);
        } catch (const ContentError& e) {
          throw FileError(*p.file, ContentError(e.expected() + " on \"" + p.component->object().path() + "\"",
                                                p.pointer + e.pointer()));
        }
      }
    }
    pending_.clear();
  }

 private:
  void addComponents(SceneObject& o, const Json& list, const std::string& objectPtr, IdScope& scope,
                     const std::filesystem::path& file, std::size_t templateComponents) {
    if (!list.is_array()) fail(file, objectPtr + "/components", "an array of components");
    // One flag for each template component, so that no component is overridden twice by the same
    // list.
    std::vector<bool> overridden(templateComponents, false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Json& cj = list[i];
      // The component's pointer, made only for an error or the fields' second pass.
      auto at = [&](std::string_view tail) {
        return objectPtr + "/components/" + std::to_string(i) + std::string(tail);
      };
      if (!cj.is_object()) fail(file, at(""), "a component object");
      for (const auto& [key, value] : cj.items()) {
        if (key != "type" && key != "id" && key != "enabled" && key != "fields")
          fail(file, at("/" + ContentError::escape(key)), "one of type, id, enabled, fields");
      }
      if (!cj.contains("type") || !cj["type"].is_string()) fail(file, at("/type"), "a component type name");
      const std::string typeName = cj["type"].get<std::string>();
      const TypeInfo* type = types().find(typeName);
      if (!type || type->kind != TypeKind::Component)
        fail(file, at("/type"), "a registered component type, not \"" + typeName + "\"");
      // On a template instance, an entry overrides the template's first component of its type
      // that no earlier entry overrode; other entries add components.
      Component* c = nullptr;
      // If the template has two components of a type and the list has three entries of it, the
      // first entry changes the first, the second entry the second, and the third finds none free
      // and adds a new component. This relies on addComponent leaving the template's components at
      // their indices.
      for (std::size_t k = 0; k < templateComponents; ++k) {
        if (!overridden[k] && o.components()[k]->typeInfo() == type) {
          overridden[k] = true;
          c = o.components()[k].get();
          break;
        }
      }
      if (!c) c = o.addComponent(typeName);
      if (cj.contains("enabled")) {
        if (!cj["enabled"].is_boolean()) fail(file, at("/enabled"), "a boolean");
        HostAccess::setEnabledFlag(*c, cj["enabled"].get<bool>());
      }
      if (cj.contains("id")) {
        if (!cj["id"].is_string()) fail(file, at("/id"), "an id string");
        const std::string id = cj["id"].get<std::string>();
        if (scope.objects.contains(id) || !scope.components.emplace(id, c).second)
          fail(file, at("/id"), "an id not used before in this file, not \"" + id + "\"");
      }
      if (cj.contains("fields")) {
        if (!cj["fields"].is_object()) fail(file, at("/fields"), "an object of field values");
        // Only queued here: a field may name an object or component that has not been built yet.
        pending_.push_back({c, &cj["fields"], at("/fields"), &scope, &file});
      }
    }
  }

  Scene& scene_;
  ContentLoader& content_;
  // Owns the scopes until the builder goes, since queued entries point to them.
  std::vector<std::unique_ptr<IdScope>> scopes_;
  std::vector<PendingFields> pending_;
};

}  // namespace

// The parsed document is local and stays alive until the return, which covers the second pass that
// reads from it. The scene's objects are built first, then those of the map, and the fields of
// both are loaded together.
SceneDescription buildScene(const std::filesystem::path& file, Scene& scene, ContentLoader& content) {
  const Json doc = ContentLoader::readJson(file);
  if (!doc.is_object()) fail(file, "", "a scene object with \"objects\"");
  for (const auto& [key, value] : doc.items()) {
    if (key != "name" && key != "settings" && key != "objects" && key != "map")
      fail(file, "/" + ContentError::escape(key), "one of name, settings, map, objects");
  }
  SceneDescription desc;
  // Without a "name" the file name serves: "street.json" gives "street".
  desc.name = file.stem().string();
  if (doc.contains("name")) {
    if (!doc["name"].is_string()) fail(file, "/name", "a scene name");
    desc.name = doc["name"].get<std::string>();
  }
  if (doc.contains("settings")) {
    if (!doc["settings"].is_object()) fail(file, "/settings", "an object");
    desc.settings = doc["settings"];
  }
  if (!doc.contains("objects") || !doc["objects"].is_array()) fail(file, "/objects", "an array of objects");
  Builder b(scene, content);
  // One scope for the scene and its map, so that fields on either side can name objects of the
  // other.
  IdScope& scope = b.newScope();
  const Json& objects = doc["objects"];
  for (std::size_t i = 0; i < objects.size(); ++i)
    b.build(objects[i], "/objects/" + std::to_string(i), scope, nullptr, file, 0, 0);
  std::optional<std::filesystem::path> mapFile;  // outlives the fields' second pass
  if (doc.contains("map")) {
    // The street: a Tiled map whose objects share this file's ids ("map:12").
    if (!doc["map"].is_string()) fail(file, "/map", "a map path");
    mapFile = content.findFile(doc["map"].get<std::string>(), {".tmj", ".json"});
    if (!mapFile) fail(file, "/map", "an existing map \"" + doc["map"].get<std::string>() + ".tmj\"");
    MapObjects map = readTiledMap(*mapFile, content);
    // Moved into the description before building, because the queued fields point into desc.map.
    // The origins stand in for JSON pointers, so an error names the layer or object as the map's
    // author sees it.
    desc.map = std::move(map.objects);
    for (std::size_t i = 0; i < desc.map.size(); ++i)
      b.build(desc.map[i], map.origins[i], scope, nullptr, *mapFile, 0, 0);
  }
  // Has to follow the map's objects; run any earlier, a scene field naming "map:12" would find no
  // such id.
  b.applyFields();
  return desc;
}

SceneObject* buildInstance(const Template& t, Scene& scene, ContentLoader& content) {
  Builder b(scene, content);
  SceneObject* root = nullptr;
  try {
    root = &b.build(t.root, "", b.newScope(), nullptr, t.file, 0, 0);
    b.applyFields();
  } catch (...) {
    // When the fields fail to load, the finished tree is already in the caller's scene, so it is
    // taken out again before the error goes on.
    if (root) HostAccess::destroyNow(*root, false);
    throw;
  }
  return root;
}

// Runs both passes on a scene of its own, so that wrong field values and unknown ids are found as
// well as a wrong structure. The scratch scene is given the current runtime, and the build scope
// stays open throughout.
void validateTemplate(const Template& t, ContentLoader& content) {
  Scene scratch;
  HostAccess::setRuntime(scratch, Runtime::current());
  HostAccess::BuildScope scope;
  try {
    buildInstance(t, scratch, content);
  } catch (...) {
    // Sweeps the scene's roots instead of relying on buildInstance, which has no root to destroy
    // when the first pass itself throws.
    for (SceneObject* root : scratch.rootObjects()) HostAccess::destroyNow(*root, false);
    throw;
  }
  for (SceneObject* root : scratch.rootObjects()) HostAccess::destroyNow(*root, false);
}

}  // namespace engine
}  // namespace tarvok
