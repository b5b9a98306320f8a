#pragma once
// A worksheet's text marked up for reading its rows a run at a time. Parsed whole, a sheet needs
// about six times its text in memory, most of it for cells that carry only formatting; parsed a
// run of rows at a time, it needs little more than its text, and each run's document stays in
// the processor's cache while its cells are read.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrel::workbook::sheet {

struct SheetDataRuns {
    std::size_t start_tag = 0;          // the '<' of the sheet data's start tag
    std::size_t content_begin = 0;      // just after that tag
    std::size_t content_end = 0;        // the '<' of its end tag
    std::vector<std::size_t> run_ends;  // ascending, each after a row's end tag; the last is content_end
};

// Where the rows of the first sheet data element under the root lie, in runs that end after a
// row's end tag, each at least run_bytes long (the last may be shorter). nullopt when the text is
// not plain enough to split: no such element or an empty one, processing instructions among the
// rows, a tag before the rows that does not end, a second root. Splitting only proposes: each run
// and the rest of the text must still parse as well-formed XML on their own, and a sheet whose
// pieces do not is read whole instead, which also gives the failure texts.
std::optional<SheetDataRuns> split_sheet_data(std::string_view text, std::size_t run_bytes);

}  // namespace kestrel::workbook::sheet
