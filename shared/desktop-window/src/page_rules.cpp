/*
 * Decides by text comparison whether an address is the page's own, about:blank#top included, and
 * whether a navigation may proceed.
 */
#include "page_rules.h"

namespace kestrel {

bool is_page_address(std::string_view uri) { return uri.substr(0, uri.find('#')) == page_address; }

bool allows_navigation(std::string_view uri, bool first_navigation) {
    if (first_navigation && (uri == page_address || uri.starts_with("data:text/html"))) {
        return true;
    }
    return is_page_address(uri);
}

}  // namespace kestrel
