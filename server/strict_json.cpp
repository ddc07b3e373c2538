/*
 * Turns a request body into a map from member name to string or 64-bit integer, letting nlohmann's
 * SAX parser call a handler for each token instead of building a tree. A handler that returns
 * false stops the parse, so the first refusal ends the work and its reason is what the caller
 * gets. Accepted values reach the map through one private step, which pairs each with the name
 * read just before it.
 */
#include "server/strict_json.h"

#include <nlohmann/json.hpp>

namespace tarvok::scores {

namespace {

using Json = nlohmann::json;

// Accepts exactly one object of string and integer members, refusing repeated names.
class FlatReader : public nlohmann::json_sax<Json> {
 public:
  std::map<std::string, FlatValue, std::less<>> members;
  std::string error;

  bool null() override { return refuse("members are strings or integers"); }
  bool boolean(bool) override { return refuse("members are strings or integers"); }
  bool number_integer(number_integer_t v) override { return value(static_cast<std::int64_t>(v)); }
  // The parser sends integers without a minus sign here. 9223372036854775807 is kept, while
  // 9223372036854775808 does not fit the signed type and is refused.
  bool number_unsigned(number_unsigned_t v) override {
    if (v > static_cast<number_unsigned_t>(INT64_MAX)) return refuse("an integer is out of range");
    return value(static_cast<std::int64_t>(v));
  }
  // 1.0 and 1e3 arrive here, as do integers too large for 64 bits.
  bool number_float(number_float_t, const string_t&) override { return refuse("numbers are integers"); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return refuse("members are strings or integers"); }
  bool start_object(std::size_t) override {
    if (depth_ > 0 || done_) return refuse("members are strings or integers");
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Checked before the value is read, since emplace would silently keep the first value.
    if (members.contains(k)) return refuse("the member \"" + k + "\" appears twice");
    key_ = std::move(k);
    return true;
  }
  bool end_object() override {
    --depth_;
    done_ = true;
    return true;
  }
  bool start_array(std::size_t) override {
    return refuse(depth_ ? "members are strings or integers" : "expected an object");
  }
  bool end_array() override { return false; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    if (error.empty()) error = "not JSON (at byte " + std::to_string(position) + ")";
    return false;
  }

 private:
  bool value(FlatValue v) {
    if (depth_ == 0) return refuse("expected an object");
    members.emplace(std::move(key_), std::move(v));
    return true;
  }
  bool refuse(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
  int depth_ = 0;
  bool done_ = false;
  std::string key_;
};

}  // namespace

std::optional<std::map<std::string, FlatValue, std::less<>>> parseFlatObject(std::string_view body,
                                                                             std::string& error) {
  FlatReader reader;
  // The final true makes the parser reject anything but whitespace after the object.
  const bool ok = Json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true);
  if (!ok) {
    error = reader.error.empty() ? "not JSON" : reader.error;
    return std::nullopt;
  }
  return std::move(reader.members);
}

}  // namespace tarvok::scores
