/*
 * Splits a Windows command line into arguments and builds one that splits back into the same list.
 * Parsing drops the program name; building puts a new one in front and quotes the arguments one by
 * one.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace kestrel::launcher {

std::vector<std::wstring> arguments_of(const wchar_t* command_line) {
    std::vector<std::wstring> arguments;
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(command_line, &count);
    if (argv == nullptr) {
        return arguments;
    }
    // Index 0 is the program name.
    for (int i = 1; i < count; ++i) {
        arguments.emplace_back(argv[i]);
    }
    ::LocalFree(argv);
    return arguments;
}

std::wstring quote_argument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    // Backslashes are counted, not written, until the next character decides their number: for
    // a\"b the one held back becomes three, followed by the quote.
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count literally except before a quote, where 2n + 1 give n and the quote.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        quoted += c;
        backslashes = 0;
    }
    // Before the closing quote, 2n backslashes give n.
    quoted.append(2 * backslashes, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring command_line_of(std::wstring_view program, std::span<const std::wstring> arguments) {
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const std::wstring& argument : arguments) {
        line += L' ';
        line += quote_argument(argument);
    }
    return line;
}

}  // namespace kestrel::launcher
