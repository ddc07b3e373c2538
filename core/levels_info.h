#pragma once
// The record of progress: for each level in play order its name, the score that unlocks it and the
// best score reached. Best scores are kept in the settings store, one JSON record per level, and
// reported to one leaderboard per level.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace tarvok {

struct LevelInfo {
  std::string name;
  int pointsToUnlockThisLevel = 0;
  int maxPoints = 0;

  static void describe(RecordBuilder<LevelInfo>& r);
};

class LevelsInfo : public SharedAsset {
 public:
  std::vector<LevelInfo> levelInfo;
  int currentLevel = 0;
  static constexpr const char* key = "NewSavedLevel";

  static void describe(TypeBuilder<LevelsInfo>& t);

  void Init();
  void Load();
  void Save();
  void MaxPoints(int score);
  void SaveLeaderboardInCloud(int level);
  bool UnlockNext(int score);
  bool IsNextUnclocked();
  bool IsUnlocked(int level);
  // A level scene opened by name (not through the world map's marker) makes itself the current
  // level, as the marker would: the record whose name is the scene's. False, and nothing changes,
  // for a scene that is no level.
  bool SelectLevel(std::string_view sceneName);

  // "NewSavedLevel0", "NewSavedLevel1", ...
  static std::string KeyFor(int index);
  static const char* LeaderboardFor(int level);

 private:
  std::set<std::string> reportedBroken_;  // keys whose unreadable record was logged this run
};

}  // namespace tarvok
