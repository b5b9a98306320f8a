/*
 * Finds tag names and tag boundaries in raw XML text by byte offset, without building a tree. A
 * start tag's name, read up to the first blank, '>' or '/', can be passed on to find the matching
 * end tag; that search needs the name as written, prefix included, not the local name.
 */
#include "workbook/detail/sheet/markup.h"

#include <cstring>
#include <string>

#include "workbook/detail/package/xml_part.h"

namespace kestrel::workbook::sheet {

namespace {
constexpr std::size_t npos = std::string_view::npos;
}  // namespace

bool ends_name(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

std::string_view start_tag_name(std::string_view text, std::size_t lt) {
    std::size_t end = lt + 1;
    while (end < text.size() && !ends_name(text[end])) ++end;
    return text.substr(lt + 1, end - lt - 1);
}

std::string_view start_tag_local_name(std::string_view text, std::size_t lt) {
    const std::string_view name = start_tag_name(text, lt);
    const std::size_t colon = name.find(':');
    return colon == npos ? name : name.substr(colon + 1);
}

// Looks only in [from, limit), so limit must not exceed the text's size.
std::size_t end_tag_at_or_after(std::string_view text, std::size_t from, std::string_view name, std::size_t limit) {
    const std::string tag = "</" + std::string(name);
    while (from < limit) {
        const char* found = package::find_markup(text.substr(from, limit - from), tag);
        if (found == nullptr) return npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t after = at + tag.size();
        while (after < limit &&
               (text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n')) {
            ++after;
        }
        // "</row" also begins "</rows>", so only blanks may stand before the '>'; otherwise the
        // search resumes one byte further on.
        if (after < limit && text[after] == '>') return at;
        from = at + 1;
    }
    return npos;
}

// Returns the position just past the closing '>', or npos if the tag is cut off. A '>' inside a
// quoted attribute value does not end the tag.
std::size_t tag_end(std::string_view text, std::size_t start) {
    char quote = 0;
    for (std::size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return npos;
}

}  // namespace kestrel::workbook::sheet
