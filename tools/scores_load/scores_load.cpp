// scores_load: N concurrent clients reporting scores to and reading boards from a running
// tarvok-scores, for a bounded time. Prints requests per second and latency percentiles.
// It only sends to this machine (loopback addresses).

#include <httplib.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

struct Tally {
  std::vector<std::uint32_t> reportMicros, readMicros;
  std::map<std::string, std::uint64_t> statuses;  // the status, or why there was no answer
};

double percentile(std::vector<std::uint32_t>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k] / 1000.0;
}

bool loopback(const std::string& host) { return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli("scores_load: load on a tarvok-scores running on this machine.", "scores_load");
  std::string host = "127.0.0.1";
  int port = 8080, clients = 50, players = 1000, readPercent = 10;
  double seconds = 10;
  std::uint64_t maxRequests = 50'000'000;
  bool json = false;
  cli.add_option("--host", host, "The service's address; loopback only (default 127.0.0.1)");
  cli.add_option("--port", port, "The service's port (default 8080)")->check(CLI::Range(1, 65535));
  cli.add_option("--clients", clients, "Concurrent clients, each on its own kept-alive connection (default 50)")
      ->check(CLI::Range(1, 1000));
  cli.add_option("--players", players, "Players to join first and report for (default 1000)")
      ->check(CLI::Range(1, 1'000'000));
  cli.add_option("--reads", readPercent, "Percent of requests that read a board's top ten (default 10)")
      ->check(CLI::Range(0, 100));
  cli.add_option("--seconds", seconds, "How long to send (default 10, at most 600)")->check(CLI::Range(0.1, 600.0));
  cli.add_option("--max-requests", maxRequests, "Stop after this many requests in all");
  cli.add_flag("--json", json, "Print the figures as one JSON line");
  CLI11_PARSE(cli, argc, argv);
  if (!loopback(host)) {
    std::fprintf(stderr, "scores_load: %s is not this machine; it only loads a service on a loopback address\n",
                 host.c_str());
    return 2;
  }

  // Join the players, a few connections at once.
  std::vector<std::string> tokens(static_cast<std::size_t>(players));
  {
    std::atomic<int> next{0}, failed{0};
    std::vector<std::thread> joiners;
    for (int j = 0; j < std::min(clients, 16); ++j) {
      joiners.emplace_back([&] {
        httplib::Client c(host, port);
        c.set_keep_alive(true);
        c.set_tcp_nodelay(true);
        for (int i; (i = next++) < players;) {
          auto r = c.Post("/v1/players", Json{{"name", "load" + std::to_string(i)}}.dump(), "application/json");
          if (!r || r->status != 201) {
            ++failed;
            continue;
          }
          tokens[static_cast<std::size_t>(i)] = Json::parse(r->body)["token"];
        }
      });
    }
    for (auto& t : joiners) t.join();
    if (failed > 0) {
      std::fprintf(stderr, "scores_load: %d players could not join (is the service up, with limits raised?)\n",
                   failed.load());
      return 1;
    }
  }

  const char* boards[] = {"leaderboard_level1", "leaderboard_level2", "leaderboard_level3"};
  std::vector<Tally> tallies(static_cast<std::size_t>(clients));
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> go{false};
  const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Clock::time_point start, end;
  std::vector<std::thread> workers;
  for (int w = 0; w < clients; ++w) {
    workers.emplace_back([&, w] {
      Tally& tally = tallies[static_cast<std::size_t>(w)];
      tally.reportMicros.reserve(1 << 20);
      std::mt19937_64 rng(static_cast<std::uint64_t>(w) * 7919 + 1);
      httplib::Client c(host, port);
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);  // headers and body go out in two writes
      c.set_read_timeout(5);
      while (!go.load()) std::this_thread::yield();
      const auto until = start + length;
      while (Clock::now() < until && sent++ < maxRequests) {
        const auto& token = tokens[rng() % tokens.size()];
        const char* board = boards[rng() % 3];
        const bool read = static_cast<int>(rng() % 100) < readPercent;
        const auto t0 = Clock::now();
        httplib::Result r = read ? c.Get((std::string("/v1/boards/") + board + "?top=10").c_str())
                                 : c.Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                                          "{\"board\":\"" + std::string(board) +
                                              "\",\"score\":" + std::to_string(1 + rng() % 9'999'999) + "}",
                                          "application/json");
        const auto micros = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
        ++tally.statuses[r ? std::to_string(r->status) : "no answer: " + httplib::to_string(r.error())];
        (read ? tally.readMicros : tally.reportMicros).push_back(micros);
      }
    });
  }
  start = Clock::now();
  go = true;
  for (auto& t : workers) t.join();
  end = Clock::now();

  Tally all;
  for (auto& t : tallies) {
    all.reportMicros.insert(all.reportMicros.end(), t.reportMicros.begin(), t.reportMicros.end());
    all.readMicros.insert(all.readMicros.end(), t.readMicros.begin(), t.readMicros.end());
    for (const auto& [s, n] : t.statuses) all.statuses[s] += n;
  }
  const double elapsed = std::chrono::duration<double>(end - start).count();
  std::vector<std::uint32_t> every = all.reportMicros;
  every.insert(every.end(), all.readMicros.begin(), all.readMicros.end());
  const double reportsPerSecond = static_cast<double>(all.reportMicros.size()) / elapsed;
  const double readsPerSecond = static_cast<double>(all.readMicros.size()) / elapsed;
  Json statuses = Json::object();
  for (const auto& [s, n] : all.statuses) statuses[s] = n;
  Json out{{"clients", clients},
           {"seconds", elapsed},
           {"reportsPerSecond", reportsPerSecond},
           {"readsPerSecond", readsPerSecond},
           {"reportP50ms", percentile(all.reportMicros, 50)},
           {"reportP99ms", percentile(all.reportMicros, 99)},
           {"readP99ms", percentile(all.readMicros, 99)},
           {"p99ms", percentile(every, 99)},
           {"p999ms", percentile(every, 99.9)},
           {"statuses", statuses}};
  if (json) {
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::printf("%d clients, %.1f s: %.0f reports/s, %.0f reads/s\n", clients, elapsed, reportsPerSecond,
                readsPerSecond);
    std::printf("latency ms: report p50 %.2f p99 %.2f, read p99 %.2f, all p99 %.2f p99.9 %.2f\n",
                out["reportP50ms"].get<double>(), out["reportP99ms"].get<double>(), out["readP99ms"].get<double>(),
                out["p99ms"].get<double>(), out["p999ms"].get<double>());
    std::printf("statuses: %s\n", statuses.dump().c_str());
  }
  const bool allOk = all.statuses.size() == 1 && all.statuses.begin()->first == "200";
  return allOk ? 0 : 1;
}
