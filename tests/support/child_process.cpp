/*
 * Forks a program with its output sent to files, tracks it by pid, and builds two test servers on
 * that. ChildProcess holds at most one child: start kills the previous one, and pid_ returns to -1
 * once a child is reaped. RedisServer and ScoresServer launch through it from their constructors,
 * then poll until the server is ready, the child exits or 10 s pass. Redis is ready when it
 * answers on its socket, the scores server when its output names a port.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tarvok::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A file that does not exist yet reads as an empty string, so a polling loop may call this before
// the child has created it.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool socketAnswers(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    // A connection alone is not enough: an error reply such as -LOADING also counts as not ready.
    // The expected +PONG with its line end is 7 bytes.
    const char ping[] = "PING\r\n";
    char reply[16] = {};
    ok = ::write(fd, ping, sizeof ping - 1) == static_cast<ssize_t>(sizeof ping - 1) && ::read(fd, reply, 7) > 0 &&
         std::strncmp(reply, "+PONG", 5) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace

void ChildProcess::start(const std::string& program, const std::vector<std::string>& args, const fs::path& out,
                         const fs::path& err) {
  kill();
  // Everything the child needs is made before the fork: it may only make system calls.
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    // O_APPEND lets out and err name the same file, as RedisServer does, without one stream
    // overwriting the other; it also keeps the output of earlier starts.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. The parent's start() still returns normally, and callers
    // notice the exit through running().
    _exit(127);
  }
  pid_ = child;
}

// Polling also reaps: once the child has exited, waitpid collects it and pid_ becomes -1, so no
// later signal can hit a reused pid.
bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  const auto until = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < until) {
    if (!running()) return;
    std::this_thread::sleep_for(5ms);
  }
  kill();
}

void ChildProcess::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

RedisServer::RedisServer(const fs::path& folder) : folder_(folder), socket_(folder / "redis.sock") {
  fs::create_directories(folder_);
  // If this throws, ~RedisServer does not run, but the process_ member is still destroyed and
  // kills the child.
  start();
}

RedisServer::~RedisServer() { process_.stop(); }

void RedisServer::start() {
  process_.start("redis-server",
                 {"--port", "0", "--unixsocket", socket_.string(), "--unixsocketperm", "700", "--save", "",
                  "--appendonly", "yes", "--appendfsync", "always", "--dir", folder_.string(), "--daemonize", "no"},
                 folder_ / "redis.out", folder_ / "redis.out");
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    if (!process_.running())
      throw std::runtime_error("redis-server did not start (is it installed? tools/setup/packages.txt): " +
                               slurp(folder_ / "redis.out"));
    if (socketAnswers(socket_)) return;
    std::this_thread::sleep_for(5ms);
  }
  throw std::runtime_error("redis-server did not answer within 10 s");
}

ScoresServer::ScoresServer(const fs::path& folder, std::string redisAddress, std::vector<std::string> extraArgs)
    : folder_(folder), redis_(std::move(redisAddress)), extra_(std::move(extraArgs)) {
  fs::create_directories(folder_);
  start();
}

ScoresServer::~ScoresServer() { process_.stop(); }

void ScoresServer::start() {
  // Each start gets its own file (scores-1.out, then scores-2.out), because an appended one would
  // still hold the previous run's listening line and match at once.
  const fs::path out = folder_ / ("scores-" + std::to_string(++starts_) + ".out");
  std::vector<std::string> args{"--listen", "127.0.0.1:" + std::to_string(port_), "--redis", redis_,
                                "--log",    (folder_ / "requests.log").string()};
  args.insert(args.end(), extra_.begin(), extra_.end());
  process_.start(TARVOK_SCORES_EXECUTABLE, args, out, folder_ / "scores.err");
  const std::regex listening(R"(listening on [^\s]+:(\d+))");
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    std::smatch m;
    const std::string text = slurp(out);
    if (std::regex_search(text, m, listening)) {
      port_ = std::stoi(m[1]);
      return;
    }
    if (!process_.running()) throw std::runtime_error("tarvok-scores did not start: " + slurp(folder_ / "scores.err"));
    std::this_thread::sleep_for(5ms);
  }
  throw std::runtime_error("tarvok-scores did not start within 10 s");
}

std::string ScoresServer::log() const { return slurp(folder_ / "requests.log"); }

}  // namespace tarvok::testing
