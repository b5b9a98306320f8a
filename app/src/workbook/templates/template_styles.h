#pragma once
// The cell formats of the templates. Formats belong to the workbook, so they are made once
// per workbook and shared by its sheets.

#include <xlsxwriter.h>

#include <cstdint>

namespace kestrel::templates {

// Fills; nothing reads them, they only help a person find the columns that matter.
inline constexpr lxw_color_t kHeadingFill = 0xDDEBF7;
inline constexpr lxw_color_t kPositionFill = 0xF2F2F2;
inline constexpr lxw_color_t kAddressFill = 0xFFF2CC;
inline constexpr lxw_color_t kVariableTitleFill = 0xDDEBF7;
inline constexpr lxw_color_t kVariableHeadingFill = 0xF2F2F2;

// One cell style, described independently of the library.
struct CellLook {
    const char* font = nullptr;
    std::uint8_t font_family = 0;
    double size = 11;
    bool bold = false;
    std::uint8_t horizontal = LXW_ALIGN_CENTER;
    bool wrap = false;
    lxw_color_t fill = LXW_COLOR_UNSET;
    std::uint8_t left = LXW_BORDER_NONE;
    std::uint8_t right = LXW_BORDER_NONE;
    std::uint8_t top = LXW_BORDER_NONE;
    std::uint8_t bottom = LXW_BORDER_NONE;
};

// A look with thin lines on all four sides.
CellLook boxed(CellLook look);

lxw_format* make_format(lxw_workbook* workbook, const CellLook& look);

struct IoFormats {
    lxw_format* title;
    lxw_format* heading;
    lxw_format* plain;        // the word, byte and PLC numbering columns
    lxw_format* position;     // D and K
    lxw_format* address;      // E and L
    lxw_format* label;        // F and M
    lxw_format* description;  // G and N
    lxw_format* spare;        // O to R
};

IoFormats make_io_formats(lxw_workbook* workbook);

// The variable sheet's formats, by column within one kind: number, name, remark, number,
// name, remark. The outer lines of each kind are double.
struct VariableFormats {
    lxw_format* title;      // over the first five columns of a kind
    lxw_format* page_note;  // sixth column of the title row
    lxw_format* heading[6];
    lxw_format* data[6];
};

VariableFormats make_variable_formats(lxw_workbook* workbook);

}  // namespace kestrel::templates
