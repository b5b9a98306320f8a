#include "workbook/reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "json/writer.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/detail/sheet/sheet_cells.h"
#include "workbook/layout.h"

namespace kestrel::workbook {

using sheet::CellRef;
using sheet::SheetCells;

namespace {

// The nine kinds a workbook yields, in the byte order of their identifiers: the order of the
// result is by identifier bytes, then by index.
constexpr std::array<std::string_view, 9> kKindsByIdentifier = {
    "BVar", "DVar", "InputBit", "InputByte", "InputWord", "OutputBit", "OutputByte", "OutputWord", "RVar",
};

constexpr std::size_t rank_of(std::string_view kind) {
    for (std::size_t i = 0; i < kKindsByIdentifier.size(); ++i) {
        if (kKindsByIdentifier[i] == kind) return i;
    }
    return kKindsByIdentifier.size();
}

// Labels in visiting order; collect() folds them into one row per key. A sorted list instead of
// a map: thousands of labels, each added once in the common case.
struct AddedLabel {
    std::uint64_t key;  // the kind's rank in the high bits, the index in the low 32 bits
    std::string label;  // words joined, or empty
    std::string desc;
};
using CollectedLabels = std::vector<AddedLabel>;

// The words of the label joined with '_' as utf8::join_words joins them. Text of blanks and
// visible ASCII alone, nearly every label, is joined in place: the only white space there is the
// blank, and the joined text is never longer.
std::string joined_words(std::string label) {
    for (const char c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7F) return utf8::join_words(label);
    }
    std::size_t out = 0;
    bool gap = false;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == ' ') {
            gap = true;
            continue;
        }
        if (gap && out > 0) label[out++] = '_';
        gap = false;
        label[out++] = label[i];
    }
    label.resize(out);
    return label;
}

void add_label(CollectedLabels& labels, std::size_t kind_rank, std::uint32_t index, std::string label,
               std::string desc) {
    if (label.empty() && desc.empty()) return;
    labels.push_back(AddedLabel{(static_cast<std::uint64_t>(kind_rank) << 32) | index, joined_words(std::move(label)),
                                std::move(desc)});
}

// Rows covered by a merged range from its top-left corner; the last listed range starting at a
// cell wins.
using MergeSpans = std::unordered_map<std::uint64_t, std::uint32_t>;

std::uint64_t cell_key(CellRef ref) { return (static_cast<std::uint64_t>(ref.row) << 32) | ref.col; }

MergeSpans merge_spans(const SheetCells& sheet) {
    MergeSpans spans;
    for (const auto& range : sheet.merged) spans[cell_key(range.first)] = range.last.row - range.first.row + 1;
    return spans;
}

std::uint32_t merge_span(const MergeSpans& spans, CellRef ref) {
    const auto it = spans.find(cell_key(ref));
    return it == spans.end() ? 1 : it->second;
}

// The cell text without white space at its ends, moved out of the cell when it has none there
// (the usual case): the label and description cells are read once each, and the cells go once
// their sheet's labels are read.
std::string moved_text(sheet::CellValue* value) {
    if (!value) return {};
    if (value->kind == sheet::CellValueKind::Text || value->kind == sheet::CellValueKind::Error) {
        const std::string_view trimmed = utf8::trim(value->text);
        if (trimmed.size() == value->text.size()) return std::move(value->text);
        return std::string(trimmed);
    }
    return std::string(utf8::trim(sheet::cell_text(*value)));
}

// Moving texts out of cells needs each label and description column of a sheet class to serve
// one label alone, and never as an address or number column of that class.
template <class Groups, class Numbers>
constexpr bool texts_read_once(const Groups& groups, Numbers number_col) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (const std::uint32_t text : {groups[i].label_col, groups[i].desc_col}) {
            for (std::size_t j = 0; j < groups.size(); ++j) {
                if (number_col(groups[j]) == text) return false;
                if (j != i && (groups[j].label_col == text || groups[j].desc_col == text)) return false;
            }
        }
        if (groups[i].label_col == groups[i].desc_col) return false;
    }
    return true;
}
static_assert(texts_read_once(kIoColumnPairs, [](const auto& pair) { return pair.address_col; }));
static_assert(texts_read_once(kVariableBlocks, [](const auto& block) { return block.number_col; }));

using RowCells = std::span<sheet::Cell>;

// The value in this column of one row's cells (a handful after filtering).
sheet::CellValue* in_row(RowCells row, std::uint32_t col) {
    for (auto& cell : row) {
        if (cell.ref.col == col) return &cell.value;
    }
    return nullptr;
}

constexpr std::size_t kInputBit = rank_of("InputBit");
constexpr std::size_t kOutputBit = rank_of("OutputBit");
static_assert(kKindsByIdentifier[kInputBit + 1] == "InputByte" && kKindsByIdentifier[kInputBit + 2] == "InputWord");
static_assert(kKindsByIdentifier[kOutputBit + 1] == "OutputByte" && kKindsByIdentifier[kOutputBit + 2] == "OutputWord");

// Calls visit(row, cells of that row) for every row from first_row on that holds a value, in
// order. Rows without values add nothing, and skipping them keeps the work proportional to the
// cells a file holds, not to the row numbers it claims.
template <class Visit>
void for_each_row_with_values(SheetCells& sheet, std::uint32_t first_row, Visit visit) {
    auto& cells = sheet.cells;
    std::size_t begin = 0;
    while (begin < cells.size()) {
        std::size_t end = begin + 1;
        while (end < cells.size() && cells[end].ref.row == cells[begin].ref.row) ++end;
        if (cells[begin].ref.row >= first_row) visit(cells[begin].ref.row, RowCells(cells.data() + begin, end - begin));
        begin = end;
    }
}

void read_io_sheet(SheetCells& sheet, bool memory_sheet, CollectedLabels& labels) {
    const MergeSpans spans = merge_spans(sheet);
    const auto& input = kIoColumnPairs[0];
    const auto& output = kIoColumnPairs[1];
    for_each_row_with_values(sheet, 1, [&](std::uint32_t row, RowCells cells) {
        const sheet::CellValue* column_e = in_row(cells, input.address_col);
        const sheet::CellValue* column_l = in_row(cells, output.address_col);
        const std::optional<std::uint32_t> addresses[2] = {
            input_address(column_e, column_l, memory_sheet),
            column_l ? sheet::cell_number(*column_l) : std::nullopt,
        };
        for (std::size_t p = 0; p < 2; ++p) {
            const auto& pair = kIoColumnPairs[p];
            const auto& address = addresses[p];
            if (!address) continue;
            const std::uint32_t span = spans.empty() ? 1 : merge_span(spans, CellRef{pair.label_col, row});
            std::size_t kind = p == 0 ? kInputBit : kOutputBit;
            std::uint32_t index = *address;
            if (span > 8) {
                kind += 2;  // ...Word
                index = *address / 16;
            } else if (span >= 2) {
                kind += 1;  // ...Byte
                index = *address / 8;
            }
            add_label(labels, kind, index, moved_text(in_row(cells, pair.label_col)),
                      moved_text(in_row(cells, pair.desc_col)));
        }
    });
}

void read_variable_sheet(SheetCells& sheet, CollectedLabels& labels) {
    for_each_row_with_values(sheet, kFirstVariableRow, [&](std::uint32_t, RowCells cells) {
        for (const auto& block : kVariableBlocks) {
            const sheet::CellValue* number_cell = in_row(cells, block.number_col);
            if (!number_cell) continue;
            const auto number = sheet::cell_number(*number_cell);
            if (!number) continue;
            add_label(labels, rank_of(kind_id(block.kind)), *number, moved_text(in_row(cells, block.label_col)),
                      moved_text(in_row(cells, block.desc_col)));
        }
    });
}

// What a read gives: the rows themselves, or their compact JSON text without the rows.
enum class RowsAs { Json, Text };

std::string_view kind_of(std::uint64_t key) { return kKindsByIdentifier[key >> 32]; }
std::uint32_t index_of(std::uint64_t key) { return static_cast<std::uint32_t>(key); }

// "InputBit[12]": where the row came from.
std::string original_of(std::uint64_t key) {
    const std::string_view kind = kind_of(key);
    std::string original;
    original.reserve(kind.size() + 12);
    original.append(kind).append("[").append(std::to_string(index_of(key))).append("]");
    return original;
}

// Texts one after the other in one string, each found by where it ends: thousands of them, which
// as strings of their own would each take an allocation to make and another to free.
struct TextList {
    std::string bytes;
    std::vector<std::size_t> ends;

    void reserve(std::size_t count, std::size_t byte_count = 0) {
        ends.reserve(count);
        bytes.reserve(byte_count);
    }
    // The text appended to bytes since the last one ends here.
    void end_text() { ends.push_back(bytes.size()); }
    void push_back(std::string_view text) {
        bytes.append(text);
        end_text();
    }
    std::string_view operator[](std::size_t i) const {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
};

// The row of this key as make_row builds it and write_compact_json lays it out. The kind and the
// original ("InputBit[12]") need no escapes: identifiers, brackets and digits.
void append_row_text(std::string& out, std::uint64_t key, std::string_view label, std::string_view desc) {
    const std::string_view kind = kind_of(key);
    char digits[16];
    const auto digits_end = std::to_chars(digits, digits + sizeof digits, index_of(key)).ptr;
    const std::string_view index(digits, static_cast<std::size_t>(digits_end - digits));
    out.append("{\"kind\":\"").append(kind).append("\",\"index\":").append(index).append(",\"label\":");
    append_json_string(out, label);
    out.append(",\"desc\":");
    append_json_string(out, desc);
    out.append(",\"original\":\"").append(kind).append("[").append(index).append("]\"}");
}

// One sheet's labels as rows, in key order, with each row's key beside it: as Json rows, or as
// each row's text beside its label and description (which a key that another sheet also holds
// needs).
struct SheetRows {
    std::vector<std::uint64_t> keys;
    std::vector<Json> rows;
    TextList texts;
    TextList labels;
    TextList descs;
};

// One row per key in key order: for each key, the last non-empty label and description added.
SheetRows folded_rows(CollectedLabels& labels, RowsAs as) {
    // The order is that of a stable sort by key; the keys and positions are sorted, not the texts.
    std::vector<std::pair<std::uint64_t, std::size_t>> order(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) order[i] = {labels[i].key, i};
    std::sort(order.begin(), order.end());
    SheetRows out;
    out.keys.reserve(order.size());
    if (as == RowsAs::Json) {
        out.rows.reserve(order.size());
    } else {
        // A row's text is its label and description, escaped, and at most 90 bytes more.
        std::size_t label_bytes = 0;
        std::size_t desc_bytes = 0;
        for (const AddedLabel& added : labels) {
            label_bytes += added.label.size();
            desc_bytes += added.desc.size();
        }
        out.texts.reserve(order.size(), label_bytes + desc_bytes + 90 * order.size());
        out.labels.reserve(order.size(), label_bytes);
        out.descs.reserve(order.size(), desc_bytes);
    }
    for (std::size_t begin = 0; begin < order.size();) {
        std::size_t end = begin;
        std::string label;
        std::string desc;
        for (; end < order.size() && order[end].first == order[begin].first; ++end) {
            AddedLabel& added = labels[order[end].second];
            if (!added.label.empty()) label = std::move(added.label);
            if (!added.desc.empty()) desc = std::move(added.desc);
        }
        const std::uint64_t key = order[begin].first;
        out.keys.push_back(key);
        if (as == RowsAs::Json) {
            out.rows.push_back(
                make_row(kind_of(key), index_of(key), std::move(label), std::move(desc), original_of(key)));
        } else {
            append_row_text(out.texts.bytes, key, label, desc);
            out.texts.end_text();
            out.labels.push_back(label);
            out.descs.push_back(desc);
        }
        begin = end;
    }
    return out;
}

// A sheet's row and its position there.
using RowAt = std::pair<std::size_t, std::size_t>;

// Calls merged(first, later) for the rows of all sheets in key order: first is the earliest
// sheet's row of the key, later the rows of the same key in the sheets after it, in sheet order.
// A key that several sheets hold keeps the label and the description of the last sheet that
// gives a non-empty one: the same rows as folding all labels in workbook order at once.
template <class Merged>
void for_each_merged_row(const std::vector<SheetRows>& sheets, Merged merged) {
    std::vector<std::size_t> next(sheets.size(), 0);
    std::vector<RowAt> later;
    while (true) {
        std::size_t first = sheets.size();
        for (std::size_t s = 0; s < sheets.size(); ++s) {
            if (next[s] < sheets[s].keys.size() &&
                (first == sheets.size() || sheets[s].keys[next[s]] < sheets[first].keys[next[first]])) {
                first = s;
            }
        }
        if (first == sheets.size()) break;
        const std::uint64_t key = sheets[first].keys[next[first]];
        const RowAt at{first, next[first]++};
        later.clear();
        for (std::size_t s = first + 1; s < sheets.size(); ++s) {
            if (next[s] == sheets[s].keys.size() || sheets[s].keys[next[s]] != key) continue;
            later.emplace_back(s, next[s]++);
        }
        merged(at, later);
    }
}

std::size_t row_count(const std::vector<SheetRows>& sheets) {
    std::size_t count = 0;
    for (const auto& sheet : sheets) count += sheet.keys.size();
    return count;
}

Json merged_rows(std::vector<SheetRows>& sheets) {
    Json rows = Json::array();
    auto& out = rows.get_ref<Json::array_t&>();
    out.reserve(row_count(sheets));
    for_each_merged_row(sheets, [&](RowAt first, const std::vector<RowAt>& later) {
        Json row = std::move(sheets[first.first].rows[first.second]);
        for (const auto& [s, i] : later) {
            Json& other = sheets[s].rows[i];
            for (const char* member : {"label", "desc"}) {
                if (!other[member].get_ref<const std::string&>().empty()) row[member] = std::move(other[member]);
            }
        }
        out.push_back(std::move(row));
    });
    return rows;
}

// The text of merged_rows' rows as write_compact_json lays it out: the rows' texts made on the
// sheets' threads, joined, and made again here only for a key that several sheets hold.
std::string merged_text(const std::vector<SheetRows>& sheets) {
    std::size_t bytes = 2;
    for (const auto& sheet : sheets) bytes += sheet.texts.bytes.size() + sheet.keys.size();
    std::string out;
    out.reserve(bytes);
    out.push_back('[');
    for_each_merged_row(sheets, [&](RowAt first, const std::vector<RowAt>& later) {
        if (out.size() > 1) out.push_back(',');
        const SheetRows& sheet = sheets[first.first];
        if (later.empty()) {
            out.append(sheet.texts[first.second]);
            return;
        }
        std::string_view label = sheet.labels[first.second];
        std::string_view desc = sheet.descs[first.second];
        for (const auto& [s, i] : later) {
            if (!sheets[s].labels[i].empty()) label = sheets[s].labels[i];
            if (!sheets[s].descs[i].empty()) desc = sheets[s].descs[i];
        }
        append_row_text(out, sheet.keys[first.second], label, desc);
    });
    out.push_back(']');
    return out;
}

// The columns each sheet class reads; other cells are only checked.
struct ReadColumns {
    sheet::ColumnFilter io;
    sheet::ColumnFilter variable;
    sheet::ColumnFilter none;

    ReadColumns() {
        for (const auto& pair : kIoColumnPairs) {
            io.set(pair.address_col).set(pair.label_col).set(pair.desc_col);
        }
        for (const auto& block : kVariableBlocks) {
            variable.set(block.number_col).set(block.label_col).set(block.desc_col);
        }
    }

    const sheet::ColumnFilter* for_sheet(const package::SheetEntry& sheet) const {
        switch (classify_sheet(sheet.name)) {
            case SheetClass::Io:
                return &io;
            case SheetClass::Variable:
                return &variable;
            case SheetClass::Ignored:
                break;
        }
        return &none;
    }
};

// Each sheet's rows, in workbook order, or the first failure.
Result<std::vector<SheetRows>> sheets_rows(const package::Package& package, RowsAs as) {
    const ReadColumns columns;
    // Each sheet's labels are read and folded into rows (or their text) on the thread that read
    // it, as soon as it is read; the cells then go, as they would only add to the peak while the
    // rest is read.
    std::mutex rows_mutex;
    std::vector<SheetRows> sheet_rows;
    const auto fold_sheet = [&](std::size_t index, reader::LoadedSheet& sheet) {
        // A label takes two of the cells read at least: its address or number, and its text.
        CollectedLabels labels;
        labels.reserve(sheet.cells.cells.size() / 2);
        switch (classify_sheet(sheet.entry.name)) {
            case SheetClass::Io:
                read_io_sheet(sheet.cells, is_memory_sheet(sheet.entry.name), labels);
                break;
            case SheetClass::Variable:
                read_variable_sheet(sheet.cells, labels);
                break;
            case SheetClass::Ignored:
                break;
        }
        sheet.cells = {};
        SheetRows rows = folded_rows(labels, as);
        const std::lock_guard lock(rows_mutex);
        if (sheet_rows.size() <= index) sheet_rows.resize(index + 1);
        sheet_rows[index] = std::move(rows);
    };
    auto sheets = reader::load_sheets(
        package, [&columns](const package::SheetEntry& sheet) { return columns.for_sheet(sheet); }, fold_sheet);
    if (!sheets) return sheets.error();
    return sheet_rows;
}

}  // namespace

Result<Json> read_labels(const package::Package& package) {
    auto sheets = sheets_rows(package, RowsAs::Json);
    if (!sheets) return sheets.error();
    return merged_rows(sheets.value());
}

Result<std::string> read_labels_text(const package::Package& package) {
    auto sheets = sheets_rows(package, RowsAs::Text);
    if (!sheets) return sheets.error();
    return merged_text(sheets.value());
}

Result<Json> read_workbook_bytes(std::span<const std::uint8_t> bytes, const package::PackageLimits& limits) {
    auto package = package::load_package_bytes(bytes, limits);
    if (!package) return package.error();
    return read_labels(package.value());
}

Result<std::string> read_workbook_bytes_text(std::span<const std::uint8_t> bytes,
                                             const package::PackageLimits& limits) {
    auto package = package::load_package_bytes(bytes, limits);
    if (!package) return package.error();
    return read_labels_text(package.value());
}

Result<Json> read_workbook(const std::string& path) {
    auto package = package::load_package_file(path);
    if (!package) return package.error();
    return read_labels(package.value());
}

Result<std::string> read_workbook_text(const std::string& path) {
    auto package = package::load_package_file(path);
    if (!package) return package.error();
    return read_labels_text(package.value());
}

}  // namespace kestrel::workbook
