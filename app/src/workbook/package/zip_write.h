#pragma once
// Writes a zip container: new parts deflated here, unchanged parts copied in the form they are
// stored in. A plain zip without extensions (no ZIP64, no data descriptors), as spreadsheet
// applications and zip tools read it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrel::workbook::package {

struct ZipMember {
    std::string name;
    bool copied = false;     // stored: the bytes as the source archive holds them
    std::string_view bytes;  // the part's bytes (inflated), or for a copied part its stored bytes
    // Of a copied part only, as the source archive's directory gives them:
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// The largest compression ratio a written part may have, and the size from which on it counts:
// a part that deflates better than that is stored instead, so that a reader that treats such
// ratios as a zip bomb still reads it.
struct RatioLimit {
    std::uint64_t grace_bytes;
    std::uint64_t max_ratio;
};

kestrel::Result<std::string> write_zip(const std::vector<ZipMember>& members, RatioLimit ratio);

}  // namespace kestrel::workbook::package
