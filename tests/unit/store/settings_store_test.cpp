#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "engine/host/log_sink.h"
#include "engine/services/local_game_services.h"
#include "engine/store/store.h"
#include "tests/support/test_runtime.h"

namespace tarvok {
namespace {

namespace fs = std::filesystem;
using engine::openSettingsStore;

class StoreTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir.path() / "settings.db"; }
  std::vector<fs::path> brokenFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.find(".broken-") != std::string::npos && name.find("-wal") == std::string::npos &&
          name.find("-shm") == std::string::npos)
        out.push_back(e.path());
    }
    return out;
  }
  testing::TempDir dir;
};

TEST_F(StoreTest, ValuesSurviveReopeningWithTheirTypes) {
  const std::string hostileKey = "x'); DROP TABLE settings; --";
  {
    auto s = openSettingsStore(file());
    ASSERT_TRUE(s->onDisk());
    EXPECT_FALSE(s->hasKey("vibration"));
    s->setInt("vibration", 1);
    s->setFloat("volume", 0.3f);
    s->setString("NewSavedLevel0", R"({"name":"Level 1","maxPoints":7})");
    s->setString(hostileKey, "still a value");
    s->setInt("gone", 5);
    s->deleteKey("gone");
    s->setInt("vibration", 0);  // the last write wins
  }
  auto s = openSettingsStore(file());
  EXPECT_TRUE(s->onDisk());
  EXPECT_EQ(s->getInt("vibration", 9), 0);
  EXPECT_EQ(s->getFloat("volume"), 0.3f);  // a float comes back bit for bit
  EXPECT_EQ(s->getString("NewSavedLevel0"), R"({"name":"Level 1","maxPoints":7})");
  EXPECT_EQ(s->getString(hostileKey), "still a value");
  EXPECT_FALSE(s->hasKey("gone"));
  // Another type than the one written reads as the fallback.
  EXPECT_EQ(s->getInt("volume", -1), -1);
  EXPECT_EQ(s->getFloat("vibration", -1), -1);
  EXPECT_EQ(s->getString("vibration", "none"), "none");
  EXPECT_TRUE(brokenFiles().empty());
}

void writeBytes(const fs::path& f, std::streamoff at, const std::string& bytes) {
  std::fstream io(f, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(at);
  io.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Each case breaks a file that held settings in its own way.
struct Breakage {
  const char* name;
  void (*breakIt)(const fs::path& file);
};

const Breakage kBreakages[] = {
    {"text instead of a database", [](const fs::path& f) { std::ofstream(f, std::ios::trunc) << "not a database"; }},
    {"header overwritten", [](const fs::path& f) { writeBytes(f, 0, std::string(100, '\x5a')); }},
    {"a table page scrambled", [](const fs::path& f) { writeBytes(f, 4096, std::string(4096, '\x7f')); }},
    {"cut off mid-page", [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2 + 17); }},
    {"someone else's tables",
     [](const fs::path& f) {
       fs::remove(f);
       sqlite3* db = nullptr;
       sqlite3_open(f.c_str(), &db);
       sqlite3_exec(db, "CREATE TABLE settings(a, b, c)", nullptr, nullptr, nullptr);
       sqlite3_close(db);
     }},
};

// A host that ends the process at once closes the files first: what was written is in the
// database file itself (its write-ahead log merged and gone), and the values stay readable.
TEST_F(StoreTest, ClosingTheFilesLeavesEverythingInTheDatabaseAndTheValuesInMemory) {
  engine::StoreSystem system(openSettingsStore(file()));
  system.store().setInt("vibration", 1);
  ASSERT_TRUE(fs::exists(file().string() + "-wal"));
  system.closeFiles();
  EXPECT_FALSE(fs::exists(file().string() + "-wal"));
  EXPECT_FALSE(system.store().onDisk());
  EXPECT_EQ(system.store().getInt("vibration"), 1);
  system.store().setInt("vibration", 2);  // in memory only now
  EXPECT_EQ(openSettingsStore(file())->getInt("vibration"), 1);
}

TEST_F(StoreTest, ABrokenFileIsMovedAsideAndAFreshStoreStarts) {
  for (const Breakage& b : kBreakages) {
    SCOPED_TRACE(b.name);
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    {
      auto s = openSettingsStore(file());
      for (int i = 0; i < 400; ++i) s->setString("key" + std::to_string(i), std::string(40, 'a' + i % 26));
    }
    b.breakIt(file());
    const auto bytesBefore = fs::file_size(file());

    engine::LogCapture log;
    auto s = openSettingsStore(file());
    ASSERT_TRUE(s->onDisk());
    EXPECT_TRUE(s->values().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("moved it aside"), std::string::npos) << log.lines()[0];
    const auto broken = brokenFiles();
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(fs::file_size(broken[0]), bytesBefore);  // kept whole, for whoever wants to look

    s->setInt("vibration", 1);
    s.reset();
    EXPECT_EQ(openSettingsStore(file())->getInt("vibration"), 1);
  }
}

TEST_F(StoreTest, AFileThatCannotBeMadeKeepsValuesInMemory) {
  std::ofstream(dir.path() / "folder") << "a file where a folder should be";
  engine::LogCapture log;
  auto s = openSettingsStore(dir.path() / "folder" / "settings.db");
  EXPECT_FALSE(s->onDisk());
  s->setInt("vibration", 0);
  EXPECT_EQ(s->getInt("vibration", 1), 0);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(StoreTest, RefusedWritesStayInMemoryAndReachTheDiskLater) {
  auto s = openSettingsStore(file());
  s->setInt("vibration", 1);

  // Another process holding the write lock makes the disk refuse our writes.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    engine::LogCapture log;
    s->setInt("vibration", 0);
    s->setFloat("volume", 0.5f);
    EXPECT_EQ(log.lines().size(), 1u);  // logged once, not per write
    EXPECT_FALSE(s->onDisk());
    EXPECT_EQ(s->getInt("vibration"), 0);
    EXPECT_EQ(s->getFloat("volume"), 0.5f);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  s->setInt("language", 3);  // goes through and takes the refused ones along
  EXPECT_TRUE(s->onDisk());
  s.reset();
  auto again = openSettingsStore(file());
  EXPECT_EQ(again->getInt("vibration", 9), 0);
  EXPECT_EQ(again->getFloat("volume"), 0.5f);
  EXPECT_EQ(again->getInt("language"), 3);
}

// The browser build copies the data folder to the browser's storage when told of a write: it must
// hear of every write that reached the file (deletions too), and of none that was refused.
TEST_F(StoreTest, TheWriteListenerHearsOfWritesThatReachedTheFile) {
  int heard = 0;
  engine::setDataWrittenListener([&heard] { ++heard; });
  auto s = openSettingsStore(file());
  s->setInt("vibration", 1);
  EXPECT_EQ(heard, 1);

  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    engine::LogCapture log;
    s->setInt("vibration", 0);
  }
  EXPECT_EQ(heard, 1);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  s->deleteKey("vibration");
  EXPECT_EQ(heard, 2);
  engine::setDataWrittenListener({});
  s->setInt("language", 2);
  EXPECT_EQ(heard, 2);
}

// Runs check in a child process as a user that cannot write the test's files (root writes
// anything, whatever the modes say). Its exit status: 0 for a pass; 77 when there is no such user.
int asAnotherUser(const std::function<int()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(check());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void makeDatabase(const fs::path& f, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A file that can be read but not written still gives its settings: they are used for the run,
// changes stay in memory, one line says so, and the file is left as it was. Such files used to
// be refused, and the game started from its defaults.
TEST_F(StoreTest, AFileThatCannotBeWrittenIsRead) {
  const char* kRows =
      "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
      "INSERT INTO settings VALUES('vibration', 0), ('volume', 0.25), ('NewSavedLevel0', '{}');";
  struct Case {
    const char* what;
    bool wal;             // written by the game (write-ahead log) or by another program
    bool writableFolder;  // else the folder is read-only too
  };
  for (const Case c :
       {Case{"a read-only file", false, true}, Case{"in a read-only folder", false, false},
        Case{"a read-only file of ours", true, true}, Case{"ours, in a read-only folder", true, false}}) {
    SCOPED_TRACE(c.what);
    testing::TempDir folder;
    const fs::path f = folder.path() / "settings.db";
    makeDatabase(f, kRows);
    if (c.wal) makeDatabase(f, "PRAGMA journal_mode=WAL");
    fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(folder.path(), c.writableFolder
                                       ? fs::perms::all
                                       : fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto before = fs::file_size(f);
    const int result = asAnotherUser([&] {
      engine::LogCapture log;
      auto s = openSettingsStore(f);
      s->setInt("cameraShake", 0);
      const bool ok = s->getInt("vibration", 9) == 0 && s->getFloat("volume") == 0.25f && !s->onDisk() &&
                      s->getInt("cameraShake", 9) == 0 && log.lines().size() == 1 &&
                      log.lines()[0].find("cannot write") != std::string::npos;
      return ok ? 0 : 1;
    });
    if (result == 77) GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(brokenFiles().empty());
    EXPECT_EQ(fs::file_size(f), before) << "left as it was";
    fs::permissions(folder.path(), fs::perms::all);
  }
}

// What is ours but unusable in part, or not ours at all.
TEST_F(StoreTest, OversizedRowsAreSkippedAndForeignFilesMovedAside) {
  {
    auto s = openSettingsStore(file());
    s->setInt("vibration", 0);
  }
  // A value past SQLite's 1 MB limit kept the whole store off the disk, run after run.
  makeDatabase(file(), ("INSERT INTO settings VALUES('huge', '" + std::string(2'000'000, 'x') + "')").c_str());
  {
    engine::LogCapture log;
    auto s = openSettingsStore(file());
    EXPECT_TRUE(s->onDisk());
    EXPECT_EQ(s->getInt("vibration", 9), 0);
    EXPECT_FALSE(s->hasKey("huge"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("longer than 1 MB"), std::string::npos) << log.lines()[0];
    s->setString("huge", "small now");
  }
  EXPECT_EQ(openSettingsStore(file())->getString("huge"), "small now");
  EXPECT_TRUE(brokenFiles().empty());

  // Another program's database is moved aside whole, not given our table.
  fs::remove(file());
  makeDatabase(file(), "CREATE TABLE photos(id INTEGER PRIMARY KEY, data BLOB); INSERT INTO photos VALUES(1, x'00');");
  {
    engine::LogCapture log;
    auto s = openSettingsStore(file());
    EXPECT_TRUE(s->onDisk());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("moved it aside"), std::string::npos) << log.lines()[0];
  }
  ASSERT_EQ(brokenFiles().size(), 1u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(brokenFiles()[0].c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT group_concat(name) FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "photos");
  sqlite3_finalize(st);
  sqlite3_close(db);

  // The leaderboards follow the same rule.
  const fs::path boards = dir.path() / "leaderboards.db";
  makeDatabase(boards, "CREATE TABLE photos(id); CREATE TABLE scores(leaderboard, player, score, time);");
  engine::LogCapture log;
  engine::GameServicesAccess::open(boards, "Ana");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("moved it aside"), std::string::npos) << log.lines()[0];
}

// Something other than a file where the store lives: left alone, the store in memory, one line.
TEST_F(StoreTest, AFolderOrFifoInPlaceOfTheFileIsLeftAlone) {
  for (const char* kind : {"folder", "fifo"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(file());
    if (std::string(kind) == "folder")
      fs::create_directory(file());
    else
      ASSERT_EQ(::mkfifo(file().c_str(), 0644), 0);
    engine::LogCapture log;
    auto s = openSettingsStore(file());
    EXPECT_FALSE(s->onDisk());
    s->setInt("vibration", 0);
    EXPECT_EQ(s->getInt("vibration", 1), 0);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(brokenFiles().empty());
    EXPECT_TRUE(fs::exists(file()));
  }
}

TEST(StoreInstall, TheRuntimeOpensTheStoreInItsDataFolder) {
  {
    testing::TestRuntime rt;
    settingsStore().setInt("cameraShake", 0);
    EXPECT_TRUE(settingsStore().onDisk());
    EXPECT_TRUE(fs::exists(rt.dir().path() / "data" / "settings.db"));
    EXPECT_EQ(rt->dump()["systems"]["store"]["cameraShake"], 0);
  }
}

struct Level {
  std::string name;
  int pointsToUnlockThisLevel = 0;
  int maxPoints = 0;
  static void describe(RecordBuilder<Level>& r) {
    r.field("name", &Level::name);
    r.field("pointsToUnlockThisLevel", &Level::pointsToUnlockThisLevel);
    r.field("maxPoints", &Level::maxPoints);
  }
};

TEST(RecordJson, CompactInDeclarationOrder) {
  EXPECT_EQ(toJson(Level{"Level1", 0, 120}), R"({"name":"Level1","pointsToUnlockThisLevel":0,"maxPoints":120})");
  EXPECT_EQ(toJson(Level{"say \"hi\"\n", -3, 0}),
            R"({"name":"say \"hi\"\n","pointsToUnlockThisLevel":-3,"maxPoints":0})");
}

}  // namespace
}  // namespace tarvok
