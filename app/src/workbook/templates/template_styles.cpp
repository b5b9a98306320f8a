/*
 * Turns plain style descriptions into libxlsxwriter formats and builds one set for the IO sheets
 * and one for the variable sheet. A builder starts from a base look that fixes the font, adds thin
 * borders, overrides single fields and passes the result to make_format, which adds a new format
 * to the workbook. The workbook owns the formats, so the returned structs hold borrowed pointers
 * that end with it.
 */
#include "template_styles.h"

namespace kestrel::templates {
namespace {

constexpr std::uint8_t kFamilyModern = 3;
constexpr std::uint8_t kFamilySwiss = 2;

constexpr const char* kIoFont = "맑은 고딕";
constexpr const char* kVariableFont = "Noto Sans KR Medium";

CellLook io_look() {
    CellLook look;
    look.font = kIoFont;
    look.font_family = kFamilyModern;
    return look;
}

CellLook variable_look() {
    CellLook look;
    look.font = kVariableFont;
    look.font_family = kFamilySwiss;
    return look;
}

}  // namespace

// Works on its own copy, so the caller's look stays as it was. It overwrites all four sides, which
// is why double lines are set after this call.
CellLook boxed(CellLook look) {
    look.left = look.right = look.top = look.bottom = LXW_BORDER_THIN;
    return look;
}

lxw_format* make_format(lxw_workbook* workbook, const CellLook& look) {
    lxw_format* format = workbook_add_format(workbook);
    // The family goes with the name; a null font leaves both at the library's defaults.
    if (look.font) {
        format_set_font_name(format, look.font);
        format_set_font_family(format, look.font_family);
    }
    format_set_font_size(format, look.size);
    if (look.bold) format_set_bold(format);
    format_set_align(format, look.horizontal);
    // The library keeps horizontal and vertical alignment apart, so this second call adds to the
    // first instead of replacing it.
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    if (look.wrap) format_set_text_wrap(format);
    if (look.fill != LXW_COLOR_UNSET) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, look.fill);
    }
    // LXW_BORDER_NONE is zero, so a side without a line is skipped.
    if (look.left) format_set_left(format, look.left);
    if (look.right) format_set_right(format, look.right);
    if (look.top) format_set_top(format, look.top);
    if (look.bottom) format_set_bottom(format, look.bottom);
    return format;
}

IoFormats make_io_formats(lxw_workbook* workbook) {
    CellLook title = io_look();
    title.size = 14;
    title.bold = true;

    CellLook heading = boxed(io_look());
    heading.bold = true;
    heading.wrap = true;
    heading.fill = kHeadingFill;

    CellLook position = boxed(io_look());
    position.fill = kPositionFill;

    CellLook address = boxed(io_look());
    address.fill = kAddressFill;

    CellLook label = boxed(io_look());
    label.wrap = true;

    // plain and description have equal looks but are separate formats, so one can be changed
    // without touching the other.
    return IoFormats{
        .title = make_format(workbook, title),
        .heading = make_format(workbook, heading),
        .plain = make_format(workbook, boxed(io_look())),
        .position = make_format(workbook, position),
        .address = make_format(workbook, address),
        .label = make_format(workbook, label),
        .description = make_format(workbook, boxed(io_look())),
        .spare = make_format(workbook, io_look()),
    };
}

VariableFormats make_variable_formats(lxw_workbook* workbook) {
    VariableFormats formats{};

    CellLook title = boxed(variable_look());
    title.size = 14;
    title.fill = kVariableTitleFill;
    // The title's right side stays thin because the page note follows in the sixth column and
    // closes the kind with its own double line.
    title.left = LXW_BORDER_DOUBLE;
    formats.title = make_format(workbook, title);

    CellLook note = boxed(variable_look());
    note.horizontal = LXW_ALIGN_RIGHT;
    note.right = LXW_BORDER_DOUBLE;
    formats.page_note = make_format(workbook, note);

    // Six columns are two blocks of number, name and remark. Columns 0 and 5 get the double outer
    // lines; column % 3 == 1 picks 1 and 4, the names, whose data is left-aligned.
    for (int column = 0; column < 6; ++column) {
        const bool first = column == 0;
        const bool last = column == 5;
        const bool name = column % 3 == 1;

        CellLook heading = boxed(variable_look());
        heading.bold = true;
        heading.fill = kVariableHeadingFill;
        heading.bottom = LXW_BORDER_DOUBLE;
        if (first) heading.left = LXW_BORDER_DOUBLE;
        if (last) heading.right = LXW_BORDER_DOUBLE;
        formats.heading[column] = make_format(workbook, heading);

        CellLook data = boxed(variable_look());
        if (name) data.horizontal = LXW_ALIGN_LEFT;
        if (first) data.left = LXW_BORDER_DOUBLE;
        if (last) data.right = LXW_BORDER_DOUBLE;
        formats.data[column] = make_format(workbook, data);
    }
    return formats;
}

}  // namespace kestrel::templates
