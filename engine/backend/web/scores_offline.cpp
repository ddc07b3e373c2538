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

ScoresClient::ScoresClient(ScoresClientOptions options, Database* db) : options_(std::move(options)), db_(db) {}
ScoresClient::~ScoresClient() = default;
void ScoresClient::queue(std::string_view, std::int64_t) {}
void ScoresClient::refresh(const std::vector<std::string>&) {}
void ScoresClient::poll(Clock::time_point) {}
const LeaderboardView* ScoresClient::figures(std::string_view) const { return nullptr; }
Json ScoresClient::dump() const { return {{"service", options_.url}, {"offline", true}}; }

}  // namespace tarvok::engine
