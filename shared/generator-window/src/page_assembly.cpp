/*
 * Builds a page by replacing markers in a template with pieces of text. begin_page fills in what
 * does not depend on the language, finish_page adds the language line and the scripts, and
 * assemble_page runs both in that order.
 */
#include "generator-window/page_assembly.h"

namespace kestrel {

std::string icon_address(std::string_view icon_file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    constexpr std::string_view prefix = "data:image/x-icon,";
    std::string address;
    // Each byte becomes three characters, a percent sign and two hex digits: 0x1F gives %1F.
    address.reserve(prefix.size() + 3 * icon_file.size());
    address += prefix;
    for (const char c : icon_file) {
        const auto byte = static_cast<unsigned char>(c);
        address += '%';
        address += hex[byte >> 4];
        address += hex[byte & 0x0F];
    }
    return address;
}

// The code is inserted without escaping, so it must hold no quote or backslash; the results of
// normalise_language meet this.
std::string language_line(std::string_view code) {
    std::string line = "const initialLanguage=\"";
    line += code;
    line += "\";";
    return line;
}

void replace_all(std::string& text, std::string_view placeholder, std::string_view piece) {
    // An empty placeholder would match without moving forward, and the loop would never end.
    if (placeholder.empty()) return;
    std::string result;
    std::size_t from = 0;
    // The search runs over the original text, so a placeholder inside the inserted piece is not
    // replaced again.
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, from)) {
        result.append(text, from, at - from);
        result += piece;
        from = at + placeholder.size();
    }
    // A match always moves from past zero, so zero means nothing was found and text stays
    // untouched.
    if (from == 0) return;
    result.append(text, from, std::string::npos);
    text = std::move(result);
}

std::string begin_page(const PagePieces& pieces, std::string_view icon) {
    std::string page(pieces.page_template);
    replace_all(page, "{{icon}}", icon);
    replace_all(page, "/* theme */", pieces.theme);
    replace_all(page, "<!-- controls -->", pieces.controls);
    return page;
}

std::string finish_page(std::string page, const PagePieces& pieces, std::string_view language_code) {
    // Order matters: a marker inside an inserted piece is still replaced by the calls after this
    // one.
    replace_all(page, "/* language */", language_line(language_code));
    replace_all(page, "/* common */", pieces.common_script);
    replace_all(page, "/* program */", pieces.program_script);
    return page;
}

std::string assemble_page(const PagePieces& pieces, std::string_view icon, std::string_view language_code) {
    return finish_page(begin_page(pieces, icon), pieces, language_code);
}

}  // namespace kestrel
