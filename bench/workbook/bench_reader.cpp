// Reading workbooks: the fully filled word-numbered workbook (from memory and from a file) and
// the empty template, with the package layer's share of the time; then the same file read with
// openpyxl, as the conversion benchmark's openpyxl script reads it, beside ours.
//
//   kestrel_bench_workbook [benchmark flags]      timings, then the side-by-side table
//   kestrel_bench_workbook --write-filled PATH    saves the filled workbook for other tools
//   kestrel_bench_workbook --read-once PATH       one read of PATH, for the peak-memory figure

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "filled_workbook.h"
#include "side_by_side.h"
#include "workbook/detail/package/zip_read.h"
#include "workbook/detail/reader/load_sheets.h"
#include "workbook/reader.h"
#include "templates/templates.h"

namespace {

const std::string& filled() {
    static const std::string bytes = [] {
        auto made = kestrel::bench::filled_word_workbook();
        if (!made.ok()) {
            std::fprintf(stderr, "cannot fill the template: %s\n", made.error().text.c_str());
            std::abort();
        }
        return made.value();
    }();
    return bytes;
}

// The fastest repetition: on a busy machine the other statistics mostly measure the neighbours.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::span<const std::uint8_t> as_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void ReadFilledWordWorkbook(benchmark::State& state) {
    const auto bytes = as_span(filled());
    std::size_t rows = 0;
    for (auto _ : state) {
        auto result = kestrel::workbook::read_workbook_bytes(bytes);
        if (!result.ok()) state.SkipWithError(result.error().text.c_str());
        rows = result.ok() ? result.value().size() : 0;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["package_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(ReadFilledWordWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

void ReadFilledWordWorkbookFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "kestrel-bench-filled-word.xlsx";
    std::ofstream(path, std::ios::binary) << filled();
    for (auto _ : state) {
        auto result = kestrel::workbook::read_workbook(path.string());
        if (!result.ok()) state.SkipWithError(result.error().text.c_str());
        benchmark::DoNotOptimize(result);
    }
    std::filesystem::remove(path);
}
BENCHMARK(ReadFilledWordWorkbookFile)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

// Inflating, parsing and collecting the cells of every sheet, without the label rules.
void LoadFilledSheets(benchmark::State& state) {
    const auto bytes = as_span(filled());
    for (auto _ : state) {
        auto package = kestrel::workbook::package::load_package_bytes(bytes);
        auto sheets = kestrel::workbook::reader::load_sheets(package.value());  // every column kept
        benchmark::DoNotOptimize(sheets);
    }
}
BENCHMARK(LoadFilledSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

void ReadEmptyTemplate(benchmark::State& state) {
    const auto bytes = kestrel::template_workbook(kestrel::TemplateKind::WordNumbered);
    for (auto _ : state) {
        auto result = kestrel::workbook::read_workbook_bytes(bytes);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ReadEmptyTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

struct PeerRead {
    std::optional<double> seconds;   // the fastest read
    std::optional<double> peak_mib;  // the peak memory of that run's process
};

// The openpyxl script prints the seconds its read took, from after its imports.
PeerRead openpyxl_read(const std::string& path, int runs) {
    PeerRead peer;
    for (int i = 0; i < runs; ++i) {
        const auto run = kestrel::bench::run_child({KESTREL_BENCH_PYTHON, KESTREL_OPENPYXL_SCRIPT, "read", path});
        if (!run.ok) {
            std::fprintf(stderr, "openpyxl read failed (is python3-openpyxl installed?)\n");
            return {};
        }
        const double seconds = std::strtod(run.output.c_str(), nullptr);
        if (!peer.seconds || seconds < *peer.seconds) peer = {seconds, run.peak_mib};
    }
    return peer;
}

}  // namespace

int main(int argc, char** argv) {
    // `kestrel_bench_workbook --write-filled PATH` saves the filled workbook for other tools.
    if (argc == 3 && std::string(argv[1]) == "--write-filled") {
        std::ofstream(argv[2], std::ios::binary) << filled();
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--read-once") {
        auto rows = kestrel::workbook::read_workbook(argv[2]);
        return rows.ok() && rows.value().size() == 10496 + 768 ? 0 : 1;
    }

    // The processes that measure peak memory go first: a child starts out with the resident size
    // of the process that spawned it, so this one must not yet hold the workbook.
    const auto path = std::filesystem::temp_directory_path() / "kestrel-bench-filled-word-peer.xlsx";
    std::optional<double> ours_peak;
    PeerRead peer;
    if (kestrel::bench::run_child({"/proc/self/exe", "--write-filled", path.string()}).ok) {
        if (auto once = kestrel::bench::run_child({"/proc/self/exe", "--read-once", path.string()}); once.ok)
            ours_peak = once.peak_mib;
        peer = openpyxl_read(path.string(), 3);
    }
    std::filesystem::remove(path);

    kestrel::bench::RepeatedArguments args(argc, argv, 5);
    benchmark::Initialize(&args.argc(), args.argv());
    if (benchmark::ReportUnrecognizedArguments(args.argc(), args.argv())) return 1;
    kestrel::bench::FastestRuns runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();

    namespace side = kestrel::bench;
    char title[160];
    std::snprintf(title, sizeof title,
                  "Filled word-numbered workbook (%zu KB, 11,264 labels); fastest repetition of each, one run",
                  filled().size() / 1000);
    side::print_heading(title, "openpyxl");
    side::print_time_line("read from a file", runs.seconds("ReadFilledWordWorkbookFile"), peer.seconds);
    side::print_memory_line("peak memory, read (process)", ours_peak, peer.peak_mib);
    return 0;
}
