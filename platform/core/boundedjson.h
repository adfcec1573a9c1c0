// JSON read from a file or from another machine with a limit on how deeply
// arrays and objects nest. A value nested a hundred thousand levels deep
// parses (the reader does not recurse) but every copy, comparison and
// dump of it recurses once per level and runs out of stack; no file this
// system writes nests more than a few levels.
//
// Include only where JSON is handled: it pulls in nlohmann/json.hpp.
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pq::platform {

// Far beyond any file of this system, far below what a thread's stack holds.
inline constexpr std::size_t kJsonNestingLimit = 256;

// "nested more than 256 levels deep": how a reader names the damage.
const char* jsonTooDeepMessage();

// Whether the text opens more than `limit` arrays and objects inside each
// other at some point. A plain scan of the bytes (text in strings skipped):
// text that is not JSON answers too, as far as its brackets go.
bool jsonNestsDeeperThan(std::string_view text, std::size_t limit = kJsonNestingLimit);

// nlohmann::json::parse without exceptions, within the limit: a discarded
// value (is_discarded()) for text that is not JSON or nests too deeply.
template <class Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, bool* tooDeep = nullptr)
{
    const bool deep = jsonNestsDeeperThan(text);
    if (tooDeep)
        *tooDeep = deep;
    if (deep)
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace pq::platform
