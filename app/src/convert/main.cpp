// kestrel-convert: converts between the controller's label file and the I/O mapping workbook
// without a window, for batch work. It speaks the desktop application's texts.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "console.h"
#include "report_lines.h"
#include "generator-window/safe_save.h"
#include "labels/label_file.h"
#include "labels/label_model.h"
#include "handlers/open_and_save.h"
#include "workbook/reader.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

using kestrel::convert::account_lines;
using kestrel::convert::fields_line;
using kestrel::convert::one_line;
using kestrel::convert::warning_lines;

constexpr const char* kUsage =
    "Usage:\n"
    "  kestrel-convert [--format FORMAT] [--report] [--] INPUT OUTPUT\n"
    "  kestrel-convert open [--] PATH\n"
    "  kestrel-convert save [--report] [--] PATH < request.json\n"
    "  kestrel-convert check [--format FORMAT] [--] INPUT\n"
    "  kestrel-convert --help\n";

constexpr const char* kHelp =
    "kestrel-convert converts a robot controller's I/O label list between the controller's\n"
    "label file (Labels.jsn) and an I/O mapping workbook (.xlsx, .xlsm).\n"
    "\n"
    "  kestrel-convert [--format FORMAT] [--report] [--] INPUT OUTPUT\n"
    "      Reads INPUT (a .jsn label file; any other name is read as a workbook) and writes\n"
    "      OUTPUT in the form its extension names: .jsn writes a label file, .xlsx a workbook\n"
    "      filled from the word-numbered template, or from the byte-numbered one when FORMAT\n"
    "      ends in _Byte. FORMAT is one of 20_Word (the default), 20_Byte, 64_Word, 64_Byte.\n"
    "\n"
    "  kestrel-convert open PATH\n"
    "      Prints the label rows read from PATH as one line of JSON.\n"
    "\n"
    "  kestrel-convert save [--report] PATH\n"
    "      Reads one save request from standard input, a JSON object such as\n"
    "      {\"ext\":\"xlsx\",\"format\":\"20_Word\",\"rows\":[...]}, and writes PATH from it.\n"
    "\n"
    "  kestrel-convert check [--format FORMAT] INPUT\n"
    "      Writes nothing. Tells what converting INPUT would not keep: a label file is checked\n"
    "      as the workbook of FORMAT that it would become, a workbook as the label file it\n"
    "      would become. Prints one line per finding (below) and exits with 0 when the output\n"
    "      would hold every label as its own and there is no finding, 1 when there is one.\n"
    "\n"
    "A lone -- ends the options, so that a file whose name begins with -- can be named.\n"
    "\n"
    "Outputs are written to a temporary file beside the target and moved over it only when\n"
    "complete, so a failed or interrupted conversion leaves an existing file as it was. A\n"
    "target that is a symbolic link stays one: the file it points to is replaced.\n"
    "\n"
    "Labels that the output does not hold as labels of their own are named in warning lines\n"
    "on standard error, one line per reason: labels the template has no row for (analog\n"
    "labels; in the byte-numbered template bits 2048 to 2559), labels inside the merged rows\n"
    "of a word above them, bytes and words folded into a bit row's description, and rows whose kind is\n"
    "none of the eleven (left out of label files too). The output is still written.\n"
    "\n"
    "--report prints these labels on standard output, one line each, fields separated by a tab:\n"
    "    KIND  INDEX  noRow | unknownKind\n"
    "    KIND  INDEX  covered | folded  BY-KIND  BY-INDEX    (the covering word; the bit row)\n"
    "check prints the same lines, then these, the name checks counting every row as included:\n"
    "    KIND  INDEX  tooLong  LENGTH  LIMIT     (a name longer than FORMAT's leading number)\n"
    "    KIND  INDEX  duplicateName  NAME        (a name that another row also has)\n"
    "    KIND  INDEX  duplicateAddress  COUNT    (COUNT rows share this kind and index)\n"
    "Tabs, line breaks and other control characters inside a field are shown escaped (\\t).\n"
    "\n"
    "Exit status: 0 on success; 1 when the conversion fails, with the reason on standard\n"
    "error, or when check finds something; 2 on wrong usage; 130, 143 or 129 when interrupted\n"
    "by SIGINT, SIGTERM or SIGHUP; on Windows 130 for Ctrl+C or Ctrl+Break and 129 when the\n"
    "console window is closed.\n";

// The one piece of process-wide state: a stop handler can reach nothing else. It names the
// temporary file of the save in progress, if any.
kestrel::TempFileGuard g_temp_file;

int usage_error() {
    std::string_view usage = kUsage;
    usage.remove_suffix(1);
    kestrel::convert::write_error_line(usage);
    return 2;
}

int fail(const std::string& text) {
    kestrel::convert::write_error_line(one_line(text));
    return 1;
}

// Ends standard output; a failure to write it fails the conversion.
int finish_output() {
    kestrel::Status finished = kestrel::convert::finish_output();
    return finished ? 0 : fail(finished.error().text);
}

// The warnings always; the account's lines on standard output when report_lines asks for them.
int save_request(const std::string& target, const kestrel::Json& request, bool report_lines) {
    kestrel::SaveReport report;
    kestrel::Status saved = kestrel::safe_save(
        target, [&](kestrel::OutFile& file) { return kestrel::save_labels(file, request, &report); }, &g_temp_file);
    if (!saved) return fail(saved.error().text);
    for (const std::string& line : warning_lines(report)) kestrel::convert::write_error_line(line);
    if (!report_lines) return 0;
    kestrel::convert::write_output(account_lines(report));
    return finish_output();
}

// A command line once its options are taken apart.
struct Command {
    std::string name;  // "convert", "open", "save" or "check"
    std::string format{kestrel::kDefaultFormat};
    bool report = false;
    std::vector<std::string> paths;
};

// Nothing for wrong usage. The first argument names the command when it is open, save or check;
// "--" before it makes a file of that name the conversion's input.
std::optional<Command> parse_command(const std::vector<std::string>& args) {
    Command command;
    std::size_t first = 0;
    command.name = "convert";
    if (!args.empty() && (args[0] == "open" || args[0] == "save" || args[0] == "check")) {
        command.name = args[0];
        first = 1;
    }
    const bool takes_format = command.name == "convert" || command.name == "check";
    const bool takes_report = command.name == "convert" || command.name == "save";
    bool options_ended = false;
    for (std::size_t i = first; i < args.size(); ++i) {
        if (options_ended) {
            command.paths.push_back(args[i]);
        } else if (args[i] == "--") {
            options_ended = true;
        } else if (args[i] == "--format" && takes_format) {
            if (i + 1 == args.size()) return std::nullopt;
            command.format = args[++i];
        } else if (args[i] == "--report" && takes_report) {
            command.report = true;
        } else if (args[i].rfind("--", 0) == 0) {
            return std::nullopt;
        } else {
            command.paths.push_back(args[i]);
        }
    }
    if (command.paths.size() != (command.name == "convert" ? 2u : 1u)) return std::nullopt;
    return command;
}

// `check`: a label file is checked as the workbook of the format, a workbook as the label file,
// the two directions of a conversion. Findings go to standard output; exit 1 when there is one.
int check_file(const std::string& input, const std::string& format) {
    kestrel::Result<kestrel::Json> rows = kestrel::open_labels(input);
    if (!rows) return fail(rows.error().text);
    const std::vector<kestrel::convert::Finding> findings =
        kestrel::convert::name_and_address_findings(rows.value(), kestrel::convert::name_limit(format));
    const bool shared_addresses =
        std::any_of(findings.begin(), findings.end(), [](const auto& f) { return f[2] == "duplicateAddress"; });

    kestrel::Json request = kestrel::Json::object();
    request["ext"] = kestrel::is_label_file_path(input) ? "xlsx" : "jsn";
    request["format"] = format;
    // A workbook save refuses rows that share an address; the account is made without the later ones.
    request["rows"] =
        shared_addresses ? kestrel::convert::first_row_of_each_address(rows.value()) : std::move(rows.value());
    kestrel::Result<kestrel::SaveReport> report = kestrel::check_labels(request);

    std::string out = report ? account_lines(report.value()) : std::string();
    for (const kestrel::convert::Finding& finding : findings) out += fields_line(finding);
    kestrel::convert::write_output(out);
    if (int failed = finish_output()) return failed;
    // A save that would fail for another reason (a text longer than a cell holds) says why.
    if (!report) return fail(report.error().text);
    return out.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    kestrel::convert::keep_freed_memory();
    kestrel::convert::remove_on_stop(g_temp_file);
    const std::vector<std::string> args = kestrel::convert::command_arguments(argc, argv);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kestrel::convert::write_output(kHelp);
        return finish_output();
    }
    std::optional<Command> command = parse_command(args);
    if (!command) return usage_error();

    if (command->name == "open") {
        const std::string& path = command->paths[0];
        if (kestrel::is_label_file_path(path)) {
            // The rows' text straight from the label file's: a large file's rows are never made.
            kestrel::Result<std::vector<std::string>> text = kestrel::read_label_file_compact(path);
            if (!text) return fail(text.error().text);
            bool written = true;
            for (const std::string& block : text.value()) written = written && kestrel::convert::write_output(block);
            if (written) kestrel::convert::write_output("\n");
            if (int failed = finish_output()) return failed;
            kestrel::convert::exit_now(0);
        }
        // The same for a workbook: each sheet's rows become text on the thread that read the sheet.
        kestrel::Result<std::string> text = kestrel::workbook::read_workbook_text(path);
        if (!text) return fail(text.error().text);
        if (kestrel::convert::write_output(text.value())) kestrel::convert::write_output("\n");
        if (int failed = finish_output()) return failed;
        kestrel::convert::exit_now(0);
    }
    if (command->name == "save") {
        kestrel::Result<std::string> input = kestrel::convert::read_standard_input();
        if (!input) return fail(input.error().text);
        kestrel::Result<kestrel::Json> request = kestrel::parse_json(input.value());
        if (!request) return fail(request.error().text);
        // Done either way: freeing a large request's rows one by one would only delay the exit.
        kestrel::convert::exit_now(save_request(command->paths[0], request.value(), command->report));
    }
    if (command->name == "check") kestrel::convert::exit_now(check_file(command->paths[0], command->format));

    kestrel::Result<kestrel::Json> rows = kestrel::open_labels(command->paths[0]);
    if (!rows) return fail(rows.error().text);
    kestrel::Json request = kestrel::Json::object();
    request["ext"] = kestrel::lower_extension(command->paths[1]);
    request["format"] = command->format;
    request["rows"] = std::move(rows.value());
    kestrel::convert::exit_now(save_request(command->paths[1], request, command->report));
}
