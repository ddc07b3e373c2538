/*
 * Serves HTTP/1.0 and 1.1 from several epoll loops, each on a thread of its own and all taking
 * connections from one listening socket. Bytes read from a connection gather in its input buffer,
 * are cut into whole requests, and each request runs its route's handler on a fiber. A handler
 * that waits on Redis switches back to the loop, and a wake-up from the Redis thread, passed
 * through an eventfd, resumes it. Answers go to the connection's output buffer and are sent as far
 * as the socket takes them. Routes and callbacks are read without a lock, so they must be set
 * before serving starts; stopping lets running requests finish first.
 */
#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "server/redis.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tarvok::scores {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeadBytes = 8192;
constexpr std::size_t kMaxHeaders = 64;
constexpr std::size_t kFiberStack = 256 * 1024;
constexpr std::size_t kReadAhead = 64 * 1024;  // pipelined requests held before reading pauses
// Also the epoll_wait() timeout, so a loop without traffic still wakes to expire connections.
constexpr auto kSweepEvery = std::chrono::milliseconds(100);

// The views need not end in a NUL, so the compare is bounded by the size, which is equal on both
// sides by then.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded (a malformed one is kept as it stands); '+' is a space in a query.
std::string decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text: for "%41" at index 0, 0 + 2 < 3 holds and 4 * 16 + 1 =
    // 65 gives 'A', while "%4" is copied as it is. The output is not scanned again, so "%2541"
    // becomes "%41" and stops there.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plusIsSpace && text[i] == '+' ? ' ' : text[i]);
  }
  return out;
}

const char* reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      return "Unknown";
  }
}

// The range test comes first because strchr() also finds the terminating NUL, which would
// otherwise count as a listed separator.
bool tokenChar(unsigned char c) { return c > 0x20 && c < 0x7f && !std::strchr("\"(),/:;<=>?@[\\]{}", c); }

// Parses a request head (without the blank line). Returns 0, or the status to refuse it with.
int parseHead(std::string_view head, HttpRequest& req, std::size_t& contentLength, bool& expectContinue,
              bool& keepAlive) {
  std::vector<std::string_view> lines;
  // With <= even an empty head yields one (empty) line, so lines.front() below is valid and the
  // empty request line is refused with 400.
  for (std::size_t at = 0; at <= head.size();) {
    std::size_t eol = head.find('\n', at);
    if (eol == std::string_view::npos) eol = head.size();
    std::string_view line = head.substr(at, eol - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = eol + 1;
  }
  // The request line: METHOD SP TARGET SP HTTP/1.x
  const std::string_view first = lines.front();
  // The target is what lies between the first and the last space: in "GET /a HTTP/1.1" these are 3
  // and 6, giving "/a". A line with three spaces leaves one in the target, which the character
  // check further down refuses.
  const auto sp1 = first.find(' '), sp2 = first.rfind(' ');
  if (sp1 == std::string_view::npos || sp2 == sp1) return 400;
  req.method = std::string(first.substr(0, sp1));
  req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  const std::string_view version = first.substr(sp2 + 1);
  if (req.method.empty() || !std::all_of(req.method.begin(), req.method.end(), [](char c) { return tokenChar(c); }))
    return 400;
  if (version == "HTTP/1.0") {
    req.http10 = true;
  } else if (version != "HTTP/1.1") {
    return 400;
  }
  // Only targets that begin with a slash pass; "*" and absolute URLs get 400.
  if (req.target.empty() || req.target.front() != '/' || std::any_of(req.target.begin(), req.target.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      }))
    return 400;
  const auto query = req.target.find('?');
  // Split at '?' before decoding, so an escaped %3F stays part of the path. The same order below
  // keeps %26 and %3D inside a parameter's name or value.
  req.path = decode(std::string_view(req.target).substr(0, query), false);
  if (query != std::string::npos) {
    std::string_view rest = std::string_view(req.target).substr(query + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      // Empty pairs are skipped and a name without '=' gets an empty value: "a=1&&b" gives a = "1"
      // and b = "".
      if (pair.empty()) continue;
      const auto eq = pair.find('=');
      req.params.emplace_back(decode(pair.substr(0, eq), true),
                              eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true));
    }
  }
  // The request line is not a header, hence the minus one.
  if (lines.size() - 1 > kMaxHeaders) return 431;
  bool sawLength = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return 400;  // folded or nameless lines included
    const std::string_view name = line.substr(0, colon);
    // A space is not a token character, so "Host : x" is refused too.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return tokenChar(static_cast<unsigned char>(c)); }))
      return 400;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (sameName(name, "Content-Length")) {
      std::size_t n = 0;
      const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The number must fill the whole value: "12x" stops short of the end, a sign does not parse,
      // and a number too large for size_t sets ec.
      if (value.empty() || ec != std::errc() || p != value.data() + value.size()) return 400;
      // Repeated equal lengths are accepted. Differing ones would leave it unclear where the body
      // ends and the next pipelined request begins.
      if (sawLength && n != contentLength) return 400;
      sawLength = true;
      contentLength = n;
    } else if (sameName(name, "Transfer-Encoding")) {
      return 411;  // bodies here are small and always sent with their length
    } else if (sameName(name, "Expect")) {
      if (!sameName(value, "100-continue")) return 400;
      expectContinue = true;
    } else if (sameName(name, "Connection")) {
      if (sameName(value, "close")) keepAlive = false;
      if (sameName(value, "keep-alive")) keepAlive = true;
    }
    req.headers.emplace_back(std::string(name), std::string(value));
  }
  return 0;
}

}  // namespace

bool HttpRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return sameName(h.first, name); });
}

// The first of several headers with the same name wins. An absent header and an empty one look
// alike here; hasHeader() tells them apart.
std::string HttpRequest::header(std::string_view name) const {
  for (const auto& h : headers)
    if (sameName(h.first, name)) return h.second;
  return {};
}

bool HttpRequest::hasParam(std::string_view name) const {
  return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
  for (const auto& p : params)
    if (p.first == name) return p.second;
  return {};
}

// One event loop: its connections, and fibers for the requests in progress on them.
class HttpServer::Loop final : public RedisWaiter {
 public:
  struct Fiber;

  // The read-ahead must hold the largest request allowed, or reading would pause before that
  // request is whole and it could not complete. With a body limit of 1024 the need is 8192 + 4 +
  // 1024 = 9220, so 65536 applies; a limit of 100000 raises it to 108196.
  explicit Loop(HttpServer& server)
      : server_(server), readAhead_(std::max(kReadAhead, kMaxHeadBytes + 4 + server.settings_.maxBodyBytes)) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || wake_ < 0) throw std::runtime_error(std::string("event loop: ") + std::strerror(errno));
    // Each epoll entry carries a pointer that tells run() its kind: the address of wake_, the
    // address of the server's listener_, or else a Conn.
    add(wake_, EPOLLIN, &wake_);
    add(server_.listener_, EPOLLIN | EPOLLEXCLUSIVE, &server_.listener_);
  }
  ~Loop() override {
    for (auto& [fd, c] : conns_) ::close(fd);
    // Fibers in the free list are parked inside fiberMain(), whose frames hold only references, so
    // their stacks can be unmapped without unwinding.
    for (Fiber* f : free_) destroy(f);
    ::close(wake_);
    ::close(epoll_);
  }

  void start() {
    thread_ = std::thread([this] { run(); });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  void poke() {
    const std::uint64_t one = 1;
    // The eventfd adds writes up, so several pokes before the loop's next read merge into one
    // wake-up. The result can be ignored: a write that fails because the counter is full means a
    // wake-up is already pending.
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
  }

  // RedisWaiter: on this loop's thread, from a fiber.
  void suspend(void* handle) override { toLoop(*static_cast<Fiber*>(handle)); }
  // On the Redis I/O thread.
  void wake(void* handle) override {
    // Signalled under the lock: once the loop has taken the fiber (and may finish and go) this
    // thread touches nothing of the loop's.
    std::lock_guard lock(wokenMutex_);
    // Only the fiber that makes the list non-empty needs to signal. The loop takes the whole list
    // under this lock, so a later fiber either joins a batch already signalled or finds the list
    // empty and pokes again.
    const bool first = woken_.empty();
    woken_.push_back(static_cast<Fiber*>(handle));
    if (first) poke();
  }

 private:
  // Held through a unique_ptr, so its address stays the same when conns_ rehashes; epoll entries
  // and Fiber::conn point straight at it. An fd of -1 marks a closed one.
  struct Conn {
    int fd = -1;
    std::string address;
    // `in` starts at the first byte of the next request not yet taken; `out` holds answers, of
    // which the first `sent` bytes are already with the kernel.
    std::string in, out;
    std::size_t sent = 0;
    Fiber* fiber = nullptr;  // the request in progress
    bool closeAfterWrite = false;
    bool peerGone = false;   // it sends nothing more (half-closed or gone): answer what it sent, then close
    bool broken = false;     // answers cannot be written to it: close once no request is in progress
    bool continued = false;  // "100 Continue" sent for the request waiting for its body
    bool writing = false;    // EPOLLOUT asked for
    bool full = false;       // it has sent more than is held: not read until its requests are answered
    int served = 0;
    // What it limits depends on the state: waiting for a request, receiving one, or sending an
    // answer. It is ignored while a fiber runs.
    Clock::time_point deadline;
  };

  void add(int fd, std::uint32_t events, void* tag) {
    epoll_event ev{};
    ev.events = events;
    ev.data.ptr = tag;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  }

  void run();
  void accept();
  void readable(Conn& c);
  // Starts the connection's next requests, as many as are whole (on their fibers, one at a time).
  void process(Conn& c);
  void start(Conn& c);
  void dispatch(Conn& c, HttpRequest request, Clock::time_point began);
  // `more`: go on with the connection's next request (not when called from process()).
  void answered(Fiber& f, bool more);
  void answer(Conn& c, const HttpRequest& req, HttpResponse& res, Clock::time_point began, bool keepAlive);
  void flush(Conn& c);
  void watch(Conn& c);  // the events wanted from the connection's socket
  void close(Conn& c);
  void sweep();

  Fiber* take();
  void destroy(Fiber* f);
  void toFiber(Fiber& f);
  void toLoop(Fiber& f);
  static void fiberMain(unsigned hi, unsigned lo);

  HttpServer& server_;
  const std::size_t readAhead_;  // what a connection may send before its requests are answered
  int epoll_ = -1, wake_ = -1;
  // Whether the listener is in this loop's epoll set.
  bool listening_ = true;
  std::thread thread_;
  std::unordered_map<int, std::unique_ptr<Conn>> conns_;
  // Closed in this round: events of the round may still point at them.
  std::vector<std::unique_ptr<Conn>> closed_;
  std::vector<Fiber*> free_;
  int running_ = 0;  // fibers with a request in progress
  // Where run() left off when it switched to a fiber; toLoop() returns there.
  ucontext_t main_{};
  // Bounds of the loop thread's own stack, needed only by the address sanitizer.
  const void* mainBottom_ = nullptr;
  std::size_t mainSize_ = 0;
  std::mutex wokenMutex_;
  std::vector<Fiber*> woken_;
};

// The request and response live here and not on the fiber's stack, so the loop can fill them
// before the switch and read them after it.
struct HttpServer::Loop::Fiber {
  ucontext_t context{};
  void* mapping = nullptr;
  char* stack = nullptr;
  Loop* loop = nullptr;
  // The Conn being served. It stays valid because every caller of close() first checks that no
  // fiber is set.
  void* conn = nullptr;
  HttpRequest request;
  HttpResponse response;
  Clock::time_point began;
  bool keepAlive = true;
  // Tells the loop, after a switch back, whether the request finished or the fiber only suspended.
  bool done = false;
};

// getcontext() returns only once here (makecontext() gives the context a start of its own), so
// nothing it could clobber is ever read after a second return.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wclobbered"
HttpServer::Loop::Fiber* HttpServer::Loop::take() {
  if (!free_.empty()) {
    // A reused fiber needs no new context: it is parked in fiberMain()'s loop and goes on with the
    // next request when switched to.
    Fiber* f = free_.back();
    free_.pop_back();
    return f;
  }
  auto f = std::make_unique<Fiber>();
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  f->mapping =
      mmap(nullptr, kFiberStack + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (f->mapping == MAP_FAILED) throw std::bad_alloc();
  mprotect(f->mapping, page, PROT_NONE);  // an overflow faults instead of writing over memory
  // The stack grows down, so the guard page sits at the low end. With 4096-byte pages the mapping
  // is 262144 + 4096 = 266240 bytes and the usable part starts 4096 in.
  f->stack = static_cast<char*>(f->mapping) + page;
  f->loop = this;
  getcontext(&f->context);
  f->context.uc_stack.ss_sp = f->stack;
  f->context.uc_stack.ss_size = kFiberStack;
  // With no successor context, returning from fiberMain() would end the loop's thread, which is
  // why it loops forever.
  f->context.uc_link = nullptr;
  // makecontext() passes only int-sized arguments, so the pointer travels in two halves that
  // fiberMain() joins: 0x7f1234567890 goes as 0x7f12 and 0x34567890.
  const auto bits = reinterpret_cast<std::uintptr_t>(f.get());
  makecontext(&f->context, reinterpret_cast<void (*)()>(&Loop::fiberMain), 2, static_cast<unsigned>(bits >> 32),
              static_cast<unsigned>(bits & 0xffffffffu));
  return f.release();
}
#pragma GCC diagnostic pop

void HttpServer::Loop::destroy(Fiber* f) {
  // The length must match the one mapped in take(), guard page included.
  munmap(f->mapping, kFiberStack + static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
  delete f;
}

// Runs the fiber until it next calls toLoop(), because it finished or because it waits; the caller
// looks at `done` to tell which. The waiter is set at every switch since other fibers may have run
// in between.
void HttpServer::Loop::toFiber(Fiber& f) {
  setRedisWaiter(this, &f);
#if defined(__SANITIZE_ADDRESS__)
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, f.stack, kFiberStack);
  swapcontext(&main_, &f.context);
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
  swapcontext(&main_, &f.context);
#endif
  setRedisWaiter(nullptr, nullptr);
}

// Called on the fiber's stack. It returns only when the loop switches to this fiber again,
// possibly many events later.
void HttpServer::Loop::toLoop(Fiber& f) {
#if defined(__SANITIZE_ADDRESS__)
  void* fake = nullptr;
  __sanitizer_start_switch_fiber(&fake, mainBottom_, mainSize_);
  swapcontext(&f.context, &main_);
  __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
  swapcontext(&f.context, &main_);
#endif
}

void HttpServer::Loop::fiberMain(unsigned hi, unsigned lo) {
  Fiber& f = *reinterpret_cast<Fiber*>((static_cast<std::uintptr_t>(hi) << 32) | lo);
  Loop& loop = *f.loop;
#if defined(__SANITIZE_ADDRESS__)
  // Runs once per fiber, at its first entry: there is no earlier state to restore, and it records
  // the bounds that toLoop() passes on.
  __sanitizer_finish_switch_fiber(nullptr, &loop.mainBottom_, &loop.mainSize_);
#endif
  for (;;) {
    loop.server_.handle(f.request, f.response);
    f.done = true;
    loop.toLoop(f);
  }
}

void HttpServer::Loop::run() {
  std::vector<epoll_event> events(256);
  auto lastSweep = Clock::now();
  bool stopping = false;
  for (;;) {
    if (!stopping && server_.stopping_.load()) {
      stopping = true;
      if (listening_) epoll_ctl(epoll_, EPOLL_CTL_DEL, server_.listener_, nullptr);
      listening_ = false;
    }
    if (stopping) {
      // Requests in progress finish (Redis answers or times out); the rest closes.
      std::vector<Conn*> idle;
      // Collected first, because close() erases from conns_ and would invalidate the iterator of
      // this loop.
      for (auto& [fd, c] : conns_)
        if (!c->fiber) idle.push_back(c.get());
      for (Conn* c : idle) close(*c);
      if (running_ == 0) return;
    }
    // A failed wait, such as one interrupted by a signal, gives -1, and the loop below then does
    // nothing.
    const int n =
        epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), static_cast<int>(kSweepEvery.count()));
    for (int i = 0; i < n; ++i) {
      const epoll_event& e = events[static_cast<std::size_t>(i)];
      if (e.data.ptr == &wake_) {
        std::uint64_t signals = 0;
        // The counter is reset before the list is taken. The other way round, a signal arriving in
        // between would be wiped while its fiber stayed in the list.
        [[maybe_unused]] const auto r = ::read(wake_, &signals, sizeof signals);
        std::vector<Fiber*> woken;
        {
          std::lock_guard lock(wokenMutex_);
          woken.swap(woken_);
        }
        // A wake() may come before its fiber has reached suspend(). It is still acted on only
        // after the switch back, as this same thread runs both the fiber and this list.
        for (Fiber* f : woken) {
          toFiber(*f);
          // A fiber that is not done has suspended again and waits for another wake().
          if (f->done) answered(*f, true);
        }
      } else if (e.data.ptr == &server_.listener_) {
        accept();
      } else {
        Conn& c = *static_cast<Conn*>(e.data.ptr);
        if (e.events & EPOLLOUT) {
          flush(c);
          if (c.fd >= 0 && !c.writing) process(c);  // the rest of what it sent, or the close
        }
        // epoll reports EPOLLHUP and EPOLLERR unasked, so they arrive even when watch() has
        // dropped EPOLLIN. The fd is checked again because an earlier event of the round, or the
        // flush() above, may have closed the connection.
        if (c.fd >= 0 && (e.events & (EPOLLIN | EPOLLHUP | EPOLLERR))) readable(c);
      }
    }
    closed_.clear();
    if (Clock::now() - lastSweep >= kSweepEvery) {
      sweep();
      lastSweep = Clock::now();
    }
  }
}

void HttpServer::Loop::accept() {
  // A few at a time: the other loops, woken too, take their share.
  for (int i = 0; i < 4; ++i) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    const int fd =
        accept4(server_.listener_, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // The listener does not block, so this is also the ordinary end: no connection is left, or
    // another loop took it.
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: stop taking connections until the next sweep.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, server_.listener_, nullptr);
        // The listener stays readable while connections queue, so leaving it in the set would wake
        // the loop at once every round.
        listening_ = false;
      }
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<Conn>();
    c->fd = fd;
    char text[INET6_ADDRSTRLEN] = "";
    if (from.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
    } else if (from.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
    }
    c->address = text;
    c->deadline = Clock::now() + server_.settings_.keepAlive;
    add(fd, EPOLLIN, c.get());
    conns_[fd] = std::move(c);
  }
}

void HttpServer::Loop::readable(Conn& c) {
  char buffer[16384];
  while (!c.full) {
    const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
    if (got > 0) {
      // Only the first bytes of a request set this deadline; later ones leave it alone, so sending
      // slowly does not extend it.
      if (c.in.empty() && !c.fiber) c.deadline = Clock::now() + server_.settings_.readTimeout;
      c.in.append(buffer, static_cast<std::size_t>(got));
      // Checked after appending, so the buffer can pass the limit by almost one read: 65535 +
      // 16384 = 81919 bytes at most with the default settings.
      if (c.in.size() >= readAhead_) {
        c.full = true;
        watch(c);
      }
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (got < 0 && errno == EINTR) continue;
    if (c.peerGone || got < 0) {
      // Gone both ways (a hang-up or an error after the end of its input): nothing more can be
      // answered.
      c.broken = true;
      if (!c.fiber) close(c);
      return;
    }
    // The client sends nothing more (it may have half-closed and be waiting for its answers):
    // what it sent is answered, then the connection closes.
    c.peerGone = true;
    watch(c);
    break;
  }
  process(c);
}

void HttpServer::Loop::process(Conn& c) {
  // May close the connection, hence the fd checks that follow.
  start(c);
  // Then close it when it is done with, or read from it again once it is below its read-ahead.
  if (c.fd >= 0 && !c.fiber && (c.broken || (c.peerGone && !c.writing))) {
    close(c);
  } else if (c.fd >= 0 && c.full && c.in.size() < readAhead_) {
    // epoll is level-triggered here, so input that waited in the socket meanwhile is reported in
    // the next round.
    c.full = false;
    watch(c);
  }
}

void HttpServer::Loop::start(Conn& c) {
  const HttpSettings& s = server_.settings_;
  // No new request while answers wait to be written: a client that sends without reading is
  // held at what the socket buffers take.
  while (c.fd >= 0 && !c.fiber && !c.closeAfterWrite && !c.broken && !c.writing && !c.in.empty()) {
    // Either line ending may close the head, whichever comes first. For "GET / HTTP/1.0" followed
    // by two line feeds, headEnd is 14 and blank is 2, so a body would start at 16.
    auto headEnd = c.in.find("\r\n\r\n");
    std::size_t blank = 4;
    if (const auto lf = c.in.find("\n\n"); lf != std::string::npos && (headEnd == std::string::npos || lf < headEnd)) {
      headEnd = lf;
      blank = 2;
    }
    // Taken anew at every attempt, so the time logged for a handled request starts once it is
    // whole, not at its first byte.
    const auto began = Clock::now();
    HttpRequest req;
    req.remoteAddress = c.address;
    // After a refused request the start of the next one is not known, so the remaining input is
    // dropped and the connection closes after the answer.
    auto refuse = [&](int status) {
      HttpResponse res;
      res.status = status;
      c.in.clear();
      answer(c, req, res, began, false);
    };
    // Not whole yet: the bytes stay in the buffer and are examined again from the start after the
    // next read.
    if (headEnd == std::string::npos) {
      if (c.in.size() > kMaxHeadBytes) refuse(431);
      return;
    }
    if (headEnd > kMaxHeadBytes) return refuse(431);
    std::size_t length = 0;
    bool expectContinue = false;
    bool keepAlive = true;
    const std::string_view head = std::string_view(c.in).substr(0, headEnd);
    if (head.find('\0') != std::string_view::npos) return refuse(400);
    if (const int status = parseHead(head, req, length, expectContinue, keepAlive); status != 0) return refuse(status);
    if (req.http10 && !req.hasHeader("Connection")) keepAlive = false;
    if (req.http10 && sameName(req.header("Connection"), "keep-alive")) keepAlive = true;
    // Decided from the head alone, before the body is awaited. It also bounds `length`, so the sum
    // in the next test cannot overflow.
    if (length > s.maxBodyBytes) return refuse(413);
    if (c.in.size() < headEnd + blank + length) {
      if (expectContinue && !c.continued) {
        // The head is parsed again each time more of the body arrives; the flag keeps the interim
        // answer from being sent twice.
        c.continued = true;
        c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        flush(c);
      }
      return;
    }
    req.body = c.in.substr(headEnd + blank, length);
    // What remains is the next pipelined request. `head` pointed into this buffer and must not be
    // used from here on; req holds copies.
    c.in.erase(0, headEnd + blank + length);
    c.continued = false;
    // The request that reaches the limit is still served, with "Connection: close" in its answer.
    if (++c.served >= s.maxRequestsPerConnection) keepAlive = false;
    Fiber* f = take();
    f->request = std::move(req);
    f->response = HttpResponse{};
    f->conn = &c;
    f->began = began;
    f->keepAlive = keepAlive;
    f->done = false;
    c.fiber = f;
    ++running_;
    toFiber(*f);
    // If the fiber suspended, c.fiber stays set and ends this loop, which keeps answers in the
    // order of the requests. Passing false avoids a nested process() call for each pipelined
    // request.
    if (f->done) answered(*f, false);
  }
}

void HttpServer::Loop::answered(Fiber& f, bool more) {
  Conn& c = *static_cast<Conn*>(f.conn);
  // Cleared before answering, since flush() closes a finished connection only when it has no
  // fiber.
  c.fiber = nullptr;
  --running_;
  answer(c, f.request, f.response, f.began, f.keepAlive && !server_.stopping_.load());
  // Frees the request's and response's data, so a fiber in the free list does not hold on to it.
  f.request = HttpRequest{};
  f.response = HttpResponse{};
  free_.push_back(&f);
  if (c.fd >= 0 && more) process(c);
}

void HttpServer::Loop::answer(Conn& c, const HttpRequest& req, HttpResponse& res, Clock::time_point began,
                              bool keepAlive) {
  // Runs before anything is written, so the body it fills in is counted in Content-Length.
  if (res.body.empty() && res.status >= 400 && server_.error_) server_.error_(res);
  std::string& out = c.out;
  out += "HTTP/1.1 ";
  out += std::to_string(res.status);
  out += ' ';
  out += reason(res.status);
  out += "\r\n";
  for (const auto& [name, value] : res.headers) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  if (!res.contentType.empty()) {
    out += "Content-Type: ";
    out += res.contentType;
    out += "\r\n";
  }
  out += "Content-Length: ";
  out += std::to_string(res.body.size());
  out += keepAlive ? "\r\nConnection: keep-alive\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
  out += res.body;
  // Must be set before flush(), which closes the connection once everything is sent.
  if (!keepAlive) c.closeAfterWrite = true;
  if (server_.logger_)
    server_.logger_(req, res, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
  flush(c);
}

void HttpServer::Loop::flush(Conn& c) {
  if (c.fd < 0) return;
  if (c.broken) c.sent = c.out.size();
  while (c.sent < c.out.size()) {
    const ssize_t put = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (put > 0) {
      c.sent += static_cast<std::size_t>(put);
      // Each bit of progress renews the deadline, so a large answer may take longer than
      // writeTimeout in all.
      c.deadline = Clock::now() + server_.settings_.writeTimeout;
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!c.writing) {
        // The socket's buffer is full. `sent` keeps the position, and the next EPOLLOUT resumes
        // here; until then start() begins no new request.
        c.writing = true;
        watch(c);
      }
      return;
    }
    c.broken = true;
    c.sent = c.out.size();
  }
  c.out.clear();
  c.sent = 0;
  if (c.writing) {
    c.writing = false;
    watch(c);
  }
  if ((c.closeAfterWrite || c.broken) && !c.fiber) {
    close(c);
    return;
  }
  // With nothing buffered the connection is idle; otherwise part of the next request is already
  // here and its read time starts now.
  if (!c.fiber)
    c.deadline = Clock::now() + (c.in.empty() ? server_.settings_.keepAlive : server_.settings_.readTimeout);
}

// EPOLL_CTL_MOD replaces the whole mask, so it is rebuilt from the flags. Change peerGone, full or
// writing first, then call this.
void HttpServer::Loop::watch(Conn& c) {
  epoll_event ev{};
  ev.events = (c.peerGone || c.full ? 0u : static_cast<std::uint32_t>(EPOLLIN)) | (c.writing ? EPOLLOUT : 0u);
  ev.data.ptr = &c;
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

void HttpServer::Loop::close(Conn& c) {
  if (c.fd < 0) return;
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  const auto it = conns_.find(c.fd);
  ::close(c.fd);
  c.fd = -1;
  if (it != conns_.end()) {
    // Ownership moves to closed_ instead of ending here, so callers can still test c.fd. The
    // kernel may give the same fd to a connection accepted in this round; old events carry the
    // Conn's pointer, not the number, and so do not reach the new one.
    closed_.push_back(std::move(it->second));
    conns_.erase(it);
  }
}

void HttpServer::Loop::sweep() {
  const auto now = Clock::now();
  std::vector<Conn*> expired;
  // A connection whose request is in progress is not expired here, however long its handler waits.
  for (auto& [fd, c] : conns_)
    if (!c->fiber && now >= c->deadline) expired.push_back(c.get());
  for (Conn* c : expired) close(*c);
  if (!listening_ && !server_.stopping_.load()) {
    add(server_.listener_, EPOLLIN | EPOLLEXCLUSIVE, &server_.listener_);
    listening_ = true;
  }
}

HttpServer::HttpServer(HttpSettings settings) : settings_(settings) {}

HttpServer::~HttpServer() {
  stop();
  for (auto& loop : loops_) loop->join();  // serve() has returned or never ran
  if (listener_ >= 0) ::close(listener_);
}

void HttpServer::route(std::string method, std::string path, Handler handler) {
  routes_.push_back(Route{std::move(method), std::move(path), false, std::move(handler)});
}

void HttpServer::routePrefix(std::string method, std::string prefix, Handler handler) {
  routes_.push_back(Route{std::move(method), std::move(prefix), true, std::move(handler)});
}

void HttpServer::handle(HttpRequest& req, HttpResponse& res) {
  try {
    // The first match in order of registration wins. A known path with another method matches
    // nothing and ends as 404.
    for (const Route& r : routes_) {
      if (r.method != req.method) continue;
      if (r.prefix) {
        // The captured part must not be empty: with prefix "/a/", "/a/x" captures "x", while "/a/"
        // and "/a/x/y" do not match. The path is already decoded, so an escaped slash counts as
        // one.
        if (req.path.size() <= r.path.size() || req.path.compare(0, r.path.size(), r.path) != 0) continue;
        const std::string rest = req.path.substr(r.path.size());
        if (rest.find('/') != std::string::npos) continue;
        req.capture = rest;
      } else if (req.path != r.path) {
        continue;
      }
      r.handler(req, res);
      return;
    }
    res.status = 404;
  } catch (...) {
    // Drops whatever status, headers or body the handler had set before it threw.
    res = HttpResponse{};
    res.status = 500;
    if (exception_) exception_(std::current_exception(), res);
  }
}

int HttpServer::bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  // The first address that can be bound and listened on is used; the others are not tried.
  for (addrinfo* a = found; a && listener_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    // Lets a restarted server bind while connections of the previous process are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 1024) == 0) {
      listener_ = fd;
    } else {
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (listener_ < 0) return -1;
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  // Asks the socket itself, since for port 0 the kernel picks the number.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
  return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

void HttpServer::serve() {
  {
    std::lock_guard lock(loopsMutex_);
    // Under the lock a stop() has either come already and is seen here, or waits and then pokes
    // every loop. The lock is released before join(), or stop() could not get through to end the
    // loops.
    if (listener_ < 0 || stopping_ || !loops_.empty()) return;
    // A count of zero or less still gives one loop.
    for (int i = 0; i < std::max(1, settings_.loops); ++i) loops_.push_back(std::make_unique<Loop>(*this));
    for (auto& loop : loops_) loop->start();
  }
  for (auto& loop : loops_) loop->join();
}

void HttpServer::stop() {
  std::lock_guard lock(loopsMutex_);
  // Set before the pokes, so a woken loop sees it. It is not reset, so the server cannot serve
  // again. This call does not wait; serve() returns once the loops have finished.
  stopping_ = true;
  for (auto& loop : loops_) loop->poke();
}

}  // namespace tarvok::scores
