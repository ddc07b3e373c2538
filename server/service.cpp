/*
 * Serves the leaderboards over HTTP as JSON, with a buffered request log beside it. A request is
 * checked step by step, and helpers such as limited() and authorise() write the refusal
 * themselves, so a handler just returns. What the store throws is turned into a 503 or a 500 in
 * one place, in routes(). The lifecycle is bind(), then serve() on the caller's thread, or
 * start(), which does both with a thread of its own; stop() ends either.
 */
#include "server/service.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <strings.h>

#include <atomic>
#include <charconv>
#include <nlohmann/json.hpp>

#include "server/http_server.h"
#include "server/strict_json.h"
#include "server/token.h"

namespace tarvok::scores {

namespace {

using Json = nlohmann::json;
// Bytes, not characters: a name in two-byte UTF-8 letters has room for 16.
constexpr std::size_t kMaxNameBytes = 32;
constexpr int kMaxTop = 100;
constexpr int kMaxAround = 25;

void reply(HttpResponse& res, int status, const Json& body) {
  res.status = status;
  res.setContent(body.dump(), "application/json");
}

void refuse(HttpResponse& res, int status, const std::string& why) { reply(res, status, Json{{"error", why}}); }

// Paths and addresses come from the client: logged with every byte outside printable ASCII, and
// the quote, escaped, so a request cannot write a line of its own into the log.
std::string printable(std::string_view text, std::size_t limit = 200) {
  // The limit counts input bytes; each can grow to four, so 200 bytes give at most 800 and the
  // dots.
  std::string out;
  for (char ch : text.substr(0, limit)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out += ch;
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

std::string utcNow() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(now)), ms);
}

bool jsonBody(const HttpRequest& req, HttpResponse& res) {
  const std::string type = req.header("Content-Type");
  // Parameters are cut off, so "application/json; charset=utf-8" passes; what is left must match
  // exactly, case included.
  const std::string_view kind = std::string_view(type).substr(0, type.find(';'));
  if (kind != "application/json") {
    refuse(res, 415, "the body must be application/json");
    return false;
  }
  return true;
}

// A query parameter that must be a whole number in [0, max]; `fallback` when absent.
std::optional<int> intParam(const HttpRequest& req, const char* name, int fallback, int max) {
  if (!req.hasParam(name)) return fallback;
  const std::string v = req.param(name);
  int n = -1;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // Trailing text leaves p short of the end ("12abc"), and a number too big for int sets ec; both
  // are refused rather than taken as the fallback.
  if (v.empty() || ec != std::errc() || p != v.data() + v.size() || n < 0 || n > max) return std::nullopt;
  return n;
}

bool validName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return name.find_first_not_of(' ') != std::string::npos;
}

Json entriesJson(const std::vector<RankedEntry>& list) {
  // An explicit array, so that an empty list is sent as [] and not null.
  Json out = Json::array();
  for (const auto& e : list) out.push_back({{"rank", e.rank}, {"player", e.player}, {"score", e.score}});
  return out;
}

}  // namespace

RequestLog::RequestLog(const std::string& file) {
  if (!file.empty() && file != "-") {
    out_ = std::fopen(file.c_str(), "a");
    if (!out_) throw ConfigError(fmt::format("log {}: cannot be opened for writing", file));
    own_ = true;
  }
  thread_ = std::thread([this] { writer(); });
}

RequestLog::~RequestLog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  // With the writer gone, this writes what was queued since its last pass, and must come before
  // the file is closed.
  flush();
  if (own_) std::fclose(out_);
}

void RequestLog::line(std::string_view text) {
  bool full = false;
  {
    std::lock_guard lock(mutex_);
    pending_.append(text);
    pending_.push_back('\n');
    full = pending_.size() > 256 * 1024;
  }
  // Past 256 KiB the writer is woken early instead of at its next 100 ms turn; the caller itself
  // does not touch the file.
  if (full) wake_.notify_one();
}

void RequestLog::note(const std::string& text) {
  line(utcNow() + " tarvok-scores: " + text);
  flush();
}

void RequestLog::flush() {
  std::string out;
  // Taken before mutex_ and held through the write, so two flushes cannot put their batches into
  // the file out of order. mutex_ is held for the swap alone, so threads calling line() do not
  // wait on the disk.
  std::lock_guard write(writeMutex_);
  {
    std::lock_guard lock(mutex_);
    out.swap(pending_);
  }
  if (out.empty()) return;
  std::fwrite(out.data(), 1, out.size(), out_);
  std::fflush(out_);
}

void RequestLog::writer() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    wake_.wait_for(lock, std::chrono::milliseconds(100));
    // flush() locks mutex_ itself, so still holding it here would deadlock.
    lock.unlock();
    flush();
    lock.lock();
  }
}

Service::Service(Config config)
    : config_(std::move(config)),
      log_(config_.logFile),
      redis_(config_.redis, config_.redisConnectTimeout, config_.redisCommandTimeout),
      store_(redis_),
      reportsPerPlayer_(config_.reportsPerPlayer),
      requestsPerAddress_(config_.requestsPerAddress),
      registrationsPerAddress_(config_.registrationsPerAddress),
      http_(std::make_unique<HttpServer>(
          HttpSettings{config_.threads, config_.maxBodyBytes, std::chrono::seconds(config_.keepAliveSeconds)})) {
  validate(config_);
  // Runs on the Redis I/O thread: it must not call redis_.run(), which would wait for the very
  // thread it blocks.
  redis_.onReachability([this](bool reachable, const std::string& why) {
    log_.note(reachable ? std::string("Redis answers again") : "Redis is unreachable (" + why + "); answering 503");
  });
  routes();
}

Service::~Service() { stop(); }

void Service::routes() {
  HttpServer& s = *http_;
  s.route("POST", "/v1/players", [this](const auto& req, auto& res) { registerPlayer(req, res); });
  s.route("POST", "/v1/scores", [this](const auto& req, auto& res) { report(req, res); });
  s.routePrefix("GET", "/v1/boards/", [this](const auto& req, auto& res) { board(req, res); });
  s.route("GET", "/v1/health", [this](const auto&, auto& res) { health(res); });
  s.onError([](HttpResponse& res) {
    // The status stays as it was set; one not listed, such as 405, is described as "refused".
    const char* why = res.status == 404   ? "no such resource"
                      : res.status == 413 ? "the body is too large"
                      : res.status == 431 ? "the request's head is too large"
                      : res.status == 411 ? "a body is sent with its Content-Length"
                      : res.status == 400 ? "malformed request"
                                          : "refused";
    refuse(res, res.status, why);
  });
  s.onException([this](std::exception_ptr e, HttpResponse& res) {
    // RedisUnavailable derives from std::exception, so its handler has to come first or an outage
    // would answer 500. Details of other errors go to the log, and the client gets only the
    // general message.
    try {
      std::rethrow_exception(e);
    } catch (const RedisUnavailable&) {
      res.setHeader("Retry-After", "2");
      refuse(res, 503, "the scores are unavailable for a moment");
      return;
    } catch (const std::exception& err) {
      log_.note(fmt::format("internal error: {}", err.what()));
    } catch (...) {
      log_.note("internal error");
    }
    refuse(res, 500, "internal error");
  });
  s.onAnswered([this](const HttpRequest& req, const HttpResponse& res, double ms) {
    log_.line(fmt::format("{} {} \"{} {}\" {} {:.2f}ms", utcNow(), printable(clientAddress(req), 64),
                          printable(req.method, 16), printable(req.target), res.status, ms));
  });
}

std::string Service::clientAddress(const HttpRequest& req) const {
  const auto trusted = [&](std::string_view a) {
    return std::find(config_.trustedProxies.begin(), config_.trustedProxies.end(), a) != config_.trustedProxies.end();
  };
  // Anyone can send this header, so it counts only when the direct peer is one of the proxies.
  if (!trusted(req.remoteAddress) || !req.hasHeader("X-Forwarded-For")) return req.remoteAddress;
  // The nearest hop that is not one of our proxies; what lies before it the client could forge.
  std::string hops = req.header("X-Forwarded-For");
  std::string client = req.remoteAddress;
  // Read from the right: with p a proxy, "a, b, p" gives p, then b, and stops there. If every hop
  // is a proxy, the leftmost is returned.
  while (!hops.empty()) {
    const auto comma = hops.rfind(',');
    std::string hop = comma == std::string::npos ? hops : hops.substr(comma + 1);
    hops.resize(comma == std::string::npos ? 0 : comma);
    hop.erase(0, hop.find_first_not_of(' '));
    hop.erase(hop.find_last_not_of(' ') + 1);
    if (hop.empty()) break;
    client = hop;
    if (!trusted(hop)) break;
  }
  return client;
}

// True means the 429 is already written and the caller must return. A limiter that is switched off
// gives 0 for every key.
bool Service::limited(RateLimiter& limiter, const std::string& key, HttpResponse& res, const char* what) {
  const int wait = limiter.take(key);
  if (wait == 0) return false;
  res.setHeader("Retry-After", std::to_string(wait));
  refuse(res, 429, fmt::format("too many {}; try again in {} s", what, wait));
  return true;
}

// Without a player the caller must return. `required` decides only about a missing header: a bad
// token gets a 401 either way.
std::optional<std::string> Service::authorise(const HttpRequest& req, HttpResponse& res, bool required) {
  const std::string header = req.header("Authorization");
  if (header.empty()) {
    if (required) {
      res.setHeader("WWW-Authenticate", "Bearer");
      refuse(res, 401, "a player token is needed");
    }
    return std::nullopt;
  }
  std::optional<std::string> player;
  // The scheme is matched in any letter case, as HTTP asks. A token of the wrong shape is turned
  // away before it costs a hash and a trip to Redis.
  if (header.size() > 7 && strncasecmp(header.c_str(), "Bearer ", 7) == 0 && wellFormedToken(header.substr(7)))
    player = store_.playerForToken(header.substr(7));
  if (!player) {
    res.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    refuse(res, 401, "the player token is not one of ours");
  }
  return player;
}

void Service::registerPlayer(const HttpRequest& req, HttpResponse& res) {
  const std::string address = clientAddress(req);
  if (limited(requestsPerAddress_, address, res, "requests")) return;
  if (!jsonBody(req, res)) return;
  std::string error;
  const auto body = parseFlatObject(req.body, error);
  if (!body) return refuse(res, 400, error);
  const auto name = body->find("name");
  if (body->size() != 1 || name == body->end() || !std::holds_alternative<std::string>(name->second))
    return refuse(res, 400, "expected {\"name\": string}");
  if (!validName(std::get<std::string>(name->second)))
    return refuse(res, 400, fmt::format("a name is 1 to {} bytes of printable text", kMaxNameBytes));
  // Counted only after the body has passed, so a mistyped request does not use up one of the
  // address's registrations.
  if (limited(registrationsPerAddress_, address, res, "new players from this address")) return;
  const Registration r = store_.registerPlayer(std::get<std::string>(name->second));
  // The one time the token is sent: the store keeps only its hash, so it cannot be handed out
  // again.
  reply(res, 201, Json{{"token", r.token}, {"player", r.player}});
}

void Service::report(const HttpRequest& req, HttpResponse& res) {
  if (limited(requestsPerAddress_, clientAddress(req), res, "requests")) return;
  const auto player = authorise(req, res, true);
  if (!player) return;
  // Keyed by player id, so it can only follow authorise(). A report that fails the checks below
  // still counts against this limit.
  if (limited(reportsPerPlayer_, *player, res, "reports")) return;
  if (!jsonBody(req, res)) return;
  std::string error;
  const auto body = parseFlatObject(req.body, error);
  if (!body) return refuse(res, 400, error);
  const auto board = body->find("board");
  const auto score = body->find("score");
  if (body->size() != 2 || board == body->end() || score == body->end() ||
      !std::holds_alternative<std::string>(board->second) || !std::holds_alternative<std::int64_t>(score->second))
    return refuse(res, 400, "expected {\"board\": string, \"score\": integer}");
  const std::string& name = std::get<std::string>(board->second);
  const auto bounds = config_.boards.find(name);
  if (bounds == config_.boards.end()) return refuse(res, 404, fmt::format("no board \"{}\"", printable(name, 64)));
  const std::int64_t value = std::get<std::int64_t>(score->second);
  if (value < bounds->second.min || value > bounds->second.max)
    return refuse(res, 422,
                  fmt::format("a score on {} is from {} to {}", name, bounds->second.min, bounds->second.max));
  const ReportResult r = store_.report(name, *player, value);
  // `score` is the standing best, not what was sent: with 90 on the board, reporting 70 answers 90
  // and improved false.
  reply(res, 200, Json{{"board", name}, {"score", r.best}, {"improved", r.improved}});
}

void Service::board(const HttpRequest& req, HttpResponse& res) {
  if (limited(requestsPerAddress_, clientAddress(req), res, "requests")) return;
  const std::string name = req.capture;
  // The name comes from the request's path; printable() makes it plain ASCII for the reply, as
  // dump() throws on invalid UTF-8.
  if (!config_.boards.contains(name)) return refuse(res, 404, fmt::format("no board \"{}\"", printable(name, 64)));
  const auto top = intParam(req, "top", 10, kMaxTop);
  const auto around = intParam(req, "around", 0, kMaxAround);
  if (!top || !around) return refuse(res, 400, fmt::format("top is 0 to {}, around 0 to {}", kMaxTop, kMaxAround));
  std::string player;
  if (req.hasHeader("Authorization")) {
    const auto p = authorise(req, res, false);
    if (!p) return;
    player = *p;
  }
  const BoardPage page = store_.page(name, *top, *around, player);
  // "you" stays null without a token, and also for a player with no score on this board.
  Json out{{"board", name}, {"players", page.players}, {"top", entriesJson(page.top)}, {"you", nullptr}};
  if (page.you)
    out["you"] = {{"rank", page.you->rank}, {"score", page.you->score}, {"around", entriesJson(page.you->around)}};
  reply(res, 200, out);
}

void Service::health(HttpResponse& res) {
  const RedisReply pong = redis_.run(RedisCommand{"PING"});
  reply(res, 200, Json{{"status", pong.text == "PONG" ? "ok" : pong.text}});
}

int Service::bind() {
  const auto& l = config_.listen;
  const int port = http_->bind(l.host, l.port);
  if (port <= 0) throw ConfigError(fmt::format("cannot listen on {}:{}", l.host, l.port));
  bound_ = true;
  log_.note(fmt::format("listening on {}:{}, Redis at {}", l.host, port,
                        config_.redis.socket.empty() ? fmt::format("{}:{}", config_.redis.host, config_.redis.port)
                                                     : "unix:" + config_.redis.socket));
  return port;
}

void Service::serve() {
  http_->serve();
  log_.note("stopped");
}

int Service::start() {
  // Binding on the caller's thread lets a ConfigError reach the caller; thrown on thread_, it
  // would end the process.
  const int port = bind();
  thread_ = std::thread([this] { serve(); });
  return port;
}

void Service::stop() {
  // Has to precede the join, which waits for serve() to return. When serve() runs on the caller's
  // own thread, as in main, there is nothing to join.
  if (bound_) http_->stop();
  if (thread_.joinable()) thread_.join();
  bound_ = false;
}

}  // namespace tarvok::scores
