// The --dump format: the state of the running world as JSON (docs/dump-format.md).

#include <fmt/format.h>

#include <functional>

#include "engine/content/content_loader.h"
#include "engine/host/host_access.h"
#include "engine/host/runtime.h"
#include "engine/host/state_hash.h"

namespace tarvok::engine {

namespace {
// Builds one JSON snapshot: clock values and random state first, then a flat list of scene
// objects, then assets and systems. Objects are reached by recursion from the roots of the active
// scene and then the persistent one, with path prefixes deciding which are written. Component and
// asset values come from the field tables of their registered types, so a newly registered field
// appears without changes here.
Json fieldsOf(const TypeInfo& type, const void* target) {
  Json out = Json::object();
  for (const auto& f : type.fields) out[f.name] = f.dump(target);
  return out;
}

// Plain text prefixes, not path segments: "Street/Car" also selects "Street/Cart". An empty list
// selects everything.
bool wanted(const std::string& path, const std::vector<std::string>& prefixes) {
  if (prefixes.empty()) return true;
  for (const std::string& p : prefixes)
    if (path.starts_with(p)) return true;
  return false;
}

void dumpObject(const Runtime& rt, SceneObject& o, bool persistent, const std::vector<std::string>& prefixes,
                Json& list) {
  const Transform& t = o.transform();
  if (!wanted(o.path(), prefixes)) {
    // The children can still match: prefix "Street/Car" rejects "Street" but accepts the object
    // below it.
    for (Transform* child : t.children()) dumpObject(rt, child->object(), persistent, prefixes, list);
    return;
  }
  Json j;
  j["path"] = o.path();
  j["name"] = o.name();
  j["active"] = o.activeSelf();
  j["activeInHierarchy"] = o.activeInHierarchy();
  j["layer"] = std::string(rt.layerName(o.layer()));
  j["tag"] = o.tag();
  if (persistent) j["persistent"] = true;
  j["position"] = FieldTraits<Vec3>::dump(t.position());
  j["rotation"] = FieldTraits<Vec3>::dump(t.eulerAngles());
  j["scale"] = FieldTraits<Vec3>::dump(t.localScale());
  Json comps = Json::object();
  for (const auto& c : o.components()) {
    const TypeInfo* type = c->typeInfo();
    if (!type) continue;
    Json cj = fieldsOf(*type, c.get());
    // Written after the fields, so it replaces a registered field of the same name.
    cj["enabled"] = c->enabled();
    std::string key = type->name;
    // Several components of one type get distinct keys: "Name", "Name#2", "Name#3".
    for (int n = 2; comps.contains(key); ++n) key = type->name + "#" + std::to_string(n);
    comps[key] = std::move(cj);
  }
  j["components"] = std::move(comps);
  list.push_back(std::move(j));
  for (Transform* child : t.children()) dumpObject(rt, child->object(), persistent, prefixes, list);
}
}  // namespace

Json Runtime::dump(const std::vector<std::string>& objectPathPrefixes) const {
  Json out;
  out["frame"] = app_.frameCount();
  out["time"] = app_.time();
  out["unscaledTime"] = app_.unscaledTime();
  out["timeScale"] = app_.timeScale();
  out["scene"] = active_->name();
  const Random& random = app_.random();
  // Hex text keeps all digits; many JSON readers hold numbers as doubles, which round large
  // integers.
  out["random"] = {{"state", fmt::format("{:016x}", random.state())},
                   {"stream", fmt::format("{:016x}", random.stream())}};
  Json objects = Json::array();
  for (SceneObject* root : active_->rootObjects()) dumpObject(*this, *root, false, objectPathPrefixes, objects);
  for (SceneObject* root : persistent_->rootObjects()) dumpObject(*this, *root, true, objectPathPrefixes, objects);
  out["objects"] = std::move(objects);
  Json assets = Json::object();
  for (const SharedAsset* a : content_->loadedAssets()) {
    Json aj = a->typeInfo() ? fieldsOf(*a->typeInfo(), a) : Json::object();
    aj["type"] = a->typeInfo() ? a->typeInfo()->name : "";
    assets[a->assetPath()] = std::move(aj);
  }
  out["assets"] = std::move(assets);
  Json systems = Json::object();
  for (const auto& s : systems_) {
    if (const char* name = s->dumpName()) systems[name] = s->dump();
  }
  if (!systems.empty()) out["systems"] = std::move(systems);
  // Hashes what has been gathered so far, so it must stay last. A filtered dump gets no hash, as
  // it covers part of the world.
  if (objectPathPrefixes.empty()) out["hash"] = stateHash(out);
  return out;
}

}  // namespace tarvok::engine
