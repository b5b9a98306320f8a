#pragma once
// Every sheet of a workbook with its cells: the package gives the workbook part, the sheet list
// and each sheet's part, the sheet layer reads each part into cells, on helper threads.

#include <cstddef>
#include <functional>
#include <vector>

#include "base/result.h"
#include "workbook/detail/package/relationships.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/sheet/sheet_cells.h"

namespace kestrel::workbook::reader {

struct LoadedSheet {
    package::SheetEntry entry;
    sheet::SheetCells cells;
};

// Picks the columns to keep for a sheet; nullptr keeps all. Called only on the thread that calls
// load_sheets.
using ColumnChoice = std::function<const sheet::ColumnFilter*(const package::SheetEntry&)>;

// Called for each sheet that reads without failure, on the thread that read it, before that
// thread reads another: for work on one sheet's cells alone (folding its labels into rows, say),
// which then runs while other sheets are still being read. It may move the cells out of the sheet.
using SheetRead = std::function<void(std::size_t index, LoadedSheet& sheet)>;

// Every sheet of the package, in workbook order, with its cells. This thread takes the sheets'
// parts from the archive one after the other while helper threads inflate and read them, a sheet
// each at a time; the first failure in workbook order is the one returned.
kestrel::Result<std::vector<LoadedSheet>> load_sheets(const package::Package& package, const ColumnChoice& columns = {},
                                                      const SheetRead& on_read = {});

}  // namespace kestrel::workbook::reader
