#pragma once
// The generic pieces of the page, embedded at build time from page/: the template with its six
// placeholders, the theme and the common script.

#include <string_view>

namespace kestrel::page {

std::string_view page_template();
std::string_view theme();
std::string_view common_script();

}  // namespace kestrel::page
