// scores_load: N concurrent clients reporting scores to and reading boards from a running
// tarvok-scores, for a bounded time. Prints requests per second and latency percentiles.
// Like redis-benchmark, it drives its clients' connections from a few event loops rather than a
// thread each, so that the load generator itself takes little of the machine.
// It only sends to this machine (IPv4 loopback addresses).

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Holds one worker's results, and later the sum of them all. A worker writes to its own Tally
// alone, so recording an answer takes no lock; main merges them once the threads are joined.
struct Tally {
  // In 32 bits microseconds reach about 4294 seconds, well above the 600 seconds a run may send
  // for. Requests that got no answer are timed here too.
  std::vector<std::uint32_t> reportMicros, readMicros;
  std::map<std::string, std::uint64_t> statuses;  // the status, or why there was no answer
};

// Picks the sample at p percent of size - 1, rounded down, without interpolating, and turns
// microseconds into milliseconds. With 200 samples p99 is 0.99 * 199 = 197.01, so the element that
// sorting would put at index 197. nth_element avoids a full sort but reorders v, so callers must
// not rely on the samples' order.
double percentile(std::vector<std::uint32_t>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k] / 1000.0;
}

// Kept-alive HTTP/1.1 connections driven by one epoll loop, as a load generator of many clients
// in one thread: each connection sends a request, waits for the whole answer, sends the next.
class Loop {
 public:
  using Next = std::function<bool(std::string& request)>;
  using Done = std::function<void(const std::string& request, const std::string& status, std::uint32_t micros)>;

  Loop(const std::string& host, int port) : epoll_(epoll_create1(0)) {
    addr_.sin_family = AF_INET;
    addr_.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton reads numeric addresses and resolves no names, so localhost has to become a number
    // first.
    inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &addr_.sin_addr);
  }
  ~Loop() {
    for (auto& c : conns_) ::close(c.fd);
    ::close(epoll_);
  }
  // Adds a client without a socket; the first start() connects it. Call this before run(), which
  // starts the clients it finds on entry.
  void add() { conns_.emplace_back(); }

  // Returns once next has refused every client a further request. Both callbacks run on the
  // calling thread inside the loop, so time spent in them delays the other connections.
  void run(const Next& next, const Done& done) {
    int active = 0;
    for (std::size_t i = 0; i < conns_.size(); ++i) active += start(i, next) ? 1 : 0;
    std::vector<epoll_event> events(conns_.size() + 1);
    while (active > 0) {
      // A timeout or an interrupted wait gives 0 or -1, which skips the loop below and waits
      // again.
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 1000);
      for (int e = 0; e < n; ++e) {
        const auto i = static_cast<std::size_t>(events[static_cast<std::size_t>(e)].data.u64);
        Conn& c = conns_[i];
        char buffer[16384];
        bool closed = false;
        // Reading on until the socket is empty lets a last answer and the close behind it be
        // handled in the same pass.
        for (;;) {
          const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
          if (got > 0) {
            c.in.append(buffer, static_cast<std::size_t>(got));
            continue;
          }
          // Zero bytes mean that the service ended the connection, while EAGAIN only means that
          // nothing more has arrived yet.
          closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
          break;
        }
        // An answer that came whole before the close counts (the service closes a connection
        // after its last answer, e.g. when it has served its most requests).
        std::string status;
        bool answered = false;
        // done has to come before start(), which overwrites the request and its send time.
        // Checking busy keeps leftover bytes from counting as the answer to a request that was not
        // sent.
        while (c.busy && complete(c, status)) {
          done(c.request, status, micros(c));
          c.busy = false;
          answered = true;
          if (c.closing) closed = true;  // the next request goes on a new connection
          if (closed) break;
          if (!start(i, next)) {
            // The client has finished, but its socket stays registered, so a later close by the
            // service still wakes the loop and ends in the branch that only closes it.
            --active;
            break;
          }
        }
        if (closed) {
          // A client still sending goes on on a new connection; one that has finished stays closed.
          const bool goOn = c.busy || answered;
          // The lost request is recorded and not repeated; start() below asks next for a new one.
          if (c.busy) done(c.request, "no answer: connection closed", micros(c));
          c.busy = false;
          if (goOn) {
            reconnect(i);
            // A client is counted off here or in the loop above, not in both, because that loop
            // breaks on closed before it calls start().
            active -= start(i, next) ? 0 : 1;
          } else {
            ::close(c.fd);
            // Descriptor numbers are reused, so keeping the old one could make the destructor
            // close another connection.
            c.fd = -1;
          }
        }
      }
    }
  }

 private:
  // A client and its connection. fd is -1 before the first start() and after the service has
  // closed a finished client; request is kept until the answer comes, because done needs it to
  // tell reads from reports.
  struct Conn {
    int fd = -1;
    bool busy = false;     // a request sent, its answer not yet complete
    bool closing = false;  // the last answer said the service closes the connection
    std::string request, in;
    Clock::time_point sentAt;
  };
  static std::uint32_t micros(const Conn& c) {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - c.sentAt).count());
  }
  void reconnect(std::size_t i) {
    Conn& c = conns_[i];
    // Closing the old socket also takes it out of the epoll set, so it needs no EPOLL_CTL_DEL.
    if (c.fd >= 0) ::close(c.fd);
    c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(c.fd, reinterpret_cast<const sockaddr*>(&addr_), sizeof addr_) != 0) {
      std::perror("scores_load: connect");
      std::exit(1);
    }
    // Non-blocking mode comes after connect, so that connect waits for its outcome, while the
    // reads in run() can stop at EAGAIN.
    fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    // The event carries the client's index, which stays the same across reconnects although the
    // descriptor changes.
    ev.data.u64 = i;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
    // Part of an answer from the old connection would otherwise be read as the start of the next
    // one.
    c.in.clear();
    c.closing = false;
  }
  // Returns false, with nothing sent, when next has no more requests. The clock starts after any
  // connecting, so latency covers the write and the wait for the whole answer, but not the
  // connection's set-up.
  bool start(std::size_t i, const Next& next) {
    Conn& c = conns_[i];
    if (c.fd < 0) reconnect(i);
    if (!next(c.request)) return false;
    c.sentAt = Clock::now();
    c.busy = true;
    // Requests are small: the socket buffer takes them whole.
    if (::write(c.fd, c.request.data(), c.request.size()) != static_cast<ssize_t>(c.request.size())) {
      std::perror("scores_load: write");
      std::exit(1);
    }
    return true;
  }
  // Takes one whole answer off the connection's input, if there is one.
  static bool complete(Conn& c, std::string& status) {
    // Until the head and the body are both there, nothing is taken off the input, and the next
    // call parses again from the start.
    const auto headEnd = c.in.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::size_t length = 0;
    // Starts after the status line. The last header ends exactly at headEnd, so each line's end is
    // found. Without a Content-Length the body counts as empty.
    for (std::size_t at = c.in.find("\r\n") + 2; at < headEnd;) {
      const auto eol = c.in.find("\r\n", at);
      if (strncasecmp(c.in.c_str() + at, "Content-Length:", 15) == 0)
        length = std::strtoul(c.in.c_str() + at + 15, nullptr, 10);
      if (strncasecmp(c.in.c_str() + at, "Connection: close", 17) == 0) c.closing = true;
      at = eol + 2;
    }
    // The 4 is the blank line's "\r\n\r\n": a head of 100 bytes and a body of 20 need 124 bytes.
    if (c.in.size() < headEnd + 4 + length) return false;
    // In "HTTP/1.1 200 OK" the status is the three characters from index 9.
    status = c.in.size() > 12 ? c.in.substr(9, 3) : "?";
    c.in.erase(0, headEnd + 4 + length);
    return true;
  }

  int epoll_;
  sockaddr_in addr_{};
  std::vector<Conn> conns_;
};

bool loopback(const std::string& host) { return host == "localhost" || host.rfind("127.", 0) == 0; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli("scores_load: load on a tarvok-scores running on this machine.", "scores_load");
  std::string host = "127.0.0.1";
  int port = 8080, clients = 50, players = 1000, readPercent = 10, threads = 2;
  double seconds = 10;
  std::uint64_t maxRequests = 50'000'000;
  bool json = false;
  cli.add_option("--host", host, "The service's address, 127.x.x.x or localhost (default 127.0.0.1)");
  cli.add_option("--port", port, "The service's port (default 8080)")->check(CLI::Range(1, 65535));
  cli.add_option("--clients", clients, "Concurrent clients, each on its own kept-alive connection (default 50)")
      ->check(CLI::Range(1, 1000));
  cli.add_option("--threads", threads, "Threads that drive the clients' connections (default 2)")
      ->check(CLI::Range(1, 64));
  cli.add_option("--players", players, "Players to join first and report for (default 1000)")
      ->check(CLI::Range(1, 1'000'000));
  cli.add_option("--reads", readPercent, "Percent of requests that read a board's top ten (default 10)")
      ->check(CLI::Range(0, 100));
  cli.add_option("--seconds", seconds, "How long to send (default 10, at most 600)")->check(CLI::Range(0.1, 600.0));
  cli.add_option("--max-requests", maxRequests, "Stop after this many requests in all");
  cli.add_flag("--json", json, "Print the figures as one JSON line");
  CLI11_PARSE(cli, argc, argv);
  // This check stands before the first connection is opened, so another host gets no traffic at
  // all.
  if (!loopback(host)) {
    std::fprintf(stderr, "scores_load: %s is not this machine; it only loads a service on a loopback address\n",
                 host.c_str());
    return 2;
  }

  // Join the players, a few connections at once.
  std::vector<std::string> tokens(static_cast<std::size_t>(players));
  {
    // next hands out each index once, so the threads write to different elements of the already
    // sized tokens and need no lock.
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
    // A single failure stops the run, because that player's token would stay empty and still be
    // picked for reports.
    if (failed > 0) {
      std::fprintf(stderr, "scores_load: %d players could not join (is the service up, with limits raised?)\n",
                   failed.load());
      return 1;
    }
  }

  const char* boards[] = {"leaderboard_level1", "leaderboard_level2", "leaderboard_level3"};
  std::vector<Tally> tallies(static_cast<std::size_t>(threads));
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> go{false};
  const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  Clock::time_point start, end;
  std::vector<std::thread> workers;
  for (int w = 0; w < threads; ++w) {
    // Splits the clients into adjoining ranges that differ by at most one: 50 clients on 3 threads
    // give 0-16, 16-33 and 33-50. With more threads than clients some ranges are empty, and their
    // loops return at once.
    const int first = clients * w / threads, last = clients * (w + 1) / threads;
    workers.emplace_back([&, w, first, last] {
      Tally& tally = tallies[static_cast<std::size_t>(w)];
      tally.reportMicros.reserve(1 << 20);
      // Fixed seeds give each worker its own sequence of choices, the same in every run.
      std::mt19937_64 rng(static_cast<std::uint64_t>(w) * 7919 + 1);
      Loop loop(host, port);
      for (int c = first; c < last; ++c) loop.add();
      while (!go.load()) std::this_thread::yield();
      const auto until = start + length;
      loop.run(
          [&](std::string& request) {
            // sent is shared by all workers and compared before it is raised, so exactly
            // maxRequests calls pass. Requests already out at the deadline are still waited for.
            if (Clock::now() >= until || sent++ >= maxRequests) return false;
            const auto& token = tokens[rng() % tokens.size()];
            const std::string board = boards[rng() % 3];
            // The draw is 0 to 99, so 10 percent means the values 0 to 9; 0 gives no reads and 100
            // nothing else.
            if (static_cast<int>(rng() % 100) < readPercent) {
              request = "GET /v1/boards/" + board + "?top=10 HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
              return true;
            }
            const std::string body =
                "{\"board\":\"" + board + "\",\"score\":" + std::to_string(1 + rng() % 9'999'999) + "}";
            request = "POST /v1/scores HTTP/1.1\r\nHost: " + host + "\r\nAuthorization: Bearer " + token +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body;
            return true;
          },
          [&](const std::string& request, const std::string& status, std::uint32_t micros) {
            ++tally.statuses[status];
            (request[0] == 'G' ? tally.readMicros : tally.reportMicros).push_back(micros);
          });
    });
  }
  // start has to be set before go: the workers read it as soon as they see go, and the atomic
  // makes the earlier write visible to them.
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
  // Includes opening the connections and waiting for the last answers, so it can exceed the
  // seconds asked for.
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
  // Any other status or a lost connection makes the exit code 1, as does a run without a single
  // request.
  const bool allOk = all.statuses.size() == 1 && all.statuses.begin()->first == "200";
  return allOk ? 0 : 1;
}
