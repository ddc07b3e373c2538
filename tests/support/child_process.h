#pragma once
// Servers that a test starts and stops itself: a redis-server on a unix socket in a temporary
// folder, and the tarvok-scores executable on a free port.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvok::testing {

// A child process whose stdout and stderr go to files; killed (SIGKILL) if still running when
// the handle goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess() { kill(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `args`; output to `out` and `err`. Throws when it cannot start.
  void start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& out,
             const std::filesystem::path& err);
  bool running();
  // SIGTERM, then waits for the exit (SIGKILL after `grace`).
  void stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
  void kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// A redis-server on a unix socket in its own temporary folder, keeping its data there (append-only
// file), so a restart finds what it held, as a production Redis does.
class RedisServer {
 public:
  explicit RedisServer(const std::filesystem::path& folder);
  ~RedisServer();
  // Starts it (again, on the same socket) and waits until it answers.
  void start();
  void stop() { process_.stop(); }
  bool running() { return process_.running(); }
  // "unix:/tmp/.../redis.sock", as tarvok-scores takes it.
  std::string address() const { return "unix:" + socket_.string(); }
  const std::filesystem::path& socket() const { return socket_; }

 private:
  std::filesystem::path folder_, socket_;
  ChildProcess process_;
};

// The tarvok-scores executable against a Redis. The first start picks a free port; later starts
// reuse it, so clients find the service where it was.
class ScoresServer {
 public:
  ScoresServer(const std::filesystem::path& folder, std::string redisAddress, std::vector<std::string> extraArgs = {});
  ~ScoresServer();
  void start();
  void stop() { process_.stop(); }
  void kill() { process_.kill(); }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The request log so far.
  std::string log() const;

 private:
  std::filesystem::path folder_;
  std::string redis_;
  std::vector<std::string> extra_;
  int port_ = 0;
  int starts_ = 0;
  ChildProcess process_;
};

}  // namespace tarvok::testing
