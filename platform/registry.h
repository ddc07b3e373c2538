#pragma once
// The type registry: each component and shared-asset type declares once the fields that content
// files set and dumps show, and the methods that delayed calls and animation events call. Members
// are listed once; each name is the member's own, spelled by the compiler:
//
//   void PlayerController::describe(TypeBuilder<PlayerController>& t) {
//     TARVOK_FIELDS(t, speed, jumpForce, animator);   // loaded from content and dumped
//     TARVOK_STATE(t, lookingRight, floor);           // dumped only
//     TARVOK_METHODS(t, ChangePaused, Jump);          // callable by name
//   }
//   registry.component<PlayerController>("PlayerController");
//
// The explicit forms (t.field("name", &T::member), t.property(...)) remain for names that differ
// from the member and for values behind getters. A name declared twice in one type, or a type name
// taken by another type, is an error at registration (std::logic_error).
//
// A field's kind comes from its C++ type through FieldTraits<T>: ints, floats, bools, strings, 2D
// and 3D vectors, colours, enums (with names), std::vector of any field kind, records with their
// own describe(), Ref<SceneObject>, Ref<Transform>, Ref<AnyComponent>, shared assets (T*),
// templates (TemplateRef), and resources (sprites, clips) whose headers add their own traits.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/math.h"
#include "platform/ref.h"

namespace tarvok {

using Json = nlohmann::json;

// A content error: what was expected, and where (a JSON pointer, built up as the error travels
// out of nested values).
class ContentError : public std::runtime_error {
 public:
  explicit ContentError(std::string expected, std::string pointer = "")
      : std::runtime_error(expected), expected_(std::move(expected)), pointer_(std::move(pointer)) {}
  const std::string& expected() const { return expected_; }
  const std::string& pointer() const { return pointer_; }
  ContentError within(std::string_view segment) const {
    return ContentError(expected_, "/" + escape(segment) + pointer_);
  }
  static std::string escape(std::string_view segment);

 private:
  std::string expected_;
  std::string pointer_;
};

// A data object stored outside scenes and shared by every scene that names it. Lives for the run.
class SharedAsset : public Tracked {
 public:
  virtual ~SharedAsset() = default;
  const std::string& assetPath() const { return assetPath_; }
  const TypeInfo* typeInfo() const { return type_; }

 private:
  friend class engine::HostAccess;
  std::string assetPath_;
  const TypeInfo* type_ = nullptr;
};

// Resolves the names a content file uses. Implemented by the content loader.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // An object by its id in the scene or template being loaded.
  virtual SceneObject* object(std::string_view id) = 0;
  // A component: by its own id, or the first component of the wanted type on the object with that id.
  virtual Component* component(std::string_view id, const std::function<bool(const Component&)>& isWanted) = 0;
  virtual SharedAsset* asset(std::string_view path) = 0;
  virtual TemplateRef templ(std::string_view path) = 0;
  // A resource of a kind registered with the resource table (sprites, clips, ...).
  virtual std::shared_ptr<const void> resource(std::string_view kind, std::string_view path) = 0;
};

// Value kinds. Each specialisation has load (throws ContentError) and dump.
template <class T, class Enable = void>
struct FieldTraits;

// Records: plain structs with a static describe(RecordBuilder<R>&).
template <class R>
class RecordBuilder;
template <class R>
concept DescribedRecord = requires(RecordBuilder<R>& b) {
  R::describe(b);
};

// Enums: specialise EnumNames<E> with a static table of {name, value} pairs.
template <class E>
struct EnumNames;
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::table;
};

struct FieldInfo {
  std::string name;
  // Reads the value from JSON into the object (a Component*, SharedAsset* or record*).
  std::function<void(void* target, const Json& value, LoadContext& ctx)> load;
  std::function<Json(const void* target)> dump;  // for --dump
  bool readOnly = false;                         // dumped but not loadable (derived state)
};

struct MethodInfo {
  std::string name;
  std::function<void(void* target)> call;
  MethodKey key;  // the member function pointer's bytes, to find the entry from &T::Method
};

enum class TypeKind { Component, Asset, Record };

struct TypeInfo {
  std::string name;
  TypeKind kind = TypeKind::Component;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> createComponent;
  std::uint8_t overrides = Component::kOverridesAll;  // of a component type: Component::overridesOf
  std::function<std::unique_ptr<SharedAsset>()> createAsset;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  // Runs after content has set the fields; throws ContentError when they do not fit together.
  std::function<void(const void* target)> check;

  const FieldInfo* field(std::string_view n) const;
  const MethodInfo* method(std::string_view n) const;
};

// Field declarations shared by components, assets and records.
template <class T>
class FieldBuilder {
 public:
  using Type = T;
  explicit FieldBuilder(TypeInfo& info) : info_(info) {}

  template <class V>
  FieldBuilder& field(std::string name, V T::*member) {
    FieldInfo f;
    f.name = checkedName(std::move(name));
    f.load = [member](void* target, const Json& j, LoadContext& ctx) {
      FieldTraits<V>::load(j, static_cast<T*>(target)->*member, ctx);
    };
    f.dump = [member](const void* target) { return FieldTraits<V>::dump(static_cast<const T*>(target)->*member); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A value reached through a getter and an optional setter (a body's velocity, say).
  // A member shown in dumps but not set by content (state the code keeps).
  template <class V>
  FieldBuilder& state(std::string name, V T::*member) {
    FieldInfo f;
    f.name = checkedName(std::move(name));
    f.readOnly = true;
    f.dump = [member](const void* target) { return FieldTraits<V>::dump(static_cast<const T*>(target)->*member); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class V>
  FieldBuilder& property(std::string name, std::function<V(const T&)> get, std::function<void(T&, V)> set = {}) {
    FieldInfo f;
    f.name = checkedName(std::move(name));
    f.readOnly = !set;
    if (set) {
      f.load = [set](void* target, const Json& j, LoadContext& ctx) {
        V v{};
        FieldTraits<V>::load(j, v, ctx);
        set(*static_cast<T*>(target), std::move(v));
      };
    }
    f.dump = [get](const void* target) { return FieldTraits<V>::dump(get(*static_cast<const T*>(target))); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

 protected:
  std::string checkedName(std::string name) const {
    if (info_.field(name))
      throw std::logic_error("type \"" + info_.name + "\" declares the field \"" + name + "\" twice");
    return name;
  }
  TypeInfo& info_;
};

template <class R>
class RecordBuilder : public FieldBuilder<R> {
 public:
  using FieldBuilder<R>::FieldBuilder;
};

template <class T>
class TypeBuilder : public FieldBuilder<T> {
 public:
  using FieldBuilder<T>::FieldBuilder;

  template <class C>
  requires std::derived_from<T, C> TypeBuilder& method(std::string name, void (C::*m)()) {
    if (this->info_.method(name))
      throw std::logic_error("type \"" + this->info_.name + "\" declares the method \"" + name + "\" twice");
    this->info_.methods.push_back(
        {std::move(name), [m](void* target) { (static_cast<T*>(target)->*m)(); }, MethodKey::of(m)});
    return *this;
  }
  // A test of the loaded fields as a whole (a strip that needs more pictures than panels): it throws
  // ContentError, and the scene that set them is refused.
  TypeBuilder& check(void (*test)(const T&)) {
    this->info_.check = [test](const void* target) { test(*static_cast<const T*>(target)); };
    return *this;
  }
  // Declares the fields and methods of a registered base type as this type's own.
  template <class Base>
  requires std::derived_from<T, Base> TypeBuilder& inherits() {
    TypeInfo base;
    TypeBuilder<Base> b(base);
    Base::describe(b);
    // Stored casts assume single inheritance from Base at offset zero.
    for (auto& f : base.fields) {
      this->checkedName(f.name);
      this->info_.fields.push_back(f);
    }
    for (auto& m : base.methods) {
      if (this->info_.method(m.name))
        throw std::logic_error("type \"" + this->info_.name + "\" declares the method \"" + m.name + "\" twice");
      this->info_.methods.push_back(m);
    }
    return *this;
  }
};

class TypeRegistry {
 public:
  template <class T>
  requires std::derived_from<T, Component> TypeRegistry& component(std::string name) {
    TypeInfo& info = add(std::move(name), TypeKind::Component, typeid(T));
    info.createComponent = [] { return std::make_unique<T>(); };
    info.overrides = Component::overridesOf<T>();
    TypeBuilder<T> b(info);
    T::describe(b);
    return *this;
  }
  template <class T>
  requires std::derived_from<T, SharedAsset> TypeRegistry& asset(std::string name) {
    TypeInfo& info = add(std::move(name), TypeKind::Asset, typeid(T));
    info.createAsset = [] { return std::make_unique<T>(); };
    TypeBuilder<T> b(info);
    T::describe(b);
    return *this;
  }

  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  std::vector<const TypeInfo*> all() const;

 private:
  TypeInfo& add(std::string name, TypeKind kind, std::type_index type);
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
  std::map<std::type_index, TypeInfo*> byType_;
};

// The registry of the running program. Engine and game register into it before content loads.
TypeRegistry& types();

// ---------------------------------------------------------------------------------------------
// FieldTraits for the built-in kinds.

namespace detail {
[[noreturn]] void expected(std::string_view what, const Json& got);
Json dumpObjectPath(const SceneObject* object);
// Refuses a number outside [lo, hi]: "an integer from lo to hi" or "a number from lo to hi".
[[noreturn]] void outOfRange(bool integer, long double lo, long double hi, const Json& got);
}  // namespace detail

template <>
struct FieldTraits<bool> {
  static void load(const Json& j, bool& v, LoadContext&) {
    if (!j.is_boolean()) detail::expected("a boolean", j);
    v = j.get<bool>();
  }
  static Json dump(bool v) { return v; }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct FieldTraits<I> {
  static void load(const Json& j, I& v, LoadContext&) {
    if (!j.is_number_integer()) detail::expected("an integer", j);
    using L = std::numeric_limits<I>;
    bool fits = false;  // no wrapping: 2147483648 is not an int
    if (j.is_number_unsigned()) {
      fits = j.get<std::uint64_t>() <= static_cast<std::uint64_t>(L::max());
    } else {
      const auto x = j.get<std::int64_t>();
      fits = x < 0 ? L::is_signed && x >= static_cast<std::int64_t>(L::min())
                   : static_cast<std::uint64_t>(x) <= static_cast<std::uint64_t>(L::max());
    }
    if (!fits) detail::outOfRange(true, static_cast<long double>(L::min()), static_cast<long double>(L::max()), j);
    v = j.get<I>();
  }
  static Json dump(I v) { return v; }
};

template <class F>
requires std::is_floating_point_v<F>
struct FieldTraits<F> {
  static void load(const Json& j, F& v, LoadContext&) {
    if (!j.is_number()) detail::expected("a number", j);
    using L = std::numeric_limits<F>;
    if (!(std::abs(j.get<long double>()) <= L::max())) detail::outOfRange(false, -L::max(), L::max(), j);
    v = j.get<F>();
  }
  static Json dump(F v) { return v; }
};

template <>
struct FieldTraits<std::string> {
  static void load(const Json& j, std::string& v, LoadContext&) {
    if (!j.is_string()) detail::expected("a string", j);
    v = j.get<std::string>();
  }
  static Json dump(const std::string& v) { return v; }
};

template <>
struct FieldTraits<Vec2> {
  static void load(const Json& j, Vec2& v, LoadContext&);
  static Json dump(Vec2 v) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldTraits<Vec3> {
  static void load(const Json& j, Vec3& v, LoadContext&);
  static Json dump(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldTraits<Color> {
  // [r, g, b] or [r, g, b, a] with components 0..1, or "#rrggbb" / "#rrggbbaa".
  static void load(const Json& j, Color& v, LoadContext&);
  static Json dump(Color v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <NamedEnum E>
struct FieldTraits<E> {
  static void load(const Json& j, E& v, LoadContext&) {
    if (j.is_string()) {
      for (const auto& [name, value] : EnumNames<E>::table) {
        if (j.get<std::string>() == name) {
          v = value;
          return;
        }
      }
    }
    std::string names;
    for (const auto& [name, value] : EnumNames<E>::table) names += (names.empty() ? "" : ", ") + std::string(name);
    detail::expected("one of " + names, j);
  }
  static Json dump(E v) {
    for (const auto& [name, value] : EnumNames<E>::table) {
      if (value == v) return std::string(name);
    }
    return static_cast<long long>(v);
  }
};

template <class V>
struct FieldTraits<std::vector<V>> {
  static void load(const Json& j, std::vector<V>& v, LoadContext& ctx) {
    if (!j.is_array()) detail::expected("an array", j);
    std::vector<V> out(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        FieldTraits<V>::load(j[i], out[i], ctx);
      } catch (const ContentError& e) {
        throw e.within(std::to_string(i));
      }
    }
    v = std::move(out);
  }
  static Json dump(const std::vector<V>& v) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(FieldTraits<V>::dump(e));
    return out;
  }
};

template <DescribedRecord R>
struct FieldTraits<R> {
  static const TypeInfo& info() {
    static const TypeInfo i = [] {
      TypeInfo t;
      t.kind = TypeKind::Record;
      t.type = typeid(R);
      RecordBuilder<R> b(t);
      R::describe(b);
      return t;
    }();
    return i;
  }
  static void load(const Json& j, R& v, LoadContext& ctx) {
    if (!j.is_object()) detail::expected("an object", j);
    for (const auto& [key, value] : j.items()) {
      const FieldInfo* f = info().field(key);
      if (!f || f->readOnly) throw ContentError("a field of this record, not \"" + key + "\"").within(key);
      try {
        f->load(&v, value, ctx);
      } catch (const ContentError& e) {
        throw e.within(key);
      }
    }
  }
  static Json dump(const R& v) {
    Json out = Json::object();
    for (const auto& f : info().fields) out[f.name] = f.dump(&v);
    return out;
  }
};

template <>
struct FieldTraits<Ref<SceneObject>> {
  static void load(const Json& j, Ref<SceneObject>& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) detail::expected("an object id or null", j);
    v = ctx.object(j.get<std::string>());
  }
  static Json dump(const Ref<SceneObject>& v) { return detail::dumpObjectPath(v.get()); }
};

template <>
struct FieldTraits<Ref<Transform>> {
  static void load(const Json& j, Ref<Transform>& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) detail::expected("an object id or null", j);
    v = &ctx.object(j.get<std::string>())->transform();
  }
  static Json dump(const Ref<Transform>& v) { return detail::dumpObjectPath(v ? &v->object() : nullptr); }
};

template <class C>
requires std::derived_from<C, Component>
struct FieldTraits<Ref<C>> {
  static void load(const Json& j, Ref<C>& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) detail::expected("a component or object id, or null", j);
    v = static_cast<C*>(ctx.component(j.get<std::string>(), [](const Component& c) {
      if constexpr (std::is_same_v<C, Component>) {
        return true;  // any component will do
      } else {
        return dynamic_cast<const C*>(&c) != nullptr;
      }
    }));
  }
  static Json dump(const Ref<C>& v) { return detail::dumpObjectPath(v ? &v->object() : nullptr); }
};

template <class A>
requires std::derived_from<A, SharedAsset>
struct FieldTraits<A*> {
  static void load(const Json& j, A*& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) detail::expected("an asset path or null", j);
    SharedAsset* a = ctx.asset(j.get<std::string>());
    v = dynamic_cast<A*>(a);
    if (!v) throw ContentError("an asset of another type than \"" + j.get<std::string>() + "\"");
  }
  static Json dump(const A* v) { return v ? Json(v->assetPath()) : Json(nullptr); }
};

template <>
struct FieldTraits<TemplateRef> {
  static void load(const Json& j, TemplateRef& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = TemplateRef();
      return;
    }
    if (!j.is_string()) detail::expected("a template path or null", j);
    v = ctx.templ(j.get<std::string>());
  }
  static Json dump(const TemplateRef& v) { return v ? Json(v.path()) : Json(nullptr); }
};

// A loaded resource by path (a sprite, a clip). Resource kinds register a loader with the
// content loader; a header for the kind specialises ResourceKind<T> with its kind name.
template <class T>
struct ResourceKind;

template <class T>
class ResourceRef {
 public:
  ResourceRef() = default;
  ResourceRef(std::shared_ptr<const T> r, std::string path) : res_(std::move(r)), path_(std::move(path)) {}
  const T* get() const { return res_.get(); }
  const T* operator->() const { return res_.get(); }
  const T& operator*() const { return *res_; }
  explicit operator bool() const { return res_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::shared_ptr<const T>& shared() const { return res_; }
  friend bool operator==(const ResourceRef& a, const ResourceRef& b) { return a.res_ == b.res_; }

 private:
  std::shared_ptr<const T> res_;
  std::string path_;
};

template <class T>
requires requires { ResourceKind<T>::name; }
struct FieldTraits<ResourceRef<T>> {
  static void load(const Json& j, ResourceRef<T>& v, LoadContext& ctx) {
    if (j.is_null()) {
      v = ResourceRef<T>();
      return;
    }
    if (!j.is_string()) detail::expected(std::string("a ") + ResourceKind<T>::name + " path or null", j);
    auto r = ctx.resource(ResourceKind<T>::name, j.get<std::string>());
    v = ResourceRef<T>(std::static_pointer_cast<const T>(r), j.get<std::string>());
  }
  static Json dump(const ResourceRef<T>& v) { return v ? Json(v.path()) : Json(nullptr); }
};

}  // namespace tarvok

// ---------------------------------------------------------------------------------------------
// Member lists. TARVOK_FIELDS(t, a, b, c) declares t.field("a", &T::a) and so on, in order.

#define TARVOK_DETAIL_PARENS ()
// Up to 256 members a list (4^4 rescans).
#define TARVOK_DETAIL_EXPAND(...) \
  TARVOK_DETAIL_EXPAND3(TARVOK_DETAIL_EXPAND3(TARVOK_DETAIL_EXPAND3(TARVOK_DETAIL_EXPAND3(__VA_ARGS__))))
#define TARVOK_DETAIL_EXPAND3(...) \
  TARVOK_DETAIL_EXPAND2(TARVOK_DETAIL_EXPAND2(TARVOK_DETAIL_EXPAND2(TARVOK_DETAIL_EXPAND2(__VA_ARGS__))))
#define TARVOK_DETAIL_EXPAND2(...) \
  TARVOK_DETAIL_EXPAND1(TARVOK_DETAIL_EXPAND1(TARVOK_DETAIL_EXPAND1(TARVOK_DETAIL_EXPAND1(__VA_ARGS__))))
#define TARVOK_DETAIL_EXPAND1(...) __VA_ARGS__
#define TARVOK_DETAIL_FOR_EACH(step, b, ...) \
  __VA_OPT__(TARVOK_DETAIL_EXPAND(TARVOK_DETAIL_FOR_EACH_ONE(step, b, __VA_ARGS__)))
#define TARVOK_DETAIL_FOR_EACH_ONE(step, b, first, ...) \
  step(b, first) __VA_OPT__(TARVOK_DETAIL_FOR_EACH_AGAIN TARVOK_DETAIL_PARENS(step, b, __VA_ARGS__))
#define TARVOK_DETAIL_FOR_EACH_AGAIN() TARVOK_DETAIL_FOR_EACH_ONE
#define TARVOK_DETAIL_FIELD(b, m) b.field(#m, &std::remove_reference_t<decltype(b)>::Type::m);
#define TARVOK_DETAIL_STATE(b, m) b.state(#m, &std::remove_reference_t<decltype(b)>::Type::m);
#define TARVOK_DETAIL_METHOD(b, m) b.method(#m, &std::remove_reference_t<decltype(b)>::Type::m);

// Fields set by content and shown in dumps.
#define TARVOK_FIELDS(b, ...) TARVOK_DETAIL_FOR_EACH(TARVOK_DETAIL_FIELD, b, __VA_ARGS__)
// Members shown in dumps only.
#define TARVOK_STATE(b, ...) TARVOK_DETAIL_FOR_EACH(TARVOK_DETAIL_STATE, b, __VA_ARGS__)
// Methods that delayed calls and animation events call by name.
#define TARVOK_METHODS(b, ...) TARVOK_DETAIL_FOR_EACH(TARVOK_DETAIL_METHOD, b, __VA_ARGS__)
