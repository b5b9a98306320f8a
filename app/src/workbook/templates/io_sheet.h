#pragma once
// Writes one I/O sheet: title, headings, and one row per bit with its address on both halves.

#include "templates/template_layout.h"
#include "template_styles.h"

#include <xlsxwriter.h>

namespace kestrel::templates {

lxw_error write_io_sheet(lxw_worksheet* sheet, const IoSheetLayout& layout, Numbering numbering,
                         const IoFormats& formats);

}  // namespace kestrel::templates
