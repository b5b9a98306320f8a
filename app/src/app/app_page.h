#pragma once
// This application's page: the generic template, theme and common script joined with its own
// controls markup, program script and icon, all embedded at build time.

#include <string>
#include <string_view>

#include "generator-window/page_assembly.h"

namespace kestrel::app {

// The application icon file (15 PNG images, 256 down to 16 pixels).
std::string_view icon_file();
// The controls markup and the program script from app/page/.
std::string_view controls_markup();
std::string_view program_script();

PagePieces page_pieces();
// The page as the window shows it for a language code ("ko", "en", "zh" or "vi").
std::string build_page(std::string_view language_code);

}  // namespace kestrel::app
