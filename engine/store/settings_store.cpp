/*
 * Keeps the settings as a map in memory and, when a database is attached, mirrors each change into
 * its settings table. Getters read the map alone; setters and deleteKey change the map first, add
 * the key to unsaved and then call persist, which copies the current state of those keys to disk.
 * openSettingsStore fills the map from the file before it attaches the Backing. Without a Backing
 * the same calls work on the map only. installStore hands the store to the runtime, and
 * settingsStore finds it there.
 */
#include <cmath>
#include <limits>

#include "engine/store/install.h"
#include "engine/store/store.h"
#include "platform/log.h"

namespace tarvok {

namespace {
constexpr const char* kStoreTag = "store";
}

// Defined here because the unique_ptr to Backing needs the complete type to destroy it, and
// store.h supplies that.
SettingsStore::SettingsStore() = default;
SettingsStore::~SettingsStore() = default;

bool SettingsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

// The stored type must match, as nothing is converted: after setFloat("volume", 1.0f),
// getInt("volume", 5) gives 5, just as for an absent key.
int SettingsStore::getInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : fallback;
}

float SettingsStore::getFloat(std::string_view key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : fallback;
}

std::string SettingsStore::getString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(fallback);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(fallback);
}

void SettingsStore::setInt(std::string_view key, int value) { write(key, value); }
void SettingsStore::setFloat(std::string_view key, float value) { write(key, value); }
void SettingsStore::setString(std::string_view key, std::string_view value) { write(key, std::string(value)); }

void SettingsStore::deleteKey(std::string_view key) {
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
  if (backing_) {
    // Recorded even when the map had no such key: persist then runs a DELETE that matches no row.
    backing_->unsaved.emplace(key);
    backing_->persist(values_);
  }
}

// unsaved holds keys, not values, so repeated changes collapse: if a key is set to 1, 2 and 3
// while the file refuses writes, the next successful persist stores one row with 3.
void SettingsStore::write(std::string_view key, Value value) {
  if (auto it = values_.find(key); it != values_.end()) {
    it->second = std::move(value);
  } else {
    values_.emplace(std::string(key), std::move(value));
  }
  if (backing_) {
    backing_->unsaved.emplace(key);
    backing_->persist(values_);
  }
}

// False for a store without a database as well as while a change is waiting.
bool SettingsStore::onDisk() const { return backing_ && backing_->unsaved.empty(); }

void SettingsStore::Backing::persist(const std::map<std::string, SettingsStore::Value, std::less<>>& values) {
  // Everything not yet on disk goes in one transaction, so a retry after a refused write cannot
  // leave half of it behind.
  try {
    begin.run();
    try {
      for (const std::string& key : unsaved) {
        auto it = values.find(key);
        if (it == values.end()) {
          erase.bind(1, std::string_view(key)).run();
          continue;
        }
        upsert.bind(1, std::string_view(key));
        std::visit(
            [&](const auto& v) {
              using V = std::decay_t<decltype(v)>;
              if constexpr (std::is_same_v<V, int>) {
                upsert.bind(2, static_cast<std::int64_t>(v));
              } else if constexpr (std::is_same_v<V, float>) {
                upsert.bind(2, static_cast<double>(v));
              } else {
                upsert.bind(2, std::string_view(v));
              }
            },
            it->second);
        upsert.run();
      }
      commit.run();
    } catch (...) {
      try {
        rollback.run();
      } catch (const engine::DatabaseError&) {
        // Nothing was begun, or SQLite rolled back on its own.
      }
      // Goes to the outer handler, which leaves unsaved as it is for the next change; an exception
      // other than DatabaseError leaves persist.
      throw;
    }
    if (complained) logInfo(kStoreTag, "{} takes writes again; nothing was lost", db->file().string());
    // The keys may be forgotten only once COMMIT has succeeded; clearing them earlier would leave
    // a retry with nothing to write.
    unsaved.clear();
    complained = false;
    engine::dataWritten();
  } catch (const engine::DatabaseError& e) {
    if (!complained) {
      logError(kStoreTag, "cannot write {} ({}); keeping the settings in memory and trying again on the next change",
               db->file().string(), e.what());
      complained = true;
    }
  }
}

namespace engine {

void StoreAccess::setBacking(SettingsStore& s, std::unique_ptr<SettingsStore::Backing> b) { s.backing_ = std::move(b); }

std::unique_ptr<SettingsStore> openSettingsStore(const std::filesystem::path& file) {
  auto store = std::make_unique<SettingsStore>();
  auto backing = std::make_unique<SettingsStore::Backing>();
  auto& values = StoreAccess::values(*store);
  auto setup = [&](Database& d) {
    // Setup can run again on a fresh file after a broken one was moved aside, so rows already read
    // from the first must go.
    values.clear();
    d.requireOnlyTables({"settings"});
    if (d.readOnly()) {
      // Nothing to read from a file without our table, and nothing may be made in it.
      if (d.pragma("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'settings'") == "0") return;
    } else {
      // The value column has no declared type, so SQLite keeps each value's own storage class:
      // 1.0f comes back as SQLITE_FLOAT, not as an integer, and the switch below relies on that.
      d.exec("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL)");
    }
    const int tooLong = d.readRows("settings", "key, value", [&](Statement& all) {
      std::string key = all.text(0);
      switch (all.columnType(1)) {
        case SQLITE_INTEGER: {
          const std::int64_t v = all.int64(1);
          // A number outside int's range is held at the nearest limit instead of wrapping:
          // 3000000000 reads as 2147483647.
          values[key] = static_cast<int>(
              std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
          break;
        }
        case SQLITE_FLOAT:
          values[key] = static_cast<float>(all.real(1));
          break;
        case SQLITE_TEXT:
          values[key] = all.text(1);
          break;
        default:
          break;  // not a kind we write: the key reads as absent
      }
    });
    if (tooLong > 0)
      logWarning(kStoreTag, "{}: {} stored value(s) longer than 1 MB cannot be settings; ignored", d.file().string(),
                 tooLong);
    if (d.readOnly()) return;
    backing->upsert = Statement(d.handle(),
                                "INSERT INTO settings(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    backing->erase = Statement(d.handle(), "DELETE FROM settings WHERE key = ?1");
    // IMMEDIATE takes the write lock at once, so a file locked by another connection refuses here,
    // before any row is touched.
    backing->begin = Statement(d.handle(), "BEGIN IMMEDIATE");
    backing->commit = Statement(d.handle(), "COMMIT");
    backing->rollback = Statement(d.handle(), "ROLLBACK");
  };
  backing->db = Database::open(file, setup, kStoreTag);
  if (!backing->db) {
    // A setup that failed partway may have left some rows in the map; the store must start empty.
    values.clear();
    return store;
  }
  // backing goes out of scope on this return and closes the database, so onDisk stays false.
  if (backing->db->readOnly()) return store;  // its values, and changes in memory only
  StoreAccess::setBacking(*store, std::move(backing));
  return store;
}

Json StoreSystem::dump() const {
  Json out = Json::object();
  for (const auto& [key, value] : store_->values()) {
    std::visit([&, &key = key](const auto& v) { out[key] = v; }, value);
  }
  return out;
}

void installStore(Runtime& runtime) {
  // A second call leaves the installed store and its values alone.
  if (runtime.system<StoreSystem>()) return;
  std::unique_ptr<SettingsStore> store;
  const auto& dir = runtime.config().dataDir;
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
      logError(kStoreTag, "cannot create the data folder {} ({}); settings stay in memory", dir.string(), ec.message());
    else
      store = openSettingsStore(dir / "settings.db");
  }
  if (!store) store = std::make_unique<SettingsStore>();
  runtime.addSystem(std::make_unique<StoreSystem>(std::move(store)));
}

}  // namespace engine

// The fallback lasts for the whole process and is separate from the runtime's store: values set in
// it before a runtime exists are not carried over.
SettingsStore& settingsStore() {
  if (engine::Runtime::exists()) {
    if (auto* s = engine::Runtime::current().system<engine::StoreSystem>()) return s->store();
  }
  static SettingsStore memoryOnly;
  return memoryOnly;
}

}  // namespace tarvok
