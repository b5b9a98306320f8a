// Reading and writing a label file of 100,000 rows, beside nlohmann-json doing the same with the
// same text: parsing it and writing it back out.
//
//   bench_label_file [benchmark flags]       timings, then the side-by-side table
//   bench_label_file --once ours|peer FILE   one opening of FILE, for the peak-memory figures
//   bench_label_file --write FILE            writes the label file of 100,000 rows
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "json/writer.h"
#include "labels/label_file.h"
#include "side_by_side.h"

namespace {

kestrel::Json sample_rows(std::size_t count) {
    kestrel::Json rows = kestrel::Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        kestrel::LabelKind kind = kestrel::kKindOrder[i % kestrel::kKindOrder.size()];
        std::uint64_t index = i / kestrel::kKindOrder.size();
        std::string id(kestrel::kind_id(kind));
        rows.push_back(kestrel::make_row(id, index, "LABEL_" + std::to_string(i),
                                         "설명 description " + std::to_string(i),
                                         id + "[" + std::to_string(index) + "]"));
    }
    return rows;
}

const kestrel::Json& rows_100k() {
    static const kestrel::Json rows = sample_rows(100000);
    return rows;
}

const std::string& text_100k() {
    static const std::string text = kestrel::label_file_text(rows_100k());
    return text;
}

// Opening a label file ends in the rows as compact JSON, laid out block by block as
// kestrel-convert open writes them; the blocks are counted, not kept.
std::size_t write_out(const kestrel::Json& rows) {
    std::size_t bytes = 0;
    kestrel::write_compact_json(rows, [&](std::string_view block) {
        bytes += block.size();
        return true;
    });
    return bytes;
}

std::string open_ours(std::string_view text) {
    kestrel::Result<kestrel::Json> rows = kestrel::parse_label_file(text);
    if (!rows.ok()) return {};
    return std::to_string(write_out(rows.value()));
}

std::string open_peer(std::string_view text) { return kestrel::Json::parse(text).dump(); }

void BM_WriteLabelFile(benchmark::State& state) {
    const kestrel::Json& rows = rows_100k();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = kestrel::label_file_text(rows);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_WriteLabelFile)->Unit(benchmark::kMillisecond);

void BM_ReadLabelFile(benchmark::State& state) {
    const std::string& text = text_100k();
    for (auto _ : state) {
        kestrel::Result<kestrel::Json> rows = kestrel::parse_label_file(text);
        if (!rows.ok() || rows.value().size() != 100000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadLabelFile)->Unit(benchmark::kMillisecond);

void BM_OpenLabelFile(benchmark::State& state) {
    const std::string& text = text_100k();
    for (auto _ : state) {
        std::string rows = open_ours(text);
        if (rows.empty()) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_OpenLabelFile)->Unit(benchmark::kMillisecond);

// The peer: nlohmann-json on the same text.
void BM_PeerParse(benchmark::State& state) {
    const std::string& text = text_100k();
    for (auto _ : state) {
        kestrel::Json value = kestrel::Json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_PeerParse)->Unit(benchmark::kMillisecond);

void BM_PeerParseDump(benchmark::State& state) {
    const std::string& text = text_100k();
    for (auto _ : state) {
        std::string out = open_peer(text);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_PeerParseDump)->Unit(benchmark::kMillisecond);

// Writing the same file's value back out, indented as the label file is.
void BM_PeerDumpIndented(benchmark::State& state) {
    const kestrel::Json value = kestrel::Json::parse(text_100k());
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string out = value.dump(2);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
BENCHMARK(BM_PeerDumpIndented)->Unit(benchmark::kMillisecond);

// Reads the whole file, then opens it as ours or as the peer; exits 0 on success.
int open_once(const std::string& who, const std::string& path) {
    if (who == "ours") {
        // As kestrel-convert open does it: the guarded read, which lets the text go once the
        // rows are built, then the rows written out in blocks.
        kestrel::Result<kestrel::Json> rows = kestrel::read_label_file(path);
        return rows.ok() && write_out(rows.value()) > 0 ? 0 : 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) return 1;
    const std::string out = who == "ours" ? open_ours(text) : open_peer(text);
    benchmark::DoNotOptimize(out);
    return out.empty() ? 1 : 0;
}

std::optional<double> peak_mib(const std::string& who, const std::string& path) {
    const kestrel::bench::ChildRun run = kestrel::bench::run_child({"/proc/self/exe", "--once", who, path});
    if (!run.ok) return std::nullopt;
    return run.peak_mib;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--once") return open_once(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "--write") {
        std::ofstream(argv[2], std::ios::binary) << text_100k();
        return 0;
    }

    // Peak memory first and each in a process of its own: a child starts out with the resident
    // size of the process that spawned it, so this one must not yet hold the rows.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kestrel-bench-Labels.jsn";
    std::optional<double> ours_peak, peer_peak;
    if (kestrel::bench::run_child({"/proc/self/exe", "--write", file.string()}).ok) {
        ours_peak = peak_mib("ours", file.string());
        peer_peak = peak_mib("peer", file.string());
    }
    std::filesystem::remove(file);

    kestrel::bench::RepeatedArguments args(argc, argv, 5);
    benchmark::Initialize(&args.argc(), args.argv());
    if (benchmark::ReportUnrecognizedArguments(args.argc(), args.argv())) return 1;
    kestrel::bench::FastestRuns runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();

    const std::string& text = text_100k();

    namespace side = kestrel::bench;
    const double file_mib = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    char title[160];
    std::snprintf(title, sizeof title, "Label file of 100,000 rows (%.1f MB); fastest repetition of each, one run",
                  static_cast<double>(text.size()) / 1e6);
    side::print_heading(title, "nlohmann-json");
    side::print_time_line("open (parse, rows out as compact JSON)", runs.seconds("BM_OpenLabelFile"),
                          runs.seconds("BM_PeerParseDump"));
    side::print_time_line("read only", runs.seconds("BM_ReadLabelFile"), runs.seconds("BM_PeerParse"));
    side::print_time_line("write (indented text)", runs.seconds("BM_WriteLabelFile"),
                          runs.seconds("BM_PeerDumpIndented"));
    side::print_memory_line("peak memory, open (process)", ours_peak, peer_peak);
    if (ours_peak) std::printf("%-38s %11.1fx\n", "  ours against the file's size", *ours_peak / file_mib);
    std::printf("Aims: open at least 3x faster than the peer's parse and dump; peak memory at most 4x the file.\n");
    return 0;
}
