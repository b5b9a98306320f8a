#pragma once
// The converter's lines about a save's account: the warnings for the user on standard error and
// the tab-separated lines for scripts on standard output.

#include <string>
#include <string_view>
#include <vector>

#include "generator-window/generator.h"

namespace kestrel::convert {

// The text with line breaks, tabs and other control characters shown escaped (\n, \t, \x1b),
// so that a message or a field stays on its one line.
std::string one_line(std::string_view text);

// One warning line per reason, in the order no row, covered, folded, unknown kind; none when the
// output holds every label as its own.
std::vector<std::string> warning_lines(const SaveReport& report);

// The fields joined by tabs, each made one line, with a line feed at the end.
std::string fields_line(const std::vector<std::string>& fields);

// One line per label of the account, in its order: kind, index (empty when the row had none that
// is a number), reason, and for covered and folded labels the covering or holding row's kind and
// index.
std::string account_lines(const SaveReport& report);

}  // namespace kestrel::convert
