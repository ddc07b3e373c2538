/*
 * Builds the score service's settings from text. The constructor supplies default boards,
 * loadConfigFile writes a JSON file's values over a Config, and the parse functions turn single
 * strings into addresses or board bounds. Malformed input ends in a ConfigError. Loading checks
 * mostly kinds and syntax and leaves most ranges to validate, so validate belongs after the last
 * change to the Config.
 */
#include "server/config.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tarvok::scores {

namespace {

using Json = nlohmann::json;

// The levels show and keep scores of up to seven digits; a report above that did not come from
// a level.
constexpr std::int64_t kLevelScoreCeiling = 9'999'999;

// The whole text must be digits: "80x" stops at the x, so p is not end. "70000" parses but fails
// the range test, and a number too big for int sets ec. `whole` serves only the message.
int parsePort(const std::string& text, const std::string& whole) {
  int port = -1;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, port);
  if (text.empty() || ec != std::errc() || p != end || port < 0 || port > 65535)
    throw ConfigError(fmt::format("\"{}\": expected host:port with a port from 0 to 65535", whole));
  return port;
}

// A number beyond 64 bits fails through ec instead of wrapping. Negative values pass here and are
// left to validate.
std::int64_t parseInt(const std::string& text, const std::string& whole) {
  std::int64_t v = 0;
  const auto* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end)
    throw ConfigError(fmt::format("\"{}\": expected name=min:max", whole));
  return v;
}

std::pair<std::string, int> splitHostPort(const std::string& text) {
  if (!text.empty() && text.front() == '[') {
    const auto close = text.find(']');
    // The length test must come before text[close + 1] is read. In "[::1]:8080" the bracket closes
    // at 4, so the host is the 3 characters from 1 and the port starts at 6.
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      throw ConfigError(fmt::format("\"{}\": expected [address]:port", text));
    return {text.substr(1, close - 1), parsePort(text.substr(close + 2), text)};
  }
  // Splitting at the last colon keeps earlier ones in the host.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) throw ConfigError(fmt::format("\"{}\": expected host:port", text));
  return {text.substr(0, colon), parsePort(text.substr(colon + 1), text)};
}

// `kind` is one of Json's own type tests, passed as a member pointer. The result refers into
// `object`, so it must not outlive it; callers pass only names they have just met in it.
const Json& member(const Json& object, const char* name, bool (Json::*kind)() const, const char* expected,
                   const std::string& where) {
  const Json& v = object.at(name);
  if (!(v.*kind)()) throw ConfigError(fmt::format("{}{}: expected {}", where, name, expected));
  return v;
}

RateLimit readLimit(const Json& j, const std::string& where) {
  if (!j.is_object()) throw ConfigError(where + ": expected an object with perMinute and burst");
  RateLimit r;
  for (const auto& [key, value] : j.items()) {
    if ((key != "perMinute" && key != "burst") || !value.is_number() || value.get<double>() < 0)
      throw ConfigError(fmt::format("{}.{}: expected perMinute and burst, numbers of 0 or more", where, key));
  }
  r.perMinute = j.value("perMinute", 0.0);
  // An omitted burst equals perMinute: 30 a minute alone allows 30 at once. The result starts from
  // zeros, not from the earlier limit, so giving only burst leaves perMinute at 0.
  r.burst = j.value("burst", r.perMinute);
  return r;
}

}  // namespace

// The ceiling of 9,999,999 lies below kHighestStorableScore (16,777,215), so the default boards
// pass validate.
Config::Config() {
  for (const char* board : {"leaderboard_level1", "leaderboard_level2", "leaderboard_level3"})
    boards[board] = ScoreBounds{1, kLevelScoreCeiling};
}

ListenAddress parseListenAddress(const std::string& text) {
  auto [host, port] = splitHostPort(text);
  return ListenAddress{host, port};
}

RedisAddress parseRedisAddress(const std::string& text) {
  RedisAddress a;
  // A match at position 0 means the text starts with "unix:"; the 5 characters are dropped, and
  // host and port keep their defaults.
  if (text.rfind("unix:", 0) == 0) {
    a.socket = text.substr(5);
    if (a.socket.empty()) throw ConfigError(fmt::format("\"{}\": expected unix:/path/to/socket", text));
    return a;
  }
  auto [host, port] = splitHostPort(text);
  if (port == 0) throw ConfigError(fmt::format("\"{}\": Redis needs a port", text));
  a.host = host;
  a.port = port;
  return a;
}

std::pair<std::string, ScoreBounds> parseBoardBounds(const std::string& text) {
  const auto eq = text.find('=');
  // The search starts at the equals sign, so a colon inside the name is not taken for the
  // separator. In "abc=1:500" eq is 3 and colon 5, giving "1" and "500".
  const auto colon = text.find(':', eq == std::string::npos ? 0 : eq);
  if (eq == std::string::npos || eq == 0 || colon == std::string::npos)
    throw ConfigError(fmt::format("\"{}\": expected name=min:max", text));
  return {text.substr(0, eq),
          ScoreBounds{parseInt(text.substr(eq + 1, colon - eq - 1), text), parseInt(text.substr(colon + 1), text)}};
}

void loadConfigFile(const std::string& path, Config& config) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError(fmt::format("{}: cannot be read", path));
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
  Json j = Json::parse(text.str(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw ConfigError(fmt::format("{}: expected a JSON object", path));
  const std::string where = path + ": ";
  // Settings are applied one by one, so a throw part-way leaves the earlier ones already written
  // to `config`.
  for (const auto& [key, value] : j.items()) {
    if (key == "listen") {
      config.listen =
          parseListenAddress(member(j, "listen", &Json::is_string, "\"host:port\"", where).get<std::string>());
    } else if (key == "redis") {
      config.redis = parseRedisAddress(
          member(j, "redis", &Json::is_string, "\"host:port\" or \"unix:/path\"", where).get<std::string>());
    } else if (key == "threads") {
      config.threads = member(j, "threads", &Json::is_number_integer, "an integer", where).get<int>();
    } else if (key == "maxBodyBytes") {
      config.maxBodyBytes =
          member(j, "maxBodyBytes", &Json::is_number_unsigned, "a byte count", where).get<std::size_t>();
    } else if (key == "keepAliveSeconds") {
      config.keepAliveSeconds = member(j, "keepAliveSeconds", &Json::is_number_unsigned, "seconds", where).get<int>();
    } else if (key == "redisConnectTimeoutMs") {
      config.redisConnectTimeout = std::chrono::milliseconds(
          member(j, key.c_str(), &Json::is_number_unsigned, "milliseconds", where).get<std::int64_t>());
    } else if (key == "redisCommandTimeoutMs") {
      config.redisCommandTimeout = std::chrono::milliseconds(
          member(j, key.c_str(), &Json::is_number_unsigned, "milliseconds", where).get<std::int64_t>());
    } else if (key == "boards") {
      const Json& boards = member(j, "boards", &Json::is_object, "an object of board names", where);
      // The file's boards replace the defaults instead of joining them; an empty object leaves
      // none, which validate refuses.
      config.boards.clear();
      for (const auto& [name, b] : boards.items()) {
        // contains("max") must come first, because indexing a const object by a missing key is
        // undefined. The size test refuses extra keys: 2 entries with min, 1 without.
        if (!b.is_object() || !b.contains("max") || !b["max"].is_number_integer() ||
            (b.contains("min") && !b["min"].is_number_integer()) || b.size() != (b.contains("min") ? 2u : 1u))
          throw ConfigError(fmt::format("{}boards.{}: expected {{\"min\": integer, \"max\": integer}}", where, name));
        config.boards[name] = ScoreBounds{b.value("min", std::int64_t{1}), b["max"].get<std::int64_t>()};
      }
    } else if (key == "limits") {
      const Json& limits = member(j, "limits", &Json::is_object, "an object", where);
      // Limits the file does not name keep their earlier values, unlike boards.
      for (const auto& [name, l] : limits.items()) {
        const std::string at = where + "limits." + name;
        if (name == "reportsPerPlayer") {
          config.reportsPerPlayer = readLimit(l, at);
        } else if (name == "requestsPerAddress") {
          config.requestsPerAddress = readLimit(l, at);
        } else if (name == "registrationsPerAddress") {
          config.registrationsPerAddress = readLimit(l, at);
        } else {
          throw ConfigError(at + ": unknown limit (reportsPerPlayer, requestsPerAddress, registrationsPerAddress)");
        }
      }
    } else if (key == "trustedProxies") {
      const Json& list = member(j, "trustedProxies", &Json::is_array, "a list of addresses", where);
      config.trustedProxies.clear();
      for (const auto& a : list) {
        if (!a.is_string()) throw ConfigError(where + "trustedProxies: expected a list of addresses");
        config.trustedProxies.push_back(a.get<std::string>());
      }
    } else if (key == "log") {
      config.logFile = member(j, "log", &Json::is_string, "a file name", where).get<std::string>();
    } else {
      throw ConfigError(fmt::format("{}unknown setting \"{}\"", where, key));
    }
  }
}

void validate(const Config& config) {
  if (config.boards.empty()) throw ConfigError("boards: at least one board is needed");
  for (const auto& [name, b] : config.boards) {
    if (name.empty() || name.size() > 64 ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") != std::string::npos)
      throw ConfigError(fmt::format("board \"{}\": names are 1 to 64 of a-z, 0-9, _ and -", name));
    // A max of 20,000,000 is refused here, being above 16,777,215.
    if (b.min < 1 || b.max < b.min || b.max > kHighestStorableScore)
      throw ConfigError(fmt::format("board {}: expected 1 <= min <= max <= {}", name, kHighestStorableScore));
  }
  if (config.threads < 1 || config.threads > 4096) throw ConfigError("threads: expected 1 to 4096");
  if (config.maxBodyBytes < 64) throw ConfigError("maxBodyBytes: expected at least 64");
  if (config.keepAliveSeconds < 1 || config.keepAliveSeconds > 120)
    throw ConfigError("keepAliveSeconds: expected 1 to 120");
}

}  // namespace tarvok::scores
