#include "sheet_runs.h"

#include <cstring>
#include <string>

namespace kestrel::workbook {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool ends_name(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The name of the start tag at text[lt], as written ("x:sheetData").
std::string_view start_tag_name(std::string_view text, std::size_t lt) {
    std::size_t end = lt + 1;
    while (end < text.size() && !ends_name(text[end])) ++end;
    return text.substr(lt + 1, end - lt - 1);
}

// The same without its prefix: "x:sheetData" gives "sheetData".
std::string_view start_tag_local_name(std::string_view text, std::size_t lt) {
    const std::string_view name = start_tag_name(text, lt);
    const std::size_t colon = name.find(':');
    return colon == npos ? name : name.substr(colon + 1);
}

// The '<' of the first end tag of this name ("</row>", "</row >") that starts at or after from
// and before limit; npos when there is none.
std::size_t end_tag_at_or_after(std::string_view text, std::size_t from, std::string_view name, std::size_t limit) {
    const std::string tag = "</" + std::string(name);
    while (from < limit) {
        const void* found = memmem(text.data() + from, limit - from, tag.data(), tag.size());
        if (found == nullptr) return npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t after = at + tag.size();
        while (after < limit && (text[after] == ' ' || text[after] == '\t' || text[after] == '\r' || text[after] == '\n')) {
            ++after;
        }
        if (after < limit && text[after] == '>') return at;
        from = at + 1;
    }
    return npos;
}

}  // namespace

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

std::optional<SheetDataRuns> split_sheet_data(std::string_view text, std::size_t run_bytes) {
    SheetDataRuns runs;
    // Down to the sheet data: the prolog, the root's start tag and the elements before it.
    int depth = 0;
    bool had_root = false;
    std::size_t at = 0;
    while (true) {
        const std::size_t lt = text.find('<', at);
        if (lt == npos || lt + 1 >= text.size()) return std::nullopt;
        if (text.compare(lt, 4, "<!--") == 0) {
            const std::size_t close = text.find("-->", lt + 4);
            if (close == npos) return std::nullopt;
            at = close + 3;
            continue;
        }
        if (text[lt + 1] == '?') {
            const std::size_t close = text.find("?>", lt + 2);
            if (close == npos) return std::nullopt;
            at = close + 2;
            continue;
        }
        if (text[lt + 1] == '!') return std::nullopt;
        const std::size_t end = tag_end(text, lt);
        if (end == npos) return std::nullopt;
        at = end;
        if (text[lt + 1] == '/') {
            if (--depth < 1) return std::nullopt;  // the root ended without sheet data
            continue;
        }
        const bool empty = text[end - 2] == '/';
        if (depth == 0) {
            if (had_root) return std::nullopt;
            had_root = true;
        } else if (depth == 1 && start_tag_local_name(text, lt) == "sheetData") {
            if (empty) return std::nullopt;
            runs.start_tag = lt;
            runs.content_begin = end;
            break;
        }
        if (!empty) ++depth;
    }

    // The content ends at the first end tag of the sheet data's name; each run ends after the
    // first end tag of a row at least run_bytes after the run's start. Nothing in between is
    // looked at: a boundary in the wrong place (inside a comment or a nested element, say)
    // leaves a run that does not parse on its own, and the sheet is then read whole.
    const std::string_view qualified = start_tag_name(text, runs.start_tag);
    const std::size_t data_end = end_tag_at_or_after(text, runs.content_begin, qualified, text.size());
    if (data_end == npos) return std::nullopt;
    runs.content_end = data_end;
    // A declaration parses where a run begins but is refused inside an element: sheets whose rows
    // hold processing instructions are read whole.
    if (memmem(text.data() + runs.content_begin, data_end - runs.content_begin, "<?", 2) != nullptr) return std::nullopt;
    const std::string row_name = std::string(qualified.substr(0, qualified.size() - 9)) + "row";
    for (std::size_t run_start = runs.content_begin; run_start + run_bytes < runs.content_end;) {
        const std::size_t row_end = end_tag_at_or_after(text, run_start + run_bytes, row_name, runs.content_end);
        if (row_end == npos) break;
        run_start = text.find('>', row_end) + 1;
        runs.run_ends.push_back(run_start);
    }
    if (runs.run_ends.empty() || runs.run_ends.back() != runs.content_end) runs.run_ends.push_back(runs.content_end);
    return runs;
}

}  // namespace kestrel::workbook
