#include "workbook/writer.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <charconv>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "base/utf8.h"
#include "json/writer.h"
#include "templates/templates.h"
#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/sheet/cell_value.h"
#include "workbook/detail/sheet/references.h"
#include "workbook/detail/sheet/shared_strings.h"
#include "workbook/detail/writer/plan.h"
#include "workbook/detail/writer/rows.h"
#include "workbook/detail/writer/sheet_edit.h"
#include "workbook/detail/writer/sheet_scan.h"
#include "workbook/detail/writer/sheet_split.h"
#include "workbook/detail/writer/styles_edit.h"
#include "workbook/layout.h"

namespace kestrel::workbook {

namespace {

using writer::CellWrite;
using writer::ColumnNumbers;
using writer::NumberWrite;

constexpr std::string_view kRowHeight = "18";
constexpr std::uint32_t kFirstDataRow = 3;

// Everything that changes in the rows of one sheet, by row number.
struct RowChanges {
    std::vector<std::vector<NumberWrite>> numbers;
    std::vector<std::vector<CellWrite>> texts;
    std::vector<std::vector<std::uint32_t>> wrapped;  // description columns that wrap
    // Styling: the style columns and, per column, the rows inside a merged range; the height of
    // each row in points, 0 for the template's.
    std::vector<std::uint32_t> style_columns;
    std::vector<std::vector<bool>> covered;
    std::vector<std::uint32_t> points;
    bool styled = false;

    explicit RowChanges(std::uint32_t highest) : numbers(highest + 1), texts(highest + 1), wrapped(highest + 1) {}

    void add(const std::vector<CellWrite>& writes) {
        for (const CellWrite& write : writes) {
            if (write.wrap) wrapped[write.row].push_back(write.column);
            texts[write.row].push_back(write);
        }
    }
};

// What one sheet's walks did with the rows, in walk order, and the first text too long for a cell.
struct SheetPlacement {
    std::vector<const Json*> held;  // written into a label cell of their own
    std::vector<writer::DisplacedLabel> displaced;
    std::optional<Error> too_long;

    void note(const std::vector<CellWrite>& writes) {
        for (const CellWrite& write : writes) {
            if (write.source == nullptr) continue;
            // UTF-8 never needs fewer bytes than UTF-16 code units, so short texts need no count.
            if (too_long || write.text.size() <= sheet::kMaxCellTextUnits) continue;
            std::size_t units = 0;
            for (std::size_t pos = 0; pos < write.text.size();) {
                units += utf8::next(write.text, pos) >= 0x10000 ? 2u : 1u;
            }
            if (units > sheet::kMaxCellTextUnits) too_long = too_long_text(*write.source, units);
        }
    }

    static Error too_long_text(const Json& row, std::size_t units) {
        std::string text = "The text of ";
        append_json_string(text, text_member(row, "kind"));
        const auto index = row.find("index");
        text += "[" + (index != row.end() ? index->dump() : std::string()) + "] has " + std::to_string(units) +
                " characters, more than the " + std::to_string(sheet::kMaxCellTextUnits) +
                " that a spreadsheet cell holds";
        return Error{std::move(text)};
    }
};

// The sheets' placements together, merged in sheet order. A row held on any sheet is held; of the
// others, a fold wins over a cover (its text still stands in the workbook), and otherwise the
// first one met stays.
struct Placement {
    std::unordered_set<const Json*> held;
    std::unordered_map<const Json*, writer::DisplacedLabel> displaced;

    void merge(SheetPlacement& sheet) {
        held.insert(sheet.held.begin(), sheet.held.end());
        for (writer::DisplacedLabel& label : sheet.displaced) {
            auto [it, inserted] = displaced.try_emplace(label.row, label);
            if (!inserted && it->second.reason != NotHeldReason::FoldedIntoBitRow &&
                label.reason == NotHeldReason::FoldedIntoBitRow) {
                it->second = std::move(label);
            }
        }
    }
};

// A description of several lines wraps, and its rows grow until they show every line; a merged
// cell counts the rows of its range together.
void plan_line_heights(RowChanges& changes, const std::vector<sheet::RangeRef>& ranges,
                       const std::vector<std::uint32_t>& desc_columns) {
    for (std::uint32_t row = kFirstDataRow; row < changes.texts.size(); ++row) {
        for (const CellWrite& write : changes.texts[row]) {
            if (std::find(desc_columns.begin(), desc_columns.end(), write.column) == desc_columns.end()) continue;
            const std::uint32_t lines = writer::line_count(write.text);
            if (lines < 2) continue;
            std::uint32_t span = 1;
            for (const sheet::RangeRef& range : ranges) {
                if (range.first.row == row && range.first.col == write.column) span = range.last.row - row + 1;
            }
            std::vector<std::uint32_t>& wrapped = changes.wrapped[row];
            if (std::find(wrapped.begin(), wrapped.end(), write.column) == wrapped.end()) {
                wrapped.push_back(write.column);
            }
            const std::uint32_t points = writer::first_row_points(lines, span);
            if (points != writer::kRowPoints) {
                if (changes.points.empty()) changes.points.assign(changes.texts.size(), 0);
                changes.points[row] = std::max(changes.points[row], points);
            }
        }
    }
}

void plan_styling(RowChanges& changes, pugi::xml_node worksheet, std::uint32_t highest,
                  std::vector<std::uint32_t> columns, const std::vector<std::uint32_t>& desc_columns) {
    if (highest < kFirstDataRow) return;
    std::vector<sheet::RangeRef> ranges;
    for (const std::string& text : writer::merged_ranges(worksheet)) {
        if (auto range = sheet::parse_range_ref(text)) ranges.push_back(*range);
    }
    for (std::uint32_t column : columns) changes.covered.push_back(writer::covered_rows(ranges, column, highest));
    changes.style_columns = std::move(columns);
    changes.styled = true;
    plan_line_heights(changes, ranges, desc_columns);
}

void plan_pair(RowChanges& changes, pugi::xml_node worksheet, std::string_view prefix, const ColumnNumbers& addresses,
               const workbook::IoColumnPair& pair, const writer::LabelGroups& groups, SheetPlacement& placement) {
    writer::PairPlan plan = writer::plan_pair_walk(addresses, pair.address_col, pair.direction, groups);
    changes.add(plan.writes);
    placement.note(plan.writes);
    placement.held.insert(placement.held.end(), plan.held.begin(), plan.held.end());
    placement.displaced.insert(placement.displaced.end(), std::make_move_iterator(plan.displaced.begin()),
                               std::make_move_iterator(plan.displaced.end()));
    writer::apply_merge_changes(
        worksheet, prefix,
        writer::plan_merge_changes(writer::merged_ranges(worksheet), plan.records, pair.address_col));
}

RowChanges plan_io_sheet(writer::SplitSheet& sheet, writer::SheetScan& scan, bool memory_sheet,
                         const writer::LabelGroups& groups, SheetPlacement& placement) {
    RowChanges changes(scan.highest);
    pugi::xml_node worksheet = sheet.skeleton.document_element();
    ColumnNumbers& column_e = scan.numbers[0];
    const ColumnNumbers& column_l = scan.numbers[1];
    if (memory_sheet && scan.highest >= kFirstDataRow) {
        for (const NumberWrite& repair : writer::plan_input_column_repair(column_e, column_l)) {
            changes.numbers[repair.row].push_back(repair);
            column_e[repair.row] = repair.value;
        }
    }
    plan_pair(changes, worksheet, sheet.prefix, column_e, workbook::kIoColumnPairs[0], groups, placement);
    plan_pair(changes, worksheet, sheet.prefix, column_l, workbook::kIoColumnPairs[1], groups, placement);
    plan_styling(changes, worksheet, scan.highest, {writer::kIoStyleColumns.begin(), writer::kIoStyleColumns.end()},
                 {workbook::kIoColumnPairs[0].desc_col, workbook::kIoColumnPairs[1].desc_col});
    return changes;
}

RowChanges plan_variable_sheet(writer::SplitSheet& sheet, writer::SheetScan& scan, const writer::LabelGroups& groups,
                               SheetPlacement& placement) {
    RowChanges changes(scan.highest);
    if (scan.highest < kFirstDataRow) return changes;
    std::array<ColumnNumbers, 6> by_block;
    for (std::size_t i = 0; i < by_block.size(); ++i) by_block[i] = std::move(scan.numbers[i]);
    const std::vector<CellWrite> writes = writer::plan_variable_blocks(by_block, groups);
    changes.add(writes);
    placement.note(writes);
    // A variable's label and description are written together, into its own cells.
    for (const CellWrite& write : writes) placement.held.push_back(write.source);
    std::vector<std::uint32_t> desc_columns;
    for (const workbook::VariableBlock& block : workbook::kVariableBlocks) desc_columns.push_back(block.desc_col);
    plan_styling(changes, sheet.skeleton.document_element(), scan.highest,
                 {writer::kVariableStyleColumns.begin(), writer::kVariableStyleColumns.end()}, desc_columns);
    return changes;
}

// A label cell's style request: the format record it had (-1 for none), wrap, thin borders.
using StyleKey = std::tuple<std::int64_t, bool, bool>;

// The label cell styles of a sheet's rows, from the styles part being edited; `first_asked`, when
// given, receives each request the first time the rows make it.
struct LabelStyles {
    writer::StyleEdit& edit;
    std::vector<StyleKey>* first_asked = nullptr;

    std::uint32_t style(std::optional<std::uint32_t> base, bool wrap, bool thin_borders) {
        const std::size_t known = edit.restyled.size();
        const std::uint32_t style = writer::label_cell_style(edit, base, wrap, thin_borders);
        if (first_asked && edit.restyled.size() != known) {
            first_asked->emplace_back(base ? static_cast<std::int64_t>(*base) : -1, wrap, thin_borders);
        }
        return style;
    }
};

// Applies a row's changes and styles its label cells.
void edit_row(writer::RowEdit& row, const RowChanges& changes, LabelStyles& styles) {
    const std::uint32_t n = row.number;
    for (const NumberWrite& write : changes.numbers[n]) {
        writer::set_cell_number(writer::cell_element(row, write.column), write.value);
    }
    for (const CellWrite& write : changes.texts[n]) {
        writer::set_cell_text(writer::cell_element(row, write.column), write.text);
    }
    if (!changes.styled) return;
    if (!changes.points.empty() && changes.points[n] != 0) {
        writer::set_row_height(row.row, std::to_string(changes.points[n]));
    } else {
        writer::set_row_height(row.row, kRowHeight);
    }
    const std::vector<std::uint32_t>& wrapped = changes.wrapped[n];
    for (std::size_t i = 0; i < changes.style_columns.size(); ++i) {
        const std::uint32_t column = changes.style_columns[i];
        pugi::xml_node cell = writer::cell_element(row, column);
        const bool wrap = std::find(wrapped.begin(), wrapped.end(), column) != wrapped.end();
        writer::set_cell_style(cell, styles.style(writer::cell_style(cell), wrap, !changes.covered[i][n]));
    }
}

// The sheet's rows with every change applied, rows 3 to the highest created where missing.
Result<std::string> rewritten_rows(const writer::SplitSheet& sheet, const writer::SheetScan& scan,
                                   const RowChanges& changes, LabelStyles& styles, std::string_view part,
                                   std::uint32_t& last_column_created) {
    std::string out;
    out.reserve(sheet.source.size() + sheet.source.size() / 4);
    pugi::xml_document doc;
    const std::uint32_t highest = scan.highest;
    std::uint32_t next_created = kFirstDataRow;

    auto finish = [&](writer::RowEdit& row) {
        edit_row(row, changes, styles);
        last_column_created = std::max(last_column_created, row.last_column_created);
        package::append_xml_text(out, row.row);
    };
    auto create_until = [&](std::uint32_t last) {
        for (; next_created <= last && next_created <= highest; ++next_created) {
            doc.reset();
            pugi::xml_node row = doc.append_child((sheet.prefix + "row").c_str());
            row.append_attribute("r").set_value(next_created);
            writer::RowEdit edit{row, sheet.prefix, next_created, {}, 0};
            finish(edit);
        }
    };

    for (std::size_t i = 0; i < sheet.pieces.size(); ++i) {
        const std::uint32_t number = scan.row_numbers[i];
        if (number == 0 || number < next_created || number > highest) {
            if (number > highest) create_until(highest);
            out.append(sheet.pieces[i]);
            continue;
        }
        create_until(number - 1);
        Result<pugi::xml_node> row = writer::parse_row(doc, sheet.pieces[i], part);
        if (!row) return row.error();
        Result<writer::RowEdit> edit = writer::open_row_edit(row.value(), number, sheet.prefix);
        if (!edit) return edit.error();
        finish(edit.value());
        next_created = number + 1;
    }
    create_until(highest);
    return out;
}

std::vector<std::uint32_t> variable_number_columns() {
    std::vector<std::uint32_t> columns;
    for (const workbook::VariableBlock& block : workbook::kVariableBlocks) {
        columns.push_back(block.number_col);
    }
    return columns;
}

// A label sheet up to its rows' rewriting: split, its addresses and numbers read, its changes
// planned. All of it comes from the sheet's own text and the request, so label sheets are
// prepared side by side; `cells` is false for a chart sheet with a label sheet's name, which
// holds no cells to fill.
struct PreparedSheet {
    bool cells = false;
    writer::SplitSheet sheet;
    writer::SheetScan scan;
    std::optional<RowChanges> changes;
    SheetPlacement placement;
    // With a styles part of its own: the rows rewritten against the styles as the template has
    // them, the label styles they asked for in the order they first did, and what each became.
    // The rows are the real ones when every one of those comes out the same on the styles part
    // that the sheets before this one have edited (see finish_sheet).
    std::optional<Result<std::string>> rows;
    std::uint32_t last_column_created = 0;
    std::vector<StyleKey> first_asked;
    std::map<StyleKey, std::uint32_t> styles_given;
};

// The styles part as the template has it, for a sheet to rewrite its rows against on its own.
struct TemplateStyles {
    std::string_view part;
    std::string_view bytes;
};

Result<PreparedSheet> prepare_sheet(package::TakenPart part, const package::SheetEntry& entry, bool io,
                                    const sheet::SharedStrings& strings, const writer::LabelGroups& groups,
                                    const std::optional<TemplateStyles>& own_styles) {
    Result<std::string> bytes = std::move(part).inflate();
    if (!bytes) return bytes.error();
    PreparedSheet prepared;
    if (bytes.value().find("sheetData") == std::string::npos) return prepared;
    Result<writer::SplitSheet> split = writer::split_sheet(std::move(bytes).value(), entry.part);
    if (!split) return split.error();
    prepared.cells = true;
    prepared.sheet = std::move(split).value();

    // Addresses and numbers are read before anything is written to the sheet.
    const std::vector<std::uint32_t> columns = io ? std::vector<std::uint32_t>{workbook::kIoColumnPairs[0].address_col,
                                                                               workbook::kIoColumnPairs[1].address_col}
                                                  : variable_number_columns();
    Result<writer::SheetScan> scan = writer::scan_sheet(prepared.sheet, strings, entry.part, columns);
    if (!scan) return scan.error();
    prepared.scan = std::move(scan).value();
    prepared.changes = io ? plan_io_sheet(prepared.sheet, prepared.scan, workbook::is_memory_sheet(entry.name), groups,
                                          prepared.placement)
                          : plan_variable_sheet(prepared.sheet, prepared.scan, groups, prepared.placement);
    if (prepared.placement.too_long) return *prepared.placement.too_long;

    if (own_styles) {
        pugi::xml_document styles_doc;
        if (!package::parse_xml(own_styles->part, own_styles->bytes, styles_doc)) return prepared;
        Result<writer::StyleEdit> styles = writer::open_style_edit(styles_doc, own_styles->part);
        if (!styles) return prepared;
        LabelStyles label_styles{styles.value(), &prepared.first_asked};
        prepared.rows = rewritten_rows(prepared.sheet, prepared.scan, *prepared.changes, label_styles, entry.part,
                                       prepared.last_column_created);
        prepared.styles_given = std::move(styles.value().restyled);
    }
    return prepared;
}

// The prepared sheet's rows rewritten, in sheet order: new label cell styles are added to the
// styles part in the order in which the rows first need them. Rows rewritten beforehand count
// when the label styles they asked for, asked here in the same order, come out the same;
// otherwise they are rewritten again here.
Status finish_sheet(package::Package& package, const package::SheetEntry& entry, PreparedSheet& prepared,
                    writer::StyleEdit& styles, Placement& placement) {
    placement.merge(prepared.placement);
    if (!prepared.cells) return {};
    bool rewritten = prepared.rows.has_value();
    for (const auto& [base, wrap, thin_borders] : prepared.first_asked) {
        const std::uint32_t given = writer::label_cell_style(
            styles, base < 0 ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(base)), wrap,
            thin_borders);
        if (given != prepared.styles_given.at(StyleKey{base, wrap, thin_borders})) rewritten = false;
    }
    if (!rewritten) {
        LabelStyles label_styles{styles};
        prepared.last_column_created = 0;
        prepared.rows = rewritten_rows(prepared.sheet, prepared.scan, *prepared.changes, label_styles, entry.part,
                                       prepared.last_column_created);
    }
    if (!prepared.rows->ok()) return prepared.rows->error();
    writer::widen_dimension(prepared.sheet.skeleton.document_element(),
                            prepared.changes->styled ? prepared.scan.highest : 0, prepared.last_column_created);
    return package.replace_part(entry.part, writer::join_sheet(prepared.sheet, prepared.rows->value()));
}

// Label sheets whose parts the archive says inflate to this many bytes together are prepared on
// threads of their own, as the templates' are.
constexpr std::uint64_t kThreadedSheetBytes = 256u << 10;

// Every label sheet filled, with the outcome of filling them one after the other: this thread
// takes the parts from the archive in order, each sheet is prepared on a thread of its own, and
// the rows are rewritten here in order, so the first failure in sheet order is the one returned.
// Sheets that share a part are filled one after the other, each from what the one before wrote.
Status fill_sheets(package::Package& package, const std::vector<const package::SheetEntry*>& entries,
                   const std::vector<bool>& io, const sheet::SharedStrings& strings, writer::StyleEdit& styles,
                   const TemplateStyles& template_styles, const writer::LabelGroups& groups, Placement& placement) {
    std::uint64_t declared = 0;
    std::unordered_set<std::string_view> parts;
    for (const package::SheetEntry* entry : entries) {
        declared += package.declared_size(entry->part).value_or(0);
        parts.insert(entry->part);
    }
    const bool side_by_side = declared >= kThreadedSheetBytes && parts.size() == entries.size();

    std::vector<std::optional<package::TakenPart>> taken(entries.size());
    std::vector<std::optional<Result<PreparedSheet>>> prepared(entries.size());
    // Side by side, each sheet also rewrites its rows against a styles part of its own.
    const std::optional<TemplateStyles> own_styles =
        side_by_side ? std::optional<TemplateStyles>(template_styles) : std::nullopt;
    const auto prepare = [&](std::size_t k) {
        prepared[k] = prepare_sheet(std::move(*taken[k]), *entries[k], io[k], strings, groups, own_styles);
        taken[k].reset();
    };
    const auto finish = [&](std::size_t k) -> Status {
        if (!prepared[k]->ok()) return prepared[k]->error();
        Status finished = finish_sheet(package, *entries[k], prepared[k]->value(), styles, placement);
        prepared[k].reset();
        return finished;
    };
    if (!side_by_side) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            Result<package::TakenPart> part = package.take_part(entries[k]->part);
            if (!part) return part.error();
            taken[k] = std::move(part).value();
            prepare(k);
            if (Status finished = finish(k); !finished) return finished;
        }
        return {};
    }

    std::optional<Error> take_failure;
    std::size_t count = 0;
    {
        std::vector<std::jthread> helpers;
        for (; count < entries.size(); ++count) {
            Result<package::TakenPart> part = package.take_part(entries[count]->part);
            if (!part) {
                take_failure = part.error();
                break;
            }
            taken[count] = std::move(part).value();
            try {
                helpers.emplace_back(prepare, count);
            } catch (const std::system_error&) {
                prepare(count);  // no thread to be had: this one prepares the sheet itself
            }
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (Status finished = finish(k); !finished) return finished;
    }
    if (take_failure) return *take_failure;
    return {};
}

// Every row without a label cell of its own: the known kinds in kind order, then the others in
// byte order, each by index.
SaveAccount account_of(const writer::LabelGroups& groups, const Placement& placement) {
    SaveAccount account;
    auto add_group = [&](const std::string& kind, const writer::LabelGroup& group) {
        const bool known = kind_from_id(kind).has_value();
        for (const auto& [index, row] : group) {
            if (placement.held.count(row) != 0) continue;
            if (auto it = placement.displaced.find(row); it != placement.displaced.end()) {
                const writer::DisplacedLabel& displaced = it->second;
                account.not_held.push_back({kind, index, displaced.reason, displaced.by_kind, displaced.by_index});
                continue;
            }
            account.not_held.push_back(
                {kind, index, known ? NotHeldReason::NoRow : NotHeldReason::UnknownKind, std::string(), 0});
        }
    };
    for (LabelKind kind : kKindOrder) {
        const std::string id(kind_id(kind));
        if (const writer::LabelGroup* group = groups.find(id)) add_group(id, *group);
    }
    std::vector<const std::string*> others;
    for (const auto& [kind, group] : groups.by_kind) {
        if (!kind_from_id(kind)) others.push_back(&kind);
    }
    std::sort(others.begin(), others.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    for (const std::string* kind : others) add_group(*kind, groups.by_kind.at(*kind));
    return account;
}

Result<std::string> filled_package(const Json& rows, std::string_view format, SaveAccount* account) {
    const TemplateKind kind = is_byte_format(format) ? TemplateKind::ByteNumbered : TemplateKind::WordNumbered;
    Result<package::Package> loaded = package::load_package_bytes(template_workbook(kind));
    if (!loaded) return loaded.error();
    package::Package& package = loaded.value();

    Result<writer::LabelGroups> checked = writer::check_rows(rows);
    if (!checked) return checked.error();
    const writer::LabelGroups& groups = checked.value();

    Result<std::string> workbook_part = package::workbook_part(package);
    if (!workbook_part) return workbook_part.error();
    Result<std::vector<package::SheetEntry>> sheets = package::list_sheets(package, workbook_part.value());
    if (!sheets) return sheets.error();
    Result<sheet::SharedStrings> strings = sheet::load_shared_strings(package, workbook_part.value());
    if (!strings) return strings.error();

    Result<std::optional<std::string>> styles_part = package::related_part(package, workbook_part.value(), "styles");
    if (!styles_part) return styles_part.error();
    if (!styles_part.value() || !package.has_part(*styles_part.value())) {
        return package::xml_failure("the workbook has no styles part");
    }
    Result<std::string> styles_bytes = package.read_part(*styles_part.value());
    if (!styles_bytes) return styles_bytes.error();
    pugi::xml_document styles_doc;
    if (Status parsed = package::parse_xml(*styles_part.value(), styles_bytes.value(), styles_doc); !parsed) {
        return parsed.error();
    }
    Result<writer::StyleEdit> styles = writer::open_style_edit(styles_doc, *styles_part.value());
    if (!styles) return styles.error();

    Placement placement;
    std::vector<const package::SheetEntry*> label_sheets;
    std::vector<bool> io;
    for (const package::SheetEntry& sheet : sheets.value()) {
        const workbook::SheetClass sheet_class = workbook::classify_sheet(sheet.name);
        if (sheet_class == workbook::SheetClass::Ignored || !package.has_part(sheet.part)) continue;
        label_sheets.push_back(&sheet);
        io.push_back(sheet_class == workbook::SheetClass::Io);
    }
    const TemplateStyles template_styles{*styles_part.value(), styles_bytes.value()};
    if (Status filled =
            fill_sheets(package, label_sheets, io, strings.value(), styles.value(), template_styles, groups, placement);
        !filled) {
        return filled.error();
    }
    if (account != nullptr) *account = account_of(groups, placement);

    writer::finish_style_edit(styles.value());
    if (Status replaced = package.replace_part(*styles_part.value(), package::xml_bytes(styles_doc)); !replaced) {
        return replaced.error();
    }
    return package.serialize();
}

}  // namespace

Result<std::string> workbook_bytes(const Json& rows, std::string_view format, SaveAccount* account) {
    try {
        return filled_package(rows, format, account);
    } catch (const std::exception& failure) {
        // Only allocation failures can get here; they end the save like any other failure.
        return Error{std::string("cannot write the workbook: ") + failure.what()};
    }
}

Status write_workbook(OutFile& file, const Json& rows, std::string_view format, SaveAccount* account) {
    // Nothing reaches the file until the whole package stands, so a failed check leaves it empty.
    Result<std::string> bytes = workbook_bytes(rows, format, account);
    if (!bytes) return bytes.error();
    try {
        return write_all(file, bytes.value());
    } catch (const std::exception& failure) {
        return Error{std::string("cannot write the workbook: ") + failure.what()};
    }
}

}  // namespace kestrel::workbook
