/*
 * Gives a save of no rows its ready-made workbook, picking one of two embedded byte strings by
 * template numbering.
 */
#include "no_rows_workbook.h"

namespace kestrel {

namespace embedded {
std::string_view no_rows_word_workbook();
std::string_view no_rows_byte_workbook();
}  // namespace embedded

std::optional<std::string_view> no_rows_workbook(bool byte_numbered) {
    return byte_numbered ? embedded::no_rows_byte_workbook() : embedded::no_rows_word_workbook();
}

}  // namespace kestrel
