#pragma once
// The boards in Redis. Keys:
//   board:<name>      sorted set: member a player id, score the best score with the time it was
//                     first reached in the low bits (earlier ranks first on a tie)
//   token:<sha256>    string: the player id of the token with this hash (the token itself is never kept)
//   player:<id>       string: the player's display name

#include <chrono>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/redis.h"

namespace tarvok::scores {

struct RankedEntry {
  std::int64_t rank = 0;  // 1 for the best
  std::string player;     // display name
  std::int64_t score = 0;
};

struct PlayerStanding {
  std::int64_t rank = 0;
  std::int64_t score = 0;
  std::vector<RankedEntry> around;  // the neighbours above and below, the player included
};

struct BoardPage {
  std::int64_t players = 0;  // on the board
  std::vector<RankedEntry> top;
  std::optional<PlayerStanding> you;
};

struct Registration {
  std::string token;
  std::string player;  // the public id
};

struct ReportResult {
  std::int64_t best = 0;
  bool improved = false;
};

// Sorted-set value of a score reached at a time: score in the high bits, the inverted minute of
// reaching it in the low 29, so a tie ranks the earlier first and an equal score reported later
// is not "greater" (ZADD GT keeps the first).
std::int64_t encodeScore(std::int64_t score, std::chrono::system_clock::time_point when);
std::int64_t decodeScore(std::int64_t stored);

class ScoreStore {
 public:
  explicit ScoreStore(Redis& redis) : redis_(redis) {}

  Registration registerPlayer(const std::string& name);
  // The player id of a token, or empty when the service never issued it.
  std::optional<std::string> playerForToken(const std::string& token);
  ReportResult report(const std::string& board, const std::string& player, std::int64_t score);
  // `player` empty: the top only.
  BoardPage page(const std::string& board, int top, int around, const std::string& player);

 private:
  std::vector<RankedEntry> entries(const RedisReply& withScores, std::int64_t firstRank);
  void fillNames(std::vector<RankedEntry*>& entries);

  Redis& redis_;
  // Tokens and names never change once issued: both are cached (bounded, and for a minute, so
  // that a Redis that lost its data is noticed and its players join again) to spare round trips.
  struct Cached {
    std::string value;
    std::chrono::steady_clock::time_point until;
  };
  std::shared_mutex cacheMutex_;
  std::unordered_map<std::string, Cached> tokenCache_;  // token hash -> player id
  std::unordered_map<std::string, Cached> nameCache_;   // player id -> name
};

}  // namespace tarvok::scores
