#include "labels/label_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file_read.h"
#include "base/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace kestrel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether the index sorts by value, and the value.
bool sortable_index(const Json& row, std::uint64_t& value) {
    if (!row.is_object()) return false;
    auto it = row.find("index");
    if (it == row.end()) return false;
    if (it->is_number_unsigned()) {
        value = it->get<std::uint64_t>();
        return true;
    }
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        value = static_cast<std::uint64_t>(it->get<std::int64_t>());
        return true;
    }
    return false;
}

const Json& member_or_null(const Json& row, const char* name) {
    static const Json null_value;
    auto it = row.find(name);
    return it == row.end() ? null_value : *it;
}

}  // namespace

namespace {

// Builds the rows while the text is parsed, so that the file's document is never held: only
// what the rows need is kept. Applies the reader's rule for duplicate names (the later value
// counts) by starting a group, a LabelsArray or an entry member afresh each time its name
// comes again. The label file's own errors are decided once the whole text has parsed, in the
// order in which a reader walking the document would meet them.
class LabelRowsBuilder final : public JsonHandler {
public:
    // As text, each entry is laid out as its row's compact JSON as soon as it ends, instead of
    // being kept as an entry: a row's text takes less memory than its entry, and no row is made.
    explicit LabelRowsBuilder(bool as_text = false) : as_text_(as_text) {}

    Result<Json> rows() {
        if (Status checked = check(); !checked) return checked.error();
        std::size_t total = 0;
        for (const Group& group : groups_) total += group.rows.size();
        Json rows = Json::array();
        auto& out = rows.get_ref<Json::array_t&>();
        out.reserve(total);
        for (std::size_t k = 0; k < groups_.size(); ++k) {
            std::deque<Entry>& entries = groups_[k].rows;
            const std::string_view kind = kind_id(kKindOrder[k]);
            // Each entry's memory goes as its row is made, so the two are never held whole at once.
            while (!entries.empty()) {
                Entry& entry = entries.front();
                out.push_back(make_row(kind, entry.index, std::move(entry.label), std::move(entry.desc),
                                       std::move(entry.original)));
                entries.pop_front();
            }
            std::deque<Entry>().swap(entries);
        }
        return rows;
    }

    // The compact JSON text of what rows() gives, in blocks; for a builder made as_text.
    Result<std::vector<std::string>> rows_text() {
        if (Status checked = check(); !checked) return checked.error();
        std::vector<std::string> blocks;
        blocks.emplace_back("[");
        bool first = true;
        for (Group& group : groups_) {
            for (std::string& block : group.text) {
                if (first && !block.empty()) block.erase(0, 1);  // the comma before the first row
                first = first && block.empty();
                blocks.push_back(std::move(block));
            }
        }
        blocks.back().push_back(']');
        return blocks;
    }

    void begin_object() override { begin(true); }
    void begin_array() override { begin(false); }

    void end() override {
        const Open open = stack_.back();
        stack_.pop_back();
        if (open.role == Role::Entry) {
            Group& group = groups_[open.kind];
            if (!entry_.index_ok) {
                group.entries_valid = false;
            } else if (group.entries_valid && as_text_) {
                append_row_text(group, kind_id(kKindOrder[open.kind]));
            } else if (group.entries_valid) {
                group.rows.push_back(std::move(entry_));
            }
        }
    }

    void key(std::string&& key_text) override {
        const Open& open = stack_.back();
        const std::string_view name = key_text;  // compared by length first, without strlen
        pending_ = Slot::Ignored;
        if (open.role == Role::TopObject) {
            for (std::size_t k = 0; k < kKindOrder.size(); ++k) {
                if (name == group_name(kKindOrder[k])) {
                    pending_ = Slot::Group;
                    pending_kind_ = k;
                }
            }
        } else if (open.role == Role::Group) {
            if (name == std::string_view("LabelsArray")) pending_ = Slot::LabelsArray;
        } else if (open.role == Role::Entry) {
            if (name == std::string_view("nIndex")) {
                pending_ = Slot::EntryIndex;
            } else if (name == std::string_view("sLabel")) {
                pending_ = Slot::EntryLabel;
            } else if (name == std::string_view("sDescription")) {
                pending_ = Slot::EntryDesc;
            } else if (name == std::string_view("sOriginalName")) {
                pending_ = Slot::EntryOriginal;
            }
        }
    }

    void string(std::string_view text) override {
        if (std::string* field = leaf()) field->assign(text);
    }

    void scalar(Json&& value) override {
        const Slot slot = slot_here();
        if (slot == Slot::EntryIndex && value.is_number_unsigned()) {
            leaf();
            entry_.index_ok = true;
            entry_.index = value.get<std::uint64_t>();
            return;
        }
        if (std::string* field = leaf()) field->clear();
    }

private:
    enum class Role : std::uint8_t { TopObject, Group, Array, Entry, Ignored };
    enum class Slot : std::uint8_t {
        Top,
        Group,
        LabelsArray,
        ArrayEntry,
        EntryIndex,
        EntryLabel,
        EntryDesc,
        EntryOriginal,
        Ignored
    };
    struct Open {
        Role role;
        std::size_t kind;  // of the group it belongs to, below the top object
    };
    struct Entry {
        bool index_ok = false;
        std::uint64_t index = 0;
        std::string label, desc, original;
    };
    struct Group {
        bool present = false;
        bool is_object = false;
        bool has_array = false;
        bool entries_valid = true;
        // The entries as plain values while the file's text is still held: a third of what their
        // Json rows take. A deque grows without reserving room ahead.
        std::deque<Entry> rows;
        // As text: the rows' compact JSON, each with a comma before it, in blocks of about
        // kTextBlockBytes, which grow without copying what is already laid out.
        std::vector<std::string> text;
    };
    static constexpr std::size_t kTextBlockBytes = std::size_t{1} << 16;

    // The label file's own errors, in the order in which a reader walking the document meets them.
    Status check() const {
        if (!top_is_object_) return Error{std::string(texts::kInvalidLabelsJsn)};
        if (std::none_of(groups_.begin(), groups_.end(), [](const Group& g) { return g.present; }))
            return Error{std::string(texts::kInvalidLabelsJsn)};
        for (const Group& group : groups_) {
            if (!group.present) continue;
            if (!group.is_object || !group.has_array) return Error{std::string(texts::kInvalidLabelsArray)};
            if (!group.entries_valid) return Error{std::string(texts::kInvalidNIndex)};
        }
        return {};
    }

    // The entry's row as make_row builds it and write_compact_json lays it out.
    void append_row_text(Group& group, std::string_view kind) {
        if (group.text.empty() || group.text.back().size() >= kTextBlockBytes) {
            group.text.emplace_back();
            group.text.back().reserve(kTextBlockBytes + 256);
        }
        std::string& out = group.text.back();
        out.append(",{\"kind\":");
        append_json_string(out, kind);
        out.append(",\"index\":");
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, entry_.index).ptr;
        out.append(digits, static_cast<std::size_t>(end - digits));
        out.append(",\"label\":");
        append_json_string(out, entry_.label);
        out.append(",\"desc\":");
        append_json_string(out, entry_.desc);
        out.append(",\"original\":");
        append_json_string(out, entry_.original);
        out.push_back('}');
    }

    // Where the value that arrives now belongs.
    Slot slot_here() const {
        if (stack_.empty()) return Slot::Top;
        switch (stack_.back().role) {
            case Role::Array:
                return Slot::ArrayEntry;
            case Role::TopObject:
            case Role::Group:
            case Role::Entry:
                return pending_;
            case Role::Ignored:
                break;
        }
        return Slot::Ignored;
    }

    std::size_t kind_here() const { return stack_.empty() ? 0 : stack_.back().kind; }

    // Records a value that is neither an object nor an array where it arrives; gives the entry
    // member it fills, if it is a text member.
    std::string* leaf() {
        const Slot slot = slot_here();
        switch (slot) {
            case Slot::Top:
                top_is_object_ = false;
                break;
            case Slot::Group:
                groups_[pending_kind_] = Group{true, false, false, true, {}, {}};
                break;
            case Slot::LabelsArray:
                restart_array(groups_[kind_here()], false);
                break;
            case Slot::ArrayEntry:
                groups_[kind_here()].entries_valid = false;
                break;
            case Slot::EntryIndex:
                entry_.index_ok = false;
                break;
            case Slot::EntryLabel:
                return &entry_.label;
            case Slot::EntryDesc:
                return &entry_.desc;
            case Slot::EntryOriginal:
                return &entry_.original;
            case Slot::Ignored:
                break;
        }
        return nullptr;
    }

    static void restart_array(Group& group, bool is_array) {
        group.has_array = is_array;
        group.entries_valid = true;
        group.rows.clear();
        group.text.clear();
    }

    void begin(bool is_object) {
        const Slot slot = slot_here();
        const std::size_t kind = kind_here();
        Role role = Role::Ignored;
        switch (slot) {
            case Slot::Top:
                top_is_object_ = is_object;
                if (is_object) role = Role::TopObject;
                break;
            case Slot::Group:
                groups_[pending_kind_] = Group{true, is_object, false, true, {}, {}};
                if (is_object) role = Role::Group;
                stack_.push_back(Open{role, pending_kind_});
                return;
            case Slot::LabelsArray:
                restart_array(groups_[kind], !is_object);
                if (!is_object) role = Role::Array;
                break;
            case Slot::ArrayEntry:
                if (is_object) {
                    role = Role::Entry;
                    // Cleared rather than made anew: as text, its strings keep their room for the next.
                    entry_.index_ok = false;
                    entry_.index = 0;
                    entry_.label.clear();
                    entry_.desc.clear();
                    entry_.original.clear();
                } else {
                    groups_[kind].entries_valid = false;
                }
                break;
            case Slot::EntryIndex:
                entry_.index_ok = false;
                break;
            case Slot::EntryLabel:
                entry_.label.clear();
                break;
            case Slot::EntryDesc:
                entry_.desc.clear();
                break;
            case Slot::EntryOriginal:
                entry_.original.clear();
                break;
            case Slot::Ignored:
                break;
        }
        stack_.push_back(Open{role, kind});
    }

    std::vector<Open> stack_;
    Slot pending_ = Slot::Ignored;
    std::size_t pending_kind_ = 0;
    bool top_is_object_ = false;
    std::array<Group, kKindOrder.size()> groups_{};
    Entry entry_;
    bool as_text_ = false;
};

Status parse_into(std::string_view bytes, LabelRowsBuilder& builder) {
    if (!utf8::is_valid(bytes)) return Error{std::string(texts::kInvalidUtf8)};
    while (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    return parse_valid_utf8_json(bytes, builder);
}

}  // namespace

Result<Json> parse_label_file(std::string_view bytes) {
    LabelRowsBuilder builder;
    if (Status parsed = parse_into(bytes, builder); !parsed) return parsed.error();
    return builder.rows();
}

Result<Json> read_label_file(const std::string& path) {
    FileBytes file = read_whole_file(path, kMaxLabelFileBytes);
    if (file.fault == FileFault::TooLarge) return Error{"the file is larger than 1 GiB, far more than any label file"};
    if (!file.ok()) return Error{file.error};
    LabelRowsBuilder builder;
    if (Status parsed = parse_into(file.bytes, builder); !parsed) return parsed.error();
    std::string().swap(file.bytes);  // the rows hold what they need: the text goes before they are gathered
    return builder.rows();
}

Result<std::vector<std::string>> read_label_file_compact(const std::string& path) {
    FileBytes file = read_whole_file(path, kMaxLabelFileBytes);
    if (file.fault == FileFault::TooLarge) return Error{"the file is larger than 1 GiB, far more than any label file"};
    if (!file.ok()) return Error{file.error};
    LabelRowsBuilder builder(true);
    if (Status parsed = parse_into(file.bytes, builder); !parsed) return parsed.error();
    std::string().swap(file.bytes);
    return builder.rows_text();
}

std::string label_file_text(const Json& rows) {
    struct Slot {
        bool sortable;
        std::uint64_t index;
        const Json* row;
    };
    std::vector<std::vector<Slot>> groups(kKindOrder.size());
    if (rows.is_array()) {
        for (const Json& row : rows) {
            if (!row.is_object()) continue;
            auto kind = row.find("kind");
            if (kind == row.end() || !kind->is_string()) continue;
            auto known = kind_from_id(kind->get_ref<const std::string&>());
            if (!known) continue;
            Slot slot{false, 0, &row};
            slot.sortable = sortable_index(row, slot.index);
            groups[static_cast<std::size_t>(*known)].push_back(slot);
        }
    }

    std::string out;
    out.reserve(64 + rows.size() * 160);
    out.append("{\n");
    for (std::size_t g = 0; g < kKindOrder.size(); ++g) {
        auto& slots = groups[g];
        // Rows without a usable index come first, all in request order.
        std::stable_sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) {
            if (a.sortable != b.sortable) return !a.sortable;
            return a.sortable && a.index < b.index;
        });
        out.append("  ");
        append_json_string(out, group_name(kKindOrder[g]));
        out.append(": {\n    \"nNumberOfLabels\": ");
        out.append(std::to_string(slots.size()));
        out.append(",\n    \"LabelsArray\": ");
        if (slots.empty()) {
            out.append("[]");
        } else {
            out.append("[\n");
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const Json& row = *slots[k].row;
                out.append("      {\n        \"nLabelId\": ");
                out.append(std::to_string(k));
                out.append(",\n        \"nIndex\": ");
                append_pretty_json(out, member_or_null(row, "index"), 4);
                out.append(",\n        \"sLabel\": ");
                append_pretty_json(out, member_or_null(row, "label"), 4);
                out.append(",\n        \"sDescription\": ");
                append_pretty_json(out, member_or_null(row, "desc"), 4);
                out.append(",\n        \"sOriginalName\": ");
                append_pretty_json(out, member_or_null(row, "original"), 4);
                out.append("\n      }");
                if (k + 1 < slots.size()) out.push_back(',');
                out.push_back('\n');
            }
            out.append("    ]");
        }
        out.append("\n  }");
        if (g + 1 < kKindOrder.size()) out.push_back(',');
        out.push_back('\n');
    }
    out.push_back('}');
    return out;
}

Status write_label_file(OutFile& file, const Json& rows) { return write_all(file, label_file_text(rows)); }

std::vector<RowOfUnknownKind> rows_of_unknown_kinds(const Json& rows) {
    std::vector<RowOfUnknownKind> unknown;
    if (!rows.is_array()) return unknown;
    for (const Json& row : rows) {
        if (!row.is_object()) continue;
        auto kind = row.find("kind");
        if (kind == row.end() || !kind->is_string()) continue;
        const std::string& id = kind->get_ref<const std::string&>();
        if (kind_from_id(id)) continue;
        std::uint64_t index = 0;
        unknown.push_back({id, sortable_index(row, index) ? std::optional<std::uint64_t>(index) : std::nullopt});
    }
    std::stable_sort(unknown.begin(), unknown.end(), [](const RowOfUnknownKind& a, const RowOfUnknownKind& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.index.has_value() != b.index.has_value()) return !a.index.has_value();
        return a.index.has_value() && *a.index < *b.index;
    });
    return unknown;
}

}  // namespace kestrel
