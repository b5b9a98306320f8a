/*
 * Works on patterns and paths as plain text, so the file dialogs' naming rules need no window. One
 * pair of functions finds the default extension in the filters and adds it to a typed name; the
 * other splits a filter's pattern list and rewrites a pattern to match either letter case. They
 * share no state, and an empty result or an unchanged path means that there was nothing to apply.
 */
#include "dialog_rules.h"

#include "base/ascii.h"

namespace kestrel {

namespace {
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string default_extension(const std::vector<FileFilter>& filters) {
    if (filters.empty()) return {};
    std::string_view first = filters.front().patterns;
    // Without a ";" find gives npos, and substr then keeps the whole text.
    first = first.substr(0, first.find(';'));
    if (!first.starts_with("*.")) return {};
    std::string_view rest = first.substr(2);
    // "*.*" names no extension, so it gives none; "*.tar.gz" gives "tar.gz".
    if (rest.find('*') != std::string_view::npos) return {};
    return std::string(rest);
}

std::string with_default_extension(const std::string& path, std::string_view extension) {
    if (extension.empty()) return path;
    const auto slash = path.find_last_of('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    if (name.empty()) return path;
    // Only the last component is searched, so the dot in "v1.2/report" does not count and "xlsx"
    // gives "v1.2/report.xlsx".
    const auto dot = name.find_last_of('.');
    // A leading dot names a hidden file, not an extension; a trailing dot asks for the default.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) return path;
    std::string result = path;
    // "report." becomes "report.xlsx" with a single dot. back() needs a non-empty path, which the
    // name check above ensures.
    if (result.back() != '.') result += '.';
    result += extension;
    return result;
}

std::string case_insensitive_pattern(std::string_view pattern) {
    std::string result;
    bool in_brackets = false;
    for (char c : pattern) {
        if (c == '[') in_brackets = true;
        if (c == ']') in_brackets = false;
        // Letters already inside brackets stay as they are, because a nested "[" would change the
        // set: "[ab]*.x" becomes "[ab]*.[xX]".
        if (!in_brackets && is_ascii_letter(c)) {
            result += '[';
            result += ascii::lower(c);
            result += ascii_upper(c);
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

std::vector<std::string> split_patterns(std::string_view patterns) {
    std::vector<std::string> result;
    while (!patterns.empty()) {
        const auto semicolon = patterns.find(';');
        std::string_view piece = patterns.substr(0, semicolon);
        const auto first = piece.find_first_not_of(" \t");
        const auto last = piece.find_last_not_of(" \t");
        // A piece of blanks alone has no first character to keep and is skipped, so "*.a; ;*.b"
        // gives two patterns.
        if (first != std::string_view::npos) result.emplace_back(piece.substr(first, last - first + 1));
        if (semicolon == std::string_view::npos) break;
        patterns.remove_prefix(semicolon + 1);
    }
    return result;
}

}  // namespace kestrel
