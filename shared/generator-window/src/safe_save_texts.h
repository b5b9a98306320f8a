#pragma once
// What the safe save of every platform names and says the same way: the temporary file's name
// and the texts of its failures.

#include <string>
#include <string_view>

#include "base/result.h"

namespace kestrel::safe_save_texts {

// ".tmp" and six characters drawn from letters and digits, one for each of the random bytes.
std::string temporary_name(const unsigned char (&random)[6]);

// The path in double quotes, with backslashes and double quotes in it escaped by a backslash.
std::string quoted_path(std::string_view path);

// A failure to create the temporary file, naming where it was to be.
Error creation_error(const std::string& system_text, std::string_view temporary_path);

// A failure to move the finished file over the target.
Error persist_error(const std::string& system_text);

}  // namespace kestrel::safe_save_texts
