#pragma once
// The game's side of the online leaderboards (docs/scores-service.md): reports and reads over
// HTTP with libcurl's multi interface, driven a step at a time from the main loop, never blocking
// it. Reports wait in leaderboards.db until the service has accepted them, so a score made
// offline, or in a run that was killed, arrives later.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/store/database.h"
#include "platform/game_services.h"
#include "platform/registry.h"

namespace tarvok::engine {

struct ScoresClientOptions {
  std::string url;     // "https://host[:port][/prefix]"; plain http only to this machine
  std::string player;  // the name the service shows on its boards
  // Failed attempts wait firstRetry, then twice as long each time, up to lastRetry.
  std::chrono::milliseconds firstRetry{2000};
  std::chrono::milliseconds lastRetry{std::chrono::minutes(5)};
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds timeout{8000};
};

// Why the address cannot be used (not http(s), or plain http to another machine), or nothing.
std::optional<std::string> checkScoresServiceUrl(const std::string& url);

// The score service's address: the "scoresService" of game_services.json in the user's config
// folder if it names one, else of the one in the content folder. Empty: none (local boards only).
// A broken file is logged and counts as naming none.
std::string readScoresServiceAddress(const std::filesystem::path& contentFile,
                                     const std::optional<std::filesystem::path>& userFile);
// $TARVOK_CONFIG_DIR, else $XDG_CONFIG_HOME/tarvok, else ~/.config/tarvok, then game_services.json.
std::optional<std::filesystem::path> userGameServicesFile();

class ScoresClient {
 public:
  using Clock = std::chrono::steady_clock;

  // `db` (may be null: everything is kept in memory for the run) must hold the client's tables.
  ScoresClient(ScoresClientOptions options, Database* db);
  ~ScoresClient();
  ScoresClient(const ScoresClient&) = delete;
  ScoresClient& operator=(const ScoresClient&) = delete;

  static void createTables(Database& db);

  const std::string& url() const { return options_.url; }
  // Keeps the score for the service unless it already has this one or a higher one; on disk
  // before this returns.
  void queue(std::string_view board, std::int64_t score);
  // Asks for the boards' current figures; they arrive during later polls.
  void refresh(const std::vector<std::string>& boards);
  // Moves the transfers along and starts the ones that are due. Never blocks.
  void poll(Clock::time_point now = Clock::now());

  // The figures last fetched for a board, null when there are none or the last fetch failed.
  const LeaderboardView* figures(std::string_view board) const;
  std::uint64_t revision() const { return revision_; }
  std::size_t pendingCount() const { return pending_.size(); }
  Json dump() const;
  // Tests wait less between attempts.
  void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last) {
    options_.firstRetry = first;
    options_.lastRetry = last;
  }

  struct Transfer;

 private:
  void start(std::unique_ptr<Transfer> t);
  void finished(Transfer& t, int curlCode, long status, Clock::time_point now);
  void failed(const std::string& why, const std::string& retryAfter, Clock::time_point now);
  void succeeded();
  void forgetToken();
  void saveToken(const std::string& token, const std::string& player);
  void accepted(const std::string& board, std::int64_t sent, std::int64_t best);
  void dropPending(const std::string& board, std::int64_t upTo);
  void readPage(const std::string& board, const Json& page);
  template <class F>
  void write(F&& f);
  std::string endpoint(const std::string& path) const;

  ScoresClientOptions options_;
  Database* db_;
  void* multi_ = nullptr;  // CURLM
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::string token_;
  std::map<std::string, std::int64_t, std::less<>> pending_;   // board -> score to send
  std::map<std::string, std::int64_t, std::less<>> reported_;  // board -> best the service has
  std::set<std::string, std::less<>> wanted_;                  // boards to fetch
  std::map<std::string, LeaderboardView, std::less<>> views_;
  std::uint64_t revision_ = 0;
  int failures_ = 0;
  Clock::time_point nextAttempt_{};
  std::minstd_rand jitter_;
  bool complainedDisk_ = false;
  Statement upsertPending_, deletePending_, upsertReported_, saveIdentity_, deleteIdentity_;
};

}  // namespace tarvok::engine
