/*
 * Writes a buffer to a Windows handle, in pieces of at most 1 GiB; after an error, earlier pieces
 * may already be in the file.
 */
#include "base/out_file.h"

#include <windows.h>

#include <algorithm>

#include "base/system_error.h"

namespace kestrel {

Status write_all(OutFile& file, std::string_view bytes) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file.handle);
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD wrote = 0;
        if (!::WriteFile(handle, bytes.data(), chunk, &wrote, nullptr)) return Error{last_system_error_text()};
        if (wrote == 0) return Error{"failed to write whole buffer"};
        // Advances by what was written, not by chunk, so a short write continues correctly.
        bytes.remove_prefix(wrote);
    }
    return {};
}

}  // namespace kestrel
