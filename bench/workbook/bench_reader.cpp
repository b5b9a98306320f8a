// Reading workbooks: the fully filled word-numbered workbook (from memory and from a file) and
// the empty template, with the package layer's share of the time.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "filled_workbook.h"
#include "workbook/cells.h"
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
        auto result = kestrel::read_workbook_bytes(bytes);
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
        auto result = kestrel::read_workbook(path.string());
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
        auto package = kestrel::workbook::load_package_bytes(bytes);
        auto sheets = kestrel::workbook::load_sheets(package.value());  // every column kept
        benchmark::DoNotOptimize(sheets);
    }
}
BENCHMARK(LoadFilledSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

void ReadEmptyTemplate(benchmark::State& state) {
    const auto bytes = kestrel::template_workbook(kestrel::TemplateKind::WordNumbered);
    for (auto _ : state) {
        auto result = kestrel::read_workbook_bytes(bytes);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(ReadEmptyTemplate)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);

}  // namespace

int main(int argc, char** argv) {
    // `kestrel_bench_workbook --write-filled PATH` saves the filled workbook for other tools.
    if (argc == 3 && std::string(argv[1]) == "--write-filled") {
        std::ofstream(argv[2], std::ios::binary) << filled();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
