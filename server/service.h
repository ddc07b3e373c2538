#pragma once
// The score service over HTTP and JSON (docs/scores-service.md):
//   POST /v1/players          {"name": ...}                 -> 201 {"token", "player"}
//   POST /v1/scores           {"board": ..., "score": ...}  -> 200 {"board", "score", "improved"}
//   GET  /v1/boards/<board>?top=N&around=M                  -> 200 {"board", "players", "top", "you"}
//   GET  /v1/health                                         -> 200, or 503 while Redis is away
// Reports and the player's standing take "Authorization: Bearer <token>".

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "server/config.h"
#include "server/rate_limiter.h"
#include "server/redis.h"
#include "server/score_store.h"

namespace tarvok::scores {

class HttpServer;
struct HttpRequest;
struct HttpResponse;

// One line per request: time, client address, method, path, status and duration. Lines are
// gathered and written a few times a second by a thread of the log's own, so that a request
// costs no write of its own; service messages and a stop write everything at once.
class RequestLog {
 public:
  explicit RequestLog(const std::string& file);  // empty: stderr
  ~RequestLog();
  void line(std::string_view text);
  // A service message (start, stop, Redis lost), in the same file, written at once.
  void note(const std::string& text);
  void flush();

 private:
  void writer();

  std::mutex mutex_;  // guards pending_ and stop_
  std::condition_variable wake_;
  std::string pending_;
  bool stop_ = false;
  std::mutex writeMutex_;  // one writer of the file at a time
  std::FILE* out_ = stderr;
  bool own_ = false;
  std::thread thread_;
};

class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket; returns the port (the chosen one when the configuration says 0).
  // Throws ConfigError when the address cannot be bound.
  int bind();
  // Serves until stop(); blocks.
  void serve();
  // bind() and serve() on a thread of the service's own (tests, the load tool).
  int start();
  void stop();

 private:
  void routes();
  std::string clientAddress(const HttpRequest& req) const;
  // Null when the request is refused (the response is filled).
  std::optional<std::string> authorise(const HttpRequest& req, HttpResponse& res, bool required);
  bool limited(RateLimiter& limiter, const std::string& key, HttpResponse& res, const char* what);
  void registerPlayer(const HttpRequest& req, HttpResponse& res);
  void report(const HttpRequest& req, HttpResponse& res);
  void board(const HttpRequest& req, HttpResponse& res);
  void health(HttpResponse& res);

  Config config_;
  RequestLog log_;
  Redis redis_;
  ScoreStore store_;
  RateLimiter reportsPerPlayer_, requestsPerAddress_, registrationsPerAddress_;
  std::unique_ptr<HttpServer> http_;
  std::thread thread_;
  bool bound_ = false;
};

}  // namespace tarvok::scores
