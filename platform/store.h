#pragma once
// The settings store: ints, floats and strings under keys, kept across runs; and the JSON form of
// plain records that the game keeps in it.
//
// Values live in memory and every write goes to disk at once (docs/saves.md). When the disk refuses
// a write, the store keeps the value in memory, logs once and tries again with the next write, so
// the game never stops over its save file. Reading a key with another type than it was written
// with gives the fallback.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "platform/registry.h"

namespace tarvok {

namespace engine {
class StoreAccess;
}

class SettingsStore {
 public:
  using Value = std::variant<int, float, std::string>;

  // A store in memory only (no data folder); the engine's stores also write to disk.
  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool hasKey(std::string_view key) const;
  int getInt(std::string_view key, int fallback = 0) const;
  float getFloat(std::string_view key, float fallback = 0) const;
  std::string getString(std::string_view key, std::string_view fallback = {}) const;

  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  void deleteKey(std::string_view key);

  // True while everything written has reached the disk (false for a store in memory).
  bool onDisk() const;
  const std::map<std::string, Value, std::less<>>& values() const { return values_; }

  struct Backing;  // the engine's

 private:
  friend class engine::StoreAccess;
  void write(std::string_view key, Value value);

  std::map<std::string, Value, std::less<>> values_;
  std::unique_ptr<Backing> backing_;
};

// The running game's store; a store in memory when the game has no data folder.
SettingsStore& settingsStore();

// A plain record (a struct with describe()) as compact JSON: members in declaration order, no
// white space. Nested records and arrays are written compactly too.
template <DescribedRecord R>
std::string toJson(const R& record) {
  std::string out = "{";
  bool first = true;
  for (const FieldInfo& f : FieldTraits<R>::info().fields) {
    if (!first) out += ',';
    first = false;
    out += Json(f.name).dump(-1, ' ', false, Json::error_handler_t::replace);
    out += ':';
    out += f.dump(&record).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out += '}';
  return out;
}

}  // namespace tarvok
