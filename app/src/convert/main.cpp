// kestrel-convert: converts between the controller's label file and the I/O mapping workbook
// without a window, for batch work. It speaks the desktop application's texts.

#include <unistd.h>

#include "main/label_model.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "generator-window/safe_save.h"
#include "handlers/generator.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  kestrel-convert INPUT OUTPUT [--format FORMAT]\n"
    "  kestrel-convert open PATH\n"
    "  kestrel-convert save PATH < request.json\n"
    "  kestrel-convert --help\n";

constexpr const char* kHelp =
    "kestrel-convert converts a robot controller's I/O label list between the controller's\n"
    "label file (Labels.jsn) and an I/O mapping workbook (.xlsx, .xlsm).\n"
    "\n"
    "  kestrel-convert INPUT OUTPUT [--format FORMAT]\n"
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
    "Outputs are written to a temporary file beside the target and moved over it only when\n"
    "complete, so a failed conversion leaves an existing file as it was.\n"
    "\n"
    "Exit status: 0 on success; 1 when the conversion fails, with the reason on standard\n"
    "error; 2 on wrong usage.\n";

int usage_error() {
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const std::string& text) {
    std::string line = text + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
}

// The rows as one line of compact JSON, written out in blocks as it is laid out, so that the
// text of a large file is never held whole beside its rows.
bool write_rows_line(const kestrel::Json& rows) {
    const auto put = [](std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    };
    return kestrel::write_compact_json(rows, put) && put("\n");
}

int save_request(const std::string& target, const kestrel::Json& request) {
    kestrel::Status saved = kestrel::safe_save(target, [&](kestrel::OutFile& file) {
        return kestrel::save_labels(file, request);
    });
    return saved ? 0 : fail(saved.error().text);
}

std::string lower_extension(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return "";
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }

    if (args.size() == 2 && args[0] == "open") {
        kestrel::Result<kestrel::Json> rows = kestrel::open_labels(args[1]);
        if (!rows) return fail(rows.error().text);
        if (!write_rows_line(rows.value())) return fail("could not write to standard output");
        if (std::fflush(stdout) != 0) return fail("could not write to standard output");
        // Everything is written: freeing a large file's rows one by one would only delay the exit.
        std::_Exit(0);
    }

    if (args.size() == 2 && args[0] == "save") {
        std::string input(std::istreambuf_iterator<char>(std::cin), {});
        kestrel::Result<kestrel::Json> request = kestrel::parse_json(input);
        if (!request) return fail(request.error().text);
        return save_request(args[1], request.value());
    }

    std::vector<std::string> paths;
    std::string format(kestrel::kDefaultFormat);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--format") {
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
    request["ext"] = lower_extension(paths[1]);
    request["format"] = format;
    request["rows"] = std::move(rows.value());
    return save_request(paths[1], request);
}
