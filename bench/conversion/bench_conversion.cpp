// The conversion core both ways on a full workbook: every bit slot of the word-numbered template
// (10,496 I/O labels) and every variable (768) carries a label and a description.
//
//   bench_conversion [benchmark flags]      Google Benchmark timings
//   bench_conversion --prepare DIR          writes DIR/Labels.jsn, DIR/rows.json, DIR/full.xlsx
//   bench_conversion --once read|write DIR  one conversion, for peak-memory measurements

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "labels/label_file.h"
#include "workbook/reader.h"
#include "workbook/writer.h"

namespace {

using kestrel::Json;

// Builds one synthetic set of label rows and times turning it into a workbook, reading it back,
// and both conversions by way of a label file. The rows pass through the kestrel writers into
// in-memory files, so the timed writes need no output file on disk; the timed reads take their
// input from files that a shared fixture makes on first use. A failed conversion in a timed loop
// aborts the process instead of yielding a timing. main picks between this, writing the inputs to
// a folder, and a single conversion on inputs already there.
struct Range {
    const char* direction;
    std::uint32_t first;
    std::uint32_t count;
};

// The bit addresses of the four I/O sheets of the word-numbered template.
constexpr Range kIoRanges[] = {{"", 0, 128}, {"", 512, 2048}, {"", 6656, 2048}, {"", 12800, 1024}};

// Each direction gets 128 + 2048 + 2048 + 1024 = 5248 bit rows, so two give 10,496; three variable
// kinds of 256 add 768. BM_ReadWorkbook checks for this total, so a changed range must be changed
// there too.
Json full_rows() {
    Json rows = Json::array();
    for (const char* direction : {"Input", "Output"}) {
        for (const Range& range : kIoRanges) {
            for (std::uint32_t a = range.first; a < range.first + range.count; ++a) {
                const std::string n = std::to_string(a);
                rows.push_back(kestrel::make_row(std::string(direction) + "Bit", a,
                                                 std::string(direction) + "_signal_" + n, "Description of " + n, ""));
            }
        }
    }
    for (const char* kind : {"BVar", "RVar", "DVar"}) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            rows.push_back(kestrel::make_row(kind, i, std::string(kind) + "_" + std::to_string(i),
                                             "Variable remark " + std::to_string(i), ""));
        }
    }
    return rows;
}

// Owns its descriptor and closes it on destruction, so an instance must not be copied: both copies
// would close the same number.
struct MemoryFile {
    int fd = memfd_create("bench", 0);
    ~MemoryFile() { close(fd); }
    void reset() const {
        // ftruncate leaves the file offset where it was. Without the seek, a shorter second output
        // would start at the old end, behind a gap of zero bytes.
        if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    }
};

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The full workbook and label file on disk, made once.
struct Fixture {
    std::string dir;
    std::string jsn, xlsx;

    static const Fixture& get() {
        static Fixture fixture = [] {
            Fixture f;
            // A writable array, because mkdtemp replaces the X characters in place.
            char pattern[] = "/tmp/kestrel-bench-XXXXXX";
            f.dir = mkdtemp(pattern);
            f.jsn = f.dir + "/Labels.jsn";
            f.xlsx = f.dir + "/full.xlsx";
            const Json rows = full_rows();
            write_text(f.jsn, kestrel::label_file_text(rows));
            MemoryFile file;
            kestrel::OutFile out{file.fd};
            if (!kestrel::workbook::write_workbook(out, rows, "20_Word")) std::abort();
            // The offset of the end is the size; pread then reads from 0 whatever the current
            // offset is.
            std::string bytes(static_cast<std::size_t>(lseek(file.fd, 0, SEEK_END)), '\0');
            if (pread(file.fd, bytes.data(), bytes.size(), 0) < 0) std::abort();
            write_text(f.xlsx, bytes);
            return f;
        }();
        return fixture;
    }
};

void write_rows(const Json& rows) {
    // One file serves all calls, so creating it is not part of each iteration; the reset makes
    // each write start empty.
    static MemoryFile file;
    file.reset();
    kestrel::OutFile out{file.fd};
    kestrel::Status status = kestrel::workbook::write_workbook(out, rows, "20_Word");
    if (!status) {
        std::cerr << status.error().text << "\n";
        std::abort();
    }
}

// Labels.jsn -> workbook, as a save of the opened file does.
void BM_LabelFileToWorkbook(benchmark::State& state) {
    // Fetched before the loop, so that building the fixture stays out of the timing.
    const Fixture& f = Fixture::get();
    for (auto _ : state) {
        kestrel::Result<Json> rows = kestrel::read_label_file(f.jsn);
        if (!rows) std::abort();
        write_rows(rows.value());
    }
}
BENCHMARK(BM_LabelFileToWorkbook)->Unit(benchmark::kMillisecond);

// Workbook -> Labels.jsn.
void BM_WorkbookToLabelFile(benchmark::State& state) {
    const Fixture& f = Fixture::get();
    static MemoryFile file;
    for (auto _ : state) {
        kestrel::Result<Json> rows = kestrel::workbook::read_workbook(f.xlsx);
        if (!rows) std::abort();
        file.reset();
        kestrel::OutFile out{file.fd};
        if (!kestrel::write_label_file(out, rows.value())) std::abort();
    }
}
BENCHMARK(BM_WorkbookToLabelFile)->Unit(benchmark::kMillisecond);

// The workbook halves alone, the parts that openpyxl is compared with.
void BM_WriteWorkbook(benchmark::State& state) {
    // Built once outside the loop: only the write is timed.
    const Json rows = full_rows();
    for (auto _ : state) write_rows(rows);
}
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadWorkbook(benchmark::State& state) {
    const Fixture& f = Fixture::get();
    for (auto _ : state) {
        kestrel::Result<Json> rows = kestrel::workbook::read_workbook(f.xlsx);
        // A read that loses rows must not pass for a fast one.
        if (!rows || rows.value().size() != 10496 + 768) std::abort();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond);

// The folder must exist already, as ofstream creates none. The first failed write skips the rest
// and gives exit code 1.
int prepare(const std::string& dir) {
    const Json rows = full_rows();
    const Fixture& f = Fixture::get();
    std::ifstream jsn(f.jsn, std::ios::binary), xlsx(f.xlsx, std::ios::binary);
    std::string jsn_bytes((std::istreambuf_iterator<char>(jsn)), {});
    std::string xlsx_bytes((std::istreambuf_iterator<char>(xlsx)), {});
    const bool ok = write_text(dir + "/Labels.jsn", jsn_bytes) && write_text(dir + "/full.xlsx", xlsx_bytes) &&
                    write_text(dir + "/rows.json", rows.dump());
    return ok ? 0 : 1;
}

// Needs the files that --prepare wrote. Any word other than "write" means read.
int once(const std::string& what, const std::string& dir) {
    if (what == "write") {
        kestrel::Result<Json> rows = kestrel::read_label_file(dir + "/Labels.jsn");
        if (!rows) return 1;
        write_rows(rows.value());
        return 0;
    }
    kestrel::Result<Json> rows = kestrel::workbook::read_workbook(dir + "/full.xlsx");
    if (!rows) return 1;
    return kestrel::label_file_text(rows.value()).empty() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Both modes are tested before the benchmark library sees the arguments, since it would report
    // them as unrecognized.
    if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) return prepare(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0) return once(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
