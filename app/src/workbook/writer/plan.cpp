/*
 * Works out what to change in a worksheet before any XML is touched: cell texts, repaired numbers,
 * merges and row heights come out as plain data. The walks take columns as arrays indexed by row
 * number, start at row 3 and look labels up by kind and index. plan_pair_walk also records which
 * rows each block took, and plan_merge_changes turns those records into merges to drop and to add.
 * The plans carry pointers to the JSON label rows, so those rows must outlive them.
 */
#include "workbook/detail/writer/plan.h"

#include <algorithm>
#include <limits>

#include "workbook/layout.h"
#include "workbook/detail/writer/double_word.h"

namespace kestrel::workbook::writer {

namespace {

// The 64-bit index is checked before the cast; otherwise 4294967296 would wrap to 0 and find the
// wrong label. A null group stands for a kind without labels.
const Json* find_row(const LabelGroup* group, std::uint64_t index) {
    if (group == nullptr || index > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    auto it = group->find(static_cast<std::uint32_t>(index));
    return it == group->end() ? nullptr : it->second;
}

// Both ends belong to the range. lower_bound gives the smallest index not below first, so one
// comparison with last settles it: with labels 5 and 40, the range 16 to 31 lands on 40 and fails.
bool holds_any(const LabelGroup* group, std::uint64_t first, std::uint64_t last) {
    if (group == nullptr || first > std::numeric_limits<std::uint32_t>::max()) return false;
    auto it = group->lower_bound(static_cast<std::uint32_t>(first));
    return it != group->end() && it->first <= last;
}

// A word or byte label as one description line: its name, and its description after ": ".
std::string block_line(const Json& row) {
    std::string line(text_member(row, "label"));
    std::string_view desc = text_member(row, "desc");
    if (!desc.empty()) {
        line += ": ";
        line += desc;
    }
    return line;
}

void add_line(std::vector<std::string>& lines, std::string line) {
    if (line.empty()) return;
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) return;
    lines.push_back(std::move(line));
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

// Slot n of a column belongs to row n, so the last row is the size less one. An empty column gives
// 0, which keeps the subtraction from wrapping.
std::uint32_t highest_row(const ColumnNumbers& column) {
    return column.empty() ? 0 : static_cast<std::uint32_t>(column.size() - 1);
}

// An address with a label leads to one of three outcomes: a lone bit gets its own row, a word or
// byte without bit labels in its range becomes one merged block, and a word or byte with bit
// labels is folded into the descriptions of separate rows. The walk goes on below a block, so no
// row inside it starts another.
PairPlan plan_pair_walk(const ColumnNumbers& addresses, std::uint32_t address_column, std::string_view direction,
                        const LabelGroups& groups) {
    const std::string dir(direction);
    const LabelGroup* bits = groups.find(dir + "Bit");
    const LabelGroup* bytes = groups.find(dir + "Byte");
    const LabelGroup* words = groups.find(dir + "Word");
    const std::uint32_t label_column = address_column + 1;
    const std::uint32_t desc_column = address_column + 2;
    const std::uint32_t highest = highest_row(addresses);

    const std::string bit_kind = dir + "Bit";
    const std::string byte_kind = dir + "Byte";
    const std::string word_kind = dir + "Word";

    PairPlan plan;
    // Both cells are written even without a label row, the label then being empty. The row that
    // fills the label cell counts as held; one that appears just in a description does not.
    auto write_pair = [&](std::uint32_t row, const Json* label_row, std::string desc, bool wrap, const Json* desc_row) {
        std::string label = label_row ? std::string(text_member(*label_row, "label")) : "";
        if (label_row != nullptr) plan.held.push_back(label_row);
        plan.writes.push_back({row, label_column, std::move(label), false, label_row});
        plan.writes.push_back({row, desc_column, std::move(desc), wrap, desc_row});
    };
    auto displace = [&](const Json* row, NotHeldReason reason, const std::string& by_kind, std::uint32_t by_index) {
        if (row != nullptr) plan.displaced.push_back({row, reason, by_kind, by_index});
    };

    std::uint32_t r = 3;
    while (r <= highest) {
        const std::optional<std::uint32_t> a = addresses[r];
        if (!a) {
            ++r;
            continue;
        }
        const Json* block = nullptr;
        const std::string* block_kind = nullptr;
        std::uint32_t block_index = 0;
        std::uint32_t span = 0;
        // A word is tried before a byte because an address divisible by 16 is divisible by 8 too.
        // Address 48 looks for word 3 and, failing that, byte 6.
        if (*a % 16 == 0 && (block = find_row(words, *a / 16)) != nullptr) {
            span = mentions_double_word(text_member(*block, "desc")) ? 32 : 16;
            block_kind = &word_kind;
            block_index = *a / 16;
        } else if (*a % 8 == 0 && (block = find_row(bytes, *a / 8)) != nullptr) {
            span = 8;
            block_kind = &byte_kind;
            block_index = *a / 8;
        }

        if (block == nullptr) {
            if (const Json* bit = find_row(bits, *a)) {
                plan.records.push_back({r, r, false});
                write_pair(r, bit, std::string(text_member(*bit, "desc")), false, bit);
            }
            ++r;
            continue;
        }

        // The span counts addresses and serves as a number of rows as well, cut at the column's
        // last row: 16 rows from row 90 would end at 105, but a column ending at 100 gives 100.
        const std::uint32_t e =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{r} + span - 1, highest));
        // The test goes by addresses, not rows: a word at address 32 asks for bit labels 32 to 47,
        // and a single one keeps the rows apart.
        if (!holds_any(bits, *a, std::uint64_t{*a} + span - 1)) {
            plan.records.push_back({r, e, true});
            write_pair(r, block, std::string(text_member(*block, "desc")), false, block);
            // Whatever else has its address in the block's rows stays hidden under the merge.
            for (std::uint32_t q = r; q <= e; ++q) {
                const std::optional<std::uint32_t> b = addresses[q];
                if (!b) continue;
                const auto cover = [&](const Json* row) {
                    // The first row finds the block itself again, which must not be reported as
                    // hidden. For a double word at address 32, word 3 turns up as hidden at
                    // address 48 if it has a label.
                    if (row != block) displace(row, NotHeldReason::CoveredByDoubleWord, *block_kind, block_index);
                };
                cover(find_row(bits, *b));
                if (*b % 16 == 0) cover(find_row(words, *b / 16));
                if (*b % 8 == 0) cover(find_row(bytes, *b / 8));
            }
            r = e + 1;
            continue;
        }

        plan.records.push_back({r, e, false});
        for (std::uint32_t q = r; q <= e; ++q) {
            const std::optional<std::uint32_t> b = addresses[q];
            if (!b) continue;
            std::vector<std::string> lines;
            const Json* bit = find_row(bits, *b);
            // The description write is tied to the bit's row, or else to the first block row
            // folded in. It stays null where the address has no label, and both cells are then
            // written empty.
            const Json* owner = bit;
            if (bit != nullptr) add_line(lines, std::string(text_member(*bit, "desc")));
            const auto add_block_line = [&](const Json* row) {
                if (row == nullptr) return;
                add_line(lines, block_line(*row));
                displace(row, NotHeldReason::FoldedIntoBitRow, bit_kind, *b);
                if (owner == nullptr) owner = row;
            };
            if (*b % 16 == 0) add_block_line(find_row(words, *b / 16));
            if (*b % 8 == 0) add_block_line(find_row(bytes, *b / 8));
            write_pair(q, bit, join_lines(lines), true, owner);
        }
        r = e + 1;
    }
    return plan;
}

std::vector<NumberWrite> plan_input_column_repair(const ColumnNumbers& column_e, const ColumnNumbers& column_l) {
    std::vector<NumberWrite> writes;
    const std::uint32_t highest = highest_row(column_e);
    for (std::uint32_t row = 3; row <= highest; ++row) {
        const std::optional<std::uint32_t> e = column_e[row];
        const std::optional<std::uint32_t> l = row < column_l.size() ? column_l[row] : std::nullopt;
        if (!e) continue;
        if (const std::optional<std::uint32_t> mirrored = workbook::mirrored_input(*e, l)) {
            writes.push_back({row, kInputAddressColumn, *mirrored});
        }
    }
    return writes;
}

std::string column_range_text(std::uint32_t column, std::uint32_t first_row, std::uint32_t last_row) {
    const std::string letters = sheet::column_letters(column);
    return letters + std::to_string(first_row) + ":" + letters + std::to_string(last_row);
}

// Drops each range that reaches the label or description column in a row some block took. The
// removed entries are positions in ranges, in rising order, and apply_merge_changes relies on that
// order.
MergeChanges plan_merge_changes(const std::vector<std::string>& ranges, const std::vector<BlockRecord>& records,
                                std::uint32_t address_column) {
    MergeChanges changes;
    // Rows that any block of the walk touched, as running counts so a range's rows are checked
    // in one step.
    std::uint32_t last = 0;
    for (const BlockRecord& record : records) last = std::max(last, record.last_row);
    // touched_before[n] counts the touched rows numbered below n, so index last + 1 must exist. A
    // single record for rows 3 to 4 gives 0, 0, 0, 0, 1, 2; a range from row 4 to 9 is cut to row
    // 4 and yields 2 - 1 = 1 touched row.
    std::vector<std::uint32_t> touched_before(static_cast<std::size_t>(last) + 2, 0);
    {
        std::vector<int> delta(static_cast<std::size_t>(last) + 2, 0);
        for (const BlockRecord& record : records) {
            ++delta[record.first_row];
            --delta[record.last_row + 1];
        }
        int depth = 0;
        for (std::size_t row = 0; row + 1 < touched_before.size(); ++row) {
            depth += delta[row];
            touched_before[row + 1] = touched_before[row] + (depth > 0 ? 1 : 0);
        }
    }
    auto touches = [&](std::uint32_t first_row, std::uint32_t last_row) {
        if (first_row > last) return false;
        last_row = std::min(last_row, last);
        return touched_before[last_row + 1] - touched_before[first_row] > 0;
    };

    const std::uint32_t desc_column = address_column + 2;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Whole rows and columns do not parse and stay.
        std::optional<sheet::RangeRef> range = sheet::parse_range_ref(ranges[i]);
        if (!range) continue;
        if (range->first.col > desc_column || range->last.col <= address_column) continue;
        if (touches(range->first.row, range->last.row)) changes.removed.push_back(i);
    }
    for (const BlockRecord& record : records) {
        if (!record.merge || record.first_row >= record.last_row) continue;
        changes.added.push_back(column_range_text(address_column + 1, record.first_row, record.last_row));
        changes.added.push_back(column_range_text(address_column + 2, record.first_row, record.last_row));
    }
    return changes;
}

// numbers[b] belongs to kVariableBlocks[b], so both must keep the same order. A number without a
// label produces no write.
std::vector<CellWrite> plan_variable_blocks(const std::array<ColumnNumbers, 6>& numbers, const LabelGroups& groups) {
    std::vector<CellWrite> writes;
    std::array<const LabelGroup*, 6> block_groups{};
    std::uint32_t highest = 0;
    for (std::size_t b = 0; b < workbook::kVariableBlocks.size(); ++b) {
        block_groups[b] = groups.find(kind_id(workbook::kVariableBlocks[b].kind));
        highest = std::max(highest, highest_row(numbers[b]));
    }
    for (std::uint32_t row = 3; row <= highest; ++row) {
        for (std::size_t b = 0; b < workbook::kVariableBlocks.size(); ++b) {
            if (row >= numbers[b].size() || !numbers[b][row]) continue;
            const Json* label = find_row(block_groups[b], *numbers[b][row]);
            if (label == nullptr) continue;
            const workbook::VariableBlock& block = workbook::kVariableBlocks[b];
            writes.push_back({row, block.label_col, std::string(text_member(*label, "label")), false, label});
            writes.push_back({row, block.desc_col, std::string(text_member(*label, "desc")), false, label});
        }
    }
    return writes;
}

// A CR LF pair counts once, at its LF, and a lone CR counts too. Empty text is one line, and a
// break at the end adds one.
std::uint32_t line_count(std::string_view text) {
    std::uint32_t lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
    return lines;
}

// The first row takes on the height that the span lacks. If a line and a row were both 15 points,
// 4 lines over 2 rows would need 60 against 30, and the first row would get 15 + 30 = 45. The
// early return keeps the unsigned difference from wrapping.
std::uint32_t first_row_points(std::uint32_t lines, std::uint32_t span) {
    const std::uint64_t needed = std::uint64_t{lines} * kLinePoints;
    const std::uint64_t rows = std::uint64_t{span} * kRowPoints;
    if (needed <= rows) return kRowPoints;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(kRowPoints + needed - rows, kMaxRowPoints));
}

std::vector<bool> covered_rows(const std::vector<sheet::RangeRef>& ranges, std::uint32_t column,
                               std::uint32_t highest) {
    std::vector<bool> covered(static_cast<std::size_t>(highest) + 1, false);
    for (const sheet::RangeRef& range : ranges) {
        if (column < range.first.col || column > range.last.col) continue;
        const std::uint32_t last = std::min(range.last.row, highest);
        for (std::uint32_t row = range.first.row; row <= last; ++row) covered[row] = true;
    }
    return covered;
}

}  // namespace kestrel::workbook::writer
