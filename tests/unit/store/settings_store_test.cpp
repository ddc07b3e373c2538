#include <gtest/gtest.h>

#include <fstream>

#include "engine/host/log_sink.h"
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
