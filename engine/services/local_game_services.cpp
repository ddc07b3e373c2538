/*
 * Keeps each player's best score per leaderboard in memory, mirrors it to a SQLite file when one
 * can be written, and hands scores to the online client when a service is configured. Signing in
 * takes two steps: start() sets a flag, and the system's end-of-frame call turns that into the
 * signed-in state, asks for fresh boards and raises the event. Until then reported scores are
 * ignored and no transfer runs. A view comes from the service's last page of that board if there
 * is one, otherwise from the local scores.
 */
#include "engine/services/local_game_services.h"

#include <chrono>
#include <cstdlib>

#include "engine/services/install.h"
#include "platform/log.h"

namespace tarvok {

namespace {
constexpr const char* kServicesTag = "services";
}

// Constructor and destructor are defined here because unique_ptr needs Backing as a complete type
// to destroy it.
GameServices::GameServices() : backing_(std::make_unique<Backing>()) {}
GameServices::~GameServices() = default;

// A request only: finishStartUp completes it at the end of the frame, so repeated calls before
// then still raise one event.
void GameServices::start() {
  if (initialized_) return;
  starting_ = true;
}

void GameServices::reportScore(std::string_view leaderboard, std::int64_t score) {
  if (!initialized_) return;
  Backing& b = *backing_;
  // The service hears of every best this device has, also one kept here before it was configured.
  if (b.online) b.online->queue(leaderboard, score);
  auto board = b.boards.find(leaderboard);
  if (board == b.boards.end())
    board = b.boards.emplace(std::string(leaderboard), std::map<std::string, LeaderboardEntry>{}).first;
  auto mine = board->second.find(b.player);
  // An equal score does not replace the old one either, so the earlier time stands, and bestScores
  // ranks ties by it.
  if (mine != board->second.end() && mine->second.score >= score) return;  // not a new best
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Memory is updated before the file, so the score counts for this run even if the write below
  // fails.
  board->second[b.player] = LeaderboardEntry{b.player, score, now};
  if (!b.db) return;
  try {
    b.upsert.bind(1, leaderboard).bind(2, std::string_view(b.player)).bind(3, score).bind(4, now).run();
    b.complained = false;
    engine::dataWritten();
  } catch (const engine::DatabaseError& e) {
    if (!b.complained)
      logError(kServicesTag, "cannot write {} ({}); keeping the score in memory", b.db->file().string(), e.what());
    // Holds the log to one line for a run of failures; the next write that works clears it.
    b.complained = true;
  }
}

// Sorts by score, then by the earlier time: 500 at time 20 comes before 500 at time 30. A negative
// count returns the whole board.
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
  refreshLeaderboards();
}

bool GameServices::hasScoreService() const { return backing_->online != nullptr; }

LeaderboardView GameServices::leaderboardView(std::string_view leaderboard, int count) const {
  if (backing_->online) {
    if (const LeaderboardView* world = backing_->online->figures(leaderboard)) {
      LeaderboardView v = *world;
      // Cuts the copy, so the client's stored page stays whole for a later call with a larger
      // count.
      if (count >= 0 && v.best.size() > static_cast<std::size_t>(count)) v.best.resize(static_cast<std::size_t>(count));
      return v;
    }
  }
  LeaderboardView local;
  local.best = bestScores(leaderboard, count);
  return local;
}

void GameServices::refreshLeaderboards() {
  // Only notes the names; the client starts the reads at its next poll.
  if (initialized_ && backing_->online) backing_->online->refresh(leaderboards);
}

std::uint64_t GameServices::leaderboardsRevision() const { return backing_->online ? backing_->online->revision() : 0; }

namespace engine {

std::unique_ptr<GameServices> GameServicesAccess::open(const std::filesystem::path& file, std::string player,
                                                       std::optional<ScoresClientOptions> online) {
  auto s = std::make_unique<GameServices>();
  GameServices::Backing& b = *s->backing_;
  b.player = std::move(player);
  // Called once on either path, after b.db is settled, because the client keeps the raw pointer
  // (null for memory only). Backing declares online after db, so the client is destroyed before
  // the database it uses.
  auto connect = [&] {
    if (!online) return;
    online->player = b.player;
    b.online = std::make_unique<ScoresClient>(std::move(*online), b.db.get());
  };
  if (file.empty()) {
    connect();
    return s;
  }
  auto setup = [&](Database& d) {
    // Starts from nothing, so rows from an earlier run of setup cannot linger.
    b.boards.clear();
    d.requireOnlyTables({"scores", "pending", "reported", "identity"});  // with the score service's
    if (d.readOnly()) {
      // A read-only file cannot be given the table, so one without it simply yields no scores.
      if (d.pragma("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'scores'") == "0") return;
    } else {
      // The upsert's ON CONFLICT clause depends on this primary key.
      d.exec(
          "CREATE TABLE IF NOT EXISTS scores(leaderboard TEXT NOT NULL, player TEXT NOT NULL, "
          "score INTEGER NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(leaderboard, player))");
    }
    const int tooLong = d.readRows("scores", "leaderboard, player, score, time", [&](Statement& all) {
      LeaderboardEntry e{all.text(1), all.int64(2), all.int64(3)};
      b.boards[all.text(0)][e.player] = e;
    });
    if (tooLong > 0)
      logWarning(kServicesTag, "{}: {} score(s) with a name longer than 1 MB ignored", d.file().string(), tooLong);
    if (d.readOnly()) return;
    ScoresClient::createTables(d);
    // The WHERE clause repeats reportScore's rule in the file: a row already there with an equal
    // or higher score keeps its score and time.
    b.upsert = Statement(d.handle(),
                         "INSERT INTO scores(leaderboard, player, score, time) VALUES(?1, ?2, ?3, ?4) "
                         "ON CONFLICT(leaderboard, player) DO UPDATE SET score = excluded.score, "
                         "time = excluded.time WHERE excluded.score > scores.score");
  };
  b.db = Database::open(file, setup, kServicesTag);
  // A failed open may have read some rows already; they are dropped.
  if (!b.db) b.boards.clear();
  // Setup returned before preparing the upsert for a read-only file, so no statement is left on
  // the closed database.
  if (b.db && b.db->readOnly()) b.db.reset();  // its scores, and new ones in memory only
  if (b.db) {
    // The file holds the player's token for the score service: for its owner's eyes only.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      // With an error code, a side file that does not exist is passed over instead of throwing.
      std::error_code ec;
      std::filesystem::permissions(file.string() + suffix,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ec);
    }
  }
  connect();
  return s;
}

void GameServicesAccess::poll(GameServices& s) {
  if (s.initialized_ && s.backing_->online) s.backing_->online->poll();
}

void GameServicesAccess::finishStartUp(GameServices& s) {
  if (!s.starting_) return;
  // Both flags change before the event, so a handler can report scores at once and cannot set off
  // a second sign-in. The refresh above all needs initialized_, which it checks.
  s.starting_ = false;
  s.initialized_ = true;
  logInfo(kServicesTag, "signed in as {}", s.backing_->player);
  s.refreshLeaderboards();
  s.userLoginSucceeded.invoke();
}

Json GameServicesSystem::dump() const {
  Json boards = Json::object();
  // Shows the boards named in the leaderboards list; a score reported to another name is kept but
  // does not appear here.
  for (const auto& name : services_->leaderboards) {
    Json list = Json::array();
    for (const auto& e : services_->bestScores(name)) list.push_back({{"player", e.player}, {"score", e.score}});
    boards[name] = list;
  }
  Json out{{"initialized", services_->initialized()},
           {"leaderboardsShown", services_->leaderboardsShown()},
           {"leaderboards", boards}};
  if (ScoresClient* online = GameServicesAccess::scoresClient(*services_)) out["online"] = online->dump();
  return out;
}

// Does nothing when the system is already there. With no data folder, or one that cannot be made,
// the path stays empty and open keeps the boards in memory.
void installGameServices(Runtime& runtime) {
  if (runtime.system<GameServicesSystem>()) return;
  std::filesystem::path file;
  if (const auto& dir = runtime.config().dataDir; !dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec) file = dir / "leaderboards.db";
  }
  const char* user = std::getenv("USER");
  std::optional<ScoresClientOptions> online;
  if (const std::string& url = runtime.config().scoresService; !url.empty()) {
    if (auto error = checkScoresServiceUrl(url)) {
      logError(kServicesTag, "score service {}; the leaderboards stay on this device", *error);
    } else {
      online = ScoresClientOptions{};
      online->url = url;
      logInfo(kServicesTag, "best scores go to {}", url);
    }
  }
  runtime.addSystem(std::make_unique<GameServicesSystem>(
      GameServicesAccess::open(file, user && *user ? std::string(user) : std::string("Player"), std::move(online))));
}

}  // namespace engine

GameServices& gameServices() {
  if (engine::Runtime::exists()) {
    if (auto* s = engine::Runtime::current().system<engine::GameServicesSystem>()) return s->services();
  }
  // Stands in when there is no runtime or no system. No end-of-frame call reaches it, so its
  // start-up is never finished and scores reported to it are dropped.
  static GameServices signedOut;
  return signedOut;
}

}  // namespace tarvok
