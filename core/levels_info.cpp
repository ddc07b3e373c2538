/*
 * Keeps the best score of each level and derives from it which levels are open. Load fills
 * maxPoints from the settings store; MaxPoints raises it for currentLevel and writes the records
 * back. Load must come before the first MaxPoints, or its Save replaces the stored bests with
 * those in memory. SelectLevel sets the currentLevel that recording and the next-level checks use.
 */
#include "core/levels_info.h"

#include <fmt/format.h>

#include <limits>

#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/parse.h"
#include "platform/store.h"

namespace tarvok {

void LevelInfo::describe(RecordBuilder<LevelInfo>& r) { TARVOK_FIELDS(r, name, pointsToUnlockThisLevel, maxPoints); }

void LevelsInfo::describe(TypeBuilder<LevelsInfo>& t) {
  TARVOK_FIELDS(t, levelInfo, currentLevel);
  TARVOK_METHODS(t, Init, Load, Save);
}

// The key follows the position in levelInfo, so reordering levels hands their saved scores to
// others.
std::string LevelsInfo::KeyFor(int index) { return fmt::format("{0}{1}", key, index); }

const char* LevelsInfo::LeaderboardFor(int level) {
  switch (level) {
    case 0:
      return "leaderboard_level1";
    case 1:
      return "leaderboard_level2";
    case 2:
      return "leaderboard_level3";
    default:
      return nullptr;
  }
}

void LevelsInfo::Init() {
  Load();
  SaveLeaderboardInCloud(0);
  SaveLeaderboardInCloud(1);
  SaveLeaderboardInCloud(2);
}

void LevelsInfo::Load() {
  SettingsStore& store = settingsStore();
  for (std::size_t i = 0; i < levelInfo.size(); ++i) {
    const std::string k = KeyFor(static_cast<int>(i));
    // Cleared first, so a missing or unreadable record leaves 0, not a score from the asset or an
    // earlier Load.
    levelInfo[i].maxPoints = 0;
    if (!store.hasKey(k)) continue;
    // Only the best score is read back; the asset's name and threshold always win.
    Json record;
    try {
      record = parseJson(store.getString(k));
    } catch (const JsonTextError&) {
      // not JSON, or nested past reason: unreadable
    }
    const Json* best = nullptr;
    // After a failed parse the record is still null, so this is false. An object without maxPoints
    // stays readable and keeps the 0 above.
    bool readable = record.is_object();
    if (readable && record.contains("maxPoints")) {
      best = &record["maxPoints"];
      // Unsigned first: 18446744073709551615 read as a signed number would be -1.
      readable = best->is_number_unsigned()
                     ? best->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                     : best->is_number_integer() && best->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                           best->get<std::int64_t>() <= std::numeric_limits<int>::max();
    }
    if (!readable) {
      // Counts as never played; the next Save writes a sound record over it.
      if (reportedBroken_.insert(k).second)
        logWarning("progress", "the saved record {} is not readable; the level counts as never played", k);
      continue;
    }
    if (best) levelInfo[i].maxPoints = best->get<int>();
  }
}

void LevelsInfo::Save() {
  SettingsStore& store = settingsStore();
  for (std::size_t i = 0; i < levelInfo.size(); ++i) store.setString(KeyFor(static_cast<int>(i)), toJson(levelInfo[i]));
}

void LevelsInfo::MaxPoints(int score) {
  if (currentLevel < 0 || currentLevel >= static_cast<int>(levelInfo.size())) {
    logError("progress", "no level {} to record a score for", currentLevel);
    return;
  }
  LevelInfo& level = levelInfo[static_cast<std::size_t>(currentLevel)];
  if (level.maxPoints < score) {
    level.maxPoints = score;
    SaveLeaderboardInCloud(currentLevel);
  }
  // Runs even when the best stands, and writes the record of every level.
  Save();
}

void LevelsInfo::SaveLeaderboardInCloud(int level) {
  GameServices& services = gameServices();
  // A report skipped here is not queued; a later Init sends the kept best.
  if (!services.initialized()) return;
  if (level < 0 || level >= static_cast<int>(levelInfo.size())) return;
  const int best = levelInfo[static_cast<std::size_t>(level)].maxPoints;
  if (best == 0) return;
  const char* board = LeaderboardFor(level);
  if (!board) return;
  services.reportScore(board, static_cast<std::int64_t>(best));
}

// Level 0 is open from the start; another opens when the best of the level before it reaches its
// own threshold, equality included.
bool LevelsInfo::IsUnlocked(int level) {
  if (level == 0) return true;
  if (level < 1 || level >= static_cast<int>(levelInfo.size())) return false;
  return levelInfo[static_cast<std::size_t>(level - 1)].maxPoints >=
         levelInfo[static_cast<std::size_t>(level)].pointsToUnlockThisLevel;
}

// True only when this score newly opens the next level, so ask before MaxPoints records it: with
// threshold 100 and old best 80, a score of 120 gives true, but false once 120 is stored.
bool LevelsInfo::UnlockNext(int score) {
  if (currentLevel < 0 || currentLevel + 1 >= static_cast<int>(levelInfo.size())) return false;
  if (score < levelInfo[static_cast<std::size_t>(currentLevel + 1)].pointsToUnlockThisLevel) return false;
  return !IsUnlocked(currentLevel + 1);
}

bool LevelsInfo::SelectLevel(std::string_view sceneName) {
  for (std::size_t i = 0; i < levelInfo.size(); ++i) {
    if (levelInfo[i].name != sceneName) continue;
    currentLevel = static_cast<int>(i);
    return true;
  }
  return false;
}

bool LevelsInfo::IsNextUnclocked() { return IsUnlocked(currentLevel + 1); }

}  // namespace tarvok
