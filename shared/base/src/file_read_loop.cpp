/*
 * Fills a buffer from a read callback until it reports the end, so the system-specific code
 * supplies just the single read. A failed chunk is returned as it is, and bytes gathered so far
 * are dropped.
 */
#include "file_read_loop.h"

#include <algorithm>
#include <cstring>

namespace kestrel {

FileBytes file_fault(FileFault kind, std::string text) {
    FileBytes result;
    result.fault = kind;
    result.error = std::move(text);
    return result;
}

FileBytes read_until_end(std::size_t seen_size, std::uint64_t max_bytes, const ReadFunction& read) {
    FileBytes result;
    // A file that grows meanwhile is read on through a probe, so that room is only made for bytes
    // that are there.
    result.bytes.resize(seen_size);
    std::size_t filled = 0;
    char probe[1 << 16];
    for (;;) {
        // With the buffer full, the next read goes to probe; an unchanged file gives 0 there and
        // the buffer does not grow.
        char* into = filled < result.bytes.size() ? result.bytes.data() + filled : probe;
        const std::size_t room = filled < result.bytes.size() ? result.bytes.size() - filled : sizeof probe;
        ReadChunk chunk = read(into, room);
        if (chunk.failed) return std::move(*chunk.failed);
        if (chunk.count == 0) break;
        // Checked before copying. A file of exactly max_bytes passes, since its next read gives 0.
        if (filled + chunk.count > max_bytes) return file_fault(FileFault::TooLarge, {});
        if (into == probe) {
            // Doubling keeps copying low: 100000 full bytes and 10 more make room for 200000, if
            // the limit allows. From an empty buffer the chunk's count decides.
            const std::size_t grown =
                std::max(filled + chunk.count, std::min<std::size_t>(result.bytes.size() * 2, max_bytes));
            result.bytes.resize(grown);
            std::memcpy(result.bytes.data() + filled, probe, chunk.count);
        }
        filled += chunk.count;
    }
    // Cuts room left by doubling or by a file that shrank.
    result.bytes.resize(filled);
    return result;
}

}  // namespace kestrel
