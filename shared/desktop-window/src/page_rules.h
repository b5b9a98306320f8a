#pragma once
// Which addresses belong to the one embedded page, for the sender check and the navigation guard.

#include <string_view>

namespace kestrel {

// The address the web view reports for a page loaded from a string.
inline constexpr std::string_view page_address = "about:blank";

// True for the page's own address, with or without a fragment.
bool is_page_address(std::string_view uri);

// The navigation guard: the first navigation may also be reported as a data: address of HTML;
// after that only the page itself (a fragment change) is allowed.
bool allows_navigation(std::string_view uri, bool first_navigation);

}  // namespace kestrel
