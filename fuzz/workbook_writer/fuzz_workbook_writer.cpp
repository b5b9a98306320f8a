// Input: one format byte ('b' picks a _Byte format), then rows as JSON text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "workbook/reader.h"
#include "workbook/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string format = data[0] == 'b' ? "20_Byte" : "20_Word";
    // With exceptions off, bad JSON, including the empty text of a one-byte input, comes back as a
    // discarded value.
    kestrel::Json rows = kestrel::Json::parse(data + 1, data + size, nullptr, false);
    if (rows.is_discarded()) return 0;

    const int fd = memfd_create("fuzz", 0);
    if (fd < 0) return 0;
    kestrel::OutFile file{fd};
    const kestrel::Status written = kestrel::workbook::write_workbook(file, rows, format);
    // Seeking to the end gives the length wherever the writer left the file position.
    const off_t length = lseek(fd, 0, SEEK_END);
    if (!written) {
        // A refused write must give a reason and leave the file empty.
        if (written.error().text.empty() || length != 0) std::abort();
        close(fd);
        return 0;
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (pread(fd, bytes.data(), bytes.size(), 0) != length) std::abort();
    close(fd);
    const kestrel::Result<kestrel::Json> back =
        kestrel::workbook::read_workbook_bytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    // Whatever the writer accepts the reader must accept too; the rows themselves are not
    // compared.
    if (!back) std::abort();
    return 0;
}
