// Reading and writing a label file of 100,000 rows.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "main/label_file.h"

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
    const std::string text = kestrel::label_file_text(rows_100k());
    for (auto _ : state) {
        kestrel::Result<kestrel::Json> rows = kestrel::parse_label_file(text);
        if (!rows.ok() || rows.value().size() != 100000) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_ReadLabelFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
