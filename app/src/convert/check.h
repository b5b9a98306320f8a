#pragma once
// What `check` finds in the rows of an opened file beyond the save's own account: names the
// controller will not take, and addresses that more than one row claims.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace kestrel::convert {

// The longest name the format allows: its leading decimal number (20 for "20_Word"); nothing
// when it has none, and then no name is too long, as on the page.
std::optional<std::size_t> name_limit(std::string_view format);

// One finding as the fields of its line: kind, index, the finding's code, its details.
using Finding = std::vector<std::string>;

// Every row counts as included, as every row of an opened file does on the page. In row order:
// names longer than the limit (in UTF-16 code units, as the page counts them), then every row
// whose non-empty name another row has too (compared exactly, case included), then, in the order
// their first rows come, each kind and index that more than one row has.
std::vector<Finding> name_and_address_findings(const Json& rows, std::optional<std::size_t> limit);

// The rows without the second and later rows of an address, so that the account of a workbook
// can still be made: the save itself refuses such rows.
Json first_row_of_each_address(const Json& rows);

}  // namespace kestrel::convert
