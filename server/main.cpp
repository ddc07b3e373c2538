// tarvok-scores: the online leaderboards of Tarvok (docs/scores-service.md).

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <thread>

#include "server/config.h"
#include "server/service.h"

using namespace tarvok::scores;

// Lays the command line over an optional JSON settings file, checks the result and runs the
// service on it until a stop signal arrives. Bad settings end the process with 2, and a
// ConfigError from the service, such as an address it cannot listen on, with 1. Signals are
// blocked before the Service is built, because building it already starts threads. serve() then
// holds this thread until the waiter calls stop().
int main(int argc, char** argv) {
  CLI::App cli("tarvok-scores: the online leaderboards of Tarvok, kept in Redis.", "tarvok-scores");
  std::string configFile, listen, redis, log;
  std::vector<std::string> bounds;
  int threads = 0;
  cli.set_version_flag("--version", std::string("tarvok-scores ") + TARVOK_VERSION);
  cli.add_option("--config", configFile, "Read the settings from this JSON file first")->check(CLI::ExistingFile);
  cli.add_option("--listen", listen, "Address to serve on, host:port (default 127.0.0.1:8080; port 0 picks one)");
  cli.add_option("--redis", redis, "Redis as host:port or unix:/path/to/socket (default 127.0.0.1:6379)");
  cli.add_option("--threads", threads, "HTTP event loops (default 4); any number of connections share them")
      ->check(CLI::Range(1, 4096));
  cli.add_option("--board", bounds,
                 "A board and the scores it accepts, name=min:max (repeatable; replaces the file's boards)");
  cli.add_option("--log", log, "Append the request log to this file (default stderr)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }

  Config config;
  try {
    if (!configFile.empty()) loadConfigFile(configFile, config);
    if (!listen.empty()) config.listen = parseListenAddress(listen);
    if (!redis.empty()) config.redis = parseRedisAddress(redis);
    // Zero can only mean that the option was not given, as the range check refuses it.
    if (threads > 0) config.threads = threads;
    if (!log.empty()) config.logFile = log;
    if (!bounds.empty()) {
      config.boards.clear();
      for (const auto& b : bounds) config.boards.insert(parseBoardBounds(b));
    }
    validate(config);
  } catch (const ConfigError& e) {
    std::fprintf(stderr, "tarvok-scores: %s\n", e.what());
    return 2;
  }

  // SIGINT and SIGTERM end the service cleanly; every thread started below inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a connection the client has closed then returns an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  try {
    Service service(config);
    const int port = service.bind();
    std::printf("listening on %s:%d\n", config.listen.host.c_str(), port);
    // Stdout is block buffered when it is a pipe, so without this a parent process waiting to
    // learn the port would see nothing.
    std::fflush(stdout);
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stopSignals, &sig);
      service.stop();
    });
    waiter.detach();
    service.serve();
  } catch (const ConfigError& e) {
    std::fprintf(stderr, "tarvok-scores: %s\n", e.what());
    return 1;
  }
  return 0;
}
