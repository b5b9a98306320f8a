/*
 * Turns the argument list into at most one path to open, and a path into a small script that sets
 * the page's direction picker. An empty path is a valid result and leads to an empty script.
 */
#include "command_line.h"

#include "handlers/open_and_save.h"

namespace kestrel::app {

namespace {

// Each text must begin with the ASCII prefix "Error: ", since parse_command_line cuts that many
// bytes off for the notice. An unlisted language gets the Korean text.
std::string too_many_files(std::string_view language, std::size_t count) {
    const std::string n = std::to_string(count);
    if (language == "en") return "Error: only one file can be opened at a time, " + n + " were given";
    if (language == "zh") return "Error: 一次只能打开一个文件，但给出了 " + n + " 个";
    if (language == "vi") return "Error: mỗi lần chỉ mở được một tệp, nhưng đã có " + n + " tệp";
    return "Error: 한 번에 파일 하나만 열 수 있습니다. 파일 " + n + "개가 주어졌습니다";
}

}  // namespace

std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments, std::string_view language,
                                              CommandLineError& error) {
    if (arguments.size() > 1) {
        error.text = too_many_files(language, arguments.size());
        error.notice = error.text.substr(std::string_view("Error: ").size());
        // A sentence of its own: in English and Vietnamese it begins with a capital.
        if (error.notice[0] >= 'a' && error.notice[0] <= 'z')
            error.notice[0] = static_cast<char>(error.notice[0] - 'a' + 'A');
        return std::nullopt;
    }
    CommandLine line;
    if (!arguments.empty()) line.open_path = arguments.front();
    return line;
}

std::string direction_script(std::string_view path) {
    const std::string extension = lower_extension(path);
    // Only these fixed words enter the script, so a quote in the path cannot break it.
    const char* direction = extension == "jsn" ? "jsn" : extension == "xlsx" || extension == "xlsm" ? "xlsx" : nullptr;
    if (!direction) return {};
    // The direction picker's own change handler switches the table.
    return std::string("(() => { const mode = document.getElementById('mode'); if (mode && mode.value !== '") +
           direction + "') { mode.value = '" + direction + "'; mode.dispatchEvent(new Event('change')); } })();";
}

}  // namespace kestrel::app
