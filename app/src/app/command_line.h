#pragma once
// The application's command line: at most one file to open, as a file manager's "Open with"
// passes it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::app {

struct CommandLine {
    std::string open_path;  // empty: none
};

// The arguments after the program's name. More than one is an error whose text (in language,
// one of "ko", "en", "zh", "vi") goes to standard error, with exit code 2.
struct CommandLineError {
    std::string text;
    std::string notice;  // the same for a window: without the leading "Error: ", a capital first
};
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments, std::string_view language,
                                              CommandLineError& error);

// The script that readies the page for the file before it is dropped on it: a label file opens
// in the JSN → Excel direction, a workbook in Excel → JSN (the extension's letter case aside).
// Any other file leaves the page as it is, and the page refuses it as it refuses such a drop.
std::string direction_script(std::string_view path);

}  // namespace kestrel::app
