#pragma once
// The name and place of the runtime folder: kAppId, a hyphen and 32 lower-case hex digits, under
// the temporary folder.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kestrel::launcher {

using RandomBytes = std::array<std::uint8_t, 16>;

// 16 bytes from the system's random generator (getrandom on Linux, BCryptGenRandom with the
// system-preferred generator on Windows).
Result<RandomBytes> draw_random_bytes();

// "Could not create a runtime directory name (0x<status in lower-case hex>)." for a random
// generator that failed with `status`.
Error random_failure(std::uint32_t status);

// The bytes read as one unsigned 128-bit little-endian number, written as exactly 32 lower-case
// hex digits after "Kestrel_Label_Gen-".
std::string runtime_folder_name(const RandomBytes& bytes);

// The user's temporary folder: on Linux $TMPDIR when it is set and not empty, else /tmp; on
// Windows the folder the system reports (GetTempPath2W where it exists, else GetTempPathW).
std::string temporary_folder();

// folder joined with name by one separator ("/" on Linux, "\" on Windows) unless folder already
// ends in one.
std::string join_path(const std::string& folder, std::string_view name);

}  // namespace kestrel::launcher
