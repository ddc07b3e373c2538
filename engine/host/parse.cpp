/*
 * Turns text into JSON values and numbers, and values back into short excerpts for messages.
 * parseJson scans the raw text with precheck before nlohmann's parser runs and reports failures as
 * JsonTextError. parseDecimal checks the grammar before decimalToDouble converts, and like
 * precheck it asks magnitude how large a number is from its digits alone. jsonExcerpt walks a
 * value through excerptInto, which sends strings through printable so that control characters and
 * malformed UTF-8 show as escapes. Nothing is kept between calls.
 */
#include "platform/parse.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

namespace tarvok {

namespace {

// A double from text that matches the decimal grammar. The C++ library of the browser build's
// compiler (libc++ before 17) has no floating-point from_chars; strtod reads the same grammar
// there (its locale is always "C").
std::from_chars_result decimalToDouble(std::string_view s, double& v) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // strtod needs a terminating zero, which a string_view does not promise, hence the copy; the end
  // pointer is then carried back into s.
  const std::string copy(s);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // look like a failure here.
  errno = 0;
  v = std::strtod(copy.c_str(), &end);
  return {s.data() + (end - copy.c_str()), errno == ERANGE ? std::errc::result_out_of_range : std::errc()};
#else
  // On a range error from_chars leaves v as it was while strtod overwrites it, so callers must
  // look at the error code before using v.
  return std::from_chars(s.data(), s.data() + s.size(), v);
#endif
}

// The decimal exponent of a number's leading digit (1234.5 is 3, 0.001 is -3), from its text:
// digits with an optional '.' and an optional exponent. Very negative for zero.
long magnitude(std::string_view s) {
  std::size_t i = 0;
  long intDigits = 0, firstNonZero = -1, digits = 0;
  bool fraction = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.') {
      fraction = true;
    } else if (c >= '0' && c <= '9') {
      if (firstNonZero < 0 && c != '0') firstNonZero = digits;
      ++digits;
      if (!fraction) ++intDigits;
    } else {
      break;
    }
  }
  // Zero has no leading digit; the very low result lets "0e999" pass the range check in precheck.
  if (firstNonZero < 0) return -1000000;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The cap keeps a long run of exponent digits from overflowing the long.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  // For 0.001 there is one integer digit and the first nonzero digit has index 3, so 0 + 1 - 1 - 3
  // gives -3.
  return exponent + intDigits - 1 - firstNonZero;
}

// Line and column (from 1) of a byte offset.
std::string place(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, lineStart = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return fmt::format("line {}, column {}", line, offset - lineStart + 1);
}

// Checks what nlohmann's parser would take badly before it runs: nesting (its error messages and
// every recursive walk afterwards would overflow the stack) and numbers beyond a double (it throws
// without a position).
void precheck(std::string_view text) {
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      // Brackets and digits inside a string do not count. The character after a backslash is
      // skipped, so an escaped quote does not end the string; an unterminated one runs to the end
      // of the text and is left to the parser.
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        throw JsonTextError(
            fmt::format("nests arrays and objects deeper than {} levels ({})", kMaxJsonDepth, place(text, i)));
    } else if (c == ']' || c == '}') {
      // Stray closers can take the depth below zero; the parser rejects such text afterwards.
      --depth;
    } else if ((c >= '0' && c <= '9') || c == '-') {
      std::size_t end = i + (c == '-' ? 1 : 0);
      while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.' || text[end] == 'e' ||
                                   text[end] == 'E' || text[end] == '+' || text[end] == '-'))
        ++end;
      const std::size_t start = c == '-' ? i + 1 : i;
      // The largest double is about 1.8e308, so a magnitude of 308 may or may not fit. 1e309 is
      // refused here with its position; 9e308 passes and is left to the parser.
      if (magnitude(text.substr(start, end - start)) > 308)
        throw JsonTextError("has a number beyond the range of a double (" + place(text, i) + ")");
      // The loop's own increment then lands on the first character after the number.
      i = end - 1;
    }
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 for a byte that does not start a
// well-formed one.
int utf8Length(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = 0;
  char32_t min = 0;
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if ((b >> 5) == 6) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b >> 4) == 14) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b >> 3) == 30) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + static_cast<std::size_t>(len) > s.size()) return 0;
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c >> 6) != 2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range. C3 A9 decodes to 0xE9
  // and passes; C0 80 decodes to 0, below the two-byte minimum of 0x80, and fails. cp may already
  // be changed when 0 is returned, so check the length first.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Characters that would vanish, break the line or reorder the text around them: controls (tab and
// newline too), the soft hyphen, zero-width and direction marks, line separators and the byte
// order mark.
bool invisible(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFF);
}

// Appends j to out and stops descending once out passes maxBytes. Closing quotes and brackets are
// still added, so the result can run over and jsonExcerpt makes the final cut. Quotes inside
// strings are not escaped: the text is for reading, not for parsing again.
void excerptInto(const nlohmann::json& j, std::size_t maxBytes, int depth, std::string& out) {
  if (out.size() > maxBytes) return;
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    out += '"';
    // Only about as much of a long string is copied as still fits: with maxBytes 10 and the
    // opening quote written, the limit is 10 - 1 + 1 = 10. The inner min keeps the unsigned
    // subtraction from wrapping when out is already over.
    out += printable(s, maxBytes - std::min(out.size(), maxBytes) + 1);
    out += '"';
  } else if (j.is_array() || j.is_object()) {
    out += j.is_array() ? '[' : '{';
    if (depth > 4 && !j.empty()) {
      out += "...";
    } else {
      bool first = true;
      for (auto it = j.begin(); it != j.end() && out.size() <= maxBytes; ++it) {
        if (!first) out += ',';
        first = false;
        if (j.is_object()) {
          // The key is wrapped as a JSON string so that it gets the same quoting, escaping and
          // limit as a value.
          excerptInto(nlohmann::json(it.key()), maxBytes, depth + 1, out);
          out += ':';
        }
        excerptInto(*it, maxBytes, depth + 1, out);
      }
    }
    out += j.is_array() ? ']' : '}';
  } else {
    out += j.dump();
  }
}

}  // namespace

nlohmann::json parseJson(std::string_view text) {
  precheck(text);
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1 and place takes an offset from 0; a count of 0 is kept from
    // wrapping.
    throw JsonTextError("is not valid JSON (" + place(text, e.byte > 0 ? e.byte - 1 : 0) + ")");
  } catch (const nlohmann::json::exception&) {
    throw JsonTextError("has a number beyond the range of a double");
  }
}

std::string jsonExcerpt(const nlohmann::json& value, std::size_t maxBytes) {
  std::string out;
  excerptInto(value, maxBytes, 0, out);
  // Up to three bytes over are let through, because cutting and adding the dots would save
  // nothing. No result is longer than maxBytes + 3.
  if (out.size() > maxBytes + 3) {
    // Cut at a character boundary.
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) >> 6) == 2) --cut;
    out = out.substr(0, cut) + "...";
  }
  return out;
}

std::optional<float> jsonFloat(const nlohmann::json& value) {
  // The range is tested as a double before narrowing, so 1e39 gives nothing instead of an infinite
  // float. The negated comparison also turns away NaN.
  if (!value.is_number() || !(std::abs(value.get<double>()) <= std::numeric_limits<float>::max())) return std::nullopt;
  return value.get<float>();
}

std::optional<int> jsonInt(const nlohmann::json& value) {
  // Unsigned values come first: one above the signed 64-bit range would turn negative if read as
  // int64. A number stored as floating point, such as 3.0, is not taken as an integer.
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
    return value.get<int>();
  }
  if (!value.is_number_integer()) return std::nullopt;
  const auto v = value.get<std::int64_t>();
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<double> parseDecimal(std::string_view text) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // The grammar first: from_chars alone would take "inf", "nan" and more.
  std::size_t i = 0, mantissa = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++mantissa;
  }
  // Digits on either side of the point will do, so ".5" and "5." pass while "." and an empty text
  // do not. A second sign also stops here.
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  double v = 0;
  const auto [end, ec] = decimalToDouble(s, v);
  if (ec == std::errc::result_out_of_range) {
    // The error code does not tell overflow from underflow, so the digits decide: 1e400 has
    // magnitude 400 and is refused, 1e-400 has -400 and becomes zero.
    if (magnitude(s) >= 0) return std::nullopt;  // too large
    v = 0;                                       // too small: as good as zero
  } else if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::string printable(std::string_view text, std::size_t maxBytes) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // Checked before each character, so an escape or a multi-byte character is not split; the
    // result may pass maxBytes by a few bytes plus the dots.
    if (out.size() >= maxBytes) {
      out += "...";
      break;
    }
    char32_t cp = 0;
    const int len = utf8Length(text, i, cp);
    if (len == 0) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(text[i]));
      // Only the bad byte is consumed, and decoding starts afresh at the next one.
      ++i;
    } else if (invisible(cp)) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(cp));
      i += static_cast<std::size_t>(len);
    } else {
      out.append(text.substr(i, static_cast<std::size_t>(len)));
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}

}  // namespace tarvok
