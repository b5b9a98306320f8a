#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/reader.h"
#include "json/writer.h"
#include "labels/label_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Any value the reader accepts writes as text that reads back to the same value.
    kestrel::Result<kestrel::Json> value = kestrel::parse_json(bytes);
    if (value.ok()) {
        std::string compact = kestrel::to_compact_json(value.value());
        kestrel::Result<kestrel::Json> again = kestrel::parse_json(compact);
        if (!again.ok() || kestrel::to_compact_json(again.value()) != compact) std::abort();
        std::string pretty;
        kestrel::append_pretty_json(pretty, value.value());
        if (!kestrel::parse_json(pretty).ok()) std::abort();
    }

    // A label file that reads writes back to a file that gives the same rows and the same text.
    kestrel::Result<kestrel::Json> rows = kestrel::parse_label_file(bytes);
    if (rows.ok()) {
        std::string text = kestrel::label_file_text(rows.value());
        kestrel::Result<kestrel::Json> back = kestrel::parse_label_file(text);
        if (!back.ok()) std::abort();
        if (kestrel::label_file_text(back.value()) != text) std::abort();
    }
    return 0;
}
