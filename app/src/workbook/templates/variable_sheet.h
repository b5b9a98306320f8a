#pragma once
// Writes the sheet of B, R and D variables: three pages of numbered name and remark cells.

#include "templates/template_layout.h"
#include "template_styles.h"

#include <xlsxwriter.h>

namespace kestrel::templates {

lxw_error write_variable_sheet(lxw_worksheet* sheet, const VariableSheetLayout& layout, const VariableFormats& formats);

}  // namespace kestrel::templates
