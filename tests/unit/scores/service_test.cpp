// The score service against a real redis-server that the test starts on a unix socket.

#include "server/service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "server/config.h"
#include "server/score_store.h"
#include "server/token.h"
#include "tests/support/child_process.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using scores::Config;

// The parts of an HTTP reply that the tests compare. status stays 0 when no reply came at all, so
// a dropped connection or a read timeout fails the check on the status like a wrong answer would.
struct Answer {
  int status = 0;
  Json body;
  std::string retryAfter;
};

// Each test gets a redis-server and a temporary folder of its own, so exact counts of keys,
// players and log lines hold. SetUp() only fills config. The test changes what it needs and then
// calls serve(), which has to come before the first post() or get() because those use client.
class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config.redis = scores::parseRedisAddress(redis.address());
    // Port 0 lets the system pick a free port. serve() learns the real one from start().
    config.listen.port = 0;
    config.logFile = (dir.path() / "requests.log").string();
    // The limits get a test of their own.
    config.reportsPerPlayer = config.requestsPerAddress = config.registrationsPerAddress = {6000, 1000};
  }
  // Builds the service from config as it stands now, so a change to config belongs before this
  // call.
  void serve() {
    service = std::make_unique<scores::Service>(config);
    port = service->start();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    // A request that hangs ends after five seconds as a failed result, which answer() turns into
    // status 0.
    client->set_read_timeout(5);
  }
  static Answer answer(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    // With exceptions off, a body that is not JSON becomes a discarded value instead of ending the
    // test with a parse error.
    a.body = Json::parse(r->body, nullptr, false);
    a.retryAfter = r->get_header_value("Retry-After");
    return a;
  }
  // An empty token leaves the header out altogether, which is how the tests make a request without
  // a token.
  httplib::Headers auth(const std::string& token, httplib::Headers h = {}) {
    if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
    return h;
  }
  // The type and headers have defaults that suit a proper report, so a test names them only to
  // send something else.
  Answer post(const std::string& path, const std::string& body, const std::string& token = {},
              const std::string& type = "application/json", httplib::Headers headers = {}) {
    return answer(client->Post(path.c_str(), auth(token, headers), body, type.c_str()));
  }
  Answer get(const std::string& path, const std::string& token = {}) {
    return answer(client->Get(path.c_str(), auth(token)));
  }
  // Registers a player and returns the token that the player's later requests need. The status is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value. A reply
  // without a token gives an empty string, and auth() then sends no header.
  std::string join(const std::string& name) {
    const Answer a = post("/v1/players", Json{{"name", name}}.dump());
    EXPECT_EQ(a.status, 201) << a.body;
    return a.body.value("token", "");
  }
  Answer report(const std::string& token, std::int64_t score, const std::string& board = "leaderboard_level1") {
    return post("/v1/scores", Json{{"board", board}, {"score", score}}.dump(), token);
  }
  // "name:score" for each entry, best first.
  static std::vector<std::string> listed(const Json& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
      out.push_back(e["player"].get<std::string>() + ":" + std::to_string(e["score"].get<std::int64_t>()));
    return out;
  }

  // The order of these members matters. Redis is created inside dir, so dir comes first, and
  // destruction runs backwards: the client and the service go before the Redis they talk to, and
  // dir goes last.
  TempDir dir;
  RedisServer redis{dir.path() / "redis"};
  Config config;
  std::unique_ptr<scores::Service> service;
  std::unique_ptr<httplib::Client> client;
  int port = 0;
};

// The scores are chosen so that the order changes on the way: bo 900, cy 700, ana 500 at first,
// then ana's 800 lifts her over cy while bo's 100 leaves his 900 alone.
TEST_F(ScoresTest, KeepsEachPlayersBestAndListsTheTop) {
  serve();
  const std::string ana = join("ana"), bo = join("bo"), cy = join("cy");
  EXPECT_NE(ana, bo);
  // The made-up tokens in the 401 checks have this length too, so they cannot be refused for their
  // length.
  EXPECT_EQ(ana.size(), 64u);
  for (auto [token, score] : {std::pair{ana, 500}, {bo, 900}, {cy, 700}}) {
    const Answer a = report(token, score);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body["improved"], true);
  }
  const Answer lower = report(bo, 100);  // not a new best: nothing changes
  EXPECT_EQ(lower.status, 200);
  EXPECT_EQ(lower.body["improved"], false);
  // The reply gives the best that is kept, not the 100 just sent.
  EXPECT_EQ(lower.body["score"], 900);
  EXPECT_EQ(report(ana, 800).body["improved"], true);
  report(cy, 9'999'999, "leaderboard_level2");  // another board, the highest score a level can give

  const Answer top = get("/v1/boards/leaderboard_level1");
  ASSERT_EQ(top.status, 200) << top.body;
  EXPECT_EQ(listed(top.body["top"]), (std::vector<std::string>{"bo:900", "ana:800", "cy:700"}));
  EXPECT_EQ(top.body["top"][0]["rank"], 1);
  EXPECT_EQ(top.body["players"], 3);
  EXPECT_TRUE(top.body["you"].is_null()) << "no token, no standing";
  EXPECT_EQ(listed(get("/v1/boards/leaderboard_level1?top=2").body["top"]),
            (std::vector<std::string>{"bo:900", "ana:800"}));
  EXPECT_EQ(listed(get("/v1/boards/leaderboard_level2").body["top"]), (std::vector<std::string>{"cy:9999999"}));
  // A known board without scores is an empty list. Only an unknown board gives 404.
  EXPECT_TRUE(get("/v1/boards/leaderboard_level3").body["top"].empty());
}

// Looks past the service at what is stored. Someone who reads the database must not find a token
// that could be used to report scores.
TEST_F(ScoresTest, KeepsOnlyAHashOfTheToken) {
  serve();
  const std::string token = join("ana");
  ASSERT_EQ(report(token, 10).status, 200);
  // A second connection, the test's own, which reads the raw keys beside the service.
  scores::Redis r(config.redis, 250ms, 1000ms);
  const auto keys = r.run(scores::RedisCommand{"KEYS", "*"});
  ASSERT_EQ(keys.elements.size(), 3u);  // the token's hash, the name, the board
  bool hashed = false;
  for (const auto& k : keys.elements) {
    EXPECT_EQ(k.text.find(token), std::string::npos);
    // The key is worked out again from the token, so this also fixes how tokens are stored: with
    // another prefix or hash, tokens already handed out would no longer be found. KEYS promises no
    // order, hence the result gathered over the loop.
    hashed |= k.text == "token:" + scores::sha256Hex(token);
    // GET on a key that is not a string is an error in Redis, so the type is asked first and the
    // board's key is checked by name only.
    if (r.run(scores::RedisCommand{"TYPE", k.text}).text == "string") {
      EXPECT_EQ(r.run(scores::RedisCommand{"GET", k.text}).text.find(token), std::string::npos);
    }
  }
  EXPECT_TRUE(hashed);
}

// Seven players with scores 100 to 700 make ranks easy to work out: player n has 7 - n players
// above, so the rank is 8 - n. The requests then take one from the middle and one from each end,
// where the neighbours run out on one side.
TEST_F(ScoresTest, APlayersRankAndNeighbours) {
  serve();
  std::vector<std::string> tokens;
  for (int i = 1; i <= 7; ++i) {
    tokens.push_back(join("p" + std::to_string(i)));
    report(tokens.back(), i * 100);  // p7 leads with 700
  }
  const std::string newcomer = join("new");
  // tokens counts from 0, so index 3 is p4. top=0 asks for no top list, which leaves only the
  // player's own standing.
  const Answer middle = get("/v1/boards/leaderboard_level1?top=0&around=2", tokens[3]);  // p4, 400
  ASSERT_EQ(middle.status, 200) << middle.body;
  EXPECT_TRUE(middle.body["top"].empty());
  EXPECT_EQ(middle.body["you"]["rank"], 4);
  EXPECT_EQ(middle.body["you"]["score"], 400);
  EXPECT_EQ(listed(middle.body["you"]["around"]),
            (std::vector<std::string>{"p6:600", "p5:500", "p4:400", "p3:300", "p2:200"}));
  // Neighbours carry their rank on the whole board, not their place in this list: p6 is second
  // overall.
  EXPECT_EQ(middle.body["you"]["around"][0]["rank"], 2);
  const Answer leader = get("/v1/boards/leaderboard_level1?around=2", tokens[6]);
  EXPECT_EQ(leader.body["you"]["rank"], 1);
  // Nobody is above the leader, so around=2 gives three entries and not five. The missing ones are
  // not made up from below.
  EXPECT_EQ(listed(leader.body["you"]["around"]), (std::vector<std::string>{"p7:700", "p6:600", "p5:500"}));
  const Answer last = get("/v1/boards/leaderboard_level1?around=1", tokens[0]);
  EXPECT_EQ(last.body["you"]["rank"], 7);
  EXPECT_EQ(listed(last.body["you"]["around"]), (std::vector<std::string>{"p2:200", "p1:100"}));
  EXPECT_TRUE(get("/v1/boards/leaderboard_level1", newcomer).body["you"].is_null()) << "no score yet: no rank";
  // The board can be read without a token, but a token that is unknown is refused rather than
  // ignored.
  EXPECT_EQ(get("/v1/boards/leaderboard_level1", std::string(64, 'a')).status, 401);
}

// A board keeps one number per player, so encodeScore() packs the score and the time into it: the
// score decides first, and among equal scores the earlier time gives the larger number. This test
// calls the two functions directly and starts no service.
TEST_F(ScoresTest, TiesRankTheEarlierFirst) {
  using scores::decodeScore;
  using scores::encodeScore;
  // A fixed date keeps the result independent of the day the test runs.
  const auto t = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  EXPECT_GT(encodeScore(400, t), encodeScore(400, t + 1min)) << "the same score reached later ranks below";
  EXPECT_GT(encodeScore(401, t + std::chrono::years{30}), encodeScore(400, t)) << "a higher score always ranks above";
  EXPECT_GT(encodeScore(1, t), encodeScore(0, t));
  // The largest score is the one most likely to spill over into too many bits, so it is tried
  // beside small ones.
  for (std::int64_t s : {std::int64_t{1}, std::int64_t{400}, scores::kHighestStorableScore}) {
    EXPECT_EQ(decodeScore(encodeScore(s, t)), s);
    // A double holds whole numbers exactly up to 2 to the power 53. Above that, neighbouring
    // values become equal and the time part, which settles ties, would be lost.
    EXPECT_LT(encodeScore(s, t), std::int64_t{1} << 53) << "exact in a sorted set's double";
  }
}

// Ana starts with 50 and many of the bad bodies carry 60, so one that was accepted by mistake
// would raise her best and show in the last check.
TEST_F(ScoresTest, RefusesWhatIsNotAReport) {
  serve();
  const std::string ana = join("ana");
  ASSERT_EQ(report(ana, 50).status, 200);
  struct Case {
    std::string body;
    int status;
    const char* why;
  };
  // The status tells the kinds of refusal apart: 400 for a body that cannot be read as a report,
  // 422 for a proper report whose score is outside the board's bounds, 404 for a board that does
  // not exist and 413 for a body that is too long. The bound is exact: 9,999,999 is accepted in an
  // earlier test, and 10,000,000 here is one more.
  const std::vector<Case> cases{
      {R"({"board":"leaderboard_level9","score":10})", 404, "an unknown board"},
      {R"({"board":"leaderboard_level1","score":0})", 422, "zero"},
      {R"({"board":"leaderboard_level1","score":-5})", 422, "negative"},
      {R"({"board":"leaderboard_level1","score":10000000})", 422, "above what a level gives"},
      {R"({"board":"leaderboard_level1","score":99999999999999999999})", 400, "beyond 64 bits"},
      {R"({"board":"leaderboard_level1","score":60.5})", 400, "not an integer"},
      {R"({"board":"leaderboard_level1","score":"60"})", 400, "a string"},
      {R"({"board":"leaderboard_level1"})", 400, "no score"},
      {R"({"board":"leaderboard_level1","score":60,"extra":1})", 400, "an unknown member"},
      {R"({"board":"leaderboard_level1","score":60,"score":70})", 400, "a member twice"},
      {R"({"board":"leaderboard_level1","score":60} {})", 400, "something after the object"},
      {R"({"board":{"name":"leaderboard_level1"},"score":60})", 400, "nested"},
      {R"([{"board":"leaderboard_level1","score":60}])", 400, "an array"},
      {R"({"board":"leaderboard_level1",)", 400, "cut off"},
      {"\x7b\"board\":\"\xff\",\"score\":60}", 400, "not UTF-8"},
      {"", 400, "empty"},
      {R"({"board":")" + std::string(2000, 'a') + R"(","score":60})", 413, "a body over the limit"},
  };
  for (const Case& c : cases) {
    const Answer a = post("/v1/scores", c.body, ana);
    EXPECT_EQ(a.status, c.status) << c.why << ": " << a.body;
    EXPECT_TRUE(a.body.contains("error")) << c.why;
  }
  // From here the body is a valid report, so the content type or the token alone must cause the
  // refusal.
  EXPECT_EQ(post("/v1/scores", R"({"board":"leaderboard_level1","score":60})", ana, "text/plain").status, 415);
  EXPECT_EQ(post("/v1/scores", R"({"board":"leaderboard_level1","score":60})").status, 401) << "no token";
  EXPECT_EQ(post("/v1/scores", R"({"board":"leaderboard_level1","score":60})", std::string(64, 'b')).status, 401);
  EXPECT_EQ(post("/v1/scores", R"({"board":"leaderboard_level1","score":60})", "short").status, 401);
  EXPECT_EQ(get("/v1/boards/leaderboard_level9").status, 404);
  // A count over the limit is refused, not quietly cut down to it.
  EXPECT_EQ(get("/v1/boards/leaderboard_level1?top=101").status, 400);
  EXPECT_EQ(get("/v1/boards/leaderboard_level1?top=ten").status, 400);
  EXPECT_EQ(get("/v1/nothing").status, 404);
  // In turn: empty, a line break inside, only blanks, a number instead of a string, and no name at
  // all.
  for (const char* name : {R"({"name":""})", R"({"name":"a\nb"})", R"({"name":"   "})", R"({"name":7})", R"({})"})
    EXPECT_EQ(post("/v1/players", name).status, 400) << name;
  EXPECT_EQ(post("/v1/players", R"({"name":")" + std::string(33, 'n') + R"("})").status, 400);
  EXPECT_EQ(listed(get("/v1/boards/leaderboard_level1").body["top"]), (std::vector<std::string>{"ana:50"}))
      << "nothing refused reached the board";
}

// Each limit is a rate per minute and a burst. With one a minute, almost nothing is refilled while
// the test runs, so the bursts alone decide and requests can be counted exactly.
TEST_F(ScoresTest, LimitsReportsPerPlayerAndRequestsPerAddress) {
  config.reportsPerPlayer = {1, 3};  // three at once, then one a minute
  config.requestsPerAddress = {1, 9};
  config.registrationsPerAddress = {1, 2};
  serve();
  const std::string ana = join("ana"), bo = join("bo");
  // Sent with post() because join() expects a 201. The two joins before it have used up the burst
  // of 2.
  EXPECT_EQ(post("/v1/players", R"({"name":"cy"})").status, 429) << "a third new player from one address";
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(report(ana, i).status, 200);
  const Answer refused = report(ana, 4);
  EXPECT_EQ(refused.status, 429);
  // The wait must be at least a second, since 0 would tell the client to try again at once.
  EXPECT_GE(std::stoi(refused.retryAfter), 1);
  EXPECT_EQ(report(bo, 4).status, 200) << "another player has reports of his own";
  // Nine requests in all from this address with this read (three joins, five reports).
  EXPECT_EQ(get("/v1/boards/leaderboard_level1").status, 200);
  // The tenth request. The refused join and the refused report count among the nine before it, so
  // being refused does not save anything from the address's allowance.
  EXPECT_EQ(get("/v1/boards/leaderboard_level1").status, 429);
  // If the header were believed, this address would have a fresh allowance of nine and the answer
  // would be 200.
  const auto forged = client->Get("/v1/boards/leaderboard_level1", {{"X-Forwarded-For", "203.0.113.9"}});
  ASSERT_TRUE(forged);
  EXPECT_EQ(forged->status, 429) << "a client that is not our proxy cannot name another address";
}

// The test's own address is listed as the proxy here, so the limit has to follow the header and
// not the connection.
TEST_F(ScoresTest, BehindATrustedProxyTheForwardedAddressIsLimited) {
  config.requestsPerAddress = {1, 2};
  config.trustedProxies = {"127.0.0.1"};
  serve();
  auto from = [&](const std::string& chain) {
    return answer(client->Get("/v1/boards/leaderboard_level1", {{"X-Forwarded-For", chain}})).status;
  };
  EXPECT_EQ(from("203.0.113.7"), 200);
  EXPECT_EQ(from("203.0.113.7"), 200);
  EXPECT_EQ(from("203.0.113.7"), 429);
  EXPECT_EQ(from("198.51.100.1, 203.0.113.7"), 429) << "a forged first hop does not escape the limit";
  // Still answered, which shows that the allowance is not shared by everything that comes through
  // the proxy.
  EXPECT_EQ(from("203.0.113.8"), 200);
}

// The service keeps running while Redis goes away and comes back, and has to find its way back
// without a restart.
TEST_F(ScoresTest, AnswersUnavailableWhileRedisIsAwayAndRecovers) {
  serve();
  const std::string ana = join("ana");
  ASSERT_EQ(report(ana, 300).status, 200);
  redis.stop();
  const Answer during = report(ana, 400);
  EXPECT_EQ(during.status, 503) << during.body;
  EXPECT_FALSE(during.retryAfter.empty());
  EXPECT_EQ(get("/v1/boards/leaderboard_level1").status, 503);
  EXPECT_EQ(get("/v1/health").status, 503);
  EXPECT_EQ(post("/v1/players", R"({"name":"bo"})").status, 503);
  redis.start();
  // The service may wait a moment before it connects again.
  Answer after;
  // Only 503 is worth another try. Another status ends the loop and is judged below: had the
  // restart lost ana's token, for example, the answer would be 401 and the test would fail.
  for (auto until = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < until;) {
    after = report(ana, 500);
    if (after.status != 503) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(after.status, 200) << after.body;
  // The 400 sent during the outage was answered 503, and 500 is higher, so it is the best either
  // way.
  EXPECT_EQ(listed(get("/v1/boards/leaderboard_level1").body["top"]), (std::vector<std::string>{"ana:500"}));
  EXPECT_EQ(get("/v1/health").status, 200);
}

// Eight clients report without pause while Redis is stopped and started again. Each request must
// end in 200 with its own score or in 503 with a time to retry, and a score answered 200 must
// still be there afterwards.
TEST_F(ScoresTest, ReportsCutOffByARedisOutageGetUnavailableAndNoneIsLost) {
  config.reportsPerPlayer = config.requestsPerAddress = {1e9, 1e9};  // as fast as they come
  config.threads = 2;  // fewer event loops than clients: requests waiting on Redis share them
  serve();
  constexpr int kPlayers = 8;
  std::vector<std::string> tokens;
  for (int p = 0; p < kPlayers; ++p) tokens.push_back(join("p" + std::to_string(p)));
  std::atomic<bool> done{false};
  std::atomic<int> unavailable{0}, unexpected{0}, notMine{0};
  // Each slot is written by one player's thread and read by the test's thread while the players
  // run, hence the atomics.
  std::vector<std::atomic<std::int64_t>> accepted(kPlayers);  // each player's last score answered 200
  std::vector<std::thread> players;
  for (int p = 0; p < kPlayers; ++p) {
    players.emplace_back([&, p] {
      // A connection per player lets their requests overlap in the service.
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(5);
      // Each player's scores rise and are his alone (p + 1 modulo the players), so an answer that
      // reached the wrong request shows.
      for (std::int64_t step = 0; !done; ++step) {
        // With 8 players, p2 sends 3, 11, 19 and so on. No two players share a number, and each
        // score is higher than the player's last.
        const std::int64_t score = step * kPlayers + p + 1;
        const Answer a =
            answer(c.Post("/v1/scores", auth(tokens[static_cast<std::size_t>(p)]),
                          Json{{"board", "leaderboard_level1"}, {"score", score}}.dump(), "application/json"));
        if (a.status == 200) {
          // Since the scores only rise, an accepted one is always the new best, so the reply must
          // name exactly the score sent.
          notMine += a.body["score"] == score ? 0 : 1;
          accepted[static_cast<std::size_t>(p)] = score;
        } else if (a.status == 503 && !a.retryAfter.empty()) {
          ++unavailable;
        } else {
          // Also counts a 503 without Retry-After and a request that got no reply, whose status is
          // 0.
          ++unexpected;
        }
      }
    });
  }
  // Time for traffic to build up, so that the stop cuts off requests on their way.
  std::this_thread::sleep_for(150ms);
  redis.stop();
  std::this_thread::sleep_for(300ms);
  // Taken while Redis is still down. Progress beyond these values can only come after the restart.
  std::vector<std::int64_t> before(kPlayers);
  for (int p = 0; p < kPlayers; ++p) before[static_cast<std::size_t>(p)] = accepted[static_cast<std::size_t>(p)];
  redis.start();
  // Every player is answered again (the service may wait a moment before it connects again).
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    int recovered = 0;
    // Scores move in steps of 8, so being more than 8 ahead means at least two steps past the
    // snapshot.
    for (int p = 0; p < kPlayers; ++p)
      recovered += accepted[static_cast<std::size_t>(p)] > before[static_cast<std::size_t>(p)] + kPlayers ? 1 : 0;
    if (recovered == kPlayers) break;
    std::this_thread::sleep_for(10ms);
  }
  done = true;
  // The counters and the last accepted scores are final only once the threads have ended.
  for (auto& t : players) t.join();
  EXPECT_GT(unavailable, 0);
  EXPECT_EQ(unexpected, 0);
  EXPECT_EQ(notMine, 0);
  const Answer top = get("/v1/boards/leaderboard_level1?top=" + std::to_string(kPlayers));
  ASSERT_EQ(top.status, 200) << top.body;
  ASSERT_EQ(top.body["top"].size(), static_cast<std::size_t>(kPlayers));
  for (const auto& e : top.body["top"]) {
    // The names are p0 to p7, so the number after the first letter is the index.
    const int p = std::stoi(e["player"].get<std::string>().substr(1));
    // Accepted reports after the outage are higher than anything it cut off, so this holds whether
    // or not a cut-off report was stored.
    EXPECT_EQ(e["score"], accepted[static_cast<std::size_t>(p)].load())
        << "each player's last accepted report is his best";
  }
  // Stopped before the log is read, because lines are written after the answers have gone.
  service->stop();
  std::ifstream in(dir.path() / "requests.log");
  int lost = 0, back = 0;
  for (std::string line; std::getline(in, line);) {
    lost += line.find("tarvok-scores: Redis is unreachable") != std::string::npos ? 1 : 0;
    back += line.find("tarvok-scores: Redis answers again") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(lost, 1) << "one line when Redis stops answering, however many requests it cut off";
  EXPECT_EQ(back, 1);
}

TEST_F(ScoresTest, LogsOneLinePerRequestWithItsStatusAndNoToken) {
  serve();
  const std::string ana = join("ana");
  report(ana, 10);
  report(ana, 0);
  get("/v1/boards/leaderboard_level1%0Aforged 200");
  service->stop();
  std::ifstream in(dir.path() / "requests.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    // Leaves out the service's own messages and keeps the lines about requests.
    if (line.find("tarvok-scores:") == std::string::npos) lines.push_back(line);
  }
  // One join, two reports and one read of a board.
  ASSERT_EQ(lines.size(), 4u);
  // Each line is written when its answer has gone, so lines of different connections may swap.
  auto logged = [&](const std::string& what) {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.find(what) != std::string::npos; });
  };
  EXPECT_EQ(logged("\"POST /v1/players\" 201"), 1);
  EXPECT_EQ(logged("\"POST /v1/scores\" 200"), 1);
  EXPECT_EQ(logged("\"POST /v1/scores\" 422"), 1);
  // Written out decoded, %0A would break the line and the rest could pass for an entry of its own.
  // The log keeps it encoded and encodes the space as well. No board has that name, hence 404.
  EXPECT_EQ(logged("\"GET /v1/boards/leaderboard_level1%0Aforged%20200\" 404"), 1) << "the request stays on its line";
  for (const auto& l : lines) {
    EXPECT_EQ(l.find(ana), std::string::npos) << "the token is never logged";
    EXPECT_NE(l.find("127.0.0.1"), std::string::npos);
  }
}

// Loading and validating are separate steps: the loader refuses what it cannot read, and
// validate() judges the values. No Redis is needed, so this test does without the fixture.
TEST(ScoresConfig, FileAndFlagsAreCheckedWhole) {
  TempDir dir;
  Config c;
  scores::loadConfigFile(dir.write("ok.json", R"({"listen": "[::1]:9000", "redis": "unix:/run/r.sock",
      "boards": {"leaderboard_level1": {"max": 5000}}, "limits": {"reportsPerPlayer": {"perMinute": 5, "burst": 2}}})")
                             .string(),
                         c);
  EXPECT_EQ(c.listen.host, "::1");
  EXPECT_EQ(c.listen.port, 9000);
  EXPECT_EQ(c.redis.socket, "/run/r.sock");
  // Boards in the file replace the three defaults rather than add to them.
  ASSERT_EQ(c.boards.size(), 1u);
  // The file gives only max, so min takes its default.
  EXPECT_EQ(c.boards["leaderboard_level1"].min, 1);
  EXPECT_EQ(c.boards["leaderboard_level1"].max, 5000);
  EXPECT_EQ(c.reportsPerPlayer.perMinute, 5);
  EXPECT_NO_THROW(scores::validate(c));
  EXPECT_EQ(Config().boards.size(), 3u) << "the game's three levels by default";

  for (const char* bad : {R"({"listen": 8080})", R"({"colour": "red"})", R"({"boards": {"b": {"max": 1.5}}})",
                          R"({"boards": {"b": {"max": 10, "top": 3}}})", R"({"limits": {"perDay": {}}})", "[1]",
                          R"({"redis": "nowhere"})"}) {
    // A fresh Config each time, so nothing from a load that failed halfway reaches the next case.
    Config d;
    EXPECT_THROW(scores::loadConfigFile(dir.write("bad.json", bad).string(), d), scores::ConfigError) << bad;
  }
  // These parse, and only validate() refuses them: a minimum of 0, bounds the wrong way round, a
  // maximum too large to store, and a capital letter in the name.
  for (const char* bounds : {"b=0:10", "b=10:5", "b=1:99999999", "B=1:10"}) {
    Config d;
    d.boards = {scores::parseBoardBounds(bounds)};
    EXPECT_THROW(scores::validate(d), scores::ConfigError) << bounds;
  }
  EXPECT_THROW(scores::parseBoardBounds("b=1"), scores::ConfigError);
  // Ports end at 65535.
  EXPECT_THROW(scores::parseListenAddress("localhost:99999"), scores::ConfigError);
}

}  // namespace
}  // namespace tarvok::testing
