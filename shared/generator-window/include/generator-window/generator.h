#pragma once
// The application's handlers as the request protocol calls them. The handlers module
// (app/src/handlers) implements this interface; the generator worker is its only caller, one job
// at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/out_file.h"
#include "base/result.h"
#include "json/value.h"

namespace kestrel {

// Why a label of a save request is not held by the output as a label of its own.
enum class NotHeldReason {
    NoRow,        // the output has no row (or no place at all) for its kind and address
    Covered,      // it lies in the merged rows of a word (a double word spans the next word's too)
    Folded,       // its rows hold bit labels: it became a line of a bit row's description
    UnknownKind,  // its kind is none of the eleven identifiers
};

// The reason's name in the host's replies and the converter's report lines.
inline std::string_view reason_code(NotHeldReason reason) {
    switch (reason) {
        case NotHeldReason::NoRow:
            return "noRow";
        case NotHeldReason::Covered:
            return "covered";
        case NotHeldReason::Folded:
            return "folded";
        case NotHeldReason::UnknownKind:
            return "unknownKind";
    }
    return "noRow";
}

struct NotHeldLabel {
    std::string kind;  // the kind identifier as the request gave it
    // Nothing when the row's index is not a non-negative integer (a label file save takes any).
    std::optional<std::uint64_t> index;
    NotHeldReason reason = NotHeldReason::NoRow;
    // Covered: the covering word. Folded: the bit row that holds its line. Otherwise empty and 0.
    std::string by_kind;
    std::uint64_t by_index = 0;

    friend bool operator==(const NotHeldLabel&, const NotHeldLabel&) = default;
};

// What a saved output does not hold as labels of their own, one entry per label: the known
// kinds in kind order, then other identifiers in byte order, each by index.
struct SaveReport {
    std::vector<NotHeldLabel> not_held;

    friend bool operator==(const SaveReport&, const SaveReport&) = default;
    std::uint64_t unplaced() const { return not_held.size(); }
    // The distinct kind identifiers, in the order of the account.
    std::vector<std::string> unplaced_kinds() const {
        std::vector<std::string> kinds;
        std::unordered_set<std::string_view> seen;
        for (const NotHeldLabel& label : not_held) {
            if (seen.insert(label.kind).second) kinds.push_back(label.kind);
        }
        return kinds;
    }
};

class Generator {
public:
    virtual ~Generator() = default;
    // Reads the file at path into label rows (a JSON array).
    virtual Result<Json> open(const std::string& path) = 0;
    // Writes the whole output for the save request into file, which is open, empty and positioned
    // at its start. Never flushes, closes or renames it.
    virtual Status save(OutFile& file, const Json& request) = 0;
    // The same, also telling what the output left out; the worker calls this one. Generators
    // whose outputs hold every row keep the default.
    virtual Result<SaveReport> save_reporting(OutFile& file, const Json& request) {
        Status saved = save(file, request);
        if (!saved) return saved.error();
        return SaveReport{};
    }
    // What save_reporting would report for the request, or the error it would fail with,
    // without writing anything.
    virtual Result<SaveReport> check(const Json& request) = 0;
};

}  // namespace kestrel
