#pragma once
// The uniform look of label and description cells: black font, left and centred alignment, thin
// borders outside merged ranges. Each distinct result is one new format record, shared by every
// cell that needs it, so the styles part grows by a handful of entries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <pugixml.hpp>

#include "base/result.h"

namespace kestrel::workbook::writer {

struct StyleEdit {
    pugi::xml_node style_sheet;
    pugi::xml_node fonts, borders, cell_xfs;
    std::string prefix;
    std::vector<pugi::xml_node> font_list, border_list, xf_list;
    // (format record the cell had, or -1 for none; wrap; thin borders) -> new format record
    std::map<std::tuple<std::int64_t, bool, bool>, std::uint32_t> restyled;
    std::map<std::uint32_t, std::uint32_t> black_fonts;   // font -> its black copy
    std::map<std::uint32_t, std::uint32_t> thin_borders;  // border -> its thin copy
    std::optional<std::uint32_t> default_black_font;
    // Every record of the three lists by its XML text, so that a changed copy identical to a
    // record already there is not added twice.
    std::map<std::string, std::uint32_t> font_by_text, border_by_text, xf_by_text;
};

// Fails when the document is not a style sheet.
Result<StyleEdit> open_style_edit(pugi::xml_document& doc, std::string_view part_name);

// The format record for a label or description cell that had `base` (nullopt: a cell without a
// format of its own, which gets the default font, Calibri 11). `wrap` turns wrap text on; the
// other alignment settings stay. `thin_borders` sets the four outer edges to thin, keeping their
// colours and the diagonals.
std::uint32_t label_cell_style(StyleEdit& edit, std::optional<std::uint32_t> base, bool wrap, bool thin_borders);

// Brings the count attributes of the changed lists up to date.
void finish_style_edit(StyleEdit& edit);

}  // namespace kestrel::workbook::writer
