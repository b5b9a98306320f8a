/*
 * Gathers the five embedded text pieces and hands them, with the icon turned into an address and
 * the language code, to assemble_page for the finished page.
 */
#include "app_page.h"

#include "generator-window/page_pieces.h"

namespace kestrel::app {

PagePieces page_pieces() {
    return PagePieces{
        .page_template = page::page_template(),
        .theme = page::theme(),
        .controls = controls_markup(),
        .common_script = page::common_script(),
        .program_script = program_script(),
    };
}

std::string build_page(std::string_view language_code) {
    return assemble_page(page_pieces(), icon_address(icon_file()), language_code);
}

}  // namespace kestrel::app
