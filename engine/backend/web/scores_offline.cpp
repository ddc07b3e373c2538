// The browser build's score client: the leaderboards stay on this device (the desktop's client
// talks HTTP through libcurl, which the browser build does not have). The tables are the same,
// so the file stays one the desktop's client reads.

#include "engine/services/scores_client.h"

namespace tarvok::engine {

struct ScoresClient::Transfer {};

std::optional<std::string> checkScoresServiceUrl(const std::string&) {
  return std::string("cannot be reached from the browser build");
}

std::string readScoresServiceAddress(const std::filesystem::path&, const std::optional<std::filesystem::path>&) {
  return {};
}

std::optional<std::filesystem::path> userGameServicesFile() { return std::nullopt; }

void ScoresClient::createTables(Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS pending(leaderboard TEXT PRIMARY KEY NOT NULL, score INTEGER NOT NULL, "
      "made INTEGER NOT NULL)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS reported(service TEXT NOT NULL, leaderboard TEXT NOT NULL, score INTEGER NOT NULL, "
      "PRIMARY KEY(service, leaderboard))");
  db.exec("CREATE TABLE IF NOT EXISTS identity(service TEXT PRIMARY KEY NOT NULL, token TEXT NOT NULL)");
}

ScoresClient::ScoresClient(ScoresClientOptions options, Database* db) : options_(std::move(options)), db_(db) {}
ScoresClient::~ScoresClient() = default;
void ScoresClient::queue(std::string_view, std::int64_t) {}
void ScoresClient::refresh(const std::vector<std::string>&) {}
void ScoresClient::poll(Clock::time_point) {}
const LeaderboardView* ScoresClient::figures(std::string_view) const { return nullptr; }
Json ScoresClient::dump() const { return {{"service", options_.url}, {"offline", true}}; }

}  // namespace tarvok::engine
