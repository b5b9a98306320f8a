#pragma once
// The name and place of the runtime folder: kAppId, a hyphen and 32 lower-case hex digits, under
// the temporary folder.

#include <array>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace kestrel::launcher {

using RandomBytes = std::array<std::uint8_t, 16>;

// 16 bytes from the kernel's random generator (getrandom).
Result<RandomBytes> draw_random_bytes();

// The bytes read as one unsigned 128-bit little-endian number, written as exactly 32 lower-case
// hex digits after "Kestrel_Label_Gen-".
std::string runtime_folder_name(const RandomBytes& bytes);

// $TMPDIR when it is set and not empty, else /tmp.
std::string temporary_folder();

// folder joined with name by one "/".
std::string join_path(const std::string& folder, std::string_view name);

}  // namespace kestrel::launcher
