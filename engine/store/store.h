#pragma once
// The engine side of the settings store: opening it on disk and the runtime system that owns it.

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/host/runtime.h"
#include "engine/store/database.h"
#include "platform/store.h"

namespace tarvok {

// Where the store's rows live on disk.
struct SettingsStore::Backing {
  std::unique_ptr<engine::Database> db;
  engine::Statement upsert;
  engine::Statement erase;
  engine::Statement begin;
  engine::Statement commit;
  engine::Statement rollback;
  // Keys whose last change has not reached the disk yet; written with the next write.
  std::set<std::string, std::less<>> unsaved;
  bool complained = false;

  void persist(const std::map<std::string, SettingsStore::Value, std::less<>>& values);
};

}  // namespace tarvok

namespace tarvok::engine {

// A store backed by the SQLite file (created when missing). A file that cannot be read is moved
// aside and a fresh one made; when no file can be used at all the store keeps its values in memory.
std::unique_ptr<SettingsStore> openSettingsStore(const std::filesystem::path& file);

class StoreAccess {
 public:
  static SettingsStore::Backing* backing(SettingsStore& s) { return s.backing_.get(); }
  static void setBacking(SettingsStore& s, std::unique_ptr<SettingsStore::Backing> b);
  static std::map<std::string, SettingsStore::Value, std::less<>>& values(SettingsStore& s) { return s.values_; }
};

class StoreSystem : public System {
 public:
  explicit StoreSystem(std::unique_ptr<SettingsStore> store) : store_(std::move(store)) {}
  SettingsStore& store() { return *store_; }

  // The database closes; the values stay in memory.
  void closeFiles() override { StoreAccess::setBacking(*store_, nullptr); }
  const char* dumpName() const override { return "store"; }
  // The stored values by key.
  Json dump() const override;

 private:
  std::unique_ptr<SettingsStore> store_;
};

}  // namespace tarvok::engine
