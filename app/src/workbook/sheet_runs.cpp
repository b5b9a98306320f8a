#include "sheet_runs.h"

namespace kestrel::workbook {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool ends_name(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/'; }

// The local name of the start tag at text[lt]: "x:sheetData" gives "sheetData".
std::string_view start_tag_local_name(std::string_view text, std::size_t lt) {
    std::size_t end = lt + 1;
    while (end < text.size() && !ends_name(text[end])) ++end;
    std::string_view name = text.substr(lt + 1, end - lt - 1);
    const std::size_t colon = name.find(':');
    return colon == npos ? name : name.substr(colon + 1);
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

    // The children of the sheet data, to its end tag; a run ends after a whole child. Tags follow
    // each other closely here, so the next one is looked for byte by byte rather than by memchr.
    int inner = 0;
    std::size_t run_start = runs.content_begin;
    while (true) {
        std::size_t lt = at;
        while (lt < text.size() && text[lt] != '<') ++lt;
        if (lt + 1 >= text.size()) return std::nullopt;
        if (text[lt + 1] == '!' || text[lt + 1] == '?') return std::nullopt;
        const std::size_t end = tag_end(text, lt);
        if (end == npos) return std::nullopt;
        at = end;
        bool child_ends = false;
        if (text[lt + 1] == '/') {
            if (inner == 0) {
                runs.content_end = lt;
                break;
            }
            child_ends = --inner == 0;
        } else if (text[end - 2] == '/') {
            child_ends = inner == 0;
        } else {
            ++inner;
        }
        if (child_ends && end - run_start >= run_bytes) {
            runs.run_ends.push_back(end);
            run_start = end;
        }
    }
    if (runs.run_ends.empty() || runs.run_ends.back() != runs.content_end) runs.run_ends.push_back(runs.content_end);
    return runs;
}

}  // namespace kestrel::workbook
