#pragma once
// Reading text that comes from outside the program (content files, the user's files, the command
// line, stored values): JSON with a nesting limit, decimal numbers, and short printable excerpts for
// the one-line messages that report what was wrong with it.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarvok {

// The deepest nesting of arrays and objects that any JSON the game reads may have. Our files use
// about a dozen levels, and 64 nested objects (the most a scene may hold) take 130; far deeper
// text is a broken or hostile file.
inline constexpr int kMaxJsonDepth = 160;

// Why a JSON text was refused, as a short phrase with its place: "is not valid JSON (line 3,
// column 14)", "nests deeper than 100 levels (line 1, column 101)".
class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses JSON; text nested deeper than kMaxJsonDepth, with a number beyond a double's range or
// not valid is refused with JsonTextError.
nlohmann::json parseJson(std::string_view text);

// A JSON value as a short quote for a message: at most about maxBytes, cut with "...".
std::string jsonExcerpt(const nlohmann::json& value, std::size_t maxBytes = 40);

// A JSON number as a float, when it is one within a float's range (1e39 would become infinite).
std::optional<float> jsonFloat(const nlohmann::json& value);
// A JSON integer as an int, when an int holds it (2147483648 would wrap round).
std::optional<int> jsonInt(const nlohmann::json& value);

// A decimal number, the whole text: an optional sign ("+1", "-0.5"), digits with an optional
// fraction and exponent. A number too small for a double reads as 0; one too large, "inf", "nan"
// and hexadecimal are refused.
std::optional<double> parseDecimal(std::string_view text);

// Outside text fit to quote in one line: control and invisible characters (a byte-order mark, a
// line break) written as \uXXXX, bytes that are not UTF-8 as \xHH, cut to about maxBytes with "...".
std::string printable(std::string_view text, std::size_t maxBytes = 60);

}  // namespace tarvok
