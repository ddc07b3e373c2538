#include "engine/services/local_game_services.h"

#include <chrono>
#include <cstdlib>

#include "engine/services/install.h"
#include "platform/log.h"

namespace tarvok {

namespace {
constexpr const char* kTag = "services";
}

GameServices::GameServices() : backing_(std::make_unique<Backing>()) {}
GameServices::~GameServices() = default;

void GameServices::start() {
  if (initialized_) return;
  starting_ = true;
}

void GameServices::reportScore(std::string_view leaderboard, std::int64_t score) {
  if (!initialized_) return;
  Backing& b = *backing_;
  auto board = b.boards.find(leaderboard);
  if (board == b.boards.end())
    board = b.boards.emplace(std::string(leaderboard), std::map<std::string, LeaderboardEntry>{}).first;
  auto mine = board->second.find(b.player);
  if (mine != board->second.end() && mine->second.score >= score) return;  // not a new best
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  board->second[b.player] = LeaderboardEntry{b.player, score, now};
  if (!b.db) return;
  try {
    b.upsert.bind(1, leaderboard).bind(2, std::string_view(b.player)).bind(3, score).bind(4, now).run();
    b.complained = false;
    engine::dataWritten();
  } catch (const engine::DatabaseError& e) {
    if (!b.complained)
      logError(kTag, "cannot write {} ({}); keeping the score in memory", b.db->file().string(), e.what());
    b.complained = true;
  }
}

std::vector<LeaderboardEntry> GameServices::bestScores(std::string_view leaderboard, int count) const {
  std::vector<LeaderboardEntry> out;
  auto board = backing_->boards.find(leaderboard);
  if (board == backing_->boards.end()) return out;
  for (const auto& [player, entry] : board->second) out.push_back(entry);
  std::stable_sort(out.begin(), out.end(), [](const LeaderboardEntry& a, const LeaderboardEntry& b) {
    return a.score != b.score ? a.score > b.score : a.time < b.time;
  });
  if (count >= 0 && out.size() > static_cast<std::size_t>(count)) out.resize(static_cast<std::size_t>(count));
  return out;
}

void GameServices::showLeaderboards() {
  if (!initialized_) return;
  shown_ = true;
}

namespace engine {

std::unique_ptr<GameServices> GameServicesAccess::open(const std::filesystem::path& file, std::string player) {
  auto s = std::make_unique<GameServices>();
  GameServices::Backing& b = *s->backing_;
  b.player = std::move(player);
  if (file.empty()) return s;
  auto setup = [&](Database& d) {
    b.boards.clear();
    d.exec(
        "CREATE TABLE IF NOT EXISTS scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL, "
        "score INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(leaderboard, player))");
    Statement all(d.handle(), "SELECT leaderboard, player, score, time FROM scores");
    while (all.step()) {
      LeaderboardEntry e{all.text(1), all.int64(2), all.int64(3)};
      b.boards[all.text(0)][e.player] = e;
    }
    b.upsert = Statement(d.handle(),
                         "INSERT INTO scores(leaderboard, player, score, time) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(leaderboard, player) DO UPDATE SET score = excluded.score, "
                         "time = excluded.time WHERE excluded.score > scores.score");
  };
  b.db = Database::open(file, setup, kTag);
  if (!b.db) b.boards.clear();
  return s;
}

void GameServicesAccess::finishStartUp(GameServices& s) {
  if (!s.starting_) return;
  s.starting_ = false;
  s.initialized_ = true;
  logInfo(kTag, "signed in as {}", s.backing_->player);
  s.userLoginSucceeded.invoke();
}

Json GameServicesSystem::dump() const {
  Json boards = Json::object();
  for (const auto& name : services_->leaderboards) {
    Json list = Json::array();
    for (const auto& e : services_->bestScores(name)) list.push_back({{"player", e.player}, {"score", e.score}});
    boards[name] = list;
  }
  return {{"initialized", services_->initialized()},
          {"leaderboardsShown", services_->leaderboardsShown()},
          {"leaderboards", boards}};
}

void installGameServices(Runtime& runtime) {
  if (runtime.system<GameServicesSystem>()) return;
  std::filesystem::path file;
  if (const auto& dir = runtime.config().dataDir; !dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec) file = dir / "leaderboards.db";
  }
  const char* user = std::getenv("USER");
  runtime.addSystem(std::make_unique<GameServicesSystem>(
      GameServicesAccess::open(file, user && *user ? std::string(user) : std::string("Player"))));
}

}  // namespace engine

GameServices& gameServices() {
  if (engine::Runtime::exists()) {
    if (auto* s = engine::Runtime::current().system<engine::GameServicesSystem>()) return s->services();
  }
  static GameServices signedOut;
  return signedOut;
}

}  // namespace tarvok
