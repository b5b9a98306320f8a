#include "write_whole.h"

#include <algorithm>

#include "system_error.h"
#include "write_loop.h"

namespace kestrel::launcher {

namespace {

// One WriteFile takes a 32-bit count; a gigabyte at a time keeps far from its end.
constexpr std::size_t kMaxWrite = std::size_t{1} << 30;

}  // namespace

Status write_whole(HANDLE file, std::span<const unsigned char> bytes, WriteFileFunction write_fn) {
    return write_all(bytes, [&](std::span<const unsigned char> rest) {
        WriteStep step;
        DWORD written = 0;
        const DWORD count = static_cast<DWORD>(std::min(rest.size(), kMaxWrite));
        if (!write_fn(file, rest.data(), count, &written, nullptr)) {
            step.error = system_error(static_cast<int>(::GetLastError()));
        } else {
            step.stored = written;
        }
        return step;
    });
}

Status write_whole(HANDLE file, std::span<const unsigned char> bytes) { return write_whole(file, bytes, &::WriteFile); }

}  // namespace kestrel::launcher
