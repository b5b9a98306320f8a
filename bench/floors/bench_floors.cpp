// Our whole processes beside the floor of the same work (what a program doing only the
// unavoidable part takes) and beside the fastest native peers, measured in one run:
//   - reading the fully filled word-numbered workbook (`kestrel-convert open`) against libzip and
//     libdeflate inflating its sheets and shared strings with one pass over the text;
//   - opening the empty template against a process that does nothing but start;
//   - saving every slot of the word-numbered template (`kestrel-convert save` < request) against
//     libdeflate deflating the same sheet XML, and against libxlsxwriter writing the same cells;
//     a save with no rows;
//   - opening a label file of 100,000 rows against reading it with one memchr pass, and against
//     simdjson's and RapidJSON's DOM parse and compact dump.
// Every process runs once a round, in a new random order each round; the table shows medians.
//
//   kestrel_bench_floors [--runs N] [--work DIR]   (9 runs; DIR is made under /tmp and removed)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../workbook/filled_workbook.h"
#include "labels/label_file.h"
#include "labels/label_model.h"
#include "templates/templates.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"

// Prepares input files in a work folder, then starts each competing program as a process of its
// own, many times over, and prints a table of median times and peak memory. The inputs come first
// because some are derived: a full save is run once, and its sheets and cells become the input of
// the write floor and the libxlsxwriter peer. A map from name to command line then drives a
// warm-up, the shuffled rounds and the medians, and the table looks its figures up by those same
// names. Any failing step ends the whole run, so a table is printed only when all processes
// succeeded.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using kestrel::Json;

// Never returns, which lets callers use a result right after testing it, with no error path of
// their own.
[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "kestrel_bench_floors: %s\n", what.c_str());
    std::exit(1);
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + path.string());
}

// The save request of the conversion benchmark: every I/O bit slot of the word-numbered template
// (10,496) and every variable (768) with a label and a description.
Json full_rows() {
    struct Range {
        std::uint32_t first, count;
    };
    // The counts add up to 5248 per direction, 10,496 for both; the 768 variables bring the
    // request to the 11,264 labels named in the table.
    constexpr Range kIoRanges[] = {{0, 128}, {512, 2048}, {6656, 2048}, {12800, 1024}};
    Json rows = Json::array();
    for (const char* direction : {"Input", "Output"})
        for (const Range& range : kIoRanges)
            for (std::uint32_t a = range.first; a < range.first + range.count; ++a) {
                const std::string n = std::to_string(a);
                rows.push_back(kestrel::make_row(std::string(direction) + "Bit", a,
                                                 std::string(direction) + "_signal_" + n, "Description of " + n, ""));
            }
    for (const char* kind : {"BVar", "RVar", "DVar"})
        for (std::uint32_t i = 0; i < 256; ++i)
            rows.push_back(kestrel::make_row(kind, i, std::string(kind) + "_" + std::to_string(i),
                                             "Variable remark " + std::to_string(i), ""));
    return rows;
}

// Takes the rows by value and moves them in, so a temporary argument is not copied. An empty array
// still gives a "rows" key, holding [].
std::string save_request(Json rows) {
    Json request = Json::object();
    request["ext"] = "xlsx";
    request["format"] = "20_Word";
    request["rows"] = std::move(rows);
    return request.dump();
}

// The label file benchmark's file of 100,000 rows.
std::string label_file_100k() {
    Json rows = Json::array();
    for (std::size_t i = 0; i < 100000; ++i) {
        // The remainder picks the kind and the quotient the index, so no pair of kind and index
        // repeats. With five kinds, for example, row 7 would be the third kind (7 % 5 = 2) at
        // index 1 (7 / 5).
        const kestrel::LabelKind kind = kestrel::kKindOrder[i % kestrel::kKindOrder.size()];
        const std::uint64_t index = i / kestrel::kKindOrder.size();
        const std::string id(kestrel::kind_id(kind));
        // The description mixes Chinese and ASCII text, so the programs under test also meet
        // multi-byte UTF-8.
        rows.push_back(kestrel::make_row(id, index, "LABEL_" + std::to_string(i),
                                         "설명 description " + std::to_string(i),
                                         id + "[" + std::to_string(index) + "]"));
    }
    return kestrel::label_file_text(rows);
}

struct Run {
    double seconds = 0;
    double peak_mib = 0;
};

// One whole process, no shell, started and measured by the small measuring program: standard
// input from a file (or /dev/null), output to /dev/null.
Run run_process(const std::vector<std::string>& argv, const std::string& input) {
    int report[2];
    // Both pipe ends close on exec. The copy that dup2 makes at 3 does not inherit that flag, so
    // it is the one end the started program keeps.
    if (pipe2(report, O_CLOEXEC) != 0) die("cannot make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    std::vector<std::string> command = {KESTREL_MEASURE};
    command.insert(command.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    // These pointers lead into the strings of command, which must stay alive and unchanged until
    // the spawn. The null that follows ends the list, as exec requires.
    for (const std::string& arg : command) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end: while it is open, the read loop below would never
    // see the end of the pipe.
    close(report[1]);
    if (spawned != 0) die("cannot start " + command[0]);
    std::string text;
    char chunk[256];
    // A zero-length read means that the writers are gone. An interrupted read is tried again; any
    // other error ends the loop, and a report left incomplete is caught by the parse below.
    for (ssize_t got; (got = read(report[0], chunk, sizeof chunk)) != 0;) {
        if (got > 0)
            text.append(chunk, static_cast<std::size_t>(got));
        else if (errno != EINTR)
            break;
    }
    close(report[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, so the child cannot block on a full pipe while the
    // parent waits for it. It also reaps the child.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) die("wait failed");
    int code = -1;
    double seconds = 0;
    long peak_kib = 0;
    // Two exit codes count: that of the measuring program, from waitpid, and the one in its
    // report. A report of "0 0.0125 20480" passes and becomes 0.0125 seconds and 20 MiB.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%d %lf %ld", &code, &seconds, &peak_kib) != 3 || code != 0)
        die(argv[0] + " " + argv.back() + " failed");
    return {seconds, static_cast<double>(peak_kib) / 1024.0};
}

// The worksheets of a saved workbook, inflated, each into a file of its own.
std::vector<std::string> extract_sheets(const fs::path& xlsx, const fs::path& dir) {
    int error = 0;
    zip_t* archive = zip_open(xlsx.c_str(), ZIP_RDONLY, &error);
    if (!archive) die("cannot open " + xlsx.string());
    std::vector<std::string> paths;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // Other parts of the package, such as styles and shared strings, are passed over.
        if (!std::string_view(stat.name).starts_with("xl/worksheets/sheet")) continue;
        std::string text(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // An error (-1) and a short read both differ from the expected size, so a partly inflated
        // sheet never becomes floor input.
        if (!file || zip_fread(file, text.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
            die("cannot inflate");
        zip_fclose(file);
        // Only the last path component is kept, so xl/worksheets/sheet1.xml lands directly in the
        // folder as sheet1.xml.
        const fs::path path = dir / fs::path(stat.name).filename();
        write_file(path, text);
        paths.push_back(path.string());
    }
    // The archive was only read, so it is closed without writing anything back.
    zip_discard(archive);
    return paths;
}

// Keeps a value on one line and within one tab-separated field. The backslash is doubled as well,
// so a real tab (\t) stays distinct from a backslash followed by a t (\\t).
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Every sheet's values and merged ranges of a saved workbook, for libxlsxwriter to write anew.
void write_cell_list(const fs::path& xlsx, const fs::path& out) {
    namespace wb = kestrel::workbook;
    auto package = wb::package::load_package_file(xlsx.string());
    if (!package) die(package.error().text);
    auto sheets = wb::reader::load_sheets(package.value());
    if (!sheets) die(sheets.error().text);
    std::string text;
    // One record a line, its first field telling the kind: S opens a sheet, and the M (merged
    // range), N (number) and T (text) lines after it belong to that sheet until the next S. Merged
    // ranges come before the cells.
    for (const wb::reader::LoadedSheet& sheet : sheets.value()) {
        text += "S\t" + escaped(sheet.entry.name) + "\n";
        for (const auto& range : sheet.cells.merged)
            text += "M\t" + std::to_string(range.first.row) + "\t" + std::to_string(range.first.col) + "\t" +
                    std::to_string(range.last.row) + "\t" + std::to_string(range.last.col) + "\n";
        for (const auto& cell : sheet.cells.cells) {
            const auto& value = cell.value;
            const std::string at = std::to_string(cell.ref.row) + "\t" + std::to_string(cell.ref.col) + "\t";
            // Numbers stay numbers; every other kind that is not empty goes out as text. Empty
            // cells get no line.
            if (value.kind == wb::sheet::CellValueKind::Number)
                text += "N\t" + at + wb::sheet::format_number(value.number) + "\n";
            else if (value.kind != wb::sheet::CellValueKind::Empty)
                text += "T\t" + at + escaped(wb::sheet::cell_text(value)) + "\n";
        }
    }
    write_file(out, text);
}

// A command to compare, with its measurements. An empty input path means /dev/null; runs gains one
// entry a round.
struct Process {
    std::vector<std::string> argv;
    std::string input;
    std::vector<Run> runs;
};

// Takes a copy because it sorts. Nine values give the fifth, four give the mean of the second and
// third; the list must not be empty, which the minimum of one round ensures.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    fs::path work;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option without its value falls through to the usage message. atoi gives 0 for text
        // that is no number, and max turns that into one round.
        if (arg == "--runs" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--work" && i + 1 < argc)
            work = argv[++i];
        else
            die("usage: kestrel_bench_floors [--runs N] [--work DIR]");
    }
    // Noted before the path is filled in: it decides at the end whether the folder is removed. A
    // folder given with --work is kept.
    const bool own_work = work.empty();
    if (own_work) {
        char pattern[] = "/tmp/kestrel-floors-XXXXXX";
        if (!mkdtemp(pattern)) die("cannot make a work folder");
        work = pattern;
    }
    // Creates the work folder too when it is missing, so this must precede the first file written.
    fs::create_directories(work / "sheets");

    auto filled = kestrel::bench::filled_word_workbook();
    if (!filled) die(filled.error().text);
    write_file(work / "filled.xlsx", filled.value());
    const auto empty = kestrel::template_workbook(kestrel::TemplateKind::WordNumbered);
    write_file(work / "empty.xlsx", std::string_view(reinterpret_cast<const char*>(empty.data()), empty.size()));
    write_file(work / "request-full.json", save_request(full_rows()));
    write_file(work / "request-empty.json", save_request(Json::array()));
    const std::string labels = label_file_100k();
    write_file(work / "Labels.jsn", labels);

    const std::string convert = KESTREL_CONVERT;
    const std::string w = work.string() + "/";
    // This run's figures are dropped; its output is what matters. Deriving the sheets and the cell
    // list from it gives the floor and the peer the same content to write as the measured save.
    run_process({convert, "save", w + "saved.xlsx"}, w + "request-full.json");
    std::vector<std::string> sheets = extract_sheets(work / "saved.xlsx", work / "sheets");
    std::uintmax_t sheet_bytes = 0;
    for (const std::string& sheet : sheets) sheet_bytes += fs::file_size(sheet);
    write_cell_list(work / "saved.xlsx", work / "cells.tsv");
    // The output path comes first, then however many sheets the saved workbook had.
    std::vector<std::string> floor_write = {KESTREL_FLOOR_WRITE, w + "floor-write.bin"};
    floor_write.insert(floor_write.end(), sheets.begin(), sheets.end());

    // The names are keys for the lookups below. A misspelt name in figure or ratio would not fail
    // but add a zero entry to the map, so a rename has to be made in both places.
    std::map<std::string, Process> processes = {
        {"read", {{convert, "open", w + "filled.xlsx"}, "", {}}},
        {"read floor", {{KESTREL_FLOOR_READ, w + "filled.xlsx"}, "", {}}},
        {"open empty", {{convert, "open", w + "empty.xlsx"}, "", {}}},
        {"nothing", {{KESTREL_NOTHING}, "", {}}},
        {"save", {{convert, "save", w + "out-full.xlsx"}, w + "request-full.json", {}}},
        {"save empty", {{convert, "save", w + "out-empty.xlsx"}, w + "request-empty.json", {}}},
        {"write floor", {floor_write, "", {}}},
        {"xlsxwriter", {{KESTREL_PEER_XLSXWRITER, w + "cells.tsv", w + "xlsxwriter.xlsx"}, "", {}}},
        {"label file", {{convert, "open", w + "Labels.jsn"}, "", {}}},
        {"label floor", {{KESTREL_FLOOR_LABEL_FILE, w + "Labels.jsn"}, "", {}}},
        {"simdjson", {{KESTREL_PEER_SIMDJSON, w + "Labels.jsn"}, "", {}}},
        {"rapidjson", {{KESTREL_PEER_RAPIDJSON, w + "Labels.jsn"}, "", {}}},
    };
    std::vector<std::string> order;
    for (auto& [name, process] : processes) {
        order.push_back(name);
        // The result is discarded.
        run_process(process.argv, process.input);  // a warm-up: files in the page cache, libraries loaded
    }
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < rounds; ++round) {
        // Shuffling every round spreads a slow spell or a drift of the machine over all processes,
        // instead of charging it to whichever has a fixed place in the sequence.
        std::shuffle(order.begin(), order.end(), random);
        for (const std::string& name : order) {
            Process& process = processes.at(name);
            process.runs.push_back(run_process(process.argv, process.input));
        }
    }

    std::map<std::string, double> ms, mib;
    for (auto& [name, process] : processes) {
        std::vector<double> seconds, peaks;
        for (const Run& run : process.runs) {
            // Seconds become milliseconds here, the unit of everything in ms.
            seconds.push_back(run.seconds * 1e3);
            peaks.push_back(run.peak_mib);
        }
        ms[name] = median(seconds);
        mib[name] = median(peaks);
    }
    const auto figure = [&](const std::string& name) {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f ms, %.1f MiB", ms[name], mib[name]);
        return std::string(text);
    };
    // Divides median by median, not run by run: 30 ms against 60 ms gives 0.50.
    const auto ratio = [&](const std::string& ours, const std::string& other) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", ms[ours] / ms[other]);
        return std::string(text);
    };

    // Keeps the first field, the one-minute average: "0.42 0.38 0.30 1/200 999" is cut to "0.42".
    // The question mark stays where the file cannot be opened.
    char load[64] = "?";
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(load, sizeof load, f)) load[0] = '\0';
        std::fclose(f);
        if (char* space = std::strchr(load, ' ')) *space = '\0';
    }
    const std::time_t now = std::time(nullptr);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::printf(
        "\nWhole processes, medians of %d interleaved runs, %s, load average %s; ratios are ours divided by "
        "the other (below 1: ours is faster)\n\n",
        rounds, when, load);
    std::printf("| Work | Ours | Floor | Ours / floor | Peer | Ours / peer |\n|---|---|---|---|---|---|\n");
    std::printf("| Read the full workbook (11,264 labels, `open`) | %s | %s | %s | | |\n", figure("read").c_str(),
                figure("read floor").c_str(), ratio("read", "read floor").c_str());
    // Shown as a difference, unlike the full workbook's ratio: subtracting the median of a process
    // that only starts leaves the time beyond starting up.
    std::printf("| Open the empty template | %s | %s (a process that only starts) | +%.1f ms | | |\n",
                figure("open empty").c_str(), figure("nothing").c_str(), ms["open empty"] - ms["nothing"]);
    // The size is that of the inflated sheets, in units of a million bytes, not of the compressed
    // workbook.
    std::printf(
        "| Write the full workbook (`save` < request, %.2f MB of sheet XML) | %s | %s | %s | libxlsxwriter %s | %s |\n",
        static_cast<double>(sheet_bytes) / 1e6, figure("save").c_str(), figure("write floor").c_str(),
        ratio("save", "write floor").c_str(), figure("xlsxwriter").c_str(), ratio("save", "xlsxwriter").c_str());
    std::printf("| Save with no rows | %s | %s (a process that only starts) | +%.1f ms | | |\n",
                figure("save empty").c_str(), figure("nothing").c_str(), ms["save empty"] - ms["nothing"]);
    std::printf("| Open a 100,000-row label file (%.1f MB) | %s | %s | %s | simdjson %s | %s |\n",
                static_cast<double>(labels.size()) / 1e6, figure("label file").c_str(), figure("label floor").c_str(),
                ratio("label file", "label floor").c_str(), figure("simdjson").c_str(),
                ratio("label file", "simdjson").c_str());
    // A second peer for the row above, so the columns for our own figures and the floor stay
    // blank.
    std::printf("| | | | | RapidJSON %s | %s |\n", figure("rapidjson").c_str(),
                ratio("label file", "rapidjson").c_str());
    // Turns MiB back into bytes before dividing: a peak of 30 MiB for a file of 10,485,760 bytes
    // would print 3.00.
    std::printf("\nLabel file peak memory: %.2f times the file's size\n",
                mib["label file"] * 1048576.0 / static_cast<double>(labels.size()));
    if (own_work) fs::remove_all(work);
    return 0;
}
