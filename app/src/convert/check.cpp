/*
 * Checks rows held as JSON for names over a limit, names used more than once and addresses claimed
 * by several rows. Both functions that take rows identify a row through address_of, so they agree
 * on which rows collide. The limit comes in as an optional number, the form name_limit returns.
 */
#include "check.h"

#include <map>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "json/writer.h"

namespace kestrel::convert {

namespace {

// A missing field and a null both read as empty text. The number 12 and the string "12" give the
// same text, so they count as the same index.
std::string text_of(const Json& row, const char* name) {
    auto it = row.find(name);
    if (it == row.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return to_compact_json(*it);
}

// Rows of an opened file carry a text kind and a number index; anything else is shown as its
// JSON text, so that it still has an address of its own.
std::pair<std::string, std::string> address_of(const Json& row) {
    return {text_of(row, "kind"), text_of(row, "index")};
}

}  // namespace

std::optional<std::size_t> name_limit(std::string_view format) {
    std::size_t digits = 0;
    std::size_t limit = 0;
    while (digits < format.size() && format[digits] >= '0' && format[digits] <= '9') {
        // A number too large to be any limit leaves every name short enough.
        if (limit > 1'000'000'000) return std::nullopt;
        // For "20_Word" limit goes from 2 to 20, and the underscore ends the loop.
        limit = limit * 10 + static_cast<std::size_t>(format[digits] - '0');
        ++digits;
    }
    // No digits means no limit, which differs from a leading 0: that makes every non-empty name
    // too long.
    if (digits == 0) return std::nullopt;
    return limit;
}

// Needs two passes over the rows, because whether a name is reused is known only after all have
// been counted.
std::vector<Finding> name_and_address_findings(const Json& rows, std::optional<std::size_t> limit) {
    std::vector<Finding> too_long, reused, shared;
    if (!rows.is_array()) return too_long;
    std::unordered_map<std::string, std::size_t> uses;
    std::map<std::pair<std::string, std::string>, std::size_t> rows_at;
    std::vector<std::pair<std::string, std::string>> addresses;  // in the order of their first rows
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        const std::string name = text_of(row, "label");
        if (!name.empty()) ++uses[name];
        auto [at, first] = rows_at.try_emplace(address_of(row), 0);
        // The map sorts by key, so this list is what preserves the order of first appearance.
        if (first) addresses.push_back(at->first);
        ++at->second;
    }
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        auto [kind, index] = address_of(row);
        const std::string name = text_of(row, "label");
        // A Hangul syllable counts as one unit though it takes three bytes in UTF-8; a character
        // beyond U+FFFF counts as two.
        const std::size_t length = utf8::to_utf16(name).size();
        if (limit && length > *limit)
            too_long.push_back({kind, index, "tooLong", std::to_string(length), std::to_string(*limit)});
        if (!name.empty() && uses[name] > 1) reused.push_back({kind, index, "duplicateName", name});
    }
    for (const auto& address : addresses) {
        const std::size_t count = rows_at[address];
        if (count > 1) shared.push_back({address.first, address.second, "duplicateAddress", std::to_string(count)});
    }
    std::vector<Finding> findings = std::move(too_long);
    for (Finding& finding : reused) findings.push_back(std::move(finding));
    for (Finding& finding : shared) findings.push_back(std::move(finding));
    return findings;
}

Json first_row_of_each_address(const Json& rows) {
    Json kept = Json::array();
    std::map<std::pair<std::string, std::string>, bool> seen;
    for (const Json& row : rows) {
        // Rows that are not objects have no address and are all kept. For rows at addresses A, B,
        // A the third finds its key taken and is dropped.
        if (row.is_object() && !seen.try_emplace(address_of(row), true).second) continue;
        kept.push_back(row);
    }
    return kept;
}

}  // namespace kestrel::convert
