#pragma once
// Writing one payload file whole, whatever the system's write call stores at a time.

#include <cstddef>
#include <optional>
#include <span>

#include "base/result.h"

namespace kestrel::launcher {

// What one call of the system's write did.
struct WriteStep {
    std::size_t stored = 0;
    bool interrupted = false;    // nothing stored; the call is to be repeated
    std::optional<Error> error;  // the write failed
};

// Writes every byte straight from `bytes` by calling write_some(rest) until none are left: a short
// write continues with the rest, an interrupted write is repeated, a write that stores nothing
// fails with "failed to write whole buffer".
template <class WriteSome>
Status write_all(std::span<const unsigned char> bytes, WriteSome&& write_some) {
    while (!bytes.empty()) {
        WriteStep step = write_some(bytes);
        if (step.error) {
            return *step.error;
        }
        if (step.interrupted) {
            continue;
        }
        if (step.stored == 0) {
            return Error{"failed to write whole buffer"};
        }
        bytes = bytes.subspan(step.stored < bytes.size() ? step.stored : bytes.size());
    }
    return {};
}

}  // namespace kestrel::launcher
