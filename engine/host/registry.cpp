/*
 * Keeps the table of registered types, found by name or by C++ type, and loads vectors and colours
 * from JSON. The registry owns each TypeInfo through the name table, and the type table points at
 * the same objects. The loaders check the shape first and then each number; a mismatch goes to
 * detail::expected, which throws a ContentError quoting the JSON it got.
 */
#include "platform/registry.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "platform/parse.h"

namespace tarvok {

// Escapes one segment of a JSON Pointer: "a/b~c" becomes "a~1b~0c". A single pass keeps the added
// tildes from being escaped again.
std::string ContentError::escape(std::string_view segment) {
  std::string out;
  for (char c : segment) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

const FieldInfo* TypeInfo::field(std::string_view n) const {
  for (const auto& f : fields) {
    if (f.name == n) return &f;
  }
  return nullptr;
}

const MethodInfo* TypeInfo::method(std::string_view n) const {
  for (const auto& m : methods) {
    if (m.name == n) return &m;
  }
  return nullptr;
}

// Returns the entry for the caller to fill in. Its address stays good as the tables grow, because
// each TypeInfo has its own allocation.
TypeInfo& TypeRegistry::add(std::string name, TypeKind kind, std::type_index type) {
  if (auto it = byName_.find(name); it != byName_.end()) {
    if (it->second->type != type) throw std::logic_error("two types are registered under the name \"" + name + "\"");
    // The same type again (a second runtime in the same process) keeps the first declaration;
    // the builder then fills a scratch copy that is thrown away.
    static thread_local TypeInfo scratch;
    // All repeats on a thread share this one scratch, so a returned reference holds its contents
    // only until the next repeat.
    scratch = TypeInfo{};
    scratch.name = name;
    return scratch;
  }
  if (byType_.count(type)) throw std::logic_error("a type is registered under two names, the second \"" + name + "\"");
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->kind = kind;
  info->type = type;
  TypeInfo& ref = *info;
  // The raw pointer must be taken before info is moved into the name table, which then owns it.
  byType_[type] = info.get();
  byName_.emplace(std::move(name), std::move(info));
  return ref;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (const auto& [name, info] : byName_) out.push_back(info.get());
  return out;
}

// Built on first use, so registration during static initialisation does not depend on the order of
// source files.
TypeRegistry& types() {
  static TypeRegistry registry;
  return registry;
}

namespace detail {

// Does not return: the loaders rely on the throw and carry on as if their check had passed.
void expected(std::string_view what, const Json& got) {
  throw ContentError(std::string(what) + ", got " + jsonExcerpt(got));
}

// The low bound is printed as signed and the high one as unsigned, so that limits above the signed
// 64-bit range can be shown.
void outOfRange(bool integer, long double lo, long double hi, const Json& got) {
  expected(integer
               ? fmt::format("an integer from {} to {}", static_cast<std::int64_t>(lo), static_cast<std::uint64_t>(hi))
               : fmt::format("a number from {:g} to {:g}", static_cast<double>(lo), static_cast<double>(hi)),
           got);
}

Json dumpObjectPath(const SceneObject* object) { return object ? Json(object->path()) : Json(nullptr); }

}  // namespace detail

namespace {
float number(const Json& j, std::size_t i, std::string_view what) {
  if (!j[i].is_number()) detail::expected(what, j);
  constexpr double kMax = std::numeric_limits<float>::max();
  // Written as a negation so that NaN fails as well. The message quotes the whole array, not just
  // the bad element.
  if (!(std::abs(j[i].get<double>()) <= kMax))
    detail::expected(fmt::format("{} with parts from {:g} to {:g}", what, -kMax, kMax), j);
  return j[i].get<float>();
}
}  // namespace

void FieldTraits<Vec2>::load(const Json& j, Vec2& v, LoadContext&) {
  constexpr std::string_view what = "a 2D vector [x, y]";
  if (!j.is_array() || j.size() != 2) detail::expected(what, j);
  v = {number(j, 0, what), number(j, 1, what)};
}

void FieldTraits<Vec3>::load(const Json& j, Vec3& v, LoadContext&) {
  constexpr std::string_view what = "a vector [x, y] or [x, y, z]";
  if (!j.is_array() || (j.size() != 2 && j.size() != 3)) detail::expected(what, j);
  // With two numbers z becomes 0 and does not keep its earlier value. v is assigned only after
  // each part has passed, so a throw leaves it unchanged.
  v = {number(j, 0, what), number(j, 1, what), j.size() == 3 ? number(j, 2, what) : 0.0f};
}

void FieldTraits<Color>::load(const Json& j, Color& v, LoadContext&) {
  constexpr std::string_view what = "a colour [r, g, b], [r, g, b, a] or \"#rrggbb[aa]\"";
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') detail::expected(what, j);
    float parts[4] = {1, 1, 1, 1};
    // One pass per pair of digits: "#ff8000" has 7 characters, so i runs from 0 to 2 and alpha
    // stays 1. The pair "80" is 128, or about 0.502.
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
      const char hi = s[1 + i * 2], lo = s[2 + i * 2];
      // stoi would stop quietly at a bad second digit, so both are checked first.
      if (!std::isxdigit(static_cast<unsigned char>(hi)) || !std::isxdigit(static_cast<unsigned char>(lo)))
        detail::expected(what, j);
      parts[i] = static_cast<float>(std::stoi(std::string{hi, lo}, nullptr, 16)) / 255.0f;
    }
    v = {parts[0], parts[1], parts[2], parts[3]};
    return;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) detail::expected(what, j);
  // Array parts are taken as they are, without a limit of 0 to 1.
  v = {number(j, 0, what), number(j, 1, what), number(j, 2, what), j.size() == 4 ? number(j, 3, what) : 1.0f};
}

}  // namespace tarvok
