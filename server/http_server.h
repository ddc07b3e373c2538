#pragma once
// The service's HTTP/1.1 front: a few event loops (epoll), each serving any number of kept-alive
// connections. Each request runs on a fiber of its loop, so a request waiting on Redis holds no
// thread: the loop goes on reading other requests meanwhile, and the requests of one wake-up
// reach the Redis multiplexer together (docs/scores-service.md, "Measuring").

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tarvok::scores {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: the path and the query
  std::string path;    // decoded
  bool http10 = false;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, std::string>> params;  // the query's, decoded
  std::string body;
  std::string remoteAddress;
  std::string capture;  // what a prefix route matched after its prefix

  bool hasHeader(std::string_view name) const;
  std::string header(std::string_view name) const;  // empty when absent
  bool hasParam(std::string_view name) const;
  std::string param(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType;

  void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void setContent(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
  }
};

struct HttpSettings {
  int loops = 4;
  std::size_t maxBodyBytes = 1024;
  std::chrono::seconds keepAlive{2};     // an idle connection is closed after this
  std::chrono::seconds readTimeout{5};   // a request must arrive whole within this of its first byte
  std::chrono::seconds writeTimeout{5};  // an answer must make progress within this
  int maxRequestsPerConnection = 10'000;
};

class HttpServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  explicit HttpServer(HttpSettings settings);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Set before bind().
  void route(std::string method, std::string path, Handler handler);
  // Paths under `prefix` with one more segment (no '/'), given in HttpRequest::capture.
  void routePrefix(std::string method, std::string prefix, Handler handler);
  // A handler threw: fill the answer.
  void onException(std::function<void(std::exception_ptr, HttpResponse&)> handler) { exception_ = std::move(handler); }
  // An answer of the server's own (404, 400, 413...) or a handler's without a body: fill the body.
  void onError(std::function<void(HttpResponse&)> handler) { error_ = std::move(handler); }
  // Each answer once written to its connection's buffer, with the time the request took.
  void onAnswered(std::function<void(const HttpRequest&, const HttpResponse&, double ms)> logger) {
    logger_ = std::move(logger);
  }

  // Binds and listens; returns the port (the chosen one for port 0), -1 when it cannot.
  int bind(const std::string& host, int port);
  // Serves until stop(); blocks.
  void serve();
  void stop();

 private:
  struct Route {
    std::string method, path;
    bool prefix = false;
    Handler handler;
  };
  class Loop;
  friend class Loop;
  void handle(HttpRequest& request, HttpResponse& response);

  HttpSettings settings_;
  std::vector<Route> routes_;
  std::function<void(std::exception_ptr, HttpResponse&)> exception_;
  std::function<void(HttpResponse&)> error_;
  std::function<void(const HttpRequest&, const HttpResponse&, double)> logger_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex loopsMutex_;  // guards loops_ against a stop() while serve() starts them
  std::vector<std::unique_ptr<Loop>> loops_;
};

}  // namespace tarvok::scores
