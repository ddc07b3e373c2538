// Where --dump writes, and what happens when it cannot: a regular file is replaced only by a
// complete dump; a device, a FIFO or a link is written through; a full disk keeps the old dump
// and fails the run with one line.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/run_tarvok.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
const std::string kFixture = std::string(TARVOK_TEST_FIXTURES) + "/street";
const std::string kContentEnv = "TARVOK_CONTENT_DIR=" + kFixture + "/content";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Each frame dumped: 2 KB a frame, so 30 frames are more than the small file system below holds.
RunResult dumpTo(const std::string& target, const TempDir& dir, const std::string& shellPrefix = "", int frames = 30) {
  return runTarvok({"--headless", "--scene", "Street", "--frames", std::to_string(frames), "--dump-every", "1",
                    "--dump", target, "--data-dir", (dir.path() / "data").string()},
                   {kContentEnv}, shellPrefix);
}

// The JSON lines of a dump, or an empty list when a line is not JSON.
std::vector<Json> linesOf(const std::string& text) {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    try {
      out.push_back(Json::parse(line));
    } catch (const Json::exception&) {
      return {};
    }
  }
  return out;
}

TEST(DumpTargets, RegularFilesLinksAndStreams) {
  TempDir dir;
  // Absent, and then a regular file holding an old dump: replaced whole, no temporary left.
  const fs::path file = dir.path() / "dump.jsonl";
  for (int run = 0; run < 2; ++run) {
    const RunResult r = dumpTo(file.string(), dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(linesOf(slurp(file)).size(), 30u);
    EXPECT_FALSE(fs::exists(file.string() + ".partial"));
  }
  // A link to a file: the link stays and its file gets the dump.
  const fs::path real = dir.write("real.jsonl", "old");
  fs::create_symlink(real, dir.path() / "link.jsonl");
  ASSERT_EQ(dumpTo((dir.path() / "link.jsonl").string(), dir).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.jsonl"));
  EXPECT_EQ(linesOf(slurp(real)).size(), 30u);
  // Standard output through a link (as /dev/stdout is): the dump is printed. The file used to be
  // renamed over the link, which printed nothing and left a file where the link was.
  fs::create_symlink("/proc/self/fd/1", dir.path() / "stdout");
  const RunResult printed = dumpTo((dir.path() / "stdout").string(), dir);
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_EQ(linesOf(printed.out).size(), 30u);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "stdout"));
  // A FIFO is written to as it is, for whoever reads it.
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool writerSeen = false;
    while (fd >= 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 100);
      char buf[4096];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        received.append(buf, static_cast<std::size_t>(n));
        writerSeen = true;
      } else if (n == 0 && writerSeen) {
        break;  // the writer closed it
      }
    }
    if (fd >= 0) ::close(fd);
  });
  const RunResult piped = dumpTo(fifo.string(), dir);
  reader.join();
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(linesOf(received).size(), 30u);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// The old dump stays, the run exits 2 with one line; no temporary is left behind.
void expectFailedDump(const RunResult& r, const fs::path& target, const std::string& old, const char* reason) {
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("cannot write the dump file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  if (!old.empty()) {
    EXPECT_EQ(slurp(target), old) << "the old dump is kept";
  }
  EXPECT_FALSE(fs::exists(target.string() + ".partial"));
}

TEST(DumpTargets, WritesThatFailKeepTheOldDump) {
  TempDir dir;
  // A device that refuses every write, and a folder.
  fs::create_symlink("/dev/full", dir.path() / "full");
  expectFailedDump(dumpTo((dir.path() / "full").string(), dir), dir.path() / "full", "", "No space left on device");
  fs::create_directory(dir.path() / "folder");
  expectFailedDump(dumpTo((dir.path() / "folder").string(), dir), dir.path() / "folder", "", "Is a directory");
  // A file size limit reached half way (as a full disk would be): the writes fail rather than the
  // signal killing the game, and the complete old dump stays. It used to be replaced by the part
  // that fitted, with an exit status of 0.
  const fs::path file = dir.write("dump.jsonl", "old dump\n");
  // 128 blocks of 512 bytes leave room for the settings store's files, not for 200 KB of dump.
  expectFailedDump(dumpTo(file.string(), dir, "ulimit -f 128;", 100), file, "old dump\n", "File too large");
}

TEST(DumpTargets, AFullFileSystemKeepsTheOldDump) {
  TempDir dir, report;
  const fs::path mountPoint = dir.path() / "small";
  fs::create_directory(mountPoint);
  // In a mount namespace of its own, so that the small file system goes with the child.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tarvok-test", mountPoint.c_str(), "tmpfs", 0, "size=16k") != 0)
      ::_exit(77);
    const fs::path file = mountPoint / "dump.jsonl";
    std::ofstream(file) << "old dump\n";
    const RunResult r = dumpTo(file.string(), dir);
    std::ofstream(report.path() / "status") << r.exitCode;
    std::ofstream(report.path() / "err") << r.err;
    std::ofstream(report.path() / "kept") << slurp(file);
    std::ofstream(report.path() / "partial") << fs::exists(file.string() + ".partial");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs CAP_SYS_ADMIN); the size-limit test covers this";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string err = slurp(report.path() / "err");
  EXPECT_EQ(slurp(report.path() / "status"), "2") << err;
  EXPECT_NE(err.find("cannot write the dump file"), std::string::npos) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_EQ(slurp(report.path() / "kept"), "old dump\n");
  EXPECT_EQ(slurp(report.path() / "partial"), "0");
}

// Input that is odd but right is taken: "010" frames are ten, "+1" and "1e-50" are axis values,
// and an editor's byte-order mark does not break the first line.
TEST(Headless, NumbersAsPeopleWriteThem) {
  TempDir dir;
  const auto script = dir.write("script.txt",
                                "\xEF\xBB\xBF"
                                "1 axis \"Move Horizontal\" +1\n"
                                "2 axis \"Move Vertical\" 1e-50\n"
                                "3 touch-axis TouchHorizontal -1E-400\n"
                                "4 touch-axis TouchVertical -.5\n");
  const auto dump = dir.path() / "dump.json";
  const RunResult r = runTarvok(
      {"--headless", "--scene", "Street", "--frames", "010", "--frame-time", "+0.02", "--input", script.string(),
       "--dump", dump.string(), "--seed", "007", "--data-dir", (dir.path() / "data").string()},
      {kContentEnv});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json d = Json::parse(slurp(dump));
  EXPECT_EQ(d["frame"], 10) << "decimal, not octal";
  EXPECT_NEAR(d["time"].get<double>(), 0.2, 1e-5);
  const std::string input = d["systems"]["input"].dump();
  EXPECT_NE(input.find("\"TouchVertical\":-0.5"), std::string::npos) << input;
}

}  // namespace
}  // namespace tarvok::testing
