#pragma once
// Command lines by the standard Windows rules (those of CommandLineToArgvW and the C runtime's
// argument parsing), so that the application parses the argument list the launcher got.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::launcher {

// The arguments after the program name in `command_line` (the launcher's GetCommandLineW()).
std::vector<std::wstring> arguments_of(const wchar_t* command_line);

// One argument quoted so that it parses back unchanged: as it is when it has no space, tab, line
// break, vertical tab or quote and is not empty; else in quotes, with each quote and the
// backslashes before a quote or before the closing quote escaped by backslashes.
std::wstring quote_argument(std::wstring_view argument);

// The program's path in quotes (a path holds no quotes, and the program name is read up to the
// next quote), then each argument quoted, separated by single spaces.
std::wstring command_line_of(std::wstring_view program, std::span<const std::wstring> arguments);

}  // namespace kestrel::launcher
