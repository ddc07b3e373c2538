#pragma once
// Game services: the signed-in state, the sign-in event, score reports by leaderboard name and
// the leaderboards screen. The player of this device signs in at once and scores are kept in
// leaderboards.db beside the settings (docs/saves.md); when the game's configuration names a
// score service, best scores also go there and the screen shows the world's best
// (docs/scores-service.md).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/callback_list.h"

namespace tarvok {

namespace engine {
class GameServicesAccess;
}

struct LeaderboardEntry {
  std::string player;
  std::int64_t score = 0;
  std::int64_t time = 0;  // when it was reached, seconds since 1970
};

// The player's place on a board of the score service.
struct LeaderboardStanding {
  std::int64_t rank = 0;  // 1 for the best
  std::int64_t score = 0;
};

// A board as the leaderboards screen shows it.
struct LeaderboardView {
  bool online = false;                        // the score service's figures; false: this device's boards
  std::vector<LeaderboardEntry> best;         // highest first
  std::optional<LeaderboardStanding> player;  // online, once the player has a score there
  std::int64_t players = 0;                   // on the service's board (online only)
};

class GameServices {
 public:
  GameServices();
  ~GameServices();
  GameServices(const GameServices&) = delete;
  GameServices& operator=(const GameServices&) = delete;

  // Signed in and ready for reports.
  bool initialized() const { return initialized_; }
  // The managed start-up: signs in the local player. The sign-in event follows on the main loop,
  // at the end of the frame, never inside this call. Starting again while signed in does nothing.
  void start();
  // Fired on the main loop after each successful sign-in.
  CallbackList userLoginSucceeded;

  // Keeps the score when it beats the player's best on that board; nothing before sign-in.
  // Fire and forget: there is no result to wait for.
  void reportScore(std::string_view leaderboard, std::int64_t score);
  // The best entries of a board, highest first (earlier first on a tie).
  std::vector<LeaderboardEntry> bestScores(std::string_view leaderboard, int count = 10) const;

  // Whether a score service is configured; without one the boards are this device's only.
  bool hasScoreService() const;
  // The world's best and the player's rank when the service's figures are at hand, else this
  // device's best (online false).
  LeaderboardView leaderboardView(std::string_view leaderboard, int count = 10) const;
  // Asks the service for fresh figures (the leaderboards screen does when it opens); they arrive
  // on the main loop a few frames later.
  void refreshLeaderboards();
  // Changes whenever fresh figures arrive or the service stops answering.
  std::uint64_t leaderboardsRevision() const;

  // The names of the boards the leaderboards screen lists, in order.
  std::vector<std::string> leaderboards{"leaderboard_level1", "leaderboard_level2", "leaderboard_level3"};
  // Opens the leaderboards screen over the current screen (signed in only).
  void showLeaderboards();
  // Closes it (the screen's cancel or a click outside its panel).
  void hideLeaderboards() { shown_ = false; }
  bool leaderboardsShown() const { return shown_; }

  struct Backing;  // the engine's

 private:
  friend class engine::GameServicesAccess;
  bool initialized_ = false;
  bool starting_ = false;
  bool shown_ = false;
  std::unique_ptr<Backing> backing_;
};

// The running game's services (signed out and silent without a runtime).
GameServices& gameServices();

}  // namespace tarvok
