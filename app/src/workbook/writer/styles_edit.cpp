/*
 * Adds the cell formats that label cells need to a workbook's style sheet, leaving the existing
 * records as they are because other cells may refer to them by index. open_style_edit collects the
 * fonts, borders and cell formats; label_cell_style then copies a format, points the copy at a
 * black font and, if asked, a thin border, and returns its index. New records are compared by
 * their XML text and equal ones are shared, while maps in StyleEdit remember earlier answers.
 * finish_style_edit has to run after the last request and before the document is serialized, since
 * the list counts are brought up to date only there.
 */
#include "workbook/detail/writer/styles_edit.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "workbook/detail/package/failures.h"
#include "workbook/detail/package/xml_part.h"
#include "workbook/detail/writer/sheet_edit.h"

namespace kestrel::workbook::writer {

namespace {

// Alpha comes first: FF is opaque, followed by zero red, green and blue.
constexpr const char* kBlack = "FF000000";

// The children of a style sheet in the order the schema fixes.
const std::vector<std::string_view> kStyleSheetOrder = {
    "numFmts",    "fonts", "fills",       "borders", "cellStyleXfs", "cellXfs",
    "cellStyles", "dxfs",  "tableStyles", "colors",  "extLst",
};
const std::vector<std::string_view> kBorderOrder = {
    "start", "left", "end", "right", "top", "bottom", "diagonal", "vertical", "horizontal",
};
// Fonts accept their children in any order; this is the order applications write.
const std::vector<std::string_view> kFontOrder = {
    "b",         "i",  "strike", "condense", "extend", "outline", "shadow", "u",
    "vertAlign", "sz", "color",  "name",     "family", "charset", "scheme",
};
const std::vector<std::string_view> kXfOrder = {"alignment", "protection", "extLst"};

std::string element_name(std::string_view prefix, std::string_view local) {
    return std::string(prefix) + std::string(local);
}

// Only elements count, because a record's index is its position among them. The result is a
// separate list, so a caller can remove the children while looping over it.
std::vector<pugi::xml_node> elements_named(pugi::xml_node parent, std::string_view local) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && package::local_name(child) == local) {
            list.push_back(child);
        }
    }
    return list;
}

// from_chars leaves value alone when it fails, so a missing, non-numeric or too large attribute
// reads as 0, which is then used as the record index.
std::uint32_t attribute_number(pugi::xml_node node, const char* name) {
    std::uint32_t value = 0;
    std::string_view text = node.attribute(name).value();
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void set_attribute(pugi::xml_node node, const char* name, const char* value) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(value);
}

// A list the style sheet lacks is created at its place in the schema's order, so later code can
// append to it without checking.
pugi::xml_node list_element(StyleEdit& edit, std::string_view local) {
    pugi::xml_node list = package::child_element(edit.style_sheet, local);
    if (!list) list = insert_child_in_order(edit.style_sheet, local, edit.prefix, kStyleSheetOrder);
    return list;
}

// The node list and the XML list grow together, so the position in nodes is the index that cells
// and formats refer to.
std::uint32_t append_copy(pugi::xml_node list, std::vector<pugi::xml_node>& nodes, pugi::xml_node original) {
    nodes.push_back(list.append_copy(original));
    return static_cast<std::uint32_t>(nodes.size() - 1);
}

std::string record_text(pugi::xml_node node) { return package::xml_text(node); }

// emplace keeps the first entry, so of equal records the lowest index is found. Duplicates stay in
// the list; removing them would shift the indexes already in use.
void index_records(const std::vector<pugi::xml_node>& nodes, std::map<std::string, std::uint32_t>& by_text) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        by_text.emplace(record_text(nodes[i]), static_cast<std::uint32_t>(i));
    }
}

// The record just appended as the last of the list, or the earlier one it equals (the new copy
// then goes again).
std::uint32_t shared_record(pugi::xml_node list, std::vector<pugi::xml_node>& nodes,
                            std::map<std::string, std::uint32_t>& by_text) {
    // The record must be complete by now: its text is the key, and a later change would leave the
    // map pointing to something else.
    const auto [it, inserted] =
        by_text.emplace(record_text(nodes.back()), static_cast<std::uint32_t>(nodes.size() - 1));
    // Taking the copy out of both lists is harmless to other indexes because it is the last one.
    // With 5 fonts, a copy at 5 that equals font 2 is dropped and 2 is returned.
    if (!inserted) {
        list.remove_child(nodes.back());
        nodes.pop_back();
    }
    return it->second;
}

void make_black(pugi::xml_node font, std::string_view prefix) {
    for (pugi::xml_node color : elements_named(font, "color")) font.remove_child(color);
    insert_child_in_order(font, "color", prefix, kFontOrder).append_attribute("rgb").set_value(kBlack);
}

// Strict on purpose of reuse: one color element with this rgb value and no other attribute, such
// as a tint. A font that is black by theme or palette does not pass and gets a copy.
bool is_black(pugi::xml_node font) {
    std::vector<pugi::xml_node> colors = elements_named(font, "color");
    if (colors.size() != 1) return false;
    pugi::xml_node color = colors.front();
    return std::string_view(color.attribute("rgb").value()) == kBlack &&
           std::distance(color.attributes_begin(), color.attributes_end()) == 1;
}

std::uint32_t black_font(StyleEdit& edit, std::uint32_t font) {
    // An index out of range means the first font: with 4 fonts, 9 becomes 0. If the list is empty,
    // 0 is out of range too and an empty font is created below.
    if (font >= edit.font_list.size()) font = 0;
    if (font < edit.font_list.size() && is_black(edit.font_list[font])) return font;
    if (auto it = edit.black_fonts.find(font); it != edit.black_fonts.end()) return it->second;
    std::uint32_t copy = 0;
    if (font < edit.font_list.size()) {
        copy = append_copy(edit.fonts, edit.font_list, edit.font_list[font]);
    } else {
        edit.font_list.push_back(edit.fonts.append_child(element_name(edit.prefix, "font").c_str()));
        copy = static_cast<std::uint32_t>(edit.font_list.size() - 1);
    }
    // The color has to be set before shared_record compares the text, and copy is assigned again
    // there because the new font may give way to an earlier one.
    make_black(edit.font_list[copy], edit.prefix);
    copy = shared_record(edit.fonts, edit.font_list, edit.font_by_text);
    edit.black_fonts.emplace(font, copy);
    return copy;
}

// Calibri 11 of the minor theme font, in black: what a cell without a format of its own gets.
std::uint32_t default_black_font(StyleEdit& edit) {
    if (edit.default_black_font) return *edit.default_black_font;
    pugi::xml_node font = edit.fonts.append_child(element_name(edit.prefix, "font").c_str());
    const auto add = [&](const char* local, const char* attribute, const char* value) {
        font.append_child(element_name(edit.prefix, local).c_str()).append_attribute(attribute).set_value(value);
    };
    add("sz", "val", "11");
    add("color", "rgb", kBlack);
    add("name", "val", "Calibri");
    add("family", "val", "2");
    add("scheme", "val", "minor");
    edit.font_list.push_back(font);
    // An equal font that the style sheet already has is used instead, so this may be a low index
    // and not that of the font just built.
    edit.default_black_font = shared_record(edit.fonts, edit.font_list, edit.font_by_text);
    return *edit.default_black_font;
}

// Unlike black_font, an index out of range does not fall back to the first record but starts from
// an empty border.
std::uint32_t thin_border(StyleEdit& edit, std::uint32_t border) {
    if (auto it = edit.thin_borders.find(border); it != edit.thin_borders.end()) return it->second;
    std::uint32_t copy = 0;
    if (border < edit.border_list.size()) {
        copy = append_copy(edit.borders, edit.border_list, edit.border_list[border]);
    } else {
        edit.border_list.push_back(edit.borders.append_child(element_name(edit.prefix, "border").c_str()));
        copy = static_cast<std::uint32_t>(edit.border_list.size() - 1);
    }
    pugi::xml_node node = edit.border_list[copy];
    for (const char* side : {"left", "right", "top", "bottom"}) {
        pugi::xml_node edge = package::child_element(node, side);
        // Newer files may name the left and right edges start and end.
        if (!edge && std::string_view(side) == "left") edge = package::child_element(node, "start");
        // An existing start or end edge is restyled in place; adding left or right beside it would
        // describe the same side twice.
        if (!edge && std::string_view(side) == "right") edge = package::child_element(node, "end");
        if (!edge) edge = insert_child_in_order(node, side, edit.prefix, kBorderOrder);
        // Only the line style changes; an edge's color, and a diagonal of the copied border, stay
        // as they were.
        set_attribute(edge, "style", "thin");
    }
    copy = shared_record(edit.borders, edit.border_list, edit.border_by_text);
    edit.thin_borders.emplace(border, copy);
    return copy;
}

}  // namespace

// The result holds node handles into doc, so doc has to outlive it and its style lists should be
// changed through it alone.
Result<StyleEdit> open_style_edit(pugi::xml_document& doc, std::string_view part_name) {
    StyleEdit edit;
    edit.style_sheet = doc.document_element();
    if (package::local_name(edit.style_sheet) != "styleSheet") {
        return package::xml_failure(part_name, "is not a style sheet");
    }
    const std::string_view root_name = edit.style_sheet.name();
    const std::size_t colon = root_name.find(':');
    if (colon != std::string_view::npos) edit.prefix = std::string(root_name.substr(0, colon + 1));
    edit.fonts = list_element(edit, "fonts");
    edit.borders = list_element(edit, "borders");
    edit.cell_xfs = list_element(edit, "cellXfs");
    edit.font_list = elements_named(edit.fonts, "font");
    edit.border_list = elements_named(edit.borders, "border");
    edit.xf_list = elements_named(edit.cell_xfs, "xf");
    index_records(edit.font_list, edit.font_by_text);
    index_records(edit.border_list, edit.border_by_text);
    index_records(edit.xf_list, edit.xf_by_text);
    return edit;
}

std::uint32_t label_cell_style(StyleEdit& edit, std::optional<std::uint32_t> base, bool wrap, bool thin_borders) {
    // No format gets a key of its own, -1, because it differs from format 0: both start from the
    // first record, but without a base the font is the default one and not a black copy of the
    // record's.
    const std::int64_t key_base = base ? static_cast<std::int64_t>(*base) : -1;
    const auto key = std::make_tuple(key_base, wrap, thin_borders);
    if (auto it = edit.restyled.find(key); it != edit.restyled.end()) return it->second;

    // A record out of range falls back to the first, as applications render it.
    const std::uint32_t source = base && *base < edit.xf_list.size() ? *base : 0;
    pugi::xml_node xf;
    if (source < edit.xf_list.size()) {
        xf = edit.cell_xfs.append_copy(edit.xf_list[source]);
    } else {
        xf = edit.cell_xfs.append_child(element_name(edit.prefix, "xf").c_str());
        for (const char* name : {"numFmtId", "fontId", "fillId", "borderId", "xfId"}) {
            xf.append_attribute(name).set_value("0");
        }
    }
    // The format goes into the list while unfinished; shared_record below expects it to be the
    // last entry. The font and border steps append to their own lists only.
    edit.xf_list.push_back(xf);

    const std::uint32_t font = base ? black_font(edit, attribute_number(xf, "fontId")) : default_black_font(edit);
    set_attribute(xf, "fontId", std::to_string(font).c_str());
    set_attribute(xf, "applyFont", "1");

    pugi::xml_node alignment = package::child_element(xf, "alignment");
    if (!alignment) alignment = insert_child_in_order(xf, "alignment", edit.prefix, kXfOrder);
    set_attribute(alignment, "horizontal", "left");
    set_attribute(alignment, "vertical", "center");
    // Without wrap the attribute is not touched, so wrapping set in the copied format remains.
    if (wrap) set_attribute(alignment, "wrapText", "1");
    set_attribute(xf, "applyAlignment", "1");

    if (thin_borders) {
        const std::uint32_t border = thin_border(edit, attribute_number(xf, "borderId"));
        set_attribute(xf, "borderId", std::to_string(border).c_str());
        set_attribute(xf, "applyBorder", "1");
    }
    // Different records the cells started from can end up alike; they share one.
    const std::uint32_t result = shared_record(edit.cell_xfs, edit.xf_list, edit.xf_by_text);
    // Each new request adds exactly one entry, even when the record is shared; LabelStyles in the
    // writer relies on the map's size to notice first requests.
    edit.restyled.emplace(key, result);
    return result;
}

void finish_style_edit(StyleEdit& edit) {
    const auto count = [](pugi::xml_node list, std::size_t n) {
        set_attribute(list, "count", std::to_string(n).c_str());
    };
    count(edit.fonts, edit.font_list.size());
    count(edit.borders, edit.border_list.size());
    count(edit.cell_xfs, edit.xf_list.size());
}

}  // namespace kestrel::workbook::writer
