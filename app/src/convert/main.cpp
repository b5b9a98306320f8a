// kestrel-convert: converts between the controller's label file and the I/O mapping workbook
// without a window, for batch work. It speaks the desktop application's texts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "console.h"
#include "generator-window/safe_save.h"
#include "labels/label_file.h"
#include "labels/label_model.h"
#include "handlers/open_and_save.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  kestrel-convert [--format FORMAT] [--] INPUT OUTPUT\n"
    "  kestrel-convert open [--] PATH\n"
    "  kestrel-convert save [--] PATH < request.json\n"
    "  kestrel-convert --help\n";

constexpr const char* kHelp =
    "kestrel-convert converts a robot controller's I/O label list between the controller's\n"
    "label file (Labels.jsn) and an I/O mapping workbook (.xlsx, .xlsm).\n"
    "\n"
    "  kestrel-convert [--format FORMAT] [--] INPUT OUTPUT\n"
    "      Reads INPUT (a .jsn label file; any other name is read as a workbook) and writes\n"
    "      OUTPUT in the form its extension names: .jsn writes a label file, .xlsx a workbook\n"
    "      filled from the word-numbered template, or from the byte-numbered one when FORMAT\n"
    "      ends in _Byte. FORMAT is one of 20_Word (the default), 20_Byte, 64_Word, 64_Byte.\n"
    "\n"
    "  kestrel-convert open PATH\n"
    "      Prints the label rows read from PATH as one line of JSON.\n"
    "\n"
    "  kestrel-convert save PATH\n"
    "      Reads one save request from standard input, a JSON object such as\n"
    "      {\"ext\":\"xlsx\",\"format\":\"20_Word\",\"rows\":[...]}, and writes PATH from it.\n"
    "\n"
    "A lone -- ends the options, so that a file whose name begins with -- can be named.\n"
    "\n"
    "Outputs are written to a temporary file beside the target and moved over it only when\n"
    "complete, so a failed or interrupted conversion leaves an existing file as it was. A\n"
    "target that is a symbolic link stays one: the file it points to is replaced. A workbook\n"
    "has no place for analog labels and the byte-numbered template none for bits 2048 to\n"
    "2559; such labels are left out with a warning on standard error.\n"
    "\n"
    "Exit status: 0 on success; 1 when the conversion fails, with the reason on standard\n"
    "error; 2 on wrong usage; 130, 143 or 129 when interrupted by SIGINT, SIGTERM or SIGHUP;\n"
    "on Windows 130 for Ctrl+C or Ctrl+Break and 129 when the console window is closed.\n";

// The one piece of process-wide state: a stop handler can reach nothing else. It names the
// temporary file of the save in progress, if any.
kestrel::TempFileGuard g_temp_file;

int usage_error() {
    std::string_view usage = kUsage;
    usage.remove_suffix(1);
    kestrel::convert::write_error_line(usage);
    return 2;
}

// Error texts may carry a path, and a path may hold a line break or other control characters:
// those are shown escaped, so every message stays on its one line.
std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int fail(const std::string& text) {
    kestrel::convert::write_error_line(one_line(text));
    return 1;
}

// The rows as one line of compact JSON, written out in blocks as it is laid out, so that the
// text of a large file is never held whole beside its rows.
bool write_rows_line(const kestrel::Json& rows) {
    const auto put = [](std::string_view text) { return kestrel::convert::write_output(text); };
    return kestrel::write_compact_json(rows, put) && put("\n");
}

std::string unplaced_warning(const kestrel::SaveReport& report) {
    std::string line = "warning: " + std::to_string(report.unplaced) +
                       (report.unplaced == 1 ? " label has no place in this template and was left out ("
                                             : " labels have no place in this template and were left out (");
    for (std::size_t i = 0; i < report.unplaced_kinds.size(); ++i) {
        if (i > 0) line += ", ";
        line += report.unplaced_kinds[i];
    }
    return one_line(line + ")");
}

int save_request(const std::string& target, const kestrel::Json& request) {
    kestrel::SaveReport report;
    kestrel::Status saved = kestrel::safe_save(
        target, [&](kestrel::OutFile& file) { return kestrel::save_labels(file, request, &report); }, &g_temp_file);
    if (!saved) return fail(saved.error().text);
    if (report.unplaced > 0) kestrel::convert::write_error_line(unplaced_warning(report));
    return 0;
}

// Ends standard output; a failure to write it fails the conversion.
int finish_output() {
    kestrel::Status finished = kestrel::convert::finish_output();
    return finished ? 0 : fail(finished.error().text);
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::convert::remove_on_stop(g_temp_file);
    const std::vector<std::string> args = kestrel::convert::command_arguments(argc, argv);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kestrel::convert::write_output(kHelp);
        return finish_output();
    }

    // "open PATH" and "save PATH", with an optional "--" before the path.
    if (!args.empty() && (args[0] == "open" || args[0] == "save")) {
        const bool dashes = args.size() == 3 && args[1] == "--";
        if (args.size() == 2 && args[1].rfind("--", 0) == 0 && args[1] != "--") return usage_error();
        if (args.size() == 2 || dashes) {
            const std::string& path = args.back();
            if (args[0] == "open" && kestrel::is_label_file_path(path)) {
                // The rows' text straight from the label file's: a large file's rows are never made.
                kestrel::Result<std::vector<std::string>> text = kestrel::read_label_file_compact(path);
                if (!text) return fail(text.error().text);
                bool written = true;
                for (const std::string& block : text.value())
                    written = written && kestrel::convert::write_output(block);
                if (written) kestrel::convert::write_output("\n");
                if (int failed = finish_output()) return failed;
                kestrel::convert::exit_now(0);
            }
            if (args[0] == "open") {
                kestrel::Result<kestrel::Json> rows = kestrel::open_labels(path);
                if (!rows) return fail(rows.error().text);
                write_rows_line(rows.value());
                if (int failed = finish_output()) return failed;
                // Everything is written: freeing a large file's rows one by one would only delay the exit.
                kestrel::convert::exit_now(0);
            }
            kestrel::Result<std::string> input = kestrel::convert::read_standard_input();
            if (!input) return fail(input.error().text);
            kestrel::Result<kestrel::Json> request = kestrel::parse_json(input.value());
            if (!request) return fail(request.error().text);
            // Done either way: freeing a large request's rows one by one would only delay the exit.
            kestrel::convert::exit_now(save_request(path, request.value()));
        }
    }

    std::vector<std::string> paths;
    std::string format(kestrel::kDefaultFormat);
    bool options_ended = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options_ended) {
            paths.push_back(args[i]);
        } else if (args[i] == "--") {
            options_ended = true;
        } else if (args[i] == "--format") {
            if (i + 1 == args.size()) return usage_error();
            format = args[++i];
        } else if (args[i].rfind("--", 0) == 0) {
            return usage_error();
        } else {
            paths.push_back(args[i]);
        }
    }
    if (paths.size() != 2) return usage_error();

    kestrel::Result<kestrel::Json> rows = kestrel::open_labels(paths[0]);
    if (!rows) return fail(rows.error().text);
    kestrel::Json request = kestrel::Json::object();
    request["ext"] = kestrel::lower_extension(paths[1]);
    request["format"] = format;
    request["rows"] = std::move(rows.value());
    kestrel::convert::exit_now(save_request(paths[1], request));
}
