/*
 * Keeps players, tokens and best scores in Redis and turns its replies into ranked pages. A score
 * is packed with the minute it was reached into one number, so that Redis's own ordering settles
 * ties. Rows come off a board carrying player ids, and page() swaps these for names as its last
 * step. One lock guards both caches and is not held during Redis calls, which may suspend or
 * sleep.
 */
#include "server/score_store.h"

#include <charconv>
#include <cmath>

#include "server/token.h"

namespace tarvok::scores {

namespace {

// A sorted set keeps scores as doubles, exact for whole numbers up to 2^53. With 29 bits spent on
// time, 24 are left: scores beyond about 16.7 million either way start to lose the minute.
constexpr int kTimeBits = 29;
constexpr std::int64_t kTimeMask = (std::int64_t{1} << kTimeBits) - 1;
constexpr std::int64_t kEpoch = 1'704'067'200;  // 2024-01-01 UTC: minutes count from here
constexpr std::size_t kCacheLimit = 200'000;
constexpr std::chrono::seconds kCacheFor{60};

std::string boardKey(const std::string& board) { return "board:" + board; }

std::int64_t parseStored(const std::string& text) {
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc()) throw RedisCommandError("a board holds a score that is not a number: " + text);
  return static_cast<std::int64_t>(std::llround(v));
}

}  // namespace

// Score 5 reached 10 minutes after kEpoch becomes 5 * 2^29 + (536870911 - 10) = 3221225461; a
// minute later it is one less and ranks below. Ties within one minute are equal, and Redis orders
// them by player id. A clock before kEpoch counts as minute 0.
std::int64_t encodeScore(std::int64_t score, std::chrono::system_clock::time_point when) {
  const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  const std::int64_t minute = std::clamp<std::int64_t>((seconds - kEpoch) / 60, 0, kTimeMask);
  return (score << kTimeBits) | (kTimeMask - minute);
}

// The shift rounds down, so negative scores come back intact too: the time bits only add to score
// * 2^29 and never reach the next score.
std::int64_t decodeScore(std::int64_t stored) { return stored >> kTimeBits; }

Registration ScoreStore::registerPlayer(const std::string& name) {
  for (;;) {
    Registration r{randomHex(32), randomHex(8)};
    const auto replies = redis_.run(RedisCommand{"SET", "player:" + r.player, name, "NX"});
    if (replies.nil()) continue;  // an id already taken (one in 2^64): draw another
    const auto token = redis_.run(RedisCommand{"SET", "token:" + sha256Hex(r.token), r.player, "NX"});
    if (token.nil()) continue;
    std::lock_guard lock(cacheMutex_);
    if (nameCache_.size() >= kCacheLimit) nameCache_.clear();
    nameCache_[r.player] = Cached{name, std::chrono::steady_clock::now() + kCacheFor};
    return r;
  }
}

std::optional<std::string> ScoreStore::playerForToken(const std::string& token) {
  const std::string hash = sha256Hex(token);
  {
    std::shared_lock lock(cacheMutex_);
    if (auto it = tokenCache_.find(hash);
        it != tokenCache_.end() && std::chrono::steady_clock::now() < it->second.until)
      return it->second.value;
  }
  const RedisReply id = redis_.run(RedisCommand{"GET", "token:" + hash});
  if (id.kind != RedisReply::Kind::String) return std::nullopt;
  std::lock_guard lock(cacheMutex_);
  if (tokenCache_.size() >= kCacheLimit) tokenCache_.clear();
  tokenCache_[hash] = Cached{id.text, std::chrono::steady_clock::now() + kCacheFor};
  return id.text;
}

ReportResult ScoreStore::report(const std::string& board, const std::string& player, std::int64_t score) {
  const std::string key = boardKey(board);
  // CH makes ZADD count a raised score as well as a new one, which is what `improved` reads.
  // ZSCORE follows in the same pipeline, so it already sees this report.
  const auto replies = redis_.run(std::vector<RedisCommand>{
      {"ZADD", key, "GT", "CH", std::to_string(encodeScore(score, std::chrono::system_clock::now())), player},
      {"ZSCORE", key, player}});
  ReportResult r;
  r.improved = replies[0].integer > 0;
  r.best = replies[1].kind == RedisReply::Kind::String ? decodeScore(parseStored(replies[1].text)) : score;
  return r;
}

std::vector<RankedEntry> ScoreStore::entries(const RedisReply& withScores, std::int64_t firstRank) {
  std::vector<RankedEntry> out;
  // Members and scores alternate: with firstRank 11, the pair at i = 4 gets rank 13.
  for (std::size_t i = 0; i + 1 < withScores.elements.size(); i += 2) {
    out.push_back(RankedEntry{firstRank + static_cast<std::int64_t>(i / 2), withScores.elements[i].text,
                              decodeScore(parseStored(withScores.elements[i + 1].text))});
  }
  return out;
}

void ScoreStore::fillNames(std::vector<RankedEntry*>& list) {
  // On arrival each entry's `player` holds the id.
  std::vector<RankedEntry*> missing;
  {
    std::shared_lock lock(cacheMutex_);
    const auto now = std::chrono::steady_clock::now();
    for (RankedEntry* e : list) {
      if (auto it = nameCache_.find(e->player); it != nameCache_.end() && now < it->second.until) {
        e->player = it->second.value;
      } else {
        missing.push_back(e);
      }
    }
  }
  if (missing.empty()) return;
  std::vector<RedisCommand> gets;
  for (RankedEntry* e : missing) gets.push_back({"GET", "player:" + e->player});
  const auto names = redis_.run(gets);
  std::lock_guard lock(cacheMutex_);
  if (nameCache_.size() + missing.size() >= kCacheLimit) nameCache_.clear();
  const auto until = std::chrono::steady_clock::now() + kCacheFor;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const std::string name = names[i].kind == RedisReply::Kind::String ? names[i].text : "?";
    // Must come before the next line, while `player` is still the id. An id without a name is
    // cached as "?" as well.
    nameCache_[missing[i]->player] = Cached{name, until};
    missing[i]->player = name;
  }
}

BoardPage ScoreStore::page(const std::string& board, int top, int around, const std::string& player) {
  const std::string key = boardKey(board);
  std::vector<RedisCommand> first{{"ZCARD", key}};
  // With top 0 the end index would be -1, which Redis reads as the last member: the whole board.
  if (top > 0) first.push_back({"ZREVRANGE", key, "0", std::to_string(top - 1), "WITHSCORES"});
  if (!player.empty()) {
    first.push_back({"ZREVRANK", key, player});
    first.push_back({"ZSCORE", key, player});
  }
  const auto replies = redis_.run(first);
  BoardPage page;
  page.players = replies[0].integer;
  std::size_t next = 1;
  if (top > 0) page.top = entries(replies[next++], 1);
  if (!player.empty() && replies[next].kind == RedisReply::Kind::Integer) {
    PlayerStanding you;
    you.rank = replies[next].integer + 1;
    you.score = decodeScore(parseStored(replies[next + 1].text));
    if (around > 0) {
      // Rank 3 with around 5 gives -3, held at 0, since Redis counts negative indexes from the
      // end. Rows 0 to 7 are asked for and ranked from 1.
      const std::int64_t from = std::max<std::int64_t>(0, you.rank - 1 - around);
      const auto range = redis_.run(
          RedisCommand{"ZREVRANGE", key, std::to_string(from), std::to_string(you.rank - 1 + around), "WITHSCORES"});
      you.around = entries(range, from + 1);
    }
    page.you = std::move(you);
  }
  // Pointers into both lists, so neither may grow or move from here until the names are in.
  std::vector<RankedEntry*> named;
  for (auto& e : page.top) named.push_back(&e);
  if (page.you)
    for (auto& e : page.you->around) named.push_back(&e);
  fillNames(named);
  return page;
}

}  // namespace tarvok::scores
