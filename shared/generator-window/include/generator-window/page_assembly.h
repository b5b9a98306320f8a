#pragma once
// Joins the single HTML page from its template and pieces. No escaping, no minifying: every
// piece goes in byte for byte, so the page the window shows is the one the browser tests load.

#include <string>
#include <string_view>

namespace kestrel {

struct PagePieces {
    std::string_view page_template;
    std::string_view theme;
    std::string_view controls;
    std::string_view common_script;
    std::string_view program_script;
};

// "data:image/x-icon," and then every byte of the icon file as "%" and two upper-case hex digits,
// letters and digits included.
std::string icon_address(std::string_view icon_file);

// const initialLanguage="ko";
std::string language_line(std::string_view code);

// Replaces every occurrence of placeholder in text by piece, scanning on after each inserted
// piece so a piece that contains its own placeholder cannot loop.
void replace_all(std::string& text, std::string_view placeholder, std::string_view piece);

// The first three replacements (icon, theme, controls), which need no language.
std::string begin_page(const PagePieces& pieces, std::string_view icon_address);
// The last three (language line, common script, program script) on the text begin_page made.
std::string finish_page(std::string page, const PagePieces& pieces, std::string_view language_code);

std::string assemble_page(const PagePieces& pieces, std::string_view icon_address, std::string_view language_code);

}  // namespace kestrel
