/*
 * Turns a save's list of labels not held into text, in two forms that share one escaping step. For
 * people, count_of gathers the labels of one reason into a total and a tally per kind, and
 * warning_lines words each non-empty result as a sentence. For scripts, account_lines sends each
 * label through fields_line. Nothing is kept between calls, so they may come in any order.
 */
#include "report_lines.h"

#include <cstdint>
#include <unordered_map>

namespace kestrel::convert {

namespace {

// A count and the kinds it covers, as the warning lines give them.
struct KindCount {
    // Equals the sum of labels_by_kind.
    std::uint64_t labels = 0;
    std::vector<std::string> kinds;             // in the account's order
    std::vector<std::uint64_t> labels_by_kind;  // beside kinds
};

KindCount count_of(const SaveReport& report, NotHeldReason reason) {
    KindCount count;
    // The keys view the report's own strings, not the copies in count.kinds, which may move as
    // that vector grows.
    std::unordered_map<std::string_view, std::size_t> position;
    for (const NotHeldLabel& label : report.not_held) {
        if (label.reason != reason) continue;
        ++count.labels;
        // The size is taken before the push below, so a new kind is mapped to the slot that push
        // fills. Kinds IVar, IVar, Ivar get positions 0, 0, 1 and end with the tallies 2 and 1.
        auto [at, first] = position.try_emplace(label.kind, count.kinds.size());
        if (first) {
            count.kinds.push_back(label.kind);
            count.labels_by_kind.push_back(0);
        }
        ++count.labels_by_kind[at->second];
    }
    return count;
}

std::string kind_list(const KindCount& count) {
    std::string list = " (";
    for (std::size_t i = 0; i < count.kinds.size(); ++i) {
        if (i > 0) list += ", ";
        list += count.kinds[i];
    }
    return list + ")";
}

}  // namespace

// Error texts may carry a path, and a path may hold a line break or other control characters.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass the test
        // for below 0x20; as unsigned values they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            // High digit first, always two digits: 0x1B gives 1 and then b, so \x1b.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> warning_lines(const SaveReport& report) {
    std::vector<std::string> lines;
    const auto counted = [](std::uint64_t n, const char* one, const char* many) {
        return "warning: " + std::to_string(n) + (n == 1 ? one : many);
    };
    if (KindCount c = count_of(report, NotHeldReason::NoRow); c.labels > 0) {
        lines.push_back(counted(c.labels, " label has no place in this template and was left out",
                                " labels have no place in this template and were left out") +
                        kind_list(c));
    }
    if (KindCount c = count_of(report, NotHeldReason::Covered); c.labels > 0) {
        lines.push_back(counted(c.labels, " label lies in a word's merged rows and was left out",
                                " labels lie in a word's merged rows and were left out") +
                        kind_list(c));
    }
    if (KindCount c = count_of(report, NotHeldReason::Folded); c.labels > 0) {
        lines.push_back(counted(c.labels, " label is folded into a bit row's description",
                                " labels are folded into bit rows' descriptions") +
                        kind_list(c));
    }
    // This reason shows a count per kind instead of one total, which is what labels_by_kind is
    // kept for.
    if (KindCount c = count_of(report, NotHeldReason::UnknownKind); c.labels > 0) {
        std::string line = "warning: rows of unknown kinds were left out: ";
        for (std::size_t i = 0; i < c.kinds.size(); ++i) {
            if (i > 0) line += ", ";
            const std::uint64_t n = c.labels_by_kind[i];
            line += c.kinds[i] + " (" + std::to_string(n) + (n == 1 ? " row)" : " rows)");
        }
        lines.push_back(std::move(line));
    }
    // Kinds come from the request and may hold control characters. The fixed wording has none, so
    // escaping the finished lines changes the kinds alone.
    for (std::string& line : lines) line = one_line(line);
    return lines;
}

std::string fields_line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += '\t';
        // Escaped before joining: done on the whole line, it would turn the separating tabs into
        // \t as well.
        line += one_line(fields[i]);
    }
    return line + '\n';
}

std::string account_lines(const SaveReport& report) {
    std::string out;
    for (const NotHeldLabel& label : report.not_held) {
        // A missing index becomes an empty field, not a dropped one, so the reason stays in the
        // third column.
        std::vector<std::string> fields = {label.kind, label.index ? std::to_string(*label.index) : std::string(),
                                           std::string(reason_code(label.reason))};
        // The other reasons involve no second row, so a line has either three fields or five.
        if (label.reason == NotHeldReason::Covered || label.reason == NotHeldReason::Folded) {
            fields.push_back(label.by_kind);
            fields.push_back(std::to_string(label.by_index));
        }
        out += fields_line(fields);
    }
    return out;
}

}  // namespace kestrel::convert
