#include "runtime_name.h"

#include <cstdio>

#include "names.h"

namespace kestrel::launcher {

Error random_failure(std::uint32_t status) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "0x%x", static_cast<unsigned>(status));
    return Error{std::string("Could not create a runtime directory name (") + digits + ")."};
}

std::string runtime_folder_name(const RandomBytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name(kAppId);
    name += '-';
    // Little-endian: the most significant byte, written first, is the last one drawn.
    for (std::size_t i = bytes.size(); i-- > 0;) {
        name += kDigits[bytes[i] >> 4];
        name += kDigits[bytes[i] & 0x0f];
    }
    return name;
}

}  // namespace kestrel::launcher
