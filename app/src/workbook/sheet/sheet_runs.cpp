#include "sheet_runs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "row_reader.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/sheet/markup.h"

namespace kestrel::workbook::sheet {

using kestrel::Result;
using kestrel::Status;

namespace {
constexpr std::size_t npos = std::string_view::npos;

// Room for as many cells with a value as this much text can hold ("<c><v>1</v></c>" is the
// shortest), up to a bound: reserving costs only address space until cells are stored, and it
// spares the copies, and the memory they touch, of a growing list.
std::size_t cells_room(std::size_t text_bytes) { return std::min<std::size_t>(text_bytes / 15, 1u << 18); }
}  // namespace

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
    if (package::find_markup(text.substr(runs.content_begin, data_end - runs.content_begin), "<?") != nullptr) {
        return std::nullopt;
    }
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

namespace {

// read_sheet_in_runs, also without the table (strings null).
std::optional<SheetCells> read_runs(std::string_view part_name, std::string_view text, const SharedStrings* strings,
                                    const ColumnFilter* columns, std::size_t run_bytes) {
    const std::optional<SheetDataRuns> runs = split_sheet_data(text, run_bytes);
    if (!runs) return std::nullopt;

    // The part without its rows: the root, the sheet data's own tags, the merges. Parsed first,
    // so that a part that is not a worksheet costs nothing more.
    std::string rest;
    rest.reserve(runs->content_begin + (text.size() - runs->content_end) + 1);
    rest.append(text.substr(0, runs->content_begin)).append(text.substr(runs->content_end));
    if (!package::xml_piece_passes(rest)) return std::nullopt;
    rest.push_back('\0');
    pugi::xml_document skeleton;
    if (!package::parse_checked_xml(rest.data(), rest.size(), skeleton)) return std::nullopt;
    const pugi::xml_node root = skeleton.document_element();
    if (!root || !is_cell_sheet(root)) return std::nullopt;
    // The element split off must be the one a whole parse reads the rows from.
    const pugi::xml_node data = package::child_element(root, "sheetData");
    if (!data || data.first_child() || data.offset_debug() != static_cast<std::ptrdiff_t>(runs->start_tag + 1)) {
        return std::nullopt;
    }

    // Runs [first, last) into reader; false when one does not parse or its rows do not read.
    const auto read_run_range = [&](std::size_t first, std::size_t last, RowReader& reader) {
        std::string run;
        pugi::xml_document doc;
        std::size_t begin = first == 0 ? runs->content_begin : runs->run_ends[first - 1];
        for (std::size_t i = first; i < last; ++i) {
            const std::size_t end = runs->run_ends[i];
            const std::string_view piece = text.substr(begin, end - begin);
            begin = end;
            // The checks of the whole text, a run at a time, on the run's own thread.
            if (!package::xml_piece_passes(piece)) return false;
            if (reader.read_plain(piece)) continue;
            run.assign(piece).push_back('\0');
            if (!package::parse_checked_xml(run.data(), run.size(), doc, true)) return false;
            if (!reader.read(doc)) return false;
        }
        return true;
    };

    // A large sheet's runs are read in parts side by side, each part on a thread of its own. The
    // reader of a later part starts without knowing the row before its first, so a row there
    // that leaves out its number makes it fail, and the runs are then read in one go.
    const std::size_t count = runs->run_ends.size();
    const std::size_t parts = std::min({kMaxSheetParts, count / kRunsPerPart,
                                        static_cast<std::size_t>(std::max(std::thread::hardware_concurrency(), 1u))});
    if (parts >= 2) {
        std::vector<RowReader> readers(parts, RowReader(strings, part_name, columns));
        std::vector<char> read(parts, 0);
        const auto read_part = [&](std::size_t part) {
            // The first part's list takes the other parts' cells after it.
            const std::size_t first = count * part / parts;
            const std::size_t last = count * (part + 1) / parts;
            const std::size_t begin = first == 0 ? runs->content_begin : runs->run_ends[first - 1];
            readers[part].reserve(cells_room(part == 0 ? runs->content_end - begin : runs->run_ends[last - 1] - begin));
            if (part > 0) readers[part].start_after_unknown_rows();
            read[part] = read_run_range(count * part / parts, count * (part + 1) / parts, readers[part]);
        };
        std::vector<std::jthread> threads;
        try {
            for (std::size_t part = 1; part < parts; ++part) threads.emplace_back(read_part, part);
        } catch (const std::system_error&) {
            // Fewer threads than parts: all runs are read below, one after the other.
        }
        if (threads.size() + 1 == parts) {
            read_part(0);
            threads.clear();
            if (std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; })) {
                std::size_t cells = 0;
                for (const RowReader& part : readers) cells += part.cell_count();
                readers[0].reserve(cells);
                for (std::size_t part = 1; part < parts; ++part) readers[0].append(std::move(readers[part]));
                return readers[0].finish(root);
            }
        }
    }
    RowReader reader(strings, part_name, columns);
    reader.reserve(cells_room(runs->content_end - runs->content_begin));
    if (!read_run_range(0, count, reader)) return std::nullopt;
    return reader.finish(root);
}

}  // namespace

std::optional<SheetCells> read_sheet_in_runs(std::string_view part_name, std::string_view text,
                                             const SharedStrings& strings, const ColumnFilter* columns,
                                             std::size_t run_bytes) {
    return read_runs(part_name, text, &strings, columns, run_bytes);
}

Result<SheetCells> read_sheet_text(std::string_view part_name, std::string& bytes, const SharedStrings& strings,
                                   const ColumnFilter* columns, std::size_t run_bytes) {
    if (run_bytes > 0 && bytes.size() > run_bytes) {
        // The text is checked in pieces as it is read; any failure is found again, and reported,
        // by reading it whole.
        std::string_view text = bytes;
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        if (std::optional<SheetCells> cells = read_sheet_in_runs(part_name, text, strings, columns, run_bytes)) {
            return std::move(*cells);
        }
    }
    pugi::xml_document doc;
    if (Status parsed = package::parse_xml_in_place(part_name, bytes, doc); !parsed) return parsed.error();
    return read_sheet_cells(doc, strings, part_name, columns);
}

std::optional<SheetCells> read_sheet_text_before_strings(std::string_view part_name, const std::string& bytes,
                                                         const ColumnFilter* columns, std::size_t run_bytes) {
    if (run_bytes == 0 || bytes.size() <= run_bytes) return std::nullopt;
    std::string_view text = bytes;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return read_runs(part_name, text, nullptr, columns, run_bytes);
}

bool put_shared_strings(SheetCells& cells, const SharedStrings& strings) {
    for (Cell& cell : cells.cells) {
        CellValue& value = cell.value;
        if (value.shared == kNoSharedString) continue;
        if (value.shared >= strings.items.size()) return false;
        value.text = strings.items[value.shared];
        value.shared = kNoSharedString;
    }
    return true;
}

}  // namespace kestrel::workbook::sheet
