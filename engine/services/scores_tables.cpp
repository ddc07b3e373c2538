// The score client's tables in the settings store, the same for the desktop's client and the
// browser's local one, so that either reads the other's file.

#include "engine/services/scores_client.h"

namespace tarvok::engine {

void ScoresClient::createTables(Database& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS pending(leaderboard TEXT PRIMARY KEY NOT NULL, score INTEGER NOT NULL, "
      "made INTEGER NOT NULL)");
  db.exec(
      "CREATE TABLE IF NOT EXISTS reported(service TEXT NOT NULL, leaderboard TEXT NOT NULL, score INTEGER NOT NULL, "
      "PRIMARY KEY(service, leaderboard))");
  db.exec("CREATE TABLE IF NOT EXISTS identity(service TEXT PRIMARY KEY NOT NULL, token TEXT NOT NULL)");
}

}  // namespace tarvok::engine
