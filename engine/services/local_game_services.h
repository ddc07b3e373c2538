#pragma once
// Game services: the player of this device, scores in leaderboards.db in the data folder, and
// when a score service is configured, its client (scores_client.h).

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/host/runtime.h"
#include "engine/services/scores_client.h"
#include "engine/store/database.h"
#include "platform/game_services.h"

namespace tarvok {

struct GameServices::Backing {
  std::string player = "Player";
  std::unique_ptr<engine::Database> db;  // null: the boards live in memory for this run
  engine::Statement upsert;
  // board -> player -> best entry; mirrors the file.
  std::map<std::string, std::map<std::string, LeaderboardEntry>, std::less<>> boards;
  bool complained = false;
  std::unique_ptr<engine::ScoresClient> online;  // null: no score service, local boards only
};

}  // namespace tarvok

namespace tarvok::engine {

class GameServicesAccess {
 public:
  // Services whose boards are kept in this file (in memory when the path is empty), reporting to
  // a score service when `online` names one.
  static std::unique_ptr<GameServices> open(const std::filesystem::path& file, std::string player,
                                            std::optional<ScoresClientOptions> online = std::nullopt);
  // The score service's transfers, once a frame after sign-in.
  static void poll(GameServices& s);
  static ScoresClient* scoresClient(GameServices& s) { return s.backing_->online.get(); }
  // Raises the sign-in event of a start-up requested this frame.
  static void finishStartUp(GameServices& s);
  static void closeLeaderboards(GameServices& s) { s.shown_ = false; }
};

class GameServicesSystem : public System {
 public:
  explicit GameServicesSystem(std::unique_ptr<GameServices> services) : services_(std::move(services)) {}
  GameServices& services() { return *services_; }
  void endOfFrame() override {
    GameServicesAccess::finishStartUp(*services_);
    GameServicesAccess::poll(*services_);
  }
  // The leaderboards' database closes (waiting reports are in it already); the boards go on in memory.
  void closeFiles() override { services_ = GameServicesAccess::open({}, "Player"); }
  const char* dumpName() const override { return "gameServices"; }
  Json dump() const override;

 private:
  std::unique_ptr<GameServices> services_;
};

}  // namespace tarvok::engine
