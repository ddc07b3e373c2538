/*
 * Sends best scores to a web service and reads its boards back, a little at each poll(). queue()
 * and refresh() just note what is wanted; poll() does the network work through libcurl's multi
 * interface: it collects finished transfers, starts reads, then joins the service if there is no
 * token yet, or else sends the waiting scores. A score stays in pending_, mirrored in the database
 * when there is one, until the service accepts it or refuses it for good. finished() decides which
 * of these an answer means, or whether to back off and try again. If libcurl cannot be loaded,
 * scores still queue and the network part stays idle.
 */
#include "engine/services/scores_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/host/shared_library.h"
#include "platform/log.h"

namespace tarvok::engine {

namespace {

constexpr const char* kScoresTag = "scores";
constexpr std::size_t kMaxResponseBytes = 64 * 1024;
constexpr std::size_t kMaxNameBytes = 32;
constexpr int kTopCount = 10;

// libcurl is opened when a score service is first set up, not linked: linked, it and the
// libraries it pulls in (TLS, compression, name services) cost every start about 10 ms before
// main, and most runs never talk to a service.
#define TARVOK_CURL_FUNCTIONS(X)                                                                                 \
  X(global_init)                                                                                                 \
  X(global_cleanup) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_escape) X(easy_strerror)  \
      X(free) X(multi_init) X(multi_cleanup) X(multi_setopt) X(multi_add_handle) X(multi_remove_handle)          \
          X(multi_perform) X(multi_info_read) X(slist_append) X(slist_free_all) X(url) X(url_cleanup) X(url_get) \
              X(url_set)

// One pointer per function in the list above, typed from curl's own header by decltype, so a call
// through it is checked like a direct one.
struct CurlApi {
#define TARVOK_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
  TARVOK_CURL_FUNCTIONS(TARVOK_CURL_MEMBER)
#undef TARVOK_CURL_MEMBER
  std::string error;  // empty once loaded
};

const CurlApi& curl() {
  // Runs once, at the first call, and its outcome is kept: a failed load is not tried again in
  // this run.
  static const CurlApi api = [] {
    CurlApi a;
    void* library = openSharedLibrary("libcurl.so.4", a.error);
    bool ok = library != nullptr;
// Once a function is missing, ok stops the remaining binds, so the first error text is the one
// kept.
#define TARVOK_CURL_BIND(name) ok = ok && bindFunction(library, a.name, "curl_" #name, a.error);
    TARVOK_CURL_FUNCTIONS(TARVOK_CURL_BIND)
#undef TARVOK_CURL_BIND
    if (ok && a.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      ok = false;
      a.error = "libcurl would not start";
    }
    if (!ok && a.error.empty()) a.error = "libcurl is incomplete";
    return a;
  }();
  return api;
}

std::int64_t unixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool loopbackHost(std::string host) {
  // The host of an IPv6 address comes in brackets: "[::1]" becomes "::1".
  if (!host.empty() && host.front() == '[') host = host.substr(1, host.size() - 2);
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// The name the service shows: at most 32 bytes, cut on a character boundary, no control characters.
std::string serviceName(const std::string& player) {
  std::string out;
  // Control characters become spaces instead of vanishing, so the words around them stay apart.
  for (unsigned char c : player) out += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  if (out.size() > kMaxNameBytes) {
    // Looks at the first byte to be dropped and steps back while it continues a UTF-8 character.
    // With a two-byte letter in bytes 31 and 32, byte 32 is a continuation, so the cut moves to 31
    // and the letter goes whole.
    std::size_t cut = kMaxNameBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xc0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.find_first_not_of(' ') == std::string::npos) out = "Player";
  return out;
}

// Applied both to a stored token and to one just received. One that fails counts as none, and poll
// registers again when a score waits. As it allows hex digits alone, no line break can enter the
// Authorization header.
bool wellFormedToken(const std::string& t) {
  return t.size() == 64 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Gives nothing for a missing field, a fraction, a string or a body that is not an object, so
// callers need no type check of their own.
std::optional<std::int64_t> integer(const Json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_number_integer()) return std::nullopt;
  return j[name].get<std::int64_t>();
}

}  // namespace

// One request and all that libcurl points at while it runs. It lives behind a unique_ptr, so its
// address holds when the list of transfers grows; the callbacks and CURLOPT_PRIVATE depend on
// that.
struct ScoresClient::Transfer {
  enum class Kind { Register, Report, Read } kind;
  std::string board;
  std::int64_t score = 0;
  std::string request;
  std::string response;
  std::string retryAfter;
  bool overflow = false;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;

  ~Transfer() {
    // The easy handle goes first because it still refers to the header list.
    if (easy) curl().easy_cleanup(easy);
    if (headers) curl().slist_free_all(headers);
  }
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    const size_t n = size * count;
    // Tested before appending, so the response never exceeds the limit: with 65000 bytes held, a
    // piece of 1000 is refused, as 66000 is over 65536.
    if (t.response.size() + n > kMaxResponseBytes) {
      t.overflow = true;
      return 0;  // ends the transfer with an error
    }
    t.response.append(data, n);
    return n;
  }
  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto& t = *static_cast<Transfer*>(self);
    // libcurl's data has no terminating zero, hence the copy. "Retry-After: 120\r\n" ends up as
    // "120"; header names are compared without regard to case.
    const std::string line(data, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.data(), name.size()) == 0) {
      t.retryAfter = line.substr(name.size());
      t.retryAfter.erase(0, t.retryAfter.find_first_not_of(' '));
      t.retryAfter.erase(t.retryAfter.find_last_not_of(" \r\n") + 1);
    }
    return size * count;
  }
};

// Returns what is wrong with the address, or nothing when it can be used. The first call also
// loads libcurl, so a missing library is reported here too.
std::optional<std::string> checkScoresServiceUrl(const std::string& url) {
  if (!curl().error.empty()) return "needs libcurl: " + curl().error;
  CURLU* u = curl().url();
  if (!u) return "out of memory";
  std::optional<std::string> error;
  char* scheme = nullptr;
  char* host = nullptr;
  // With flags 0 libcurl does not guess a scheme, so an address without one is an error.
  if (curl().url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
      curl().url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
      curl().url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    error = "\"" + url + "\" is not an http or https address";
  } else if (std::string_view(scheme) == "http") {
    // Reports carry the player's token: in the clear only to this machine (development, tests).
    if (!loopbackHost(host)) error = "\"" + url + "\" must use https: plain http is for this machine only";
  } else if (std::string_view(scheme) != "https") {
    error = "\"" + url + "\" is not an http or https address";
  }
  // Each exit after the parse comes through here; a string that was never filled is null, which
  // curl's free accepts.
  curl().free(scheme);
  curl().free(host);
  curl().url_cleanup(u);
  return error;
}

// The first variable that is set and not empty wins. TARVOK_CONFIG_DIR is used as it is, while the
// other two get a tarvok folder below them.
std::optional<std::filesystem::path> userGameServicesFile() {
  std::filesystem::path dir;
  if (const char* d = std::getenv("TARVOK_CONFIG_DIR"); d && *d) {
    dir = d;
  } else if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = std::filesystem::path(x) / "tarvok";
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    dir = std::filesystem::path(h) / ".config" / "tarvok";
  } else {
    return std::nullopt;
  }
  return dir / "game_services.json";
}

// The user's file goes before the content file, and an empty answer from it is still an answer: a
// null there switches off the service that the content file names.
std::string readScoresServiceAddress(const std::filesystem::path& contentFile,
                                     const std::optional<std::filesystem::path>& userFile) {
  // nullopt: the file says nothing (absent, or no scoresService); "" turns the service off.
  auto read = [](const std::filesystem::path& file) -> std::optional<std::string> {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // Told not to throw, the parser returns a discarded value for broken text, which is not an
    // object and so lands in the error branch.
    const Json j = Json::parse(text.str(), nullptr, false);
    if (!j.is_object() ||
        (j.contains("scoresService") && !j["scoresService"].is_string() && !j["scoresService"].is_null())) {
      logError(kScoresTag, "{}: expected {{\"scoresService\": \"https://...\" or null}}; the leaderboards stay local",
               file.string());
      return std::string();
    }
    if (!j.contains("scoresService")) return std::nullopt;
    return j["scoresService"].is_null() ? std::string() : j["scoresService"].get<std::string>();
  };
  if (userFile) {
    if (auto a = read(*userFile)) return *a;
  }
  return read(contentFile).value_or(std::string());
}

// Trailing slashes are dropped because the paths added later begin with one, and because the
// address is the key for the reported and identity rows: with and without the slash must be the
// same service.
ScoresClient::ScoresClient(ScoresClientOptions options, Database* db)
    : options_(std::move(options)), db_(db), jitter_(static_cast<unsigned>(unixNow())) {
  while (!options_.url.empty() && options_.url.back() == '/') options_.url.pop_back();
  if (curl().error.empty()) {
    multi_ = curl().multi_init();
    // Up to four connections to the host at once; further transfers wait inside libcurl.
    curl().multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
  } else {
    logError(kScoresTag, "the score service needs libcurl: {}; reports wait on this device", curl().error);
  }
  if (!db_) return;
  sqlite3* h = db_->handle();
  try {
    // Waiting scores are not tied to a service, unlike the reported ones and the token below:
    // after a change of address they go to the new service.
    Statement pending(h, "SELECT leaderboard, score FROM pending");
    while (pending.step()) pending_[pending.text(0)] = pending.int64(1);
    Statement reported(h, "SELECT leaderboard, score FROM reported WHERE service = ?1");
    reported.bind(1, std::string_view(options_.url));
    while (reported.step()) reported_[reported.text(0)] = reported.int64(1);
    Statement identity(h, "SELECT token FROM identity WHERE service = ?1");
    identity.bind(1, std::string_view(options_.url));
    if (identity.step() && wellFormedToken(identity.text(0))) token_ = identity.text(0);
    upsertPending_ = Statement(h,
                               "INSERT INTO pending(leaderboard, score, made) VALUES(?1, ?2, ?3) "
                               "ON CONFLICT(leaderboard) DO UPDATE SET score = excluded.score, made = excluded.made "
                               "WHERE excluded.score > pending.score");
    // The score limit spares a better score queued while the older one was on its way.
    deletePending_ = Statement(h, "DELETE FROM pending WHERE leaderboard = ?1 AND score <= ?2");
    upsertReported_ = Statement(h,
                                "INSERT INTO reported(service, leaderboard, score) VALUES(?1, ?2, ?3) "
                                "ON CONFLICT(service, leaderboard) DO UPDATE SET score = excluded.score "
                                "WHERE excluded.score > reported.score");
    saveIdentity_ = Statement(h, "INSERT OR REPLACE INTO identity(service, token) VALUES(?1, ?2)");
    deleteIdentity_ = Statement(h, "DELETE FROM identity WHERE service = ?1");
  } catch (const DatabaseError& e) {
    logError(kScoresTag, "cannot read the waiting reports in {} ({}); keeping new ones in memory", db_->file().string(),
             e.what());
    // From here write() does nothing, while rows already read into the maps are still used.
    db_ = nullptr;
  }
  if (!pending_.empty()) logInfo(kScoresTag, "{} report(s) wait for {}", pending_.size(), options_.url);
}

ScoresClient::~ScoresClient() {
  if (!multi_) return;
  // libcurl wants each easy handle out of the multi handle before either is cleaned up. A report
  // cut off here is still in pending_ and its database row, so a later run can send it.
  for (auto& t : transfers_) curl().multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
  transfers_.clear();
  curl().multi_cleanup(static_cast<CURLM*>(multi_));
}

// Runs a database write if there is a database. Callers change the maps first, so a failure costs
// the stored copy and not the score in memory. A run of failures is logged once.
template <class F>
void ScoresClient::write(F&& f) {
  if (!db_) return;
  try {
    f();
    complainedDisk_ = false;
  } catch (const DatabaseError& e) {
    if (!complainedDisk_)
      logError(kScoresTag, "cannot write {} ({}); the report is kept in memory for this run", db_->file().string(),
               e.what());
    complainedDisk_ = true;
  }
}

void ScoresClient::queue(std::string_view board, std::int64_t score) {
  // Zero and negative scores are never sent.
  if (score <= 0) return;
  // Skips what the service already has, then what already waits. With 300 reported and 500
  // waiting, a 400 stops at the second test and a 600 replaces the 500.
  if (auto r = reported_.find(board); r != reported_.end() && r->second >= score) return;
  if (auto p = pending_.find(board); p != pending_.end() && p->second >= score) return;
  pending_[std::string(board)] = score;
  write([&] { upsertPending_.bind(1, board).bind(2, score).bind(3, unixNow()).run(); });
}

void ScoresClient::refresh(const std::vector<std::string>& boards) { wanted_.insert(boards.begin(), boards.end()); }

// The pointer lasts until a failed read erases the view, so a caller should copy what it keeps.
const LeaderboardView* ScoresClient::figures(std::string_view board) const {
  auto it = views_.find(board);
  return it == views_.end() ? nullptr : &it->second;
}

std::string ScoresClient::endpoint(const std::string& path) const { return options_.url + path; }

// Takes over the transfer. If it cannot be started it is destroyed on return; a report's score is
// still in pending_, so a later poll tries again.
void ScoresClient::start(std::unique_ptr<Transfer> t) {
  if (!multi_) return;
  CURL* e = curl().easy_init();
  if (!e) return;
  t->easy = e;
  std::string path;
  switch (t->kind) {
    case Transfer::Kind::Register:
      path = "/v1/players";
      t->request = Json{{"name", serviceName(options_.player)}}.dump();
      break;
    case Transfer::Kind::Report:
      path = "/v1/scores";
      t->request = Json{{"board", t->board}, {"score", t->score}}.dump();
      break;
    case Transfer::Kind::Read: {
      // Keeps a board name within one path segment: "a/b" becomes "a%2Fb".
      char* escaped = curl().easy_escape(e, t->board.c_str(), static_cast<int>(t->board.size()));
      path = "/v1/boards/" + std::string(escaped ? escaped : "") + "?top=" + std::to_string(kTopCount);
      curl().free(escaped);
      break;
    }
  }
  const std::string url = endpoint(path);
  // libcurl copies the address, so the local string may go out of scope.
  curl().easy_setopt(e, CURLOPT_URL, url.c_str());
  curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed, so the token is not carried on to another address the answer
  // names.
  curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would reach into the whole process.
  curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connectTimeout.count()));
  curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count()));
  curl().easy_setopt(e, CURLOPT_USERAGENT, "tarvok/" TARVOK_VERSION);
  curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl().easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl().easy_setopt(e, CURLOPT_PRIVATE, t.get());
  t->headers = curl().slist_append(t->headers, "Accept: application/json");
  if (t->kind != Transfer::Kind::Read) {
    t->headers = curl().slist_append(t->headers, "Content-Type: application/json");
    curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->request.size()));
    // Makes the request a POST. libcurl does not copy this body, which is why it lives in the
    // Transfer.
    curl().easy_setopt(e, CURLOPT_POSTFIELDS, t->request.c_str());
  }
  // Reads carry the token as well, when there is one, so the service can tell whose standing to
  // return. Before joining they go without it.
  if (t->kind != Transfer::Kind::Register && !token_.empty())
    t->headers = curl().slist_append(t->headers, ("Authorization: Bearer " + token_).c_str());
  curl().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  if (curl().multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) return;
  transfers_.push_back(std::move(t));
}

// The order matters: finished transfers are handled first, so a token just received or a board an
// accepted report wants read again is acted on in this same call.
void ScoresClient::poll(Clock::time_point now) {
  if (!multi_) return;
  auto* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curl().multi_perform(multi, &running);
  int left = 0;
  while (CURLMsg* m = curl().multi_info_read(multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    Transfer* t = nullptr;
    curl().easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
    long status = 0;
    curl().easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
    // Taken before the handle is removed, as removal makes the message invalid.
    const int code = m->data.result;
    curl().multi_remove_handle(multi, m->easy_handle);
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& p) { return p.get() == t; });
    if (it == transfers_.end()) continue;
    // Out of the list before finished() runs, so inFlight no longer counts it and the same board
    // can have a new transfer below.
    std::unique_ptr<Transfer> done = std::move(*it);
    transfers_.erase(it);
    finished(*done, code, status, now);
  }

  // An empty board matches by kind alone, as the check for a registration needs.
  auto inFlight = [&](Transfer::Kind kind, std::string_view board) {
    return std::any_of(transfers_.begin(), transfers_.end(),
                       [&](const auto& t) { return t->kind == kind && (board.empty() || t->board == board); });
  };
  // Reads are the player's own asking (the screen opening): they go at once, backing off or not.
  for (auto it = wanted_.begin(); it != wanted_.end();) {
    // The name stays wanted while a read of it runs, because that answer may be older than the
    // change that asked for this one.
    if (inFlight(Transfer::Kind::Read, *it)) {
      ++it;
      continue;
    }
    auto t = std::make_unique<Transfer>();
    t->kind = Transfer::Kind::Read;
    t->board = *it;
    start(std::move(t));
    it = wanted_.erase(it);
  }
  // Backing off holds up joining and reports, not the reads above.
  if (now < nextAttempt_ || pending_.empty()) return;
  if (token_.empty()) {
    // A single registration at a time; the reports wait until its token has arrived.
    if (!inFlight(Transfer::Kind::Register, {})) {
      auto t = std::make_unique<Transfer>();
      t->kind = Transfer::Kind::Register;
      start(std::move(t));
    }
    return;
  }
  for (const auto& [board, score] : pending_) {
    // One report per board at a time. A better score queued meanwhile goes out once this one is
    // answered.
    if (inFlight(Transfer::Kind::Report, board)) continue;
    auto t = std::make_unique<Transfer>();
    t->kind = Transfer::Kind::Report;
    t->board = board;
    t->score = score;
    start(std::move(t));
  }
  // Gets the new requests moving now instead of at the next poll.
  if (!transfers_.empty()) curl().multi_perform(multi, &running);
}

// Sets when joining and reporting may be tried again, and logs just the first failure of a series.
void ScoresClient::failed(const std::string& why, const std::string& retryAfter, Clock::time_point now) {
  if (failures_ == 0)
    logWarning(kScoresTag, "the score service at {} does not answer ({}); reports wait in leaderboards.db",
               options_.url, why);
  ++failures_;
  const auto first = options_.firstRetry.count();
  // Doubles with each failure up to lastRetry. If firstRetry were 1000 ms, the third failure would
  // give 1000 << 2 = 4000 ms; the cap of 20 keeps the shift in range.
  auto delay = std::min<std::int64_t>(options_.lastRetry.count(), first << std::min(failures_ - 1, 20));
  // Spreads the wait by a fifth either way, 4000 ms to between 3200 and 4800, so that many devices
  // do not return at the same moment.
  delay =
      static_cast<std::int64_t>(static_cast<double>(delay) * std::uniform_real_distribution<double>(0.8, 1.2)(jitter_));
  // The service can lengthen the wait in seconds, up to lastRetry, but not shorten it. A
  // Retry-After given as a date reads as 0 and is ignored.
  if (const int asked = std::atoi(retryAfter.c_str()); asked > 0)
    delay = std::max<std::int64_t>(delay, std::min<std::int64_t>(asked * 1000LL, options_.lastRetry.count()));
  nextAttempt_ = now + std::chrono::milliseconds(delay);
}

void ScoresClient::succeeded() {
  if (failures_ > 0) logInfo(kScoresTag, "the score service at {} answers again", options_.url);
  failures_ = 0;
  // The clock's zero point lies in the past, so the next poll may send at once.
  nextAttempt_ = {};
}

void ScoresClient::forgetToken() {
  token_.clear();
  write([&] { deleteIdentity_.bind(1, std::string_view(options_.url)).run(); });
}

void ScoresClient::saveToken(const std::string& token, const std::string&) {
  token_ = token;
  write([&] { saveIdentity_.bind(1, std::string_view(options_.url)).bind(2, std::string_view(token)).run(); });
}

void ScoresClient::accepted(const std::string& board, std::int64_t sent, std::int64_t best) {
  // The service may hold a better score than the one sent, say from another device. Sent 100 with
  // 250 as its best records 250, and a waiting 200 is dropped as pointless, while a waiting 300
  // stays.
  const std::int64_t kept = std::max(sent, best);
  auto& r = reported_[board];
  r = std::max(r, kept);
  write([&] { upsertReported_.bind(1, std::string_view(options_.url)).bind(2, board).bind(3, kept).run(); });
  dropPending(board, kept);
}

// Removes the waiting score from memory and file unless it is higher than upTo.
void ScoresClient::dropPending(const std::string& board, std::int64_t upTo) {
  if (auto p = pending_.find(board); p != pending_.end() && p->second <= upTo) pending_.erase(p);
  write([&] { deletePending_.bind(1, board).bind(2, upTo).run(); });
}

// Fields that are missing or of the wrong type are passed over one by one, so a partly bad page
// still shows its good entries.
void ScoresClient::readPage(const std::string& board, const Json& page) {
  LeaderboardView v;
  v.online = true;
  v.players = integer(page, "players").value_or(0);
  if (page.contains("top") && page["top"].is_array()) {
    for (const auto& e : page["top"]) {
      if (!e.is_object() || !e.contains("player") || !e["player"].is_string() || !integer(e, "score")) continue;
      // The page's time is not read, so 0 stands in its place.
      v.best.push_back(LeaderboardEntry{e["player"].get<std::string>(), *integer(e, "score"), 0});
    }
  }
  if (page.contains("you") && page["you"].is_object() && integer(page["you"], "rank") && integer(page["you"], "score"))
    v.player = LeaderboardStanding{*integer(page["you"], "rank"), *integer(page["you"], "score")};
  views_[board] = std::move(v);
  // Tells a screen that compares revisions to draw the board again.
  ++revision_;
}

void ScoresClient::finished(Transfer& t, int curlCode, long status, Clock::time_point now) {
  // A body that is not JSON becomes a discarded value, which fails the is_object tests below
  // instead of throwing.
  const Json body = Json::parse(t.response, nullptr, false);
  const std::string reason = body.is_object() && body.contains("error") && body["error"].is_string()
                                 ? body["error"].get<std::string>()
                                 : std::string();
  // Troubles that may pass: no answer, a server error, too many requests or an oversized body.
  // They are told apart first, so a waiting score is not dropped over them.
  const bool unreachable = curlCode != CURLE_OK || status == 0 || status >= 500 || status == 429 || t.overflow;
  if (t.kind == Transfer::Kind::Read) {
    if (curlCode == CURLE_OK && status == 200 && body.is_object()) {
      readPage(t.board, body);
    } else {
      if (status == 401) forgetToken();
      if (views_.erase(t.board)) ++revision_;  // the screen says it shows this device's scores
    }
    return;
  }
  if (unreachable) {
    failed(curlCode != CURLE_OK ? curl().easy_strerror(static_cast<CURLcode>(curlCode))
                                : "status " + std::to_string(status) + (reason.empty() ? "" : ": " + reason),
           t.retryAfter, now);
    return;
  }
  if (t.kind == Transfer::Kind::Register) {
    if (status == 201 && body.is_object() && body.contains("token") && body["token"].is_string() &&
        wellFormedToken(body["token"].get<std::string>())) {
      succeeded();
      saveToken(body["token"].get<std::string>(), body.value("player", ""));
      return;
    }
    // Unlike a refused report, a refused joining is tried again later, since no score can be sent
    // without a token.
    failed("joining refused, status " + std::to_string(status) + (reason.empty() ? "" : ": " + reason), {}, now);
    return;
  }
  // A report.
  if (status == 200 && body.is_object()) {
    succeeded();
    // Falls back to the score just sent when the answer names no best.
    accepted(t.board, t.score, integer(body, "score").value_or(t.score));
    wanted_.insert(t.board);  // the rank has changed
    return;
  }
  if (status == 401) {
    // The service no longer knows the token (its data was reset): join again, keep the report.
    forgetToken();
    // Counts as a failure so that the new registration waits its turn; a service that keeps
    // refusing tokens is not asked at each poll.
    failed("the player token was refused", {}, now);
    return;
  }
  // Refused for good (an unknown board, a score out of its range): sending it again cannot help.
  logWarning(kScoresTag, "the score service refused {} on {} (status {}{}); it is not sent again", t.score, t.board,
             status, reason.empty() ? "" : ": " + reason);
  // Goes no higher than the refused score, so a better one queued meanwhile is still sent.
  dropPending(t.board, t.score);
}

Json ScoresClient::dump() const {
  Json pending = Json::object(), reported = Json::object(), online = Json::array();
  for (const auto& [b, s] : pending_) pending[b] = s;
  for (const auto& [b, s] : reported_) reported[b] = s;
  for (const auto& [b, v] : views_) online.push_back(b);
  // Tells whether there is a token but leaves the token itself out of the dump.
  return {{"service", options_.url}, {"joined", !token_.empty()}, {"pending", pending},
          {"reported", reported},    {"failures", failures_},     {"online", online}};
}

}  // namespace tarvok::engine
