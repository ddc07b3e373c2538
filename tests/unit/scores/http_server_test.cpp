// The service's HTTP front on its own, spoken to over raw sockets: what a client may send and
// how each connection is answered.

#include "server/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvok::testing {
namespace {

using namespace std::chrono_literals;
using scores::HttpRequest;
using scores::HttpResponse;

// Each test gets its own server, listening on a loopback port and served from a second thread,
// while the test plays the client over plain sockets. Most tests pass raw bytes to exchange() and
// compare answers() of what came back; those that care about timing use connectToServer() and
// readToEnd() directly.
class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scores::HttpSettings settings;
    settings.loops = 2;
    // Small enough to overrun cheaply: the case with a 65-byte body is one byte over and expects a
    // 413.
    settings.maxBodyBytes = 64;
    // Both limits are well under the 5 s that readToEnd() waits, so the test of idle connections
    // sees the server's close before its own deadline.
    settings.keepAlive = 1s;
    settings.readTimeout = 1s;
    server = std::make_unique<scores::HttpServer>(settings);
    server->route("POST", "/echo",
                  [](const HttpRequest& req, HttpResponse& res) { res.setContent(req.body, "text/plain"); });
    // The bars keep the values apart, and the last field tells a parameter given without a value
    // from an absent one: "x=1+2&y=%41%zz&z" comes back as "1 2|A%zz|z".
    server->route("GET", "/query", [](const HttpRequest& req, HttpResponse& res) {
      res.setContent(req.param("x") + "|" + req.param("y") + "|" + (req.hasParam("z") ? "z" : "-"), "text/plain");
    });
    // The capture is the decoded rest of the path after the prefix, so /items/a%20b answers "item
    // a b". It does not span a further slash: /items/a/b is expected to be a 404.
    server->routePrefix("GET", "/items/", [](const HttpRequest& req, HttpResponse& res) {
      res.setContent("item " + req.capture, "text/plain");
    });
    server->route("GET", "/throw", [](const HttpRequest&, HttpResponse&) { throw std::runtime_error("broken"); });
    // Sets only the body. The case for /throw expects "500 caught", so the status comes from the
    // server and the error handler below must not replace this text.
    server->onException([](std::exception_ptr, HttpResponse& res) { res.setContent("caught", "text/plain"); });
    server->onError([](HttpResponse& res) { res.setContent("error " + std::to_string(res.status), "text/plain"); });
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. The real
    // number has to be stored before a test connects.
    port = server->bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server->serve(); });
  }
  void TearDown() override {
    // Must come before the join: serve() runs on that thread, and the join waits until it returns.
    server->stop();
    thread.join();
  }
  int connectToServer() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // Reads until the server closes the connection (or 5 s pass).
  static std::string readToEnd(int fd) {
    std::string out;
    char buffer[4096];
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      pollfd p{fd, POLLIN, 0};
      // Waits in slices of 100 ms so that the deadline is checked again even when nothing arrives;
      // the read below then runs only once there is something to report.
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      // Zero is the server's orderly close and a negative value an error; either way, what was
      // read so far is returned.
      if (got <= 0) break;
      out.append(buffer, static_cast<std::size_t>(got));
    }
    return out;
  }
  // Sends `bytes`, says it will send nothing more and returns all that came back.
  std::string exchange(const std::string& bytes) const {
    const int fd = connectToServer();
    // Written while the answers are read, as a client that pipelines would.
    std::thread writer([&] {
      // A write may take only part of the bytes, so each round goes on from where the last one
      // stopped.
      for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) break;
        at += static_cast<std::size_t>(put);
      }
      ::shutdown(fd, SHUT_WR);
    });
    // Reading has to overlap the writing: with a long pipeline, both directions could otherwise
    // fill their buffers and each side wait for the other.
    std::string out = readToEnd(fd);
    // The writer uses the socket and `bytes` by reference, so it must be done before the socket is
    // closed and this call returns.
    writer.join();
    ::close(fd);
    return out;
  }
  // The status line and body of each answer in `text`.
  static std::vector<std::string> answers(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
      const auto headEnd = text.find("\r\n\r\n", at);
      // A head that was cut off ends the list, and so does empty input, which gives no answers at
      // all.
      if (headEnd == std::string::npos) break;
      const std::string head = text.substr(at, headEnd - at);
      std::size_t length = 0;
      // Without this header the body counts as empty. The name, colon and space take 16
      // characters, hence the offset.
      if (const auto l = head.find("Content-Length: "); l != std::string::npos)
        length = std::stoul(head.substr(l + 16));
      // "HTTP/1.1 " is nine characters, so the three after it are the status: "HTTP/1.1 200 OK"
      // with the body "hello" becomes "200 hello".
      out.push_back(head.substr(9, 3) + " " + text.substr(headEnd + 4, length));
      at = headEnd + 4 + length;
    }
    return out;
  }

  std::unique_ptr<scores::HttpServer> server;
  std::thread thread;
  int port = 0;
};

TEST_F(HttpServerTest, AnswersEachRequestOfAConnectionInOrder) {
  // An empty `answered` means the connection closes without any answer.
  struct Case {
    const char* why;
    std::string sent;
    std::vector<std::string> answered;
  };
  // Also placed after refused requests as a telltale: if the server read on, an extra "200 hello"
  // would show up in the answers.
  const std::string echo = "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
  const std::vector<Case> cases{
      {"pipelined", echo + "GET /items/a%20b HTTP/1.1\r\n\r\n" + echo, {"200 hello", "200 item a b", "200 hello"}},
      {"a query, decoded", "GET /query?x=1+2&y=%41%zz&z HTTP/1.1\r\n\r\n", {"200 1 2|A%zz|z"}},
      {"bare line feeds", "GET /items/x HTTP/1.1\nHost: h\n\n", {"200 item x"}},
      {"no such route",
       "GET /echo HTTP/1.1\r\n\r\nGET /items/a/b HTTP/1.1\r\n\r\n",
       {"404 error 404", "404 error 404"}},
      {"a handler that throws", "GET /throw HTTP/1.1\r\n\r\n", {"500 caught"}},
      {"close asked for",
       "GET /items/1 HTTP/1.1\r\nConnection: close\r\n\r\nGET /items/2 HTTP/1.1\r\n\r\n",
       {"200 item 1"}},
      {"HTTP/1.0 closes unless kept alive",
       "GET /items/1 HTTP/1.0\r\n\r\nGET /items/2 HTTP/1.0\r\n\r\n",
       {"200 item 1"}},
      {"HTTP/1.0 kept alive",
       "GET /items/1 HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /items/2 HTTP/1.0\r\n\r\n",
       {"200 item 1", "200 item 2"}},
      // Refused: answered, then the connection closes (what follows cannot be trusted to be a request).
      {"a body over the limit",
       "POST /echo HTTP/1.1\r\nContent-Length: 65\r\n\r\n" + std::string(65, 'x') + echo,
       {"413 error 413"}},
      {"a chunked body",
       "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       {"411 error 411"}},
      {"a length that is not a number", "POST /echo HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello", {"400 error 400"}},
      {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!", {"400 error 400"}},
      {"a request line that is not one", "HELLO\r\n\r\n" + echo, {"400 error 400"}},
      {"another protocol", "GET /items/1 HTTP/2.0\r\n\r\n", {"400 error 400"}},
      {"a header without a name", "GET /items/1 HTTP/1.1\r\n: x\r\n\r\n", {"400 error 400"}},
      {"a folded header", "GET /items/1 HTTP/1.1\r\nA: b\r\n  c\r\n\r\n", {"400 error 400"}},
      {"a head too large", "GET /items/1 HTTP/1.1\r\nA: " + std::string(9000, 'a') + "\r\n\r\n", {"431 error 431"}},
      {"a head too large, still coming", "GET /items/1 HTTP/1.1\r\nA: " + std::string(9000, 'a'), {"431 error 431"}},
      {"a request cut off", "POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel", {}},
  };
  // Each case has its own connection, and comparing whole lists also catches answers too many or
  // out of order.
  for (const Case& c : cases) EXPECT_EQ(answers(exchange(c.sent)), c.answered) << c.why;

  // More pipelined at once than the server reads ahead: it pauses reading and still answers all.
  std::string many;
  std::vector<std::string> all;
  // Roughly 111 kB of requests, each with its own number so that a lost or swapped answer shows.
  for (int i = 0; i < 4000; ++i) {
    many += "GET /items/" + std::to_string(i) + " HTTP/1.1\r\n\r\n";
    all.push_back("200 item " + std::to_string(i));
  }
  const auto got = answers(exchange(many));
  ASSERT_EQ(got.size(), all.size());
  EXPECT_EQ(got, all);
}

TEST_F(HttpServerTest, SaysContinueBeforeABodyIsSent) {
  const int fd = connectToServer();
  const std::string head = "POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n";
  ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  std::string got;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  // The body is held back until this reply is in. A timeout leaves `got` empty, and a failed read
  // is raised from -1 to 0 so that it does not turn into a huge length.
  if (::poll(&p, 1, 5000) == 1)
    got.assign(buffer, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(fd, buffer, sizeof buffer))));
  // An exact match, so the final answer must not have come along before the body was sent.
  EXPECT_EQ(got, "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_EQ(::write(fd, "hello", 5), 5);
  ::shutdown(fd, SHUT_WR);
  EXPECT_EQ(answers(readToEnd(fd)), std::vector<std::string>{"200 hello"});
  ::close(fd);
}

TEST_F(HttpServerTest, ClosesIdleAndStalledConnections) {
  // Kept alive after an answer, then idle past the keep-alive time; and a request that never
  // finishes arriving.
  const int idle = connectToServer(), stalled = connectToServer();
  // The partial request lacks the blank line that ends a head, so it never becomes a request to
  // answer.
  const std::string request = "GET /items/1 HTTP/1.1\r\n\r\n", partial = "GET /items/1 HTTP/1.1\r\nHost:";
  ASSERT_EQ(::write(idle, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  ASSERT_EQ(::write(stalled, partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  // Neither socket is shut down for writing, so it is the server's time limits that have to end
  // these connections.
  EXPECT_EQ(answers(readToEnd(idle)), std::vector<std::string>{"200 item 1"}) << "answered, then closed";
  EXPECT_EQ(readToEnd(stalled), "") << "closed without an answer";
  ::close(idle);
  ::close(stalled);
}

}  // namespace
}  // namespace tarvok::testing
