#pragma once
// Request bodies are small flat JSON objects. They are read strictly: one object, each member
// once, only the members the request names, each of its kind, nothing after the object.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvok::scores {

using FlatValue = std::variant<std::string, std::int64_t>;

// The members of a flat object whose values are strings or integers. On a body that is not one,
// empty, with the reason in `error`.
std::optional<std::map<std::string, FlatValue, std::less<>>> parseFlatObject(std::string_view body, std::string& error);

}  // namespace tarvok::scores
